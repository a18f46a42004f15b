#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pictrail {

// The user's options live under organisation "Korvane Applications", application "Pictrail",
// group "OptionsSetting" of the user's native settings store (the registry key
// HKCU\Software\Korvane Applications\Pictrail\OptionsSetting on Windows). Every call opens the
// store, reads or writes one value and closes it again; nothing is cached, so a value changed
// by one window is what the next reader sees. Numbers and flags are written as decimal text.

QString GetWorkspace_Location();
void SetWorkspace_Location(const QString &folder);

int GetDistanceUnit();
void SetDistanceUnit(int unitSystem); // also makes it the current display unit
int GetLatLongUnit();
void SetLatLongUnit(int latLongUnit); // also makes it the current coordinate format

// Empty or missing: the standard-time name of the system's zone.
QString GetPresetDispTimeZone();
void SetPresetDispTimeZone(const QString &zoneName);
QString GetPresetPhotoTimeZone();
void SetPresetPhotoTimeZone(const QString &zoneName);

int GetMaxDiffPhotoTime();
void SetMaxDiffPhotoTime(int minutes);
// How photos are matched: 0 the earlier point, 1 the nearest point, 2 interpolated between points.
int GetPhotoMatchMethod();
void SetPhotoMatchMethod(int method);
// Interpolation: the greatest seconds between two points, and beyond a stretch's first or last point.
int GetInterpolationMaxGap();
void SetInterpolationMaxGap(int seconds);
int GetInterpolationBeyondEnd();
void SetInterpolationBeyondEnd(int seconds);
// How finely positions go into photo files: 0 whole arc seconds and metres, 1 hundredths of a second and
// decimetres with a complete GPS record.
int GetGpsWritePrecision();
void SetGpsWritePrecision(int precision);
// How a sidecar is named: 0 "IMG_1.CR2.xmp", 1 "IMG_1.xmp".
int GetSidecarNaming();
void SetSidecarNaming(int naming);
// Whether JPEGs get their positions in sidecars too instead of in their own tags.
bool GetSidecarsForJpegs();
void SetSidecarsForJpegs(bool sidecars);
int GetMaxKMZPhotoSize();
void SetMaxKMZPhotoSize(int pixels);

bool GetGPSAutoScan();
void SetGPSAutoScan(bool scan);
int GetGPSComPort();
void SetGPSComPort(int port);
// The system's name of the logger's port (/dev/ttyUSB0); when not empty it wins over GPSComPort.
QString GetGPSPortName();
void SetGPSPortName(const QString &portName);
int GetGPSBaudRate();
void SetGPSBaudRate(int baudRate);
int GetGPSLogPeriod();
void SetGPSLogPeriod(int period);
int GetGPSLogDistance();
void SetGPSLogDistance(int distance);

// 0: the system's own user-interface language.
std::uint16_t GetDisplayLanguage();
void SetDisplayLanguage(std::uint16_t languageId);

bool GetUseChinaGoogleMap();
void SetUseChinaGoogleMap(bool use);

// The page the map view shows: 0 the Leaflet page on map tiles (the default), 1 the legacy page.
int GetMapService();
void SetMapService(int service);
// The address of the Leaflet page's map tiles, with {z}, {x}, {y} (and {s}); empty or missing:
// OpenStreetMap's standard tiles.
QString GetMapTileUrl();
void SetMapTileUrl(const QString &urlTemplate);
inline constexpr const char *kOpenStreetMapTileUrl = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";

bool GetAppViewOptions_ShowCalibPoint();
void SetAppViewOptions_ShowCalibPoint(bool show);
bool GetAppViewOptions_ShowExternalPOI();
void SetAppViewOptions_ShowExternalPOI(bool show);
bool GetAppViewOptions_ShowPOIInfoTip();
void SetAppViewOptions_ShowPOIInfoTip(bool show);

// The rectangle a resizable dialog had when it last closed, under its own name (for example
// "COptionsDlg-Saved-Position") in the group "CPictrailApp-resizable-dialog-positions: 1.0 Beta";
// empty when it never closed. The bytes are the windowing toolkit's own geometry record.
QByteArray GetSavedDialogPosition(const QString &dialogName);
void SetSavedDialogPosition(const QString &dialogName, const QByteArray &geometry);

// The photo service: its API key and shared secret (the built-in ones unless set), its three hosts
// (web pages and authorisation, REST calls, uploads), and the authorisation (0 OAuth 1.0a, 1 the legacy
// frob and token).
QString GetFlickrApiKey();
QString GetFlickrSharedSecret();
QString GetFlickrWebHost();
QString GetFlickrApiHost();
QString GetFlickrUploadHost();
int GetFlickrAuthorisation();
void SetFlickrAuthorisation(int flow);

QString GetFlickrActiveAccountName();
void SetFlickrActiveAccountName(const QString &username);

// Where account tokens are kept instead of the settings file. Every failure, including a
// keyring that is not there at all, reads as "no secret" or "not written".
class SecretStore_V {
public:
    virtual ~SecretStore_V() = default;
    virtual bool writeSecret(const QString &key, const QString &secret) = 0;
    virtual std::optional<QString> readSecret(const QString &key) = 0;
    virtual bool removeSecret(const QString &key) = 0;
};

// The system keyring through Qt Keychain, service "Pictrail". Each call waits for its job in a
// local event loop, so it needs the application object and the thread that owns it.
class KeychainSecretStore_C : public SecretStore_V {
public:
    bool writeSecret(const QString &key, const QString &secret) override;
    std::optional<QString> readSecret(const QString &key) override;
    bool removeSecret(const QString &key) override;
};

// The keyring the program uses unless told otherwise.
SecretStore_V &SystemSecretStore();

// One authorised photo-service account.
struct CFlickrAuth_C {
    QString nsid;
    QString username; // the account's key in the settings and in the keyring
    QString fullname;
    QString token;
    QString perms;
    QString tokenSecret; // an OAuth token's secret; empty for a token of the legacy authorisation

    bool operator==(const CFlickrAuth_C &) const = default;
};

struct FlickrAccounts_S {
    std::vector<CFlickrAuth_C> accounts; // in the stored order
    QString activeName;
};

// The stored accounts, tokens taken from `secrets`. A token still kept in the settings file by
// an older version is used when the keyring has none; the next save moves it.
FlickrAccounts_S LoadFlickrAccounts(SecretStore_V &secrets = SystemSecretStore());

// Replaces the stored accounts by `accounts`: tokens go to `secrets` only (a token the keyring
// refuses is not kept), and the secrets of accounts no longer listed are removed.
void SaveFlickrAccounts(const std::vector<CFlickrAuth_C> &accounts, const QString &activeName,
                        SecretStore_V &secrets = SystemSecretStore());

// The installer's branding values ("LogoFileName", "CompanyName", "CompanyURL", "OnlineSupport",
// "SoftwareUpdate"), group "Bundle" of the system-wide settings; read only.
QString ReadBundleValue(const QString &name);

// The web addresses of the support and update commands, built-in ones when the bundle has none.
QString OnlineSupportAddress();
QString SoftwareUpdateAddress();

} // namespace pictrail
