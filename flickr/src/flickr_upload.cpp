/*
 * Helpers for the Flickr upload dialogs, plus the job that sends the selected photos. The free
 * functions reduce several photos' fields to one shared value, apply a privacy choice to every
 * item, check whether a photo is already uploaded, and fill counts into texts. Others decide
 * whether the active account needs authorizing and save or expire account tokens in the secret
 * store. FlickrUploadJob::run takes the items in order: it writes a resized copy into a private
 * temporary folder, uploads it on a worker thread while the caller keeps serving events, and
 * records the returned photo id in the object store. The run stops early on cancellation or when
 * the service refuses the authorization, and the outcome counts the uploads and lists each failure
 * with its message.
 */
#include "flickr/flickr_upload.h"

#include "flickr/flickr_http.h"
#include "flickr/flickr_texts.h"

#include "core/ui_text.h"
#include "photo/photo_manager.h"
#include "store/obj_store.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <utility>

namespace pictrail {

// Empty values are skipped, and the first non-empty value becomes the candidate. The function
// returns {QString(), false} at the first value that differs from the candidate. For example, {"",
// "Sea", "Sea"} gives "Sea", {"Sea", "Sky"} gives the false result, and all-empty input gives a
// default CommonText_S.
CommonText_S CommonText(const std::vector<QString> &values)
{
    CommonText_S common;
    for (const QString &value : values) {
        if (value.isEmpty())
            continue;
        if (common.text.isEmpty()) {
            common.text = value;
        } else if (value != common.text) {
            return {QString(), false};
        }
    }
    return common;
}

// Friends and family apply only when the photo is not public; choosing public forces both off. For
// example, (false, true, false) gives friends only, and (true, true, true) gives public with
// neither.
void ApplyPrivacy(std::vector<CUploadPhotoItem> &items, bool isPublic, bool friends, bool family)
{
    for (CUploadPhotoItem &item : items) {
        item.settings.isPublic = isPublic;
        item.settings.isFriend = !isPublic && friends;
        item.settings.isFamily = !isPublic && family;
    }
}

// Any missing piece gives nullopt: no store, no photo object, no record, or a record with an empty
// id. Only a non-empty stored id counts as already uploaded.
std::optional<QString> UploadedPhotoId(ObjStore *store, const CPhoto &photo)
{
    if (store == nullptr || photo.photoObject == nullptr)
        return std::nullopt;
    const auto uploaded = store->flickrPhotoOf(photo.photoObject);
    if (!uploaded || uploaded->first.isEmpty())
        return std::nullopt;
    return uploaded->first;
}

// Each %d is replaced in turn by the next count. The search resumes just after the inserted
// number, so digits that were just written are never scanned again. For example, "%d of %d photos"
// with {2, 5} gives "2 of 5 photos". Extra counts are ignored, and extra %d markers stay as
// written.
QString FillCounts(QString text, std::initializer_list<int> counts)
{
    qsizetype from = 0;
    for (const int count : counts) {
        const qsizetype at = text.indexOf(QLatin1String("%d"), from);
        if (at < 0)
            break;
        const QString number = QString::number(count);
        text.replace(at, 2, number);
        from = at + number.size();
    }
    return text;
}

// Returns true when there is no active name, when no account has that name, or when the first
// account with that name has an empty token.
bool NeedsAuthorisation(const FlickrAccounts_S &accounts)
{
    const auto active = std::find_if(accounts.accounts.begin(), accounts.accounts.end(),
                                     [&](const CFlickrAuth_C &account) { return account.username == accounts.activeName; });
    return accounts.activeName.isEmpty() || active == accounts.accounts.end() || active->token.isEmpty();
}

void AddAuthorisedAccount(FlickrAccounts_S &accounts, const CFlickrAuth_C &authorised)
{
    const auto known = std::find_if(accounts.accounts.begin(), accounts.accounts.end(),
                                    [&](const CFlickrAuth_C &account) { return account.username == authorised.username; });
    // The account keeps its place, but the new token replaces one the service may no longer accept.
    if (known == accounts.accounts.end())
        accounts.accounts.push_back(authorised);
    else
        *known = authorised;
    // The new account becomes the active one, whether it was added just now or replaced an
    // existing entry.
    accounts.activeName = authorised.username;
}

// After saving, the accounts are read back and each account's token and token secret are compared
// with what was saved. The read-back is the only check that the secret store actually kept them.
// The result is false at the first account that is missing or differs, even if the save call
// itself reported nothing.
bool SaveAccountsKeepingTokens(const FlickrAccounts_S &accounts, SecretStore_V &secrets)
{
    SaveFlickrAccounts(accounts.accounts, accounts.activeName, secrets);
    const FlickrAccounts_S stored = LoadFlickrAccounts(secrets);
    for (const CFlickrAuth_C &account : accounts.accounts) {
        const auto kept = std::find_if(stored.accounts.begin(), stored.accounts.end(),
                                       [&](const CFlickrAuth_C &each) { return each.username == account.username; });
        if (kept == stored.accounts.end() || kept->token != account.token || kept->tokenSecret != account.tokenSecret)
            return false;
    }
    return true;
}

// Empties the token and token secret of the named account but keeps the account and the active
// name, so NeedsAuthorisation afterwards reports true for it. Accounts with other names keep their
// tokens.
void MarkAuthorisationExpired(const QString &username, SecretStore_V &secrets)
{
    FlickrAccounts_S accounts = LoadFlickrAccounts(secrets);
    std::vector<CFlickrAuth_C> others;
    for (CFlickrAuth_C &account : accounts.accounts) {
        if (account.username == username) {
            account.token.clear();
            account.tokenSecret.clear();
        } else {
            others.push_back(account);
        }
    }
    // Saving without the account takes its secrets out of the keyring; saving again brings back its
    // record, tokenless, in its place.
    SaveFlickrAccounts(others, accounts.activeName, secrets);
    SaveFlickrAccounts(accounts.accounts, accounts.activeName, secrets);
}

bool IsAuthorisationRefusal(int serviceCode)
{
    // 98 "Invalid auth token" / "Login failed", 99 "Insufficient permissions" / "User not logged in".
    return serviceCode == 98 || serviceCode == 99;
}

// Results 1, 2 and 3 get their own messages, and the service's text is added on a new line when it
// is present. Any other result, including 0 for success, gives an empty message.
QString UploadFailureMessage(int result, const QString &serviceText)
{
    QString message;
    switch (result) {
    case 1:
        message = UiText(kFlickrTextUploadFailed);
        break;
    case 2:
        message = UiText(kFlickrTextNoResponse);
        break;
    case 3:
        message = UiText(kFlickrTextCannotOpenImage);
        break;
    default:
        return {};
    }
    if (!serviceText.isEmpty())
        message += QLatin1Char('\n') + UiTextWith(kFlickrTextServiceSaid, serviceText);
    return message;
}

namespace {

// What became of one photo's copy and upload.
struct Transfer_S {
    // 0 means the photo was uploaded; 1 to 3 are the failures that UploadFailureMessage describes.
    int result = 0;
    QString photoId;
    QString mediumSource;
    // Starts out holding only the account. After the upload, run reads the service's error code
    // and error text from it.
    UploadContext context;
};

// Runs `work` on a thread of its own while this thread keeps serving its events; returns when it is done.
template <class Work>
void runAside(Work &&work)
{
    // The event loop keeps the calling thread's events served while the work runs, and it is
    // skipped when the work has already finished. wait() then makes sure the thread has fully
    // ended before the thread object is deleted.
    QThread *thread = QThread::create(std::forward<Work>(work));
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    if (!thread->isFinished())
        loop.exec();
    thread->wait();
    delete thread;
}

} // namespace

// A negative greatest side is raised to 0 before it is stored for SaveResizedCopy.
FlickrUploadJob::FlickrUploadJob(FlickrService_S service, CFlickrAuth_C account, int greatestSide)
    : m_service(std::move(service)), m_account(std::move(account)), m_greatestSide(std::max(greatestSide, 0))
{
}

UploadOutcome_S FlickrUploadJob::run(const std::vector<CUploadPhotoItem> &items, ObjStore *store,
                                     UploadProgress_V &progress)
{
    UploadOutcome_S outcome;
    if (items.empty())
        return outcome;
    // A folder only this user can enter: a name in the shared temporary folder could be planted.
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("pictrail-upload-XXXXXX")));
    if (!folder.isValid()) {
        outcome.failures.push_back({QString(), UiText(kFlickrTextNoTempFolder)});
        return outcome;
    }
    const int total = static_cast<int>(items.size());
    for (int k = 1; k <= total; ++k) {
        if (progress.cancelled()) {
            outcome.cancelled = true;
            break;
        }
        const CUploadPhotoItem &item = items[static_cast<std::size_t>(k - 1)];
        // item.photo is dereferenced without a check, so every item must carry a photo.
        const CPhoto &photo = *item.photo;
        const QString target = folder.filePath(photo.name);
        // Progress shows how many photos are done before this one, so the first of three shows 0
        // of 3. After the loop it shows total of total.
        progress.show(photo.name, k - 1, total);
        Transfer_S transfer;
        transfer.context.account = m_account;
        // The lambda captures by reference. This is sound only because runAside returns after the
        // thread has ended, so photo, target, item and transfer outlive the work.
        runAside([&] {
            // A copy that cannot be made leaves no file, and the upload then finds none to open.
            if (!photo.SaveResizedCopy(target, m_greatestSide))
                QFile::remove(target);
            QtFlickrHttp http;
            FlickrRest rest(m_service, http);
            std::optional<FlickrOAuth> oauth;
            // Only an account with a token secret gets an OAuth signer on the rest client; without
            // one, nothing is set here.
            if (!m_account.tokenSecret.isEmpty()) {
                oauth.emplace(m_service, http);
                rest.useOAuth(&*oauth, {m_account.token, m_account.tokenSecret});
            }
            transfer.result =
                rest.UploadPhoto(transfer.context, target, item.settings, transfer.photoId, transfer.mediumSource);
            // The copy is removed whatever the result, so the folder holds at most one photo copy
            // at a time.
            QFile::remove(target);
        });
        if (transfer.result == 0) {
            ++outcome.uploaded;
            // The id alone is kept too: it tells a later upload that this photo is there already.
            if (store != nullptr && photo.photoObject != nullptr && !transfer.photoId.isEmpty())
                store->setFlickrPhoto(photo.photoObject, transfer.photoId, transfer.mediumSource);
            continue;
        }
        // A refusal of the authorization ends the whole run. The remaining photos are neither
        // tried nor listed as failures, and authorisationRefused tells the caller to have the
        // account authorized again.
        if (transfer.result == 1 && IsAuthorisationRefusal(transfer.context.serviceCode)) {
            outcome.authorisationRefused = true;
            break;
        }
        outcome.failures.push_back({photo.name, UploadFailureMessage(transfer.result, transfer.context.errorText)});
    }
    progress.show(QString(), total, total);
    return outcome;
}

} // namespace pictrail
