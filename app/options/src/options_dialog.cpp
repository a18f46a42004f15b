/*
 * Builds and runs the Options dialog. The constructor creates the controls, gives them their
 * texts, fills them from the stored settings, and only then connects the language list. The
 * language choice and account deletions are stored as soon as they are made. Every other control
 * is written back to the settings and to the document's photo manager only in accept, which
 * re-matches the photos when the photo zone or the match rule changed. New Account runs a handler
 * set once for the whole process through SetNewAccountHandler.
 */
#include "options_ui/options_dialog.h"

#include "mapview_ui/map_texts.h"

#include "options_texts_p.h"

#include "core/change_notifier.h"
#include "core/time_zone.h"
#include "core/ui_language.h"
#include "core/units.h"
#include "core_ui/dialog_position.h"
#include "document/document.h"
#include "logger/logger_config.h"
#include "logger_ui/logger_windows.h"
#include "store/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace pictrail {

namespace {

// One handler for the whole process, empty until SetNewAccountHandler runs. onNewAccount reads it
// at each click, so a handler set while a dialog is open is used by that dialog too.
NewAccountHandler &newAccountHandler()
{
    static NewAccountHandler handler;
    return handler;
}

// The number fields take digits only; nine of them still fit an int.
QLineEdit *numberField(QWidget *parent, const char *name)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), field));
    // Wide enough for ten digit advances plus 16 pixels, so a full nine-digit value shows without
    // scrolling.
    field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 16);
    return field;
}

int numberIn(const QLineEdit *field)
{
    // An empty field counts as 0 instead of going through toInt; for example, "0450" gives 450.
    return field->text().isEmpty() ? 0 : field->text().toInt();
}

// A field with its unit behind it, kept to the left of the row.
QHBoxLayout *withUnit(QWidget *field, QLabel *unit)
{
    auto *row = new QHBoxLayout;
    row->addWidget(field);
    row->addWidget(unit);
    row->addStretch(1);
    return row;
}

} // namespace

void SetNewAccountHandler(NewAccountHandler handler)
{
    newAccountHandler() = std::move(handler);
}

bool RunOptionsDialog(QWidget *parent, CwayMarkDoc &doc)
{
    // The account secrets come from the system store here, while code that builds COptionsDlg
    // itself passes its own. exec returns Accepted only when accept ran through to
    // QDialog::accept.
    COptionsDlg dialog(parent, doc, SystemSecretStore());
    return dialog.exec() == QDialog::Accepted;
}

COptionsDlg::COptionsDlg(QWidget *parent, CwayMarkDoc &doc, SecretStore_V &secrets)
    : QDialog(parent), m_doc(doc), m_secrets(secrets)
{
    setSizeGripEnabled(true);
    // Order matters: retranslate needs every control built and clears and refills the map service
    // list, so loadSettings must choose that list's index after it.
    buildControls();
    retranslate();
    loadSettings();
    KeepDialogPosition(this, QStringLiteral("COptionsDlg-Saved-Position"));
}

