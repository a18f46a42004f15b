/*
 * Builds and runs the place mark property dialog: a name row with an icon button, a GPS box, a row
 * of photo thumbnails and a description editor. The constructor fills each part from the place
 * mark's own store. The icon comes from the mark's own style or its category. Position, time and
 * altitude come from the first track point that passes through the mark. The photos are the run of
 * project photos that starts at its first linked photo file. Edits stay in the widgets and in the
 * chosen icon name until accept writes them to the store and sends one change notice when anything
 * changed. Without a store the dialog shows only the name, and OK stores nothing.
 */
#include "mapview_ui/placemark_dialog.h"

#include "core/change_notifier.h"
#include "core/coord_text.h"
#include "core/time_zone.h"
#include "core/ui_text.h"
#include "core/units.h"
#include "core_ui/dialog_position.h"
#include "icons/icon_pools.h"
#include "icons_ui/icon_dialogs.h"
#include "photo/photo_manager.h"
#include "store/obj_store.h"
#include "store/settings.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pictrail {

namespace {

// Each id must have its entry in kPlaceMarkTexts.
enum PlaceMarkTextId : int {
    kPmTextDescription = 199,
    kPmTextCaption = 237,
    kPmTextName = 238,
    kPmTextGpsInfo = 239,
    kPmTextDateTime = 240,
    kPmTextLatitude = 241,
    kPmTextLongitude = 242,
    kPmTextAltitude = 243,
    kPmTextPhotos = 244,
    kPmTextOk = 61195,
    kPmTextCancel = 61196,
    kPmTextChooseIcon = 96501,
};

// Registered by RegisterPlaceMarkUiTexts; the ids come from PlaceMarkTextId.
constexpr UiTextEntry_S kPlaceMarkTexts[] = {
    {kPmTextDescription, "Description:"},
    {kPmTextCaption, "Place Mark Property"},
    {kPmTextName, "Name:"},
    {kPmTextGpsInfo, "GPS Info"},
    {kPmTextDateTime, "Date/Time:"},
    {kPmTextLatitude, "Latitude:"},
    {kPmTextLongitude, "Longitude:"},
    {kPmTextAltitude, "Altitude:"},
    {kPmTextPhotos, "Photos:"},
    {kPmTextOk, "OK"},
    {kPmTextCancel, "Cancel"},
    {kPmTextChooseIcon, "Choose the icon of the place mark"},
};

// The size of each thumbnail, and the icon size of the photo list.
constexpr QSize kPhotoCell(120, 90);
// Altitudes at or below this are the logger's "none".
constexpr double kNoAltitude = -5000.0;
// Every value label shows this until it is filled.
const QString kNoValue = QStringLiteral("-");

// The photo scaled into the cell, centred on white; a photo that cannot be read leaves the cell
// white. Small photos are enlarged too, so every cell is filled edge to edge in one direction.
QImage photoCell(const QString &path)
{
    // An opaque white cell, so any part the photo leaves free stays white.
    QImage cell(kPhotoCell, QImage::Format_RGB888);
    cell.fill(Qt::white);
    QImageReader reader(path);
    const QImage photo = reader.read();
    // An unreadable photo gives the blank cell.
    if (photo.isNull() || photo.width() <= 0 || photo.height() <= 0)
        return cell;
    // A 4000×3000 photo gives min(0.03, 0.03) = 0.03 and fills the 120×90 cell. A 100×200 photo
    // gives min(1.2, 0.45) = 0.45 and is drawn 45×90 at x = 37.5.
    const double scale =
        std::min(double(kPhotoCell.width()) / photo.width(), double(kPhotoCell.height()) / photo.height());
    const QSizeF drawn(photo.width() * scale, photo.height() * scale);
    const QRectF target(QPointF((kPhotoCell.width() - drawn.width()) / 2, (kPhotoCell.height() - drawn.height()) / 2),
                        drawn);
    cell.setDotsPerMeterX(photo.dotsPerMeterX());
    cell.setDotsPerMeterY(photo.dotsPerMeterY());
    QPainter painter(&cell);
    // Smooth scaling for both shrinking and enlarging.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, photo);
    return cell;
}

QString coordinate(double value, int kind, int latLongUnit)
{
    CoordText text;
    text.kind = kind;
    text.value = value;
    // The format comes from the user's lat/long unit setting, and CoordText writes its result into
    // text.
    text.format(CoordDisplayFormat(latLongUnit).c_str());
    return QString::fromStdString(text.text);
}

QLabel *valueLabel(const char *name)
{
    auto *label = new QLabel(kNoValue);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    // The values can be selected with the mouse but not edited.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

CPlacemarkPropDlg::CPlacemarkPropDlg(POI &placeMark, PlaceMarkDlgServices_S services, QWidget *parent)
    : QDialog(parent), m_placeMark(placeMark), m_store(ObjStore::of(&placeMark)), m_services(services),
      m_senderId(ChangeNotifier::Instance().Register([](int, int, const void *) {}))
{
    setObjectName(QStringLiteral("CPlacemarkPropDlg"));
    setWindowTitle(UiText(kPmTextCaption));
    setSizeGripEnabled(true);

    m_name = new QLineEdit(m_placeMark.fName.str());
    m_name->setObjectName(QStringLiteral("nameEdit"));
    auto *nameLabel = new QLabel(UiText(kPmTextName));
    nameLabel->setBuddy(m_name);
    m_icon = new QPushButton;
    m_icon->setObjectName(QStringLiteral("iconButton"));
    m_icon->setToolTip(UiText(kPmTextChooseIcon));
    m_icon->setIconSize(QSize(IconImageCache::kCellSize, IconImageCache::kCellSize));
    // The button is 12 pixels larger each way than the icon cell.
    m_icon->setFixedSize(IconImageCache::kCellSize + 12, IconImageCache::kCellSize + 12);
    connect(m_icon, &QPushButton::clicked, this, [this] { chooseIcon(); });
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(m_icon);

    m_dateTime = valueLabel("dateTimeValue");
    m_latitude = valueLabel("latitudeValue");
    m_longitude = valueLabel("longitudeValue");
    m_altitude = valueLabel("altitudeValue");
    auto *gps = new QGroupBox(UiText(kPmTextGpsInfo));
    auto *gpsGrid = new QGridLayout(gps);
    const std::pair<int, QLabel *> gpsRows[] = {{kPmTextDateTime, m_dateTime},
                                                {kPmTextLatitude, m_latitude},
                                                {kPmTextLongitude, m_longitude},
                                                {kPmTextAltitude, m_altitude}};
    // Four rows: the caption in column 0 and the value in column 1, which takes the spare width.
    for (int row = 0; row < 4; ++row) {
        gpsGrid->addWidget(new QLabel(UiText(gpsRows[row].first)), row, 0);
        gpsGrid->addWidget(gpsRows[row].second, row, 1);
    }
    gpsGrid->setColumnStretch(1, 1);

    m_photos = new QListWidget;
    m_photos->setObjectName(QStringLiteral("photoList"));
    m_photos->setViewMode(QListView::IconMode);
    m_photos->setIconSize(kPhotoCell);
    m_photos->setFlow(QListView::LeftToRight);
    m_photos->setWrapping(false);
    m_photos->setMovement(QListView::Static);
    // One row of cells with up to two lines of name under each, plus 24 pixels.
    m_photos->setFixedHeight(kPhotoCell.height() + m_photos->fontMetrics().height() * 2 + 24);
    auto *photosLabel = new QLabel(UiText(kPmTextPhotos));
    photosLabel->setBuddy(m_photos);

    m_description = new QPlainTextEdit;
    m_description->setObjectName(QStringLiteral("descriptionEdit"));
    auto *descriptionLabel = new QLabel(UiText(kPmTextDescription));
    descriptionLabel->setBuddy(m_description);

    auto *separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(UiText(kPmTextOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(UiText(kPmTextCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Only the description grows in height; everything else widens with the dialog.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addWidget(gps);
    layout->addWidget(photosLabel);
    layout->addWidget(m_photos);
    layout->addWidget(descriptionLabel);
    layout->addWidget(m_description, 1);
    layout->addWidget(separator);
    layout->addWidget(buttons);

    // Icon, GPS values and photos are filled before the dialog first shows; the description is
    // read only when there is a store.
    showIcon(currentIconName());
    fillGpsInfo();
    fillPhotos();
    if (m_store != nullptr)
        m_description->setPlainText(m_store->descriptionOf(&m_placeMark));

    // At least 420×480, even when the content asks for less.
    resize(sizeHint().expandedTo(QSize(420, 480)));
    // The dialog reopens where it was last left.
    KeepDialogPosition(this, QStringLiteral("CPlacemarkPropDlg-Saved-Position"));
}

CPlacemarkPropDlg::~CPlacemarkPropDlg()
{
    ChangeNotifier::Instance().Unregister(m_senderId);
}

// A place mark without a style of its own shows, and is offered, its category's icon.
QString CPlacemarkPropDlg::currentIconName() const
{
    // Without a store the icon name is empty.
    if (m_store == nullptr)
        return {};
    if (const VStyle *style = m_store->styleOf(&m_placeMark))
        return style->fVSIconName.str();
    // A missing category also gives an empty name.
    const TypeD *category = m_store->find<TypeD>(m_placeMark.fTypeID);
    return category != nullptr ? category->fIcon.str() : QString();
}

void CPlacemarkPropDlg::showIcon(const QString &iconName)
{
    // Without an icon cache the button stays without a picture.
    if (m_services.iconImages == nullptr)
        return;
    const IconImageCache &images = *m_services.iconImages;
    m_icon->setIcon(QIcon(QPixmap::fromImage(images.image(images.indexOf(iconName)))));
}

void CPlacemarkPropDlg::fillGpsInfo()
{
    if (m_store == nullptr)
        return;
    // The first via point, in the store's order, that refers to this place mark; its track point
    // supplies the position, the time and the altitude.
    const VP *first = nullptr;
    for (const VP *viaPoint : m_store->liveObjects<VP>()) {
        if (viaPoint->fPOIID == m_placeMark.fID) {
            first = viaPoint;
            break;
        }
    }
    const WP *point = first != nullptr ? m_store->find<WP>(first->fWPID) : nullptr;
    // Without such a point the place mark's own coordinates are shown, and the time and altitude
    // keep "-".
    double longitude = m_placeMark.fRealLong;
    double latitude = m_placeMark.fRealLati;
    if (point != nullptr) {
        longitude = point->fLongitude;
        latitude = point->fLatitude;
        // A point without a time record keeps "-" for its time.
        if (const GPSLog *record = m_store->gpsRecordOf(point)) {
            const TimeTicks utc = record->utc();
            // The time is shown in the photo manager's display zone; without a photo manager the
            // bias is zero.
            const int displayBias = m_services.photos != nullptr ? m_services.photos->displayZoneBias() : 0;
            const DisplayTime_S shown = FormatDisplayTime(utc, displayBias, QLocale::system());
            m_dateTime->setText(shown.date + u' ' + shown.time);
        }
        // The test is strictly greater, so -5000 itself counts as no altitude.
        if (point->fAltitude > kNoAltitude)
            m_altitude->setText(QString::fromStdString(AltitudeText(point->fAltitude, GetDistanceUnit()).joined()));
    }
    // The unit is read once, for both coordinates.
    const int latLongUnit = GetLatLongUnit();
    m_latitude->setText(coordinate(latitude, CoordText::Latitude, latLongUnit));
    m_longitude->setText(coordinate(longitude, CoordText::Longitude, latLongUnit));
}

void CPlacemarkPropDlg::fillPhotos()
{
    // Cleared first, so a return below leaves an empty list.
    m_photos->clear();
    if (m_store == nullptr || m_services.photos == nullptr)
        return;
    const FileD *firstPhoto = nullptr;
    // The first link from the place mark to a file object of photo type; any other link or file is
    // skipped.
    for (const LinkObj *link : m_store->linksFrom(kFTag, refOf(m_placeMark))) {
        const FileD *file = link->fEndType == kFileD ? m_store->find<FileD>(kFileD, link->fEndID) : nullptr;
        if (file != nullptr && file->fObjType == kPhotoFileType) {
            firstPhoto = file;
            break;
        }
    }
    if (firstPhoto == nullptr)
        return;
    const auto &photos = m_services.photos->photos();
    // The photo is found by the identity of its file object, not by its path.
    auto at = std::find_if(photos.begin(), photos.end(), [firstPhoto](const std::unique_ptr<CPhoto> &photo) {
        return photo->photoObject == firstPhoto;
    });
    if (at == photos.end())
        return;
    // Updates stay off while the items are added, and the list repaints once at the end.
    m_photos->setUpdatesEnabled(false);
    // The photo list keeps a place mark's photos together, in time order.
    do {
        const CPhoto &photo = **at;
        // Each photo is read and scaled here, once per item; the list owns the new item.
        new QListWidgetItem(QIcon(QPixmap::fromImage(photoCell(photo.path))), photo.name, m_photos);
        ++at;
    } while (at != photos.end() && (*at)->placeMark == &m_placeMark);
    m_photos->setUpdatesEnabled(true);
    m_photos->update();
}

void CPlacemarkPropDlg::chooseIcon()
{
    // All three services are needed; without any of them the button does nothing.
    if (m_services.iconPool == nullptr || m_services.iconImages == nullptr || m_services.ui == nullptr)
        return;
    // A second run offers the icon picked in the first run, not the stored one.
    const QString current = m_chosenIcon.isEmpty() ? currentIconName() : m_chosenIcon;
    const std::optional<QString> chosen =
        RunIconSelectorDialog(this, *m_services.iconPool, *m_services.iconImages, *m_services.ui, current);
    // Cancelling the selector keeps the earlier choice.
    if (!chosen)
        return;
    m_chosenIcon = *chosen;
    // An empty choice clears the earlier one: the button keeps its picture and accept stores no
    // icon.
    if (!m_chosenIcon.isEmpty())
        showIcon(m_chosenIcon);
}

void CPlacemarkPropDlg::accept()
{
    if (m_store != nullptr) {
        const QString name = m_name->text();
        // An empty or unchanged name is not stored, and a rename the store refuses marks no
        // change.
        if (!name.isEmpty() && name != m_placeMark.fName.str() && m_store->rename(&m_placeMark, name))
            m_changed = true;
        // The description always goes to the store, changed or not; only the store's true marks a
        // change.
        if (m_store->setDescription(&m_placeMark, m_description->toPlainText()))
            m_changed = true;
        if (!m_chosenIcon.isEmpty()) {
            VStyle *style = m_store->styleOf(&m_placeMark);
            // A place mark that showed its category's icon gets a style of its own first.
            if (style == nullptr)
                style = m_store->makeStyleFor(&m_placeMark);
            if (style != nullptr) {
                m_store->setText(style, &VStyle::fVSIconName, m_chosenIcon);
                // This counts as a change whenever a style exists, even when the same icon was
                // chosen again.
                m_changed = true;
            }
        }
        // One notice covers all the edits and carries the dialog's sender id.
        if (m_changed)
            ChangeNotifier::Instance().Notify(m_senderId, kChangeObjectsEdited, kObjectChanged);
    }
    // The dialog closes as accepted even when there was no store to write to.
    QDialog::accept();
}

void RegisterPlaceMarkUiTexts()
{
    RegisterUiTexts(kPlaceMarkTexts);
}

} // namespace pictrail
