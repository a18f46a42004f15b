#pragma once

// Uploading a project's photos to the photo service: the queued items and the rules the wizard edits
// them by, the accounts the service has authorised, and the job that sends the photos one by one.

#include "flickr/flickr_rest.h"

#include <QString>

#include <initializer_list>
#include <optional>
#include <vector>

namespace pictrail {

class CPhoto;
class ObjStore;

// One photo queued for upload, with its texts and privacy.
struct CUploadPhotoItem {
    CPhoto *photo = nullptr;
    FlickrUploadItem_S settings;
};

// The sizes offered for the uploaded pictures: the text naming each and its greatest side in pixels
// (-1 full size).
struct UploadSizeChoice_S {
    int textId;
    int greatestSide;
};
inline constexpr UploadSizeChoice_S kUploadSizeChoices[] = {{209, 500},  {210, 800},  {211, 1280},
                                                            {212, 1600}, {213, 2048}, {216, -1}};
inline constexpr int kDefaultUploadSizeChoice = 2; // 1280 pixels

// What the selected items have in common in one of their texts: the first value that is not empty, as
// long as every other one that is not empty says the same; empty and not agreeing otherwise.
struct CommonText_S {
    QString text;
    bool agrees = true;
};
CommonText_S CommonText(const std::vector<QString> &values);

// The privacy chosen for the whole upload: public, or private with friends and family as ticked.
void ApplyPrivacy(std::vector<CUploadPhotoItem> &items, bool isPublic, bool friends, bool family);

// The service's id of a photo already uploaded from this project; none before its first upload.
std::optional<QString> UploadedPhotoId(ObjStore *store, const CPhoto &photo);

// Accounts. An account whose token the service refused keeps its place but loses its token; it has to
// be authorised again before the next upload.
bool NeedsAuthorisation(const FlickrAccounts_S &accounts);
// The account just authorised joins the list (or renews the token of the account of that name) and
// becomes the active one.
void AddAuthorisedAccount(FlickrAccounts_S &accounts, const CFlickrAuth_C &authorised);
// Saves the accounts; false when the keyring did not keep every token (the account then has to be
// authorised again, as no token is ever kept in the settings file).
bool SaveAccountsKeepingTokens(const FlickrAccounts_S &accounts, SecretStore_V &secrets = SystemSecretStore());
// Takes the refused token of `username` out of the keyring.
void MarkAuthorisationExpired(const QString &username, SecretStore_V &secrets = SystemSecretStore());

// The service's refusals that mean the account's authorisation is gone (revoked, expired or without
// the permission to write).
bool IsAuthorisationRefusal(int serviceCode);

// The text with its "%d" filled in by the counts in turn.
QString FillCounts(QString text, std::initializer_list<int> counts);

// What the upload job tells while it works.
class UploadProgress_V {
public:
    virtual ~UploadProgress_V() = default;
    // The photo being sent (none once all are through), after `done` of `total` photos.
    virtual void show(const QString &photoName, int done, int total) = 0;
    virtual bool cancelled() = 0;
};

struct UploadFailure_S {
    QString photoName;
    QString message;
};

struct UploadOutcome_S {
    int uploaded = 0;
    std::vector<UploadFailure_S> failures;
    bool cancelled = false;
    // The service refused the account's token: the job stopped there.
    bool authorisationRefused = false;
};

// Sends the items one by one: a copy of each photo reduced to the greatest side (keeping every
// metadata item, so the position goes along), the upload, the photo's id and picture address recorded
// on its project object, the copy removed. The copying and the transfer run on a worker thread while
// the calling thread keeps serving its events, so a window stays drawn and its cancel button is read
// between photos. Recording happens on the calling thread.
class FlickrUploadJob {
public:
    // `greatestSide` as chosen (-1 or 0 full size).
    FlickrUploadJob(FlickrService_S service, CFlickrAuth_C account, int greatestSide);

    UploadOutcome_S run(const std::vector<CUploadPhotoItem> &items, ObjStore *store, UploadProgress_V &progress);

private:
    FlickrService_S m_service;
    CFlickrAuth_C m_account;
    int m_greatestSide;
};

// The message of an upload's result for one photo (1 refused, 2 no reply, 3 cannot read the file),
// with the service's own explanation when it gave one.
QString UploadFailureMessage(int result, const QString &serviceText);

} // namespace pictrail
