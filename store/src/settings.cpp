/*
 * Reads and writes the program's options through QSettings in the user's OptionsSetting group, and
 * keeps account secrets in the system keyring through Qt Keychain. Each number or flag is a name
 * paired with the value a read gives when that name is absent. Every helper opens its own settings
 * handle with fallbacks off, so a read returns exactly what is stored or that default. Numbers and
 * flags are written back as decimal text, which readInt parses the way the Windows runtime's atoi
 * does. LoadFlickrAccounts and SaveFlickrAccounts keep the account groups in the file in step with
 * the tokens held in the keyring.
 */
#include "store/settings.h"

#include "core/time_zone.h"
#include "core/units.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <qt6keychain/keychain.h>

#include <algorithm>
#include <limits>

namespace pictrail {

namespace {

const QString kOrganisation = QStringLiteral("Korvane Applications");
const QString kApplication = QStringLiteral("Pictrail");

// A numeric setting: its value name under the options group, and what a read returns when that
// name is absent.
struct IntValue {
    const char *name;
    int fallback;
};

// A flag setting, stored and read as an integer; any nonzero stored value means true.
struct BoolValue {
    const char *name;
    bool fallback;
};

constexpr IntValue kDistanceUnit{"DistanceUnit", 0};
constexpr IntValue kLatLongUnit{"LatLongUnit", 0};
constexpr IntValue kMaxDiffPhotoTime{"MaxDiffPhotoTime", 120};
constexpr IntValue kMaxKMZPhotoSize{"MaxKMZPhotoSize", 240};
constexpr IntValue kPhotoMatchMethod{"PhotoMatchMethod", 0};
constexpr IntValue kInterpolationMaxGap{"InterpolationMaxGap", 300};
constexpr IntValue kGpsWritePrecision{"GpsWritePrecision", 0};
constexpr IntValue kSidecarNaming{"SidecarNaming", 0};
constexpr BoolValue kSidecarsForJpegs{"SidecarsForJpegs", false};
constexpr IntValue kInterpolationBeyondEnd{"InterpolationBeyondEnd", 300};
constexpr BoolValue kGPSAutoScan{"GPSAutoScan", true};
constexpr IntValue kGPSComPort{"GPSComPort", 2};
constexpr IntValue kGPSBaudRate{"GPSBaudRate", 9600};
constexpr IntValue kGPSLogPeriod{"GPSLogPeriod", 5};
constexpr IntValue kGPSLogDistance{"GPSLogDistance", 50};
constexpr IntValue kDisplayLanguage{"DisplayLanguage", 0};
constexpr BoolValue kUseChinaGoogleMap{"UseChinaGoogleMap", false};
constexpr IntValue kMapService{"MapService", 0};
// Calibration points and POI tips help a first-time user; external POIs are the user's own
// imports and stay hidden until asked for.
constexpr BoolValue kShowCalibPoint{"AppViewOptions_ShowCalibPoint", true};
constexpr BoolValue kShowExternalPOI{"AppViewOptions_ShowExternalPOI", false};
constexpr BoolValue kShowPOIInfoTip{"AppViewOptions_ShowPOIInfoTip", true};

constexpr char kWorkspaceLocation[] = "Workspace_Location";
constexpr char kPresetDispTimeZone[] = "PresetDispTimeZone";
constexpr char kPresetPhotoTimeZone[] = "PresetPhotoTimeZone";
constexpr char kGPSPortName[] = "GPSPortName";
constexpr char kMapTileUrl[] = "MapTileUrl";
constexpr char kActiveAccountName[] = "FlickrActiveAccountName";
constexpr IntValue kFlickrAuthorisation{"FlickrAuthorisation", 0};

// A text setting with its value when it is missing or empty.
struct TextValue {
    const char *name;
    const char *fallback;
};
// These are read through readTextOr, so a stored value that trims to empty also yields the
// built-in text.
constexpr TextValue kFlickrApiKey{"FlickrApiKey", "7eb8b8926b4b7d2cdafe7d5074eb4489"};
constexpr TextValue kFlickrSharedSecret{"FlickrSharedSecret", "5c9e26beff0f5565"};
constexpr TextValue kFlickrWebHost{"FlickrWebHost", "https://www.flickr.com"};
constexpr TextValue kFlickrApiHost{"FlickrApiHost", "https://api.flickr.com"};
constexpr TextValue kFlickrUploadHost{"FlickrUploadHost", "https://up.flickr.com"};
// The account names in their saved order. LoadFlickrAccounts keeps this order and loads only names
// whose group exists under FlickrAccountList.
constexpr char kAccountNameList[] = "FlickrAccountNameList";
constexpr char kAccountList[] = "FlickrAccountList";

// Value names inside each account's group under FlickrAccountList.
constexpr char kAccountNsid[] = "FlickrAccount_nsid";
constexpr char kAccountUsername[] = "FlickrAccount_username";
constexpr char kAccountFullname[] = "FlickrAccount_fullname";
constexpr char kAccountToken[] = "FlickrAccount_token";
constexpr char kAccountPerms[] = "FlickrAccount_perms";

// Service name shared by every keychain job, so all secrets land under one entry group in the
// keyring.
const QString kKeychainService = QStringLiteral("Pictrail");

// The registry has no fallback from the user's key to the machine's or to the organisation's,
// and a stray file elsewhere must not change what a missing value means.
class SettingsKey_C {
public:
    // NativeFormat means the registry on Windows. After beginGroup, every key is relative to the
    // group. Each helper drops its handle on return, so each read or write opens its own.
    SettingsKey_C(QSettings::Scope scope, const QString &group)
        : m_settings(QSettings::NativeFormat, scope, kOrganisation, kApplication)
    {
        m_settings.setFallbacksEnabled(false);
        m_settings.beginGroup(group);
    }
    // Lets a caller use the wrapper like a QSettings pointer, as in optionsKey()->value(name).
    QSettings *operator->() { return &m_settings; }

private:
    QSettings m_settings;
};

// Returned as a prvalue, so the wrapper is built in place in the caller; it holds a QSettings,
// which cannot be copied.
SettingsKey_C optionsKey()
{
    return {QSettings::UserScope, QStringLiteral("OptionsSetting")};
}

// Holds saved dialog geometry blobs, keyed by dialog name.
SettingsKey_C dialogPositionsKey()
{
    return {QSettings::UserScope, QStringLiteral("CPictrailApp-resizable-dialog-positions: 1.0 Beta")};
}

// C's atoi as the Windows runtime has it: leading blanks, an optional sign, the leading digits,
// saturating at the int range instead of wrapping.
int leadingInteger(const QString &text)
{
    qsizetype i = 0;
    // Skips space and the control characters tab through carriage return (\t \n \v \f \r), as
    // isspace does in the C locale.
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // limit is INT_MAX + 1. Negating it gives exactly INT_MIN, and a positive result is capped one
    // below it.
    constexpr long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    long long magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        magnitude = std::min(limit, magnitude * 10 + (text[i].unicode() - u'0'));
    // "-2147483648" and anything larger in magnitude give INT_MIN, and positive text caps at
    // INT_MAX; "", "abc" and "-" give 0.
    if (negative)
        return static_cast<int>(-magnitude);
    return static_cast<int>(std::min(magnitude, limit - 1));
}

// True only for integer types. Text written by writeInt reads back as a string and goes through
// leadingInteger instead.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// A number value (a DWORD in the registry) counts as its low 32 bits, as C's cast reads it.
int readInt(const IntValue &key)
{
    SettingsKey_C settings = optionsKey();
    const QString name = QLatin1String(key.name);
    // Only an absent name gives the fallback; an empty stored text parses to 0.
    if (!settings->contains(name))
        return key.fallback;
    const QVariant value = settings->value(name);
    if (isNumber(value))
        return static_cast<int>(value.toLongLong());
    return leadingInteger(value.toString());
}

bool readBool(const BoolValue &key)
{
    // The default is passed through readInt as 0 or 1, so an absent flag yields its BoolValue
    // fallback.
    return readInt({key.name, key.fallback ? 1 : 0}) != 0;
}

QString readText(const char *name)
{
    // An absent name gives an empty string; there is no default at this level.
    return optionsKey()->value(QLatin1String(name)).toString();
}

void writeText(const char *name, const QString &text)
{
    optionsKey()->setValue(QLatin1String(name), text);
}

void writeInt(const char *name, int value)
{
    // Numbers are stored as decimal text, not as a registry DWORD; readInt accepts both forms.
    writeText(name, QString::number(value));
}

QString zoneOrSystem(const char *name)
{
    const QString zone = readText(name);
    // An absent or empty zone means the system's current zone, so clearing the setting makes it
    // follow the machine.
    return zone.isEmpty() ? SystemTimeZoneName() : zone;
}

// The account name becomes a group name; "/" and "\" would otherwise open subgroups, so an
// account named "a/b" would land inside account "a". "%" is escaped too so the mapping stays
// reversible.
QString accountGroup(const QString &username)
{
    QString group = username;
    group.replace(u'%', QStringLiteral("%25"));
    group.replace(u'/', QStringLiteral("%2F"));
    group.replace(u'\\', QStringLiteral("%5C"));
    return group;
}

// Reverses accountGroup: %25, %2F and %5C decode back to %, / and \. Any other %XX in a group name
// would be decoded as well.
QString accountName(const QString &group)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(group.toUtf8()));
}

