/*
 * Tests the settings accessors: defaults when nothing is stored, how stored integers and flags are
 * parsed, the text form each setter writes, the fallback from an empty time zone, units that apply
 * at once, branding read from the system scope, and saving account lists with their tokens kept in
 * a keyring. The fixture points the native QSettings user and system paths at two folders in a
 * per-test temporary directory. The raw helpers open the same store directly, with fallbacks off,
 * so a test can plant or inspect values without going through the getters. Account tests pass an
 * in-memory FakeSecretStore, and the last test drives the real keychain adapter with no session
 * bus.
 */
#include "store/settings.h"

#include "core/time_zone.h"
#include "core/units.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <climits>
#include <map>
#include <memory>
#include <ostream>

// Readable failure messages for the values these tests compare.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace pictrail {
// Google Test looks up PrintTo by argument-dependent lookup, so this overload has to sit in the
// account type's own namespace. It prints five fields and leaves out tokenSecret.
void PrintTo(const CFlickrAuth_C &account, std::ostream *out)
{
    *out << '{' << account.nsid.toStdString() << ", " << account.username.toStdString() << ", "
         << account.fullname.toStdString() << ", " << account.token.toStdString() << ", " << account.perms.toStdString()
         << '}';
}
} // namespace pictrail

using namespace pictrail;

namespace {

// Every test gets empty user and system stores in its own folder, so nothing reaches the
// home folder or /etc and no test sees another's values.
class ASettingsStore : public ::testing::Test {
protected:
    // QSettings reads the path set by setPath when an object is constructed, so these calls run
    // before any test body opens the store.
    ASettingsStore()
    {
        // Test mode moves QStandardPaths locations into test-only folders, so code that asks for
        // standard paths never touches the real user folders.
        QStandardPaths::setTestModeEnabled(true);
        // On Unix the native format is an INI file, so the user store becomes a file under the
        // "user" folder and the machine store a file under "system".
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder("user"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, folder("system"));
    }

    // Appends name to the temporary directory. folder("") gives the directory itself with a
    // trailing separator, which the keychain test scans in full.
    QString folder(const char *name) const { return QString::fromStdString((m_dir.path() / name).string()); }

    // The store as another program (or an older version) would see it, bypassing our getters.
    static std::unique_ptr<QSettings> rawStore(QSettings::Scope scope = QSettings::UserScope)
    {
        // Uses the organization and application names the code under test uses, so raw reads and
        // writes hit the same files as the getters. With fallbacks off, a user-scope object never
        // shows system-scope values, and the branding test depends on that separation.
        auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, scope,
                                                    QStringLiteral("Korvane Applications"), QStringLiteral("Pictrail"));
        settings->setFallbacksEnabled(false);
        return settings;
    }

    // Each call builds and then destroys its own QSettings object. Destruction writes the change
    // to disk, so a getter called right after sees the value.
    static void writeRaw(const QString &key, const QVariant &value, QSettings::Scope scope = QSettings::UserScope)
    {
        rawStore(scope)->setValue(key, value);
    }

    // Reads the user scope only, because rawStore defaults to it.
    static QVariant readRaw(const QString &key) { return rawStore()->value(key); }