void COptionsDlg::buildControls()
{
    m_unitGroup = new QGroupBox(this);
    m_distanceLabel = new QLabel(m_unitGroup);
    m_distanceUnit = new QComboBox(m_unitGroup);
    m_distanceUnit->setObjectName(QStringLiteral("distanceUnit"));
    // Items carry the unit as data, which loadSettings finds and accept reads, while retranslate
    // renames them by position, so index 0 must stay Metric and 1 Imperial.
    m_distanceUnit->addItem(QString(), int{Metric});
    m_distanceUnit->addItem(QString(), int{Imperial});
    m_latLongLabel = new QLabel(m_unitGroup);
    m_latLongDms = new QRadioButton(m_unitGroup);
    m_latLongDms->setObjectName(QStringLiteral("latLongDms"));
    m_latLongDegrees = new QRadioButton(m_unitGroup);
    m_latLongDegrees->setObjectName(QStringLiteral("latLongDegrees"));
    auto *latLongRow = new QHBoxLayout;
    latLongRow->addWidget(m_latLongDms);
    latLongRow->addWidget(m_latLongDegrees);
    latLongRow->addStretch(1);
    auto *unitForm = new QFormLayout(m_unitGroup);
    unitForm->addRow(m_distanceLabel, m_distanceUnit);
    unitForm->addRow(m_latLongLabel, latLongRow);

    m_photoGroup = new QGroupBox(this);
    m_timeZoneLabel = new QLabel(m_photoGroup);
    m_timeZone = new QComboBox(m_photoGroup);
    m_timeZone->setObjectName(QStringLiteral("photoTimeZone"));
    // Zone names run long; the list opens wide enough, the dialog need not.
    m_timeZone->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_timeZone->setMinimumContentsLength(32);
    m_maxDiffLabel = new QLabel(m_photoGroup);
    m_maxDiff = numberField(m_photoGroup, "maxDiffTime");
    m_minutesLabel = new QLabel(m_photoGroup);
    auto *photoForm = new QFormLayout(m_photoGroup);
    photoForm->addRow(m_timeZoneLabel, m_timeZone);
    // The zone every shown time is given in (the system's until chosen).
    m_displayZoneLabel = new QLabel(m_photoGroup);
    m_displayZone = new QComboBox(m_photoGroup);
    m_displayZone->setObjectName(QStringLiteral("displayTimeZone"));
    m_displayZone->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_displayZone->setMinimumContentsLength(32);
    m_displayZoneLabel->setBuddy(m_displayZone);
    photoForm->addRow(m_displayZoneLabel, m_displayZone);
    photoForm->addRow(m_maxDiffLabel, withUnit(m_maxDiff, m_minutesLabel));
    m_matchMethodLabel = new QLabel(m_photoGroup);
    m_matchMethod = new QComboBox(m_photoGroup);
    m_matchMethod->setObjectName(QStringLiteral("matchMethod"));
    // Data is the enum's int value, and retranslate names items 0 to 2 in this same order.
    for (const MatchMethod method : {MatchMethod::EarlierPoint, MatchMethod::NearestPoint, MatchMethod::Interpolate})
        m_matchMethod->addItem(QString(), static_cast<int>(method));
    m_maxGapLabel = new QLabel(m_photoGroup);
    m_maxGap = numberField(m_photoGroup, "interpolationMaxGap");
    m_maxGapUnit = new QLabel(m_photoGroup);
    m_beyondEndLabel = new QLabel(m_photoGroup);
    m_beyondEnd = numberField(m_photoGroup, "interpolationBeyondEnd");
    m_beyondEndUnit = new QLabel(m_photoGroup);
    photoForm->addRow(m_matchMethodLabel, m_matchMethod);
    photoForm->addRow(m_maxGapLabel, withUnit(m_maxGap, m_maxGapUnit));
    photoForm->addRow(m_beyondEndLabel, withUnit(m_beyondEnd, m_beyondEndUnit));
    m_finePositions = new QCheckBox(m_photoGroup);
    m_finePositions->setObjectName(QStringLiteral("finePositions"));
    photoForm->addRow(m_finePositions);
    m_sidecarNamingLabel = new QLabel(m_photoGroup);
    m_sidecarNaming = new QComboBox(m_photoGroup);
    m_sidecarNaming->setObjectName(QStringLiteral("sidecarNaming"));
    // The names themselves are the choice: no text to translate.
    m_sidecarNaming->addItem(QStringLiteral("IMG_1.CR2.xmp (darktable, digiKam)"), 0);
    m_sidecarNaming->addItem(QStringLiteral("IMG_1.xmp"), 1);
    photoForm->addRow(m_sidecarNamingLabel, m_sidecarNaming);
    m_sidecarsForJpegs = new QCheckBox(m_photoGroup);
    m_sidecarsForJpegs->setObjectName(QStringLiteral("sidecarsForJpegs"));
    photoForm->addRow(m_sidecarsForJpegs);
    // The two limits only mean something to interpolation.
    connect(m_matchMethod, &QComboBox::currentIndexChanged, this, [this] {
        // Runs on every index change, including the two loadSettings makes. With no item chosen,
        // currentData is invalid and toInt gives 0.
        const bool interpolating = m_matchMethod->currentData().toInt() == static_cast<int>(MatchMethod::Interpolate);
        for (QWidget *field : {static_cast<QWidget *>(m_maxGapLabel), static_cast<QWidget *>(m_maxGap),
                               static_cast<QWidget *>(m_maxGapUnit), static_cast<QWidget *>(m_beyondEndLabel),
                               static_cast<QWidget *>(m_beyondEnd), static_cast<QWidget *>(m_beyondEndUnit)})
            field->setEnabled(interpolating);
    });

    m_flickrGroup = new QGroupBox(this);
    m_accountLabel = new QLabel(m_flickrGroup);
    m_account = new QComboBox(m_flickrGroup);
    m_account->setObjectName(QStringLiteral("flickrAccount"));
    m_deleteAccount = new QPushButton(m_flickrGroup);
    m_deleteAccount->setObjectName(QStringLiteral("deleteAccount"));
    // Not auto-default, so Enter in the dialog does not press Delete or New Account.
    m_deleteAccount->setAutoDefault(false);
    m_newAccount = new QPushButton(m_flickrGroup);
    m_newAccount->setObjectName(QStringLiteral("newAccount"));
    m_newAccount->setAutoDefault(false);
    auto *accountButtons = new QHBoxLayout;
    accountButtons->addStretch(1);
    accountButtons->addWidget(m_deleteAccount);
    accountButtons->addWidget(m_newAccount);
    auto *flickrForm = new QFormLayout(m_flickrGroup);
    flickrForm->addRow(m_accountLabel, m_account);
    flickrForm->addRow(accountButtons);
    connect(m_deleteAccount, &QPushButton::clicked, this, &COptionsDlg::onDeleteAccount);
    connect(m_newAccount, &QPushButton::clicked, this, &COptionsDlg::onNewAccount);

    m_googleGroup = new QGroupBox(this);
    m_kmzLabel = new QLabel(m_googleGroup);
    m_kmzSize = numberField(m_googleGroup, "kmzPhotoSize");
    m_pixelsLabel = new QLabel(m_googleGroup);
    m_chinaMap = new QCheckBox(m_googleGroup);
    m_chinaMap->setObjectName(QStringLiteral("chinaMap"));
    // The map in the main window: the Leaflet page on tiles of the user's choice, or the legacy page.
    m_mapServiceLabel = new QLabel(m_googleGroup);
    m_mapService = new QComboBox(m_googleGroup);
    m_mapService->setObjectName(QStringLiteral("mapService"));
    m_tileUrlLabel = new QLabel(m_googleGroup);
    m_tileUrl = new QLineEdit(m_googleGroup);
    m_tileUrl->setObjectName(QStringLiteral("tileUrl"));
    // The placeholder shows the default address; accept stores that address as an empty setting,
    // so typing it is the same as keeping the default.
    m_tileUrl->setPlaceholderText(QString::fromLatin1(kOpenStreetMapTileUrl));
    auto *googleForm = new QFormLayout(m_googleGroup);
    googleForm->addRow(m_kmzLabel, withUnit(m_kmzSize, m_pixelsLabel));
    googleForm->addRow(m_mapServiceLabel, m_mapService);
    googleForm->addRow(m_tileUrlLabel, m_tileUrl);
    googleForm->addRow(m_chinaMap);

    // The logger's port, as the logger window chooses it: the system's ports, or any port typed.
    m_loggerGroup = new QGroupBox(this);
    m_portLabel = new QLabel(m_loggerGroup);
    m_port = new LoggerPortField(m_loggerGroup);
    m_port->setObjectName(QStringLiteral("loggerPort"));
    m_autoScan = new QCheckBox(m_loggerGroup);
    m_autoScan->setObjectName(QStringLiteral("autoScan"));
    auto *loggerForm = new QFormLayout(m_loggerGroup);
    loggerForm->addRow(m_portLabel, m_port);
    loggerForm->addRow(m_autoScan);

    m_languageGroup = new QGroupBox(this);
    m_languageLabel = new QLabel(m_languageGroup);
    m_language = new QComboBox(m_languageGroup);
    m_language->setObjectName(QStringLiteral("language"));
    for (const UiLanguage_S &language : UiLanguages())
        m_language->addItem(QString::fromUtf8(language.nativeName), int{language.id});
    m_languageNote = new QLabel(m_languageGroup);
    m_languageNote->setObjectName(QStringLiteral("languageNote"));
    m_languageNote->setWordWrap(true);
    auto *languageForm = new QFormLayout(m_languageGroup);
    languageForm->addRow(m_languageLabel, m_language);
    languageForm->addRow(m_languageNote);

    // Each label's buddy takes the focus from the label's shortcut; the lat/long label points at
    // the first radio button.
    for (const auto &[label, field] : {std::pair<QLabel *, QWidget *>{m_distanceLabel, m_distanceUnit},
                                       {m_latLongLabel, m_latLongDms},
                                       {m_timeZoneLabel, m_timeZone},
                                       {m_maxDiffLabel, m_maxDiff},
                                       {m_matchMethodLabel, m_matchMethod},
                                       {m_maxGapLabel, m_maxGap},
                                       {m_beyondEndLabel, m_beyondEnd},
                                       {m_accountLabel, m_account},
                                       {m_kmzLabel, m_kmzSize},
                                       {m_portLabel, m_port},
                                       {m_languageLabel, m_language}})
        label->setBuddy(field);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &COptionsDlg::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &COptionsDlg::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_unitGroup);
    layout->addWidget(m_photoGroup);
    layout->addWidget(m_flickrGroup);
    layout->addWidget(m_googleGroup);
    layout->addWidget(m_loggerGroup);
    layout->addWidget(m_languageGroup);
    // The stretch keeps the groups at the top and the buttons at the bottom when the resizable
    // dialog is made taller.
    layout->addStretch(1);
    layout->addWidget(m_buttons);
}