// Keyring entry names for an account's token and for its token secret. They use the raw username,
// not the escaped group name.
QString secretKey(const QString &username)
{
    return QStringLiteral("flickr/") + username;
}

QString tokenSecretKey(const QString &username)
{
    return QStringLiteral("flickr-secret/") + username;
}

// Qt Keychain reports through a signal; a job may also finish inside start() when there is no
// backend, so the loop only runs while the job is still out.
bool runJob(QKeychain::Job &job)
{
    // Without an application object there is no event loop to wait on, so the call fails instead
    // of blocking.
    if (QCoreApplication::instance() == nullptr)
        return false;
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished)
        loop.exec();
    // Any keychain error counts as failure, including an entry that does not exist on a read.
    return job.error() == QKeychain::NoError;
}

} // namespace

QString GetWorkspace_Location()
{
    return readText(kWorkspaceLocation);
}

void SetWorkspace_Location(const QString &folder)
{
    writeText(kWorkspaceLocation, folder);
}

int GetDistanceUnit()
{
    return readInt(kDistanceUnit);
}

void SetDistanceUnit(int unitSystem)
{
    writeInt(kDistanceUnit.name, unitSystem);
    SetCurrentDistanceUnit(unitSystem);
}

int GetLatLongUnit()
{
    return readInt(kLatLongUnit);
}

