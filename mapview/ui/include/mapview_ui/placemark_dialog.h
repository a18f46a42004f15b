#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace pictrail {

struct POI;
class CPhotoManager;
class IconImageCache;
class ObjStore;
class SystemPoolIconMgr;
class UserInteraction_V;

// What the place mark dialog shows besides the place mark: its photos, and the icons to choose from.
struct PlaceMarkDlgServices_S {
    CPhotoManager *photos = nullptr;
    SystemPoolIconMgr *iconPool = nullptr;
    IconImageCache *iconImages = nullptr;
    UserInteraction_V *ui = nullptr;
};

// "Place Mark Property": rename one place mark, give it another icon, edit its description, and
// see its GPS information and photos. Run it modally; OK stores what was edited, Cancel nothing.
class CPlacemarkPropDlg : public QDialog {
public:
    CPlacemarkPropDlg(POI &placeMark, PlaceMarkDlgServices_S services, QWidget *parent = nullptr);
    ~CPlacemarkPropDlg() override;

    // Whether OK stored a new name, description or icon; read it once the dialog has closed.
    bool changed() const { return m_changed; }

    void accept() override;

private:
    void fillGpsInfo();
    void fillPhotos();
    void chooseIcon();
    void showIcon(const QString &iconName);
    QString currentIconName() const;

    POI &m_placeMark;
    ObjStore *m_store; // the place mark's own
    PlaceMarkDlgServices_S m_services;
    QString m_chosenIcon;
    bool m_changed = false;
    int m_senderId;

    QLineEdit *m_name;
    QPushButton *m_icon;
    QLabel *m_dateTime;
    QLabel *m_latitude;
    QLabel *m_longitude;
    QLabel *m_altitude;
    QListWidget *m_photos;
    QPlainTextEdit *m_description;
};

// The English texts of the place mark dialog and the information popup; the program calls this
// once at start.
void RegisterPlaceMarkUiTexts();

} // namespace pictrail