void COptionsDlg::retranslate()
{
    // Every text is read through UiText at call time, so this runs once in the constructor and
    // again after each language choice.
    setWindowTitle(UiText(kTextOptionsCaption));
    m_unitGroup->setTitle(UiText(kTextUnitGroup));
    m_distanceLabel->setText(UiText(kTextDistanceUnit));
    // Renamed by position; these indexes follow the addItem order in buildControls.
    m_distanceUnit->setItemText(0, UiText(kTextMetric));
    m_distanceUnit->setItemText(1, UiText(kTextImperial));
    m_latLongLabel->setText(UiText(kTextLatLong));
    m_latLongDms->setText(UiText(kTextDegreesMinutesSeconds));
    m_latLongDegrees->setText(UiText(kTextDegrees));
    m_photoGroup->setTitle(UiText(kTextPhotoGroup));
    m_timeZoneLabel->setText(UiText(kTextPhotoTimeZone));
    m_displayZoneLabel->setText(UiText(kTextDisplayTimeZone));
    m_maxDiffLabel->setText(UiText(kTextMaxDiffTime));
    m_minutesLabel->setText(UiText(kTextMinutes));
    m_matchMethodLabel->setText(UiText(kTextMatchMethod));
    m_matchMethod->setItemText(0, UiText(kTextMatchEarlierPoint));
    m_matchMethod->setItemText(1, UiText(kTextMatchNearestPoint));
    m_matchMethod->setItemText(2, UiText(kTextMatchInterpolate));
    m_maxGapLabel->setText(UiText(kTextInterpolationMaxGap));
    m_beyondEndLabel->setText(UiText(kTextInterpolationBeyondEnd));
    m_maxGapUnit->setText(UiText(kTextSeconds));
    m_beyondEndUnit->setText(UiText(kTextSeconds));
    m_finePositions->setText(UiText(kTextFinePositions));
    m_sidecarNamingLabel->setText(UiText(kTextSidecarNaming));
    m_sidecarsForJpegs->setText(UiText(kTextSidecarsForJpegs));
    m_flickrGroup->setTitle(UiText(kTextFlickrGroup));
    m_accountLabel->setText(UiText(kTextAccountName));
    m_deleteAccount->setText(UiText(kTextDeleteAccount));
    m_newAccount->setText(UiText(kTextNewAccount));
    m_googleGroup->setTitle(UiText(kTextGoogleGroup));
    m_loggerGroup->setTitle(UiText(kTextLoggerGroup));
    m_portLabel->setText(UiText(kTextLoggerPort));
    m_autoScan->setText(UiText(kTextLoggerAutoScan));
    m_kmzLabel->setText(UiText(kTextKmzPhotoSize));
    m_pixelsLabel->setText(UiText(kTextPixels));
    m_chinaMap->setText(UiText(kTextChinaMap));
    m_mapServiceLabel->setText(UiText(kMapTextService));
    // These items carry no data, so the list is rebuilt whole; loadSettings and accept use its
    // index, 0 for the Leaflet page and 1 for the legacy one.
    m_mapService->clear();
    m_mapService->addItems({UiText(kMapTextServiceLeaflet), UiText(kMapTextServiceLegacy)});
    m_tileUrlLabel->setText(UiText(kMapTextTileAddress));
    m_languageGroup->setTitle(UiText(kTextLanguageGroup));
    m_languageLabel->setText(UiText(kTextPreferredLanguage));
    m_languageNote->setText(UiText(kTextLanguageAtNextStart));
    m_buttons->button(QDialogButtonBox::Ok)->setText(UiText(kTextOk));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(UiText(kTextCancel));
}