void SetLatLongUnit(int latLongUnit)
{
    writeInt(kLatLongUnit.name, latLongUnit);
    SetCurrentLatLongUnit(latLongUnit);
}

QString GetPresetDispTimeZone()
{
    return zoneOrSystem(kPresetDispTimeZone);
}

void SetPresetDispTimeZone(const QString &zoneName)
{
    writeText(kPresetDispTimeZone, zoneName);
}

QString GetPresetPhotoTimeZone()
{
    return zoneOrSystem(kPresetPhotoTimeZone);
}

void SetPresetPhotoTimeZone(const QString &zoneName)
{
    writeText(kPresetPhotoTimeZone, zoneName);
}

int GetMaxDiffPhotoTime()
{
    return readInt(kMaxDiffPhotoTime);
}

void SetMaxDiffPhotoTime(int minutes)
{
    writeInt(kMaxDiffPhotoTime.name, minutes);
}

int GetPhotoMatchMethod()
{
    const int method = readInt(kPhotoMatchMethod);
    // Values outside 0..2, such as a hand-edited 3, fall back to 0.
    return method >= 0 && method <= 2 ? method : 0;
}

void SetPhotoMatchMethod(int method)
{
    writeInt(kPhotoMatchMethod.name, method);
}

int GetInterpolationMaxGap()
{
    // A negative stored gap reads as 0; the same holds for the time allowed beyond the end.
    return std::max(readInt(kInterpolationMaxGap), 0);
}

void SetInterpolationMaxGap(int seconds)
{
    writeInt(kInterpolationMaxGap.name, seconds);
}

