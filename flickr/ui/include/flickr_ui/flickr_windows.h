#pragma once

// The photo service's windows: the authorisation dialog, the upload wizard, and the command that
// leads through both and runs the upload.

#include "flickr/flickr_upload.h"

#include <QDialog>
#include <QUrl>
#include <QWizard>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace pictrail {

class CwayMarkDoc;
class CPhotoManager;
class FlickrOAuth;
class FlickrRest;
class OAuthCallbackServer;
class QtFlickrHttp;

// Adds the windows' English texts to the string table; the program calls it at start.
void RegisterFlickrUiTexts();

// How a web page is shown to the user: the desktop's browser unless a test says otherwise.
using OpenInBrowser = std::function<bool(const QUrl &)>;

// The authorisation dialog: each press of its default button takes the next step (ask the service,
// let the user consent in the browser, take the token and save the account, point to the account's
// map page). With OAuth the browser comes back by itself to a listener on 127.0.0.1, or the user types
// the code the service shows. Controls carry object names: firstLine, secondLine, verifier, next.
class CFlickrAuthDlg final : public QDialog {
public:
    CFlickrAuthDlg(QWidget *parent, FlickrService_S service, int authorisation, SecretStore_V &secrets,
                   OpenInBrowser openInBrowser = {});
    ~CFlickrAuthDlg() override;

    // The account authorised, once the token was taken.
    const std::optional<CFlickrAuth_C> &account() const { return m_account; }

private:
    void next();
    bool askForConsent();
    bool takeToken();
    void fail(const QString &message);
    void showStep(int firstId, int secondId, int buttonId);
    void showVerifier(bool shown);

    FlickrService_S m_service;
    int m_authorisation;
    SecretStore_V &m_secrets;
    OpenInBrowser m_openInBrowser;
    std::unique_ptr<QtFlickrHttp> m_http;
    std::unique_ptr<FlickrRest> m_rest;
    std::unique_ptr<FlickrOAuth> m_oauth;
    std::unique_ptr<OAuthCallbackServer> m_callback;
    bool m_frobFetched = false;
    bool m_tokenFetched = false;
    std::optional<CFlickrAuth_C> m_account;

    QLabel *m_first = nullptr;
    QLabel *m_second = nullptr;
    QLabel *m_verifierLabel = nullptr;
    QLineEdit *m_verifier = nullptr;
    QLabel *m_verifierHint = nullptr;
    QLabel *m_address = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Runs the authorisation dialog with the service and authorisation the settings name; true when an
// account was authorised, saved and the user finished every step.
bool RunFlickrAuthorisation(QWidget *parent, SecretStore_V &secrets = SystemSecretStore(), OpenInBrowser open = {});

// The three-page upload wizard over the project's photos. Pages' controls carry object names:
// photos, selectAll, clearSelection, selectedCount (page 1); items, title, description, tags,
// titleSame, descriptionSame, tagsSame (page 2); account, public, private, friends, family, size (page 3).
class CUploadPhotoWizard final : public QWizard {
public:
    CUploadPhotoWizard(QWidget *parent, CwayMarkDoc &doc, const FlickrAccounts_S &accounts);

    // What Finish settles: the items in the order of the first page, the account and the greatest side.
    const std::vector<CUploadPhotoItem> &items() const { return m_items; }
    const CFlickrAuth_C &account() const { return m_account; }
    int greatestSide() const { return m_greatestSide; }

private:
    friend class CUploadSelPhotoDlg;
    friend class CUploadPhotoSettingDlg;
    friend class CUploadGlobalSettingDlg;

    CwayMarkDoc &m_doc;
    FlickrAccounts_S m_accounts;
    std::vector<CUploadPhotoItem> m_items;
    CFlickrAuth_C m_account;
    int m_greatestSide = 1280;
};

// "Upload Photos to Flickr...": authorisation first when no account can upload, then the wizard,
// then the upload with its progress window, the photos' failures and the result.
void RunFlickrUpload(QWidget *parent, CwayMarkDoc &doc, SecretStore_V &secrets = SystemSecretStore(),
                     OpenInBrowser open = {});

} // namespace pictrail