void COptionsDlg::loadSettings()
{
    // Kept so that accept can write the stored value back when no control holds a choice.
    m_storedDistanceUnit = GetDistanceUnit();
    // A stored unit that no item carries gives index -1, and accept then falls back to
    // m_storedDistanceUnit.
    m_distanceUnit->setCurrentIndex(m_distanceUnit->findData(m_storedDistanceUnit));

    m_storedLatLongUnit = GetLatLongUnit();
    // Any other stored value leaves both buttons unchecked, and accept writes it back unchanged.
    if (m_storedLatLongUnit == 0)
        m_latLongDms->setChecked(true);
    else if (m_storedLatLongUnit == 1)
        m_latLongDegrees->setChecked(true);

    for (const auto &[list, stored] : {std::pair{m_timeZone, GetPresetPhotoTimeZone()},
                                       std::pair{m_displayZone, GetPresetDispTimeZone()}}) {
        // Each item shows the zone's display name and carries its zone name as data; the data is
        // what is compared and stored.
        for (const TimeZoneEntry_S &zone : SystemTimeZones())
            list->addItem(zone.displayName, zone.name);
        // A stored zone the list lacks (the system's own may be missing from it) is shown as it is
        // rather than letting the first zone of the list stand in for it.
        if (list->findData(stored) < 0)
            list->insertItem(0, stored, stored);
        // For example, a stored zone "X" missing from the list is inserted at index 0 with "X" as
        // both text and data, so findData returns 0.
        list->setCurrentIndex(list->findData(stored));
    }

    m_maxDiff->setText(QString::number(GetMaxDiffPhotoTime()));
    m_matchMethod->setCurrentIndex(-1); // the choice below always tells the fields
    // addItem already made item 0 current before the lambda was connected. Without the reset
    // above, a stored EarlierPoint would select 0 with no signal and leave the interpolation
    // limits enabled.
    m_matchMethod->setCurrentIndex(m_matchMethod->findData(GetPhotoMatchMethod()));
    m_maxGap->setText(QString::number(GetInterpolationMaxGap()));
    m_beyondEnd->setText(QString::number(GetInterpolationBeyondEnd()));
    // Only the stored value 1 shows as checked; any other value is shown unchecked and becomes 0
    // on OK.
    m_finePositions->setChecked(GetGpsWritePrecision() == 1);
    m_sidecarNaming->setCurrentIndex(m_sidecarNaming->findData(GetSidecarNaming()));
    m_sidecarsForJpegs->setChecked(GetSidecarsForJpegs());
    m_kmzSize->setText(QString::number(GetMaxKMZPhotoSize()));

    // Accounts and their tokens are read through the secret store rather than the plain settings.
    fillAccounts(LoadFlickrAccounts(m_secrets));

    m_chinaMap->setChecked(GetUseChinaGoogleMap());
    m_mapService->setCurrentIndex(GetMapService());
    m_tileUrl->setText(GetMapTileUrl());

    // The ports are listed once, when the dialog opens; the configured port name is passed
    // alongside the system's list.
    SystemPorts_C ports;
    m_port->setChoices(PortChoices(ports.listPorts(), ConfiguredPortName()), ConfiguredPortName());
    m_autoScan->setChecked(GetGPSAutoScan());
    m_language->setCurrentIndex(m_language->findData(int{CurrentUiLanguage()}));
    // Connected last, so the setCurrentIndex above neither reloads nor stores the language.
    connect(m_language, &QComboBox::currentIndexChanged, this, &COptionsDlg::onLanguageChosen);
}

