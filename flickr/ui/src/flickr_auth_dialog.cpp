/*
 * Runs the photo service's authorisation as a dialog driven by one default button. Each press of
 * that button calls next(), which takes the step the two flags m_frobFetched and m_tokenFetched
 * point to: askForConsent() gets a consent page and opens it, takeToken() gets the token and saves
 * the account, and a third press accepts. The dialog uses OAuth when the authorisation number is
 * 0, with an optional local listener that catches the browser's return; any other number uses the
 * frob calls of FlickrRest. A failed step shows a message and rejects the dialog.
 */
#include "flickr_ui/flickr_windows.h"

#include "flickr/flickr_http.h"
#include "flickr/flickr_texts.h"
#include "flickr/oauth_callback.h"

#include "core/ui_text.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace pictrail {

namespace {

constexpr int kTextCancel = 61196;

// Registered by RegisterFlickrUiTexts so that UiText(kTextCancel) resolves for the dialog's Cancel
// button.
constexpr UiTextEntry_S kFlickrUiTexts[] = {
    {kTextCancel, "Cancel"},
};

// The windows wait for the service a little less than the job does: a person is watching.
constexpr int kDialogTimeoutMs = 30000;

} // namespace

// Registers the service's own texts first, then this file's table.
void RegisterFlickrUiTexts()
{
    RegisterFlickrTexts();
    RegisterUiTexts(kFlickrUiTexts);
}

CFlickrAuthDlg::CFlickrAuthDlg(QWidget *parent, FlickrService_S service, int authorisation, SecretStore_V &secrets,
                               OpenInBrowser openInBrowser)
    : QDialog(parent), m_service(std::move(service)), m_authorisation(authorisation), m_secrets(secrets),
      m_openInBrowser(std::move(openInBrowser)), m_http(std::make_unique<QtFlickrHttp>(kDialogTimeoutMs)),
      m_rest(std::make_unique<FlickrRest>(m_service, *m_http))
{
    // Tests pass their own opener; without one the desktop's handler opens the page.
    if (!m_openInBrowser)
        m_openInBrowser = [](const QUrl &address) { return QDesktopServices::openUrl(address); };
    // Only OAuth needs m_oauth; m_rest is built in every mode and serves the frob steps when
    // m_oauth stays null.
    if (m_authorisation == 0)
        m_oauth = std::make_unique<FlickrOAuth>(m_service, *m_http);

    setWindowTitle(UiText(kFlickrTextAuthCaption));
    m_first = new QLabel(this);
    m_first->setObjectName(QStringLiteral("firstLine"));
    m_second = new QLabel(this);
    m_second->setObjectName(QStringLiteral("secondLine"));
    for (QLabel *line : {m_first, m_second})
        line->setWordWrap(true);
    m_verifierLabel = new QLabel(UiText(kFlickrTextVerifier), this);
    m_verifier = new QLineEdit(this);
    m_verifier->setObjectName(QStringLiteral("verifier"));
    m_verifierLabel->setBuddy(m_verifier);
    m_verifierHint = new QLabel(UiText(kFlickrTextVerifierHint), this);
    m_verifierHint->setWordWrap(true);
    m_verifierHint->setEnabled(false);
    m_address = new QLabel(this);
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setWordWrap(true);
    m_address->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The address label shows the consent link; clicking it goes through the same opener, so tests
    // see that page too.
    connect(m_address, &QLabel::linkActivated, this, [this](const QString &link) { m_openInBrowser(QUrl(link)); });

    m_next = new QPushButton(this);
    m_next->setObjectName(QStringLiteral("next"));
    m_next->setDefault(true);
    m_cancel = new QPushButton(UiText(kTextCancel), this);
    connect(m_next, &QPushButton::clicked, this, &CFlickrAuthDlg::next);
    // Cancel rejects at any step, so RunFlickrAuthorisation returns false.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *verifierRow = new QHBoxLayout;
    verifierRow->addWidget(m_verifierLabel);
    verifierRow->addWidget(m_verifier, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_next);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_first);
    layout->addWidget(m_second);
    layout->addLayout(verifierRow);
    layout->addWidget(m_verifierHint);
    layout->addWidget(m_address);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // The first step: the two texts asking for authorisation and the button that starts it; the
    // code field and the address appear only later.
    showStep(kFlickrTextAuthNeeded, kFlickrTextAuthHow, kFlickrTextAuthorize);
    showVerifier(false);
    m_address->hide();
    setMinimumSize(440, 200);
}

CFlickrAuthDlg::~CFlickrAuthDlg() = default;

void CFlickrAuthDlg::showStep(int firstId, int secondId, int buttonId)
{
    m_first->setText(UiText(firstId));
    // An id of 0 means the step has no second line, and the label is hidden rather than left
    // empty.
    m_second->setText(secondId != 0 ? UiText(secondId) : QString());
    m_second->setVisible(secondId != 0);
    m_next->setText(UiText(buttonId));
}

void CFlickrAuthDlg::showVerifier(bool shown)
{
    for (QWidget *part : std::initializer_list<QWidget *>{m_verifierLabel, m_verifier, m_verifierHint})
        part->setVisible(shown);
}

void CFlickrAuthDlg::fail(const QString &message)
{
    // The message box is modal, so reject() runs only after the user closes it.
    QMessageBox::critical(this, windowTitle(), message);
    reject();
}