int GetInterpolationBeyondEnd()
{
    return std::max(readInt(kInterpolationBeyondEnd), 0);
}

void SetInterpolationBeyondEnd(int seconds)
{
    writeInt(kInterpolationBeyondEnd.name, seconds);
}

int GetGpsWritePrecision()
{
    // Two-way choice: only a stored 1 gives 1, and anything else (2, -1, text) gives 0.
    return readInt(kGpsWritePrecision) == 1 ? 1 : 0;
}

void SetGpsWritePrecision(int precision)
{
    writeInt(kGpsWritePrecision.name, precision);
}

int GetSidecarNaming()
{
    return readInt(kSidecarNaming) == 1 ? 1 : 0;
}

void SetSidecarNaming(int naming)
{
    writeInt(kSidecarNaming.name, naming);
}

bool GetSidecarsForJpegs()
{
    return readBool(kSidecarsForJpegs);
}

void SetSidecarsForJpegs(bool sidecars)
{
    writeInt(kSidecarsForJpegs.name, sidecars ? 1 : 0);
}

int GetMaxKMZPhotoSize()
{
    return readInt(kMaxKMZPhotoSize);
}

void SetMaxKMZPhotoSize(int pixels)
{
    writeInt(kMaxKMZPhotoSize.name, pixels);
}

bool GetGPSAutoScan()
{
    return readBool(kGPSAutoScan);
}

void SetGPSAutoScan(bool scan)
{
    writeInt(kGPSAutoScan.name, scan ? 1 : 0);
}

int GetGPSComPort()
{
    return readInt(kGPSComPort);
}

void SetGPSComPort(int port)
{
    writeInt(kGPSComPort.name, port);
}

QString GetGPSPortName()
{
    return readText(kGPSPortName);
}

void SetGPSPortName(const QString &portName)
{
    writeText(kGPSPortName, portName);
}

int GetGPSBaudRate()
{
    return readInt(kGPSBaudRate);
}

void SetGPSBaudRate(int baudRate)
{
    writeInt(kGPSBaudRate.name, baudRate);
}

int GetGPSLogPeriod()
{
    return readInt(kGPSLogPeriod);
}

void SetGPSLogPeriod(int period)
{
    writeInt(kGPSLogPeriod.name, period);
}

int GetGPSLogDistance()
{
    return readInt(kGPSLogDistance);
}

void SetGPSLogDistance(int distance)
{
    writeInt(kGPSLogDistance.name, distance);
}

std::uint16_t GetDisplayLanguage()
{
    // Narrowed to 16 bits, so a stored 65537 reads as 1.
    return static_cast<std::uint16_t>(readInt(kDisplayLanguage));
}

void SetDisplayLanguage(std::uint16_t languageId)
{
    writeInt(kDisplayLanguage.name, languageId);
}

bool GetUseChinaGoogleMap()
{
    return readBool(kUseChinaGoogleMap);
}

void SetUseChinaGoogleMap(bool use)
{
    writeInt(kUseChinaGoogleMap.name, use ? 1 : 0);
}

int GetMapService()
{
    return readInt(kMapService) == 1 ? 1 : 0;
}

void SetMapService(int service)
{
    writeInt(kMapService.name, service);
}

QString GetMapTileUrl()
{
    const QString stored = readText(kMapTileUrl).trimmed();
    // A blank or whitespace-only stored value also means the built-in OpenStreetMap tile template.
    return stored.isEmpty() ? QString::fromLatin1(kOpenStreetMapTileUrl) : stored;
}

void SetMapTileUrl(const QString &urlTemplate)
{
    // Trimmed before storing, so a template written with surrounding blanks reads back the same as
    // one written without them.
    writeText(kMapTileUrl, urlTemplate.trimmed());
}

bool GetAppViewOptions_ShowCalibPoint()
{
    return readBool(kShowCalibPoint);
}

void SetAppViewOptions_ShowCalibPoint(bool show)
{
    writeInt(kShowCalibPoint.name, show ? 1 : 0);
}

bool GetAppViewOptions_ShowExternalPOI()
{
    return readBool(kShowExternalPOI);
}