void COptionsDlg::fillAccounts(const FlickrAccounts_S &accounts)
{
    // The dialog works on its own copy of the accounts; onDeleteAccount edits it, and both
    // onDeleteAccount and accept save it back.
    m_accounts = accounts.accounts;
    m_account->clear();
    for (const CFlickrAuth_C &account : m_accounts)
        m_account->addItem(account.username);
    // The active account is matched by its exact, case-sensitive name. No match leaves nothing
    // chosen, and currentText is then empty when the list is saved.
    m_account->setCurrentIndex(m_account->findText(accounts.activeName, Qt::MatchExactly | Qt::MatchCaseSensitive));
    // Delete is enabled exactly when the list holds at least one account.
    m_deleteAccount->setEnabled(m_account->count() > 0);
}

void COptionsDlg::onLanguageChosen(int index)
{
    const auto languageId = static_cast<std::uint16_t>(m_language->itemData(index).toInt());
    // Loaded at once, so the retranslate below shows the dialog in the new language.
    LoadUiLanguage(languageId, ShippedLanguageFolder());
    // Stored at once: the choice stays even when the dialog is cancelled.
    SetDisplayLanguage(languageId);
    retranslate();
}

void COptionsDlg::onDeleteAccount()
{
    // Read before the item is removed, since the removal changes the current text.
    const QString username = m_account->currentText();
    // With no account chosen there is nothing to delete and no question is asked; any answer but
    // Yes leaves everything as it was.
    if (m_account->currentIndex() < 0 || m_doc.ui().showMessage(UiTextWith(kTextConfirmRemoveAccount, username),
                                                                MessageKind::QuestionYesNo) != MessageAnswer::Yes)
        return;
    // Removes the first account with that name from the dialog's copy.
    const auto found = std::find_if(m_accounts.begin(), m_accounts.end(),
                                    [&username](const CFlickrAuth_C &account) { return account.username == username; });
    if (found != m_accounts.end())
        m_accounts.erase(found);
    m_account->removeItem(m_account->currentIndex());
    // Saved at once, not on OK. The account the list moves to after the removal becomes the active
    // one, or none when the list is now empty.
    SaveFlickrAccounts(m_accounts, m_account->currentText(), m_secrets);
    m_deleteAccount->setEnabled(m_account->count() > 0);
}