void CFlickrAuthDlg::next()
{
    // The calls wait in a local event loop: no second press meanwhile.
    m_next->setEnabled(false);
    // A step returning false has already called fail(), which rejected the dialog, so the button
    // is left disabled.
    bool goesOn = true;
    if (!m_frobFetched)
        goesOn = askForConsent();
    else if (!m_tokenFetched)
        goesOn = takeToken();
    else
        accept();
    if (!goesOn)
        return;
    // Disabling the button moved the focus to Cancel, where Enter would cancel: it goes back to
    // where the next step is taken, the code's field while it waits for one.
    m_next->setEnabled(true);
    // An OAuth dialog waiting for a typed code puts the focus in the field; otherwise Enter
    // presses the button again.
    if (m_verifier->isVisible() && m_verifier->text().isEmpty())
        m_verifier->setFocus();
    else
        m_next->setFocus();
}

bool CFlickrAuthDlg::askForConsent()
{
    QString consentPage;
    if (m_oauth == nullptr) {
        // GetFrob returns 0 on success and -1 when the service did not answer; any other value
        // counts as a refusal.
        if (const int result = m_rest->GetFrob(); result != 0) {
            fail(UiText(result == -1 ? kFlickrTextNoResponse : kFlickrTextAuthFailed));
            return false;
        }
        consentPage = m_rest->MakeAuthUrl();
    } else {
        // The browser comes back to this program by itself when it can listen; otherwise the service
        // shows a code for the user to type.
        m_callback = std::make_unique<OAuthCallbackServer>();
        // When listen() fails the request asks for the out-of-band "oob" callback, so the service
        // shows a code instead of redirecting.
        const bool listening = m_callback->listen();
        if (!m_oauth->requestToken(listening ? m_callback->address() : QStringLiteral("oob"))) {
            fail(UiText(kFlickrTextAuthFailed));
            return false;
        }
        if (listening) {
            // The listener calls back with the verifier the browser brings back. It fills the
            // field and takes the next step itself, but only while the token is still missing and
            // no other step is in progress, that is while the button is enabled.
            m_callback->expect(m_oauth->pendingRequestToken(), [this](const QString &verifier) {
                m_verifier->setText(verifier);
                raise();
                activateWindow();
                if (!m_tokenFetched && m_next->isEnabled())
                    next();
            });
        }
        consentPage = m_oauth->authorizeAddress();
        // The code field is shown in both OAuth cases, so the user can still type the code if the
        // browser never comes back.
        showVerifier(true);
    }
    m_openInBrowser(QUrl(consentPage));
    // Both the text and the address are HTML-escaped because the label renders rich text with a
    // link.
    m_address->setText(QStringLiteral("%1<br><a href=\"%2\">%3</a>")
                           .arg(UiText(kFlickrTextOpenThis).toHtmlEscaped(), consentPage.toHtmlEscaped(),
                                consentPage.toHtmlEscaped()));
    m_address->show();
    // Set for the OAuth path too: it only records that the consent step is done.
    m_frobFetched = true;
    showStep(kFlickrTextReturnWhenDone, kFlickrTextClickComplete, kFlickrTextComplete);
    return true;
}

bool CFlickrAuthDlg::takeToken()
{
    CFlickrAuth_C authorised;
    if (m_oauth == nullptr) {
        if (const int result = m_rest->GetToken(authorised); result != 0) {
            fail(UiText(result == -1 ? kFlickrTextNoResponse : kFlickrTextAuthFailed));
            return false;
        }
    } else {
        // Trimmed, so a code pasted with spaces such as " VER-1 " is sent as "VER-1".
        const QString verifier = m_verifier->text().trimmed();
        if (verifier.isEmpty()) {
            m_verifier->setFocus();
            // No code yet is not a failure: the step stays where it is and next() enables the
            // button again.
            return true;
        }
        OAuthToken_S access;
        const std::optional<CFlickrAuth_C> account = m_oauth->accessToken(verifier, access);
        if (!account) {
            fail(UiText(kFlickrTextAuthFailed));
            return false;
        }
        authorised = *account;
    }
    // The account is merged into the list in the store and the whole list is saved again, so
    // earlier accounts keep their tokens.
    FlickrAccounts_S accounts = LoadFlickrAccounts(m_secrets);
    AddAuthorisedAccount(accounts, authorised);
    if (!SaveAccountsKeepingTokens(accounts, m_secrets)) {
        fail(UiTextWith(kFlickrTextKeyringRefused, authorised.username));
        return false;
    }
    m_account = authorised;
    if (!authorised.nsid.isEmpty()) {
        QString mapPage = m_service.mapPage;
        // The map page holds "%s" where the account's id goes, percent-encoded: an id with "@"
        // such as "12037949754@N01" becomes "12037949754%40N01".
        mapPage.replace(QLatin1String("%s"), QString::fromLatin1(QUrl::toPercentEncoding(authorised.nsid)));
        m_openInBrowser(QUrl(mapPage));
    }
    m_tokenFetched = true;
    // The listener is no longer needed once the token is taken, so a late return from the browser
    // cannot start another step.
    m_callback.reset();
    showVerifier(false);
    m_address->hide();
    // The last step has no second line; its press reaches accept() in next().
    showStep(kFlickrTextMapCheck, 0, kFlickrTextContinue);
    return true;
}

bool RunFlickrAuthorisation(QWidget *parent, SecretStore_V &secrets, OpenInBrowser open)
{
    CFlickrAuthDlg dialog(parent, FlickrServiceFromOptions(), GetFlickrAuthorisation(), secrets, std::move(open));
    // Accepted only through the third press; Cancel and every failure reject.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace pictrail
