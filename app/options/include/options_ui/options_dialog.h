#pragma once

#include "store/settings.h"

#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pictrail {

class CwayMarkDoc;
class LoggerPortField;

// Adds the dialog's English texts to the string table; the program calls it at start.
void RegisterOptionsUiTexts();

// The Options dialog over the settings, run modally; true when the user pressed OK.
bool RunOptionsDialog(QWidget *parent, CwayMarkDoc &doc);

// What "New Account..." runs: the photo service's authorisation, true once an account was added
// and saved. Until one is set, the button tells where accounts come from.
using NewAccountHandler = std::function<bool(QWidget *parent)>;
void SetNewAccountHandler(NewAccountHandler handler);

// The dialog itself, for windows and tests that hold it; account tokens live in `secrets`.
// Its controls carry object names: distanceUnit, latLongDms, latLongDegrees, photoTimeZone,
// maxDiffTime, flickrAccount, deleteAccount, newAccount, kmzPhotoSize, chinaMap, language.
class COptionsDlg final : public QDialog {
public:
    COptionsDlg(QWidget *parent, CwayMarkDoc &doc, SecretStore_V &secrets);

    void accept() override;

private:
    void buildControls();
    void loadSettings();
    void retranslate();
    void fillAccounts(const FlickrAccounts_S &accounts);
    void onLanguageChosen(int index);
    void onDeleteAccount();
    void onNewAccount();

    CwayMarkDoc &m_doc;
    SecretStore_V &m_secrets;
    std::vector<CFlickrAuth_C> m_accounts;
    int m_storedDistanceUnit = 0;
    int m_storedLatLongUnit = 0;

    QGroupBox *m_unitGroup = nullptr;
    QLabel *m_distanceLabel = nullptr;
    QComboBox *m_distanceUnit = nullptr;
    QLabel *m_latLongLabel = nullptr;
    QRadioButton *m_latLongDms = nullptr;
    QRadioButton *m_latLongDegrees = nullptr;
    QGroupBox *m_photoGroup = nullptr;
    QLabel *m_timeZoneLabel = nullptr;
    QComboBox *m_timeZone = nullptr;
    QLabel *m_maxDiffLabel = nullptr;
    QLineEdit *m_maxDiff = nullptr;
    QLabel *m_minutesLabel = nullptr;
    QLabel *m_matchMethodLabel = nullptr;
    QComboBox *m_matchMethod = nullptr;
    QLabel *m_maxGapLabel = nullptr;
    QLineEdit *m_maxGap = nullptr;
    QLabel *m_maxGapUnit = nullptr;
    QLabel *m_beyondEndLabel = nullptr;
    QLineEdit *m_beyondEnd = nullptr;
    QLabel *m_beyondEndUnit = nullptr;
    QCheckBox *m_finePositions = nullptr;
    QLabel *m_sidecarNamingLabel = nullptr;
    QComboBox *m_sidecarNaming = nullptr;
    QCheckBox *m_sidecarsForJpegs = nullptr;
    QGroupBox *m_flickrGroup = nullptr;
    QLabel *m_accountLabel = nullptr;
    QComboBox *m_account = nullptr;
    QPushButton *m_deleteAccount = nullptr;
    QPushButton *m_newAccount = nullptr;
    QGroupBox *m_googleGroup = nullptr;
    QLabel *m_kmzLabel = nullptr;
    QLineEdit *m_kmzSize = nullptr;
    QLabel *m_pixelsLabel = nullptr;
    QCheckBox *m_chinaMap = nullptr;
    QLabel *m_mapServiceLabel = nullptr;
    QComboBox *m_mapService = nullptr;
    QLabel *m_tileUrlLabel = nullptr;
    QLineEdit *m_tileUrl = nullptr;
    QGroupBox *m_languageGroup = nullptr;
    QLabel *m_languageLabel = nullptr;
    QLabel *m_languageNote = nullptr;
    QLabel *m_displayZoneLabel = nullptr;
    QGroupBox *m_loggerGroup = nullptr;
    QLabel *m_portLabel = nullptr;
    LoggerPortField *m_port = nullptr;
    QCheckBox *m_autoScan = nullptr;
    QComboBox *m_displayZone = nullptr;
    QComboBox *m_language = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

} // namespace pictrail