void SetAppViewOptions_ShowExternalPOI(bool show)
{
    writeInt(kShowExternalPOI.name, show ? 1 : 0);
}

bool GetAppViewOptions_ShowPOIInfoTip()
{
    return readBool(kShowPOIInfoTip);
}

void SetAppViewOptions_ShowPOIInfoTip(bool show)
{
    writeInt(kShowPOIInfoTip.name, show ? 1 : 0);
}

namespace {

// Unlike readText, a missing, empty or blank stored value falls back to the built-in text.
QString readTextOr(const TextValue &value)
{
    const QString stored = readText(value.name).trimmed();
    return stored.isEmpty() ? QString::fromLatin1(value.fallback) : stored;
}

} // namespace

QString GetFlickrApiKey()
{
    return readTextOr(kFlickrApiKey);
}

QString GetFlickrSharedSecret()
{
    return readTextOr(kFlickrSharedSecret);
}

QString GetFlickrWebHost()
{
    return readTextOr(kFlickrWebHost);
}

QString GetFlickrApiHost()
{
    return readTextOr(kFlickrApiHost);
}

QString GetFlickrUploadHost()
{
    return readTextOr(kFlickrUploadHost);
}

int GetFlickrAuthorisation()
{
    // Only a stored 1 gives 1; every other value reads as 0.
    return readInt(kFlickrAuthorisation) == 1 ? 1 : 0;
}

void SetFlickrAuthorisation(int flow)
{
    writeInt(kFlickrAuthorisation.name, flow);
}

QString GetFlickrActiveAccountName()
{
    return readText(kActiveAccountName);
}

void SetFlickrActiveAccountName(const QString &username)
{
    writeText(kActiveAccountName, username);
}

bool KeychainSecretStore_C::writeSecret(const QString &key, const QString &secret)
{
    // Blocks inside runJob until the keyring answers. The result says whether the job reported no
    // error.
    QKeychain::WritePasswordJob job(kKeychainService);
    job.setKey(key);
    job.setTextData(secret);
    return runJob(job);
}

std::optional<QString> KeychainSecretStore_C::readSecret(const QString &key)
{
    QKeychain::ReadPasswordJob job(kKeychainService);
    job.setKey(key);
    // A failed job, including an absent entry, gives nullopt rather than an empty string, so
    // callers can tell "no secret" from "empty secret".
    if (!runJob(job))
        return std::nullopt;
    return job.textData();
}

bool KeychainSecretStore_C::removeSecret(const QString &key)
{
    QKeychain::DeletePasswordJob job(kKeychainService);
    job.setKey(key);
    return runJob(job);
}

SecretStore_V &SystemSecretStore()
{
    // One store, shared by every caller and built on first use.
    static KeychainSecretStore_C store;
    return store;
}

FlickrAccounts_S LoadFlickrAccounts(SecretStore_V &secrets)
{
    SettingsKey_C settings = optionsKey();
    FlickrAccounts_S result;
    // The saved active name is kept even when it matches no loaded account.
    result.activeName = settings->value(QLatin1String(kActiveAccountName)).toString();
    const QStringList names = settings->value(QLatin1String(kAccountNameList)).toStringList();
    // From here on, keys are relative to FlickrAccountList. The handle is dropped at return, so no
    // matching endGroup is needed.
    settings->beginGroup(QLatin1String(kAccountList));
    const QStringList groups = settings->childGroups();
    for (const QString &name : names) {
        const QString group = accountGroup(name);
        // A listed name without a group is skipped, and a group missing from the list is never
        // read; a name listed twice loads twice.
        if (!groups.contains(group))
            continue;
        settings->beginGroup(group);
        CFlickrAuth_C account;
        account.nsid = settings->value(QLatin1String(kAccountNsid)).toString();
        account.username = settings->value(QLatin1String(kAccountUsername)).toString();
        account.fullname = settings->value(QLatin1String(kAccountFullname)).toString();
        account.perms = settings->value(QLatin1String(kAccountPerms)).toString();
        // The keyring token is preferred. The token in the file is used only when the keyring has
        // none or holds an empty one.
        const std::optional<QString> secret = secrets.readSecret(secretKey(name));
        account.token =
            secret && !secret->isEmpty() ? *secret : settings->value(QLatin1String(kAccountToken)).toString();
        account.tokenSecret = secrets.readSecret(tokenSecretKey(name)).value_or(QString());
        settings->endGroup();
        // With no saved active name, the first account loaded becomes active.
        if (result.activeName.isEmpty())
            result.activeName = name;
        result.accounts.push_back(account);
    }
    return result;
}