    // Gives the raw bytes of the user settings file, so a test can check that no token text
    // appears anywhere in it. Returns an empty array when the file has not been written yet.
    static QByteArray userFileBytes()
    {
        QFile file(rawStore()->fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    pictrail::testing::TempDir m_dir;
};

// Each getter is checked on a completely empty store. Flag getters are widened to int with
// int{...}, which is a non-narrowing conversion for bool, so one table can hold every case.
TEST_F(ASettingsStore, givesTheDefaultsWhenNothingIsStored)
{
    // The read field is a plain function pointer. The lambdas in the table capture nothing, so
    // each one converts to that type implicitly.
    struct Case {
        const char *name;
        int (*read)();
        int expected;
    } const numbers[] = {
        {"DistanceUnit", [] { return GetDistanceUnit(); }, 0},
        {"LatLongUnit", [] { return GetLatLongUnit(); }, 0},
        {"MaxDiffPhotoTime", [] { return GetMaxDiffPhotoTime(); }, 120},
        {"MaxKMZPhotoSize", [] { return GetMaxKMZPhotoSize(); }, 240},
        {"GPSAutoScan", [] { return int{GetGPSAutoScan()}; }, 1},
        {"GPSComPort", [] { return GetGPSComPort(); }, 2},
        {"GPSBaudRate", [] { return GetGPSBaudRate(); }, 9600},
        {"GPSLogPeriod", [] { return GetGPSLogPeriod(); }, 5},
        {"GPSLogDistance", [] { return GetGPSLogDistance(); }, 50},
        {"DisplayLanguage", [] { return int{GetDisplayLanguage()}; }, 0},
        {"UseChinaGoogleMap", [] { return int{GetUseChinaGoogleMap()}; }, 0},
        {"AppViewOptions_ShowCalibPoint", [] { return int{GetAppViewOptions_ShowCalibPoint()}; }, 1},
        {"AppViewOptions_ShowExternalPOI", [] { return int{GetAppViewOptions_ShowExternalPOI()}; }, 0},
        {"AppViewOptions_ShowPOIInfoTip", [] { return int{GetAppViewOptions_ShowPOIInfoTip()}; }, 1},
    };
    // The case name is streamed into each failure, so a wrong default is reported under its key.
    for (const Case &c : numbers)
        EXPECT_EQ(c.read(), c.expected) << c.name;

    const QString systemZone = SystemTimeZoneName();
    // Asserted first so that an empty default cannot pass by matching an empty system zone.
    ASSERT_FALSE(systemZone.isEmpty());
    EXPECT_EQ(GetPresetDispTimeZone(), systemZone);
    EXPECT_EQ(GetPresetPhotoTimeZone(), systemZone);
    EXPECT_EQ(GetWorkspace_Location(), QString());
    EXPECT_EQ(GetGPSPortName(), QString());
    EXPECT_EQ(GetFlickrActiveAccountName(), QString());

    // Uses the overload without a keyring argument. An empty store gives no accounts and no active
    // name.
    const FlickrAccounts_S accounts = LoadFlickrAccounts();
    EXPECT_TRUE(accounts.accounts.empty());
    EXPECT_EQ(accounts.activeName, QString());
}

// Parsing follows atoi: skip leading blanks, accept one sign, read digits up to the first
// non-digit, and give 0 when there are no digits. Out-of-range text saturates. For example "12abc"
// gives 12, while "- 5" gives 0 because the blank after the sign ends the number. A stored number
// is instead cut to 32 bits.
TEST_F(ASettingsStore, readsIntegersStoredAsNumbersOrAsTextLikeAtoi)
{
    struct Case {
        QVariant stored;
        int expected;
    } const cases[] = {
        {4, 4},
        {QStringLiteral("4"), 4},
        // A number is taken as its 32 bits, the way a DWORD with every bit set reads as -1;
        // as text the same digits would saturate.
        {QVariant::fromValue<unsigned long>(0xFFFFFFFFul), -1},
        {QStringLiteral(" \t-7"), -7},
        {QStringLiteral("+12"), 12},
        {QStringLiteral("12abc"), 12},
        {QStringLiteral("abc"), 0},
        {QStringLiteral(""), 0},
        {QStringLiteral("- 5"), 0},
        {QStringLiteral("99999999999"), INT_MAX},
        {QStringLiteral("-99999999999"), INT_MIN},
    };
    // Every case overwrites the same key and reads it back through GPSComPort, whose default is 2.
    // A case that fell back to the default would therefore show up as 2.
    for (const Case &c : cases) {
        writeRaw(QStringLiteral("OptionsSetting/GPSComPort"), c.stored);
        EXPECT_EQ(GetGPSComPort(), c.expected) << c.stored.toString().toStdString();
    }
}

// A flag is parsed as an integer first. "yes" has no digits, so it reads as 0 and gives false, not
// GPSAutoScan's default of true.
TEST_F(ASettingsStore, readsAFlagAsTrueWhenItsIntegerIsNotZero)
{
    struct Case {
        QString stored;
        bool expected;
    } const cases[] = {
        {QStringLiteral("0"), false},
        {QStringLiteral("2"), true},
        {QStringLiteral("-1"), true},
        {QStringLiteral("yes"), false}, // not numeric: 0, not the default
    };
    for (const Case &c : cases) {
        writeRaw(QStringLiteral("OptionsSetting/GPSAutoScan"), c.stored);
        EXPECT_EQ(GetGPSAutoScan(), c.expected) << c.stored.toStdString();
    }
}

// Every setter stores a QString under OptionsSetting/<name>, numbers and flags included, and the
// getter returns the same value. Example: SetDisplayLanguage(0x0407) stores 4*256+7 = "1031".
TEST_F(ASettingsStore, writesEveryValueAsTextUnderItsOwnName)
{
    // read returns text, so numeric getters are formatted with QString::number and every case is
    // compared as a string.
    struct Case {
        const char *name;
        void (*write)();
        const char *stored;
        QString (*read)();
    } const cases[] = {
        {"Workspace_Location", [] { SetWorkspace_Location(QStringLiteral("/home/u/ws")); }, "/home/u/ws",
         [] { return GetWorkspace_Location(); }},
        {"DistanceUnit", [] { SetDistanceUnit(Imperial); }, "1", [] { return QString::number(GetDistanceUnit()); }},
        {"LatLongUnit", [] { SetLatLongUnit(1); }, "1", [] { return QString::number(GetLatLongUnit()); }},
        {"PresetDispTimeZone", [] { SetPresetDispTimeZone(QStringLiteral("Taipei Standard Time")); },
         "Taipei Standard Time", [] { return GetPresetDispTimeZone(); }},
        {"PresetPhotoTimeZone", [] { SetPresetPhotoTimeZone(QStringLiteral("UTC")); }, "UTC",
         [] { return GetPresetPhotoTimeZone(); }},
        {"MaxDiffPhotoTime", [] { SetMaxDiffPhotoTime(-30); }, "-30",
         [] { return QString::number(GetMaxDiffPhotoTime()); }},
        {"MaxKMZPhotoSize", [] { SetMaxKMZPhotoSize(800); }, "800",
         [] { return QString::number(GetMaxKMZPhotoSize()); }},
        {"GPSAutoScan", [] { SetGPSAutoScan(false); }, "0", [] { return QString::number(GetGPSAutoScan()); }},
        {"GPSComPort", [] { SetGPSComPort(7); }, "7", [] { return QString::number(GetGPSComPort()); }},
        {"GPSPortName", [] { SetGPSPortName(QStringLiteral("/dev/ttyUSB0")); }, "/dev/ttyUSB0",
         [] { return GetGPSPortName(); }},
        {"GPSBaudRate", [] { SetGPSBaudRate(115200); }, "115200", [] { return QString::number(GetGPSBaudRate()); }},
        {"GPSLogPeriod", [] { SetGPSLogPeriod(1); }, "1", [] { return QString::number(GetGPSLogPeriod()); }},
        {"GPSLogDistance", [] { SetGPSLogDistance(0); }, "0", [] { return QString::number(GetGPSLogDistance()); }},
        {"DisplayLanguage", [] { SetDisplayLanguage(0x0407); }, "1031",
         [] { return QString::number(GetDisplayLanguage()); }},
        {"UseChinaGoogleMap", [] { SetUseChinaGoogleMap(true); }, "1",
         [] { return QString::number(GetUseChinaGoogleMap()); }},
        {"AppViewOptions_ShowCalibPoint", [] { SetAppViewOptions_ShowCalibPoint(false); }, "0",
         [] { return QString::number(GetAppViewOptions_ShowCalibPoint()); }},
        {"AppViewOptions_ShowExternalPOI", [] { SetAppViewOptions_ShowExternalPOI(true); }, "1",
         [] { return QString::number(GetAppViewOptions_ShowExternalPOI()); }},
        {"AppViewOptions_ShowPOIInfoTip", [] { SetAppViewOptions_ShowPOIInfoTip(false); }, "0",
         [] { return QString::number(GetAppViewOptions_ShowPOIInfoTip()); }},
        {"FlickrActiveAccountName", [] { SetFlickrActiveAccountName(QStringLiteral("alice")); }, "alice",
         [] { return GetFlickrActiveAccountName(); }},
    };
    for (const Case &c : cases) {
        c.write();
        const QVariant raw = readRaw(QStringLiteral("OptionsSetting/") + QLatin1String(c.name));
        // The raw value must come back as a string value, not a typed number, in the raw store.
        EXPECT_EQ(raw.typeId(), QMetaType::QString) << c.name;
        EXPECT_EQ(raw.toString(), QLatin1String(c.stored)) << c.name;
        EXPECT_EQ(c.read(), QLatin1String(c.stored)) << c.name;
    }
    // The unit setters also change the current units, and the fixture's fresh folders do not reset
    // those. appliesNewUnitsAtOnce asserts Metric and 0 at its start, so this test puts them back.
    SetCurrentDistanceUnit(Metric);
    SetCurrentLatLongUnit(0);
}

// Storing an empty name still creates the key, as the assert proves. The getter treats the empty
// value like a missing one and returns the system zone.
TEST_F(ASettingsStore, readsAnEmptyTimeZoneAsTheSystemsZone)
{
    SetPresetDispTimeZone(QString());
    SetPresetPhotoTimeZone(QString());
    ASSERT_TRUE(readRaw(QStringLiteral("OptionsSetting/PresetDispTimeZone")).isValid());
    EXPECT_EQ(GetPresetDispTimeZone(), SystemTimeZoneName());
    EXPECT_EQ(GetPresetPhotoTimeZone(), SystemTimeZoneName());
}

// Setting a unit changes the current unit straight away, with no reload of the store.
TEST_F(ASettingsStore, appliesNewUnitsAtOnce)
{
    // Relies on the defaults and on other tests restoring the units they change.
    ASSERT_EQ(CurrentDistanceUnit(), Metric);
    ASSERT_EQ(CurrentLatLongUnit(), 0);
    SetDistanceUnit(Imperial);
    SetLatLongUnit(1);
    EXPECT_EQ(CurrentDistanceUnit(), Imperial);
    EXPECT_EQ(CurrentLatLongUnit(), 1);
    SetDistanceUnit(Metric);
    SetLatLongUnit(0);
    EXPECT_EQ(CurrentDistanceUnit(), Metric);
    EXPECT_EQ(CurrentLatLongUnit(), 0);
}

// Bundle values are read only from the system scope, so the user-scope CompanyName planted below
// is ignored. Options are read only from the user scope, so the machine's GPSComPort of 9 is
// ignored and the default 2 comes back.
TEST_F(ASettingsStore, readsBrandingFromTheSystemScopeOnly)
{
    const std::map<QString, QString> bundle = {
        {QStringLiteral("LogoFileName"), QStringLiteral("logo.png")},
        {QStringLiteral("CompanyName"), QStringLiteral("Example Maps Ltd")},
        {QStringLiteral("CompanyURL"), QStringLiteral("https://maps.example.com/")},
        {QStringLiteral("OnlineSupport"), QStringLiteral("https://maps.example.com/help")},
        {QStringLiteral("SoftwareUpdate"), QStringLiteral("https://maps.example.com/get")},
    };
    for (const auto &[name, value] : bundle)
        writeRaw(QStringLiteral("Bundle/") + name, value, QSettings::SystemScope);
    writeRaw(QStringLiteral("Bundle/CompanyName"), QStringLiteral("Not the installer"));
    // The machine's store does not stand in for the user's options either.
    writeRaw(QStringLiteral("OptionsSetting/GPSComPort"), 9, QSettings::SystemScope);

    for (const auto &[name, value] : bundle)
        EXPECT_EQ(ReadBundleValue(name), value) << name.toStdString();
    // The two address helpers return the bundle's values when those are present.
    EXPECT_EQ(OnlineSupportAddress(), QStringLiteral("https://maps.example.com/help"));
    EXPECT_EQ(SoftwareUpdateAddress(), QStringLiteral("https://maps.example.com/get"));
    EXPECT_EQ(GetGPSComPort(), 2);
}

// OnlineSupport is stored empty and SoftwareUpdate is not stored at all. Both helpers fall back to
// their built-in addresses, so an empty value counts as missing.
TEST_F(ASettingsStore, usesBuiltInAddressesWhenTheBundleHasNone)
{
    writeRaw(QStringLiteral("Bundle/OnlineSupport"), QString(), QSettings::SystemScope);
    EXPECT_EQ(OnlineSupportAddress(), QStringLiteral("https://pictrail.example.org/support"));
    EXPECT_EQ(SoftwareUpdateAddress(), QStringLiteral("https://pictrail.example.org/update"));
}

// An in-memory keyring. Setting available to false makes every call fail the way an unreachable
// keyring would: writes and removes return false and reads return nullopt, while the map keeps its
// contents.
class FakeSecretStore : public SecretStore_V {
public:
    bool writeSecret(const QString &key, const QString &secret) override
    {
        if (!available)
            return false;
        secrets[key] = secret;
        return true;
    }
    std::optional<QString> readSecret(const QString &key) override
    {
        const auto found = secrets.find(key);
        if (!available || found == secrets.end())
            return std::nullopt;
        return found->second;
    }
    // Returns true only when the keyring is available and a key was actually erased. Removing a
    // key that is not there returns false.
    bool removeSecret(const QString &key) override { return available && secrets.erase(key) > 0; }

    bool available = true;
    std::map<QString, QString> secrets;
};

// Adds a fake keyring and helpers that look at the account groups directly in the raw user store.
class AnAccountStore : public ASettingsStore {
protected:
    // Builds an account whose fields all come from the username, with an empty tokenSecret from
    // the trailing braces. For "alice": nsid "alice@N01", token "token-of-alice", perms "write".
    static CFlickrAuth_C account(const QString &username)
    {
        return {username + QStringLiteral("@N01"), username, username + QStringLiteral(" Fullname"),
                QStringLiteral("token-of-") + username, QStringLiteral("write"), {}};
    }

    // Lists the child groups under FlickrAccountList, one for each account group written to the
    // file.
    static QStringList storedGroups()
    {
        auto settings = rawStore();
        settings->beginGroup(QStringLiteral("OptionsSetting/FlickrAccountList"));
        return settings->childGroups();
    }

    // As an older version left it: the token in the clear inside the account's group.
    static void writeLegacyAccount(const QString &username, const QString &token)
    {
        // The nested beginGroup calls build OptionsSetting/FlickrAccountList/<username>. The
        // values reach the file when settings is destroyed at the end of the function.
        auto settings = rawStore();
        settings->beginGroup(QStringLiteral("OptionsSetting"));
        settings->setValue(QStringLiteral("FlickrAccountNameList"), QStringList{username});
        settings->beginGroup(QStringLiteral("FlickrAccountList/") + username);
        settings->setValue(QStringLiteral("FlickrAccount_nsid"), QStringLiteral("42@N01"));
        settings->setValue(QStringLiteral("FlickrAccount_username"), username);
        settings->setValue(QStringLiteral("FlickrAccount_fullname"), QString());
        settings->setValue(QStringLiteral("FlickrAccount_token"), token);
        settings->setValue(QStringLiteral("FlickrAccount_perms"), QStringLiteral("write"));
    }

    // Each test gets a fresh keyring together with its fresh settings folders.
    FakeSecretStore keyring;
};

// Tokens go to the keyring under "flickr/<username>". A tokenSecret goes under
// "flickr-secret/<username>" only when it is non-empty, which is why alice has no secret entry.
// The settings file keeps the non-secret fields.
TEST_F(AnAccountStore, roundTripsAccountsWithTheTokensOnlyInTheKeyring)
{
    std::vector<CFlickrAuth_C> saved = {account(QStringLiteral("alice")), account(QStringLiteral("bob"))};
    saved[1].tokenSecret = QStringLiteral("secret-of-bob"); // an account authorised with OAuth
    SaveFlickrAccounts(saved, QStringLiteral("bob"), keyring);

    const FlickrAccounts_S loaded = LoadFlickrAccounts(keyring);
    EXPECT_EQ(loaded.accounts, saved);
    EXPECT_EQ(loaded.activeName, QStringLiteral("bob"));

    const std::map<QString, QString> expectedSecrets = {
        {QStringLiteral("flickr/alice"), QStringLiteral("token-of-alice")},
        {QStringLiteral("flickr/bob"), QStringLiteral("token-of-bob")},
        {QStringLiteral("flickr-secret/bob"), QStringLiteral("secret-of-bob")},
    };
    EXPECT_EQ(keyring.secrets, expectedSecrets);
    const QByteArray file = userFileBytes();
    // Checks that the file contains a known non-secret value, so the negative checks that follow
    // cannot pass on a missing or empty file.
    ASSERT_TRUE(file.contains("alice@N01"));
    EXPECT_FALSE(file.contains("token-of"));
    EXPECT_FALSE(file.contains("secret-of"));
    // The token key is still written for each account, but with an empty value.
    const QVariant token = readRaw(QStringLiteral("OptionsSetting/FlickrAccountList/alice/FlickrAccount_token"));
    EXPECT_TRUE(token.isValid());
    EXPECT_EQ(token.toString(), QString());
}

// ghost is still named in FlickrAccountNameList but has no group. Loading skips it, and because
// the saved active name was empty, the first account actually read, alice, becomes active.
TEST_F(AnAccountStore, skipsAListedAccountWithoutItsGroupAndActivatesTheFirstOneRead)
{
    SaveFlickrAccounts(
        {account(QStringLiteral("ghost")), account(QStringLiteral("alice")), account(QStringLiteral("bob"))}, QString(),
        keyring);
    rawStore()->remove(QStringLiteral("OptionsSetting/FlickrAccountList/ghost"));

    const FlickrAccounts_S loaded = LoadFlickrAccounts(keyring);
    const std::vector<CFlickrAuth_C> expected = {account(QStringLiteral("alice")), account(QStringLiteral("bob"))};
    EXPECT_EQ(loaded.accounts, expected);
    EXPECT_EQ(loaded.activeName, QStringLiteral("alice"));
}

// Saving rewrites the name list and removes every account group that is not in the new list,
// together with its keyring entries. That covers b and the orphan group, which no list ever named.
TEST_F(AnAccountStore, dropsRemovedAccountsAndTheirSecretsOnSave)
{
    SaveFlickrAccounts({account(QStringLiteral("a")), account(QStringLiteral("b")), account(QStringLiteral("c"))},
                       QStringLiteral("b"), keyring);
    // A group no list names any more still had its secret.
    writeRaw(QStringLiteral("OptionsSetting/FlickrAccountList/orphan/FlickrAccount_nsid"), QStringLiteral("1@N01"));
    keyring.secrets[QStringLiteral("flickr/orphan")] = QStringLiteral("token-of-orphan");

    SaveFlickrAccounts({account(QStringLiteral("a")), account(QStringLiteral("c"))}, QStringLiteral("a"), keyring);

    EXPECT_EQ(storedGroups(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(readRaw(QStringLiteral("OptionsSetting/FlickrAccountNameList")).toStringList(),
              (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    // std::map iterates in sorted key order, so the expected keys are listed sorted.
    std::vector<QString> keys;
    for (const auto &entry : keyring.secrets)
        keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<QString>{QStringLiteral("flickr/a"), QStringLiteral("flickr/c")}));
    EXPECT_EQ(LoadFlickrAccounts(keyring).accounts.size(), 2u);
}

// With nothing in the keyring, loading takes the clear token from the account's group. Saving then
// moves it to "flickr/old" and removes it from the file, and a reload gives back the same accounts
// from the keyring.
TEST_F(AnAccountStore, movesALegacyClearTokenIntoTheKeyring)
{
    writeLegacyAccount(QStringLiteral("old"), QStringLiteral("legacy-token"));

    const FlickrAccounts_S loaded = LoadFlickrAccounts(keyring);
    ASSERT_EQ(loaded.accounts.size(), 1u);
    EXPECT_EQ(loaded.accounts[0].token, QStringLiteral("legacy-token"));

    SaveFlickrAccounts(loaded.accounts, loaded.activeName, keyring);
    EXPECT_EQ(keyring.secrets[QStringLiteral("flickr/old")], QStringLiteral("legacy-token"));
    EXPECT_FALSE(userFileBytes().contains("legacy-token"));
    EXPECT_EQ(LoadFlickrAccounts(keyring).accounts, loaded.accounts);
}

// With the keyring failing, saving still writes no token text to the file. Both the old account's
// clear token and the new account's token are dropped rather than kept in the clear.
TEST_F(AnAccountStore, keepsNoTokenAnywhereWhenTheKeyringIsMissing)
{
    keyring.available = false;
    writeLegacyAccount(QStringLiteral("old"), QStringLiteral("legacy-token"));
    FlickrAccounts_S accounts = LoadFlickrAccounts(keyring);
    accounts.accounts.push_back(account(QStringLiteral("new")));

    SaveFlickrAccounts(accounts.accounts, accounts.activeName, keyring);

    const QByteArray file = userFileBytes();
    ASSERT_TRUE(file.contains("new@N01"));
    EXPECT_FALSE(file.contains("legacy-token"));
    EXPECT_FALSE(file.contains("token-of-new"));
    const FlickrAccounts_S reloaded = LoadFlickrAccounts(keyring);
    ASSERT_EQ(reloaded.accounts.size(), 2u);
    // Accounts come back in list order: the old account first, then the one appended.
    EXPECT_EQ(reloaded.accounts[0].token, QString());
    EXPECT_EQ(reloaded.accounts[1].token, QString());
    EXPECT_EQ(reloaded.accounts[1].nsid, QStringLiteral("new@N01"));
}

// QSettings uses "/" to separate groups, so names such as "a/b" or "../x" could otherwise create
// nested groups. The test checks for five distinct groups, none under "a", which also shows "a/b"
// and "a%2Fb" do not collide. The name list keeps the names exactly as given.
TEST_F(AnAccountStore, keepsEachUsernameInsideItsOwnGroup)
{
    const QStringList names = {QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a%2Fb"),
                               QStringLiteral("a\\b"), QStringLiteral("../x")};
    std::vector<CFlickrAuth_C> saved;
    for (const QString &name : names)
        saved.push_back(account(name));
    SaveFlickrAccounts(saved, QStringLiteral("a/b"), keyring);

    EXPECT_EQ(storedGroups().size(), names.size());
    {
        auto settings = rawStore();
        settings->beginGroup(QStringLiteral("OptionsSetting/FlickrAccountList/a"));
        EXPECT_EQ(settings->childGroups(), QStringList());
    }
    EXPECT_EQ(readRaw(QStringLiteral("OptionsSetting/FlickrAccountNameList")).toStringList(), names);
    const FlickrAccounts_S loaded = LoadFlickrAccounts(keyring);
    EXPECT_EQ(loaded.accounts, saved);
    EXPECT_EQ(loaded.activeName, QStringLiteral("a/b"));
}

// The real keyring adapter, on a machine whose session bus is unreachable: every call reports
// failure promptly and the secret lands in no file (Qt Keychain's clear-text fallback stays off).
TEST_F(ASettingsStore, keychainWithoutAKeyringKeepsTheSecretNowhere)
{
    // Points the session bus at a socket path inside the temporary folder that does not exist, so
    // keychain calls cannot reach the real session keyring.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(folder("no-bus")));
    // QCoreApplication keeps references to argc and argv, so both must outlive app. They are
    // locals that last until the test ends.
    int argc = 1;
    char name[] = "pt_settings_tests";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    KeychainSecretStore_C store;
    EXPECT_FALSE(store.writeSecret(QStringLiteral("flickr/test"), QStringLiteral("keychain-secret")));
    EXPECT_EQ(store.readSecret(QStringLiteral("flickr/test")), std::nullopt);
    EXPECT_FALSE(store.removeSecret(QStringLiteral("flickr/test")));

    // Walks every file under the test folder, hidden files and both scopes included, to check that
    // the secret text was written nowhere.
    QDirIterator files(folder(""), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("keychain-secret")) << file.fileName().toStdString();
    }
}

} // namespace