void COptionsDlg::onNewAccount()
{
    const NewAccountHandler &handler = newAccountHandler();
    // Without a handler, the button only tells the user where accounts come from.
    if (!handler) {
        m_doc.ui().showMessage(UiText(kTextAccountsComeFromUpload), MessageKind::Information);
        return;
    }
    // Only a true result re-reads the accounts from m_secrets, refilling the list and the Delete
    // button's state.
    if (handler(this))
        fillAccounts(LoadFlickrAccounts(m_secrets));
}

void COptionsDlg::accept()
{
    // A list with no current item falls back to the unit read at load.
    const int distanceUnit =
        m_distanceUnit->currentIndex() >= 0 ? m_distanceUnit->currentData().toInt() : m_storedDistanceUnit;
    SetDistanceUnit(distanceUnit);
    // For example, a stored 2 checks neither button, so 2 is written back.
    SetLatLongUnit(m_latLongDms->isChecked() ? 0 : m_latLongDegrees->isChecked() ? 1 : m_storedLatLongUnit);

    CPhotoManager &photos = m_doc.photos();
    // The zone name in the data is compared and stored, not the shown name; an empty name changes
    // nothing.
    const QString photoZone = m_timeZone->currentData().toString();
    if (!photoZone.isEmpty() && photoZone != GetPresetPhotoTimeZone()) {
        SetPresetPhotoTimeZone(photoZone);
        // A zone whose standard bias cannot be found is still stored, but the photos keep their
        // current bias and are not re-matched.
        if (const std::optional<int> bias = StandardBiasMinutes(photoZone)) {
            photos.setPhotoZoneName(photoZone);
            // Keeps the current display bias and time limit; only the photo zone's bias changes
            // here.
            photos.ApplySettings(*bias, photos.displayZoneBias(), photos.maxDiffMinutes());
            photos.MatchPhotos();
            // Matching moved the photos' place marks in the project.
            if (photos.count() > 0)
                m_doc.SetModifiedFlag(true);
        }
    }

    const QString displayZone = m_displayZone->currentData().toString();
    int displayBias = photos.displayZoneBias();
    // When the display zone is unchanged, or its bias is unknown, the bias the manager already has
    // is kept.
    if (!displayZone.isEmpty() && displayZone != GetPresetDispTimeZone()) {
        SetPresetDispTimeZone(displayZone);
        displayBias = StandardBiasMinutes(displayZone).value_or(displayBias);
    }

    const int maxDiff = numberIn(m_maxDiff);
    SetMaxDiffPhotoTime(maxDiff);
    // Applied on every OK with the manager's current photo bias, so the time limit and the display
    // zone take effect even when nothing else changed.
    photos.ApplySettings(photos.photoZoneBias(), displayBias, maxDiff);

    const MatchRule_S rule{static_cast<MatchMethod>(m_matchMethod->currentData().toInt()), numberIn(m_maxGap),
                           numberIn(m_beyondEnd)};
    // before refers to the manager's rule and is compared before setMatchRule replaces it.
    const MatchRule_S &before = photos.matchRule();
    if (rule.method != before.method || rule.maxGapSeconds != before.maxGapSeconds ||
        rule.beyondEndSeconds != before.beyondEndSeconds) {
        // The three match settings are written only when something changed, and then all together.
        SetPhotoMatchMethod(static_cast<int>(rule.method));
        SetInterpolationMaxGap(rule.maxGapSeconds);
        SetInterpolationBeyondEnd(rule.beyondEndSeconds);
        photos.setMatchRule(rule);
        photos.MatchPhotos();
        if (photos.count() > 0)
            m_doc.SetModifiedFlag(true);
    }

    // Stored as 1 or 0, the values loadSettings checks for.
    SetGpsWritePrecision(m_finePositions->isChecked() ? 1 : 0);
    photos.setGpsPrecision(m_finePositions->isChecked() ? GpsPrecision::Hundredths : GpsPrecision::WholeSeconds);
    SetSidecarNaming(m_sidecarNaming->currentData().toInt());
    SetSidecarsForJpegs(m_sidecarsForJpegs->isChecked());
    // Reads back the two settings just written, so the two Set calls above must come first.
    photos.setSidecars(GetSidecarNaming() == 1 ? SidecarNaming::BaseName : SidecarNaming::FullName,
                       GetSidecarsForJpegs());

    // The active account is whatever the list shows when OK is pressed; an empty list saves an
    // empty name.
    SaveFlickrAccounts(m_accounts, m_account->currentText(), m_secrets);

    SetMaxKMZPhotoSize(numberIn(m_kmzSize));

    // Sent after the unit is stored, under this document's listener id, with the new distance unit
    // as its value.
    ChangeNotifier::Instance().Notify(m_doc.listenerId(), kChangeUnits, distanceUnit);

    SetUseChinaGoogleMap(m_chinaMap->isChecked());
    SetMapService(m_mapService->currentIndex());
    // An address without the tile numbers could not serve a single tile.
    if (const QString tiles = m_tileUrl->text().trimmed();
        tiles.contains(QLatin1String("{z}")) && tiles.contains(QLatin1String("{x}")) && tiles.contains(QLatin1String("{y}")))
        SetMapTileUrl(tiles == QLatin1String(kOpenStreetMapTileUrl) ? QString() : tiles);

    // Stored only when it differs from the port already configured.
    if (const QString port = m_port->port(); port != ConfiguredPortName())
        StoreLoggerPort(port);
    SetGPSAutoScan(m_autoScan->isChecked());

    // Called last, so the dialog closes as Accepted only after every setting above has been
    // written.
    QDialog::accept();
}

} // namespace pictrail