void SaveFlickrAccounts(const std::vector<CFlickrAuth_C> &accounts, const QString &activeName, SecretStore_V &secrets)
{
    SettingsKey_C settings = optionsKey();
    settings->setValue(QLatin1String(kActiveAccountName), activeName);

    // Collects every name that may have keyring entries: each listed name, plus each existing
    // group decoded back to a username. Names still being saved are taken out below, leaving only
    // accounts whose secrets must be removed.
    QSet<QString> stale;
    for (const QString &name : settings->value(QLatin1String(kAccountNameList)).toStringList())
        stale.insert(name);
    settings->beginGroup(QLatin1String(kAccountList));
    for (const QString &group : settings->childGroups())
        stale.insert(accountName(group));
    settings->endGroup();
    // The whole account group is rebuilt from the vector, so an account left out of it loses its
    // entries in the file.
    settings->remove(QLatin1String(kAccountList));

    QStringList names;
    for (const CFlickrAuth_C &account : accounts) {
        names.append(account.username);
        stale.remove(account.username);
    }
    settings->setValue(QLatin1String(kAccountNameList), names);

    for (const CFlickrAuth_C &account : accounts) {
        // A full path is used because the handle is at the options group root here.
        settings->beginGroup(QLatin1String(kAccountList) + u'/' + accountGroup(account.username));
        settings->setValue(QLatin1String(kAccountNsid), account.nsid);
        settings->setValue(QLatin1String(kAccountUsername), account.username);
        settings->setValue(QLatin1String(kAccountFullname), account.fullname);
        // The token never goes to the file: when the keyring refuses it, the account has to be
        // authorised again, which is better than a token readable by anyone with the file.
        settings->setValue(QLatin1String(kAccountToken), QString());
        settings->setValue(QLatin1String(kAccountPerms), account.perms);
        settings->endGroup();
        // An account without a token (the keyring could not be read) keeps what the keyring holds;
        // a token without a secret (the legacy authorisation) must not be signed with an older one.
        if (account.token.isEmpty())
            continue;
        secrets.writeSecret(secretKey(account.username), account.token);
        if (!account.tokenSecret.isEmpty())
            secrets.writeSecret(tokenSecretKey(account.username), account.tokenSecret);
        else
            secrets.removeSecret(tokenSecretKey(account.username));
    }
    // Runs after all writes. Saved names were already taken out of the set, so this never removes
    // a secret that was just written.
    for (const QString &name : stale) {
        secrets.removeSecret(secretKey(name));
        secrets.removeSecret(tokenSecretKey(name));
    }
}

QString ReadBundleValue(const QString &name)
{
    // System scope holds machine-wide values; because fallbacks are off, the user's own settings
    // never stand in for them.
    SettingsKey_C bundle(QSettings::SystemScope, QStringLiteral("Bundle"));
    return bundle->value(name).toString();
}

QString OnlineSupportAddress()
{
    const QString address = ReadBundleValue(QStringLiteral("OnlineSupport"));
    // An absent or empty bundle value gives the built-in address; the update address works the
    // same way.
    return address.isEmpty() ? QStringLiteral("https://pictrail.example.org/support") : address;
}

QString SoftwareUpdateAddress()
{
    const QString address = ReadBundleValue(QStringLiteral("SoftwareUpdate"));
    return address.isEmpty() ? QStringLiteral("https://pictrail.example.org/update") : address;
}

QByteArray GetSavedDialogPosition(const QString &dialogName)
{
    // Gives an empty array when the dialog has no saved geometry.
    return dialogPositionsKey()->value(dialogName).toByteArray();
}

void SetSavedDialogPosition(const QString &dialogName, const QByteArray &geometry)
{
    dialogPositionsKey()->setValue(dialogName, geometry);
}

} // namespace pictrail
