/*
 * Carries out the Flickr commands: authorising and adding an account, listing and removing
 * accounts, and uploading a project's photos. Accounts are loaded from context.secrets on each
 * run, and a command picks an account by its exact user name. Authorisation happens in the
 * terminal: the consent address is printed and a line is read back from standard input. Upload
 * checks the account, the privacy and the photo choice before it opens the project. It then builds
 * one item per chosen photo and hands them to RunUploadJob.
 */
#include "commands.h"

#include "document/flickr_upload_run.h"
#include "flickr/flickr_http.h"
#include "flickr/flickr_texts.h"

#include "core/ui_text.h"

#include <QUrl>

#include <iostream>
#include <string>

namespace pictrail::cli {

namespace {

std::optional<QString> readTerminalLine(const QString &prompt)
{
    // Prompts go to standard error so standard output keeps only results. End of input gives no
    // value, and the line that is read is trimmed.
    std::fputs(prompt.toStdString().c_str(), stderr);
    std::fflush(stderr);
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    return QString::fromStdString(line).trimmed();
}

// The name must match exactly, case included. The returned pointer points into accounts and stays
// valid only while accounts lives.
const CFlickrAuth_C *accountNamed(const FlickrAccounts_S &accounts, const QString &username)
{
    for (const CFlickrAuth_C &account : accounts.accounts) {
        if (account.username == username)
            return &account;
    }
    return nullptr;
}

// The authorisation in the terminal: the consent page's address printed, the code (or, with the legacy
// authorisation, a press of Enter) read back.
std::optional<CFlickrAuth_C> authoriseInTerminal(Context &context, bool legacy)
{
    const FlickrService_S service = FlickrServiceFromOptions();
    QtFlickrHttp http(30000);
    // Shows an error and yields no account. AccountAdd tells such a failure from a plain
    // interruption by the ui's error count.
    auto told = [&context](const QString &text) {
        context.ui.showMessage(text, MessageKind::Error);
        return std::nullopt;
    };
    if (legacy) {
        FlickrRest rest(service, http);
        // GetFrob and GetToken return 0 on success. A result of -1 selects the no-response text,
        // and any other non-zero value selects the failed-authorisation text.
        if (const int result = rest.GetFrob(); result != 0)
            return told(UiText(result == -1 ? kFlickrTextNoResponse : kFlickrTextAuthFailed));
        PrintOut(QStringLiteral("Open this address in your web browser and allow Pictrail to upload:\n  %1")
                     .arg(rest.MakeAuthUrl()));
        // End of input here gives up without an error, which AccountAdd treats as an interruption.
        if (!readTerminalLine(QStringLiteral("Press Enter once you have allowed it: ")))
            return std::nullopt;
        CFlickrAuth_C account;
        if (const int result = rest.GetToken(account); result != 0)
            return told(UiText(result == -1 ? kFlickrTextNoResponse : kFlickrTextAuthFailed));
        return account;
    }
    FlickrOAuth oauth(service, http);
    // The "oob" callback asks for the verifier code to be shown to the user to type in, instead of
    // a redirect.
    if (!oauth.requestToken(QStringLiteral("oob")))
        return told(UiText(kFlickrTextAuthFailed));
    PrintOut(QStringLiteral("Open this address in your web browser and allow Pictrail to upload:\n  %1")
                 .arg(oauth.authorizeAddress()));
    const std::optional<QString> verifier = readTerminalLine(UiText(kFlickrTextVerifier) + QLatin1Char(' '));
    // An empty verifier, or end of input, gives up without an error message.
    if (!verifier || verifier->isEmpty())
        return std::nullopt;
    OAuthToken_S access;
    const std::optional<CFlickrAuth_C> account = oauth.accessToken(*verifier, access);
    if (!account)
        return told(UiText(kFlickrTextAuthFailed));
    return account;
}

// "public", "friends", "family" or "private": the flags of every photo.
void applyPrivacyChoice(const QString &choice, std::vector<CUploadPhotoItem> &items)
{
    // Only the chosen flag is set: "private" leaves public, friends and family all false.
    const bool isPublic = choice == QLatin1String("public");
    ApplyPrivacy(items, isPublic, choice == QLatin1String("friends"), choice == QLatin1String("family"));
}

} // namespace

int AccountAdd(Context &context, const CommandArgs &args)
{
    RegisterFlickrTexts();
    const std::optional<CFlickrAuth_C> authorised = authoriseInTerminal(context, args.has("legacy"));
    // No account with errors shown means failure; no account without errors means the user stopped
    // at a prompt.
    if (!authorised)
        return context.ui.errorCount() > 0 ? kExitFailed : kExitInterrupted;
    FlickrAccounts_S accounts = LoadFlickrAccounts(*context.secrets);
    AddAuthorisedAccount(accounts, *authorised);
    if (!SaveAccountsKeepingTokens(accounts, *context.secrets)) {
        context.ui.showMessage(UiTextWith(kFlickrTextKeyringRefused, authorised->username), MessageKind::Error);
        return kExitFailed;
    }
    PrintOut(QStringLiteral("Authorised %1 (%2); it is the active account.").arg(authorised->username, authorised->fullname));
    if (!authorised->nsid.isEmpty()) {
        QString mapPage = FlickrServiceFromOptions().mapPage;
        // The service's map page address has %s replaced by the account's percent-encoded NSID.
        mapPage.replace(QLatin1String("%s"), QString::fromLatin1(QUrl::toPercentEncoding(authorised->nsid)));
        context.ui.note(QStringLiteral("Make sure the account places uploaded photos on its map: %1").arg(mapPage));
    }
    return kExitOk;
}

int AccountList(Context &context, const CommandArgs &)
{
    const FlickrAccounts_S accounts = LoadFlickrAccounts(*context.secrets);
    if (accounts.accounts.empty()) {
        context.ui.note(QStringLiteral("No Flickr account yet: add one with 'pictrail-cli account add'."));
        return kExitOk;
    }
    std::vector<QStringList> rows;
    for (const CFlickrAuth_C &account : accounts.accounts) {
        QStringList state;
        // The state column can hold both "active" and "to authorise again". An account with an
        // empty token is refused by upload until it is added again.
        if (account.username == accounts.activeName)
            state << QStringLiteral("active");
        if (account.token.isEmpty())
            state << QStringLiteral("to authorise again");
        rows.push_back({account.username, account.fullname, state.join(QStringLiteral(", "))});
    }
    PrintTable({QStringLiteral("ACCOUNT"), QStringLiteral("NAME"), QStringLiteral("STATE")}, rows);
    return kExitOk;
}

int AccountRemove(Context &context, const CommandArgs &args)
{
    RegisterFlickrTexts();
    const QString username = args.arguments[0];
    FlickrAccounts_S accounts = LoadFlickrAccounts(*context.secrets);
    const auto found = std::find_if(accounts.accounts.begin(), accounts.accounts.end(),
                                    [&](const CFlickrAuth_C &account) { return account.username == username; });
    if (found == accounts.accounts.end()) {
        context.ui.showMessage(QStringLiteral("There is no Flickr account %1 (see 'account list').").arg(username),
                               MessageKind::Error);
        return kExitFailed;
    }
    // A declined confirmation ends with a failure exit, and nothing is removed.
    if (!context.ui.ask(UiTextWith(185, username)))
        return kExitFailed;
    accounts.accounts.erase(found);
    // Removing the active account makes the first remaining account active, or leaves no active
    // account when the list is empty.
    if (accounts.activeName == username)
        accounts.activeName = accounts.accounts.empty() ? QString() : accounts.accounts.front().username;
    SaveFlickrAccounts(accounts.accounts, accounts.activeName, *context.secrets);
    PrintOut(QStringLiteral("Removed %1.").arg(username));
    return kExitOk;
}

int Upload(Context &context, const CommandArgs &args)
{
    RegisterFlickrTexts();
    const FlickrAccounts_S accounts = LoadFlickrAccounts(*context.secrets);
    // --account overrides the active account. An empty name here means no account is active, and
    // it gets its own message below.
    const QString username = args.hasValue("account") ? args.value("account") : accounts.activeName;
    const CFlickrAuth_C *account = accountNamed(accounts, username);
    if (account == nullptr) {
        context.ui.showMessage(username.isEmpty()
                                   ? QStringLiteral("No Flickr account yet: add one with 'pictrail-cli account add'.")
                                   : QStringLiteral("There is no Flickr account %1 (see 'account list').").arg(username),
                               MessageKind::Error);
        return kExitFailed;
    }
    if (account->token.isEmpty()) {
        context.ui.showMessage(
            QStringLiteral("The Flickr account %1 has to be authorised again: run 'pictrail-cli account add'.").arg(username),
            MessageKind::Error);
        return kExitFailed;
    }
    const QString privacy = args.hasValue("privacy") ? args.value("privacy") : QStringLiteral("public");
    if (!QStringList{"public", "friends", "family", "private"}.contains(privacy))
        return UsageError(QStringLiteral("--privacy is one of public, friends, family, private"), "upload");
    // Without --photos the default choice is used. --photos is parsed like a track choice, for
    // example all, none or 1,3,5-7.
    std::optional<TrackChoice_S> choice = TrackChoice_S{true, {}};
    QString error;
    if (args.hasValue("photos") && !(choice = ParseTrackChoice(args.value("photos"), &error)))
        return UsageError(error, "upload");
    // Full size is 0 here, as in the options; the job takes any side.
    const int greatestSide = args.hasValue("size") ? args.value("size").toInt() : 1280;

    return OnProject(context, args, true, [&](Workbench &bench) {
        const auto &photos = bench.photos().photos();
        // The choice is checked against the photo count only after the project is open, so a
        // choice that does not fit the photos fails here rather than as a usage error.
        const std::optional<std::vector<bool>> ticks = TicksFor(*choice, photos.size(), &error);
        if (!ticks) {
            context.ui.showMessage(error, MessageKind::Error);
            return kExitFailed;
        }
        std::vector<CUploadPhotoItem> items;
        int skipped = 0;
        for (std::size_t i = 0; i < photos.size(); ++i) {
            if (!(*ticks)[i])
                continue;
            // A photo already on the service is sent again only when asked to.
            if (!args.has("again") && UploadedPhotoId(&bench.store(), *photos[i])) {
                ++skipped;
                continue;
            }
            CUploadPhotoItem item{photos[i].get(), {}};
            // Every item gets the same title, description and tags from the options.
            item.settings.title = args.value("title");
            item.settings.description = args.value("description");
            item.settings.tags = args.value("tags");
            items.push_back(item);
        }
        applyPrivacyChoice(privacy, items);
        if (skipped > 0)
            context.ui.note(QStringLiteral("%1 photos are on Flickr already and stay as they are (--again sends them again).")
                                .arg(skipped));
        if (items.empty()) {
            PrintOut(QStringLiteral("Nothing to upload."));
            return kExitOk;
        }
        const std::optional<UploadOutcome_S> outcome =
            RunUploadJob(bench.doc(), items, *account, greatestSide, *context.secrets);
        if (!outcome)
            return kExitFailed;
        // The result line is filled with {uploaded, chosen}. A cancelled job still prints it and
        // then exits as interrupted. Otherwise, with 10 items and 7 uploaded, the exit is a
        // failure.
        PrintOut(FillCounts(UiText(kFlickrTextResultUploaded), {outcome->uploaded, static_cast<int>(items.size())}));
        if (outcome->cancelled)
            return kExitInterrupted;
        return outcome->uploaded == static_cast<int>(items.size()) ? kExitOk : kExitFailed;
    });
}

} // namespace pictrail::cli
