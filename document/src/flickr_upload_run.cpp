/*
 * Uploads the chosen photos to Flickr under the program's progress window and then reports how it
 * went. RunUploadJob opens the progress window and wraps it in UploadProgressWindow, which the
 * upload job uses to show each photo and to check for Cancel. It closes the window once the job
 * returns and only then reports. The document is marked modified when any photo was uploaded,
 * failures go through tellFailures, and a refused authorisation marks the account expired. A
 * summary of uploaded against attempted photos always ends the run.
 */
#include "document/flickr_upload_run.h"

#include "document/document.h"
#include "flickr/flickr_texts.h"

#include "core/ui_text.h"

namespace pictrail {

namespace {

// The upload's progress in the program's progress window: which photo of how many is being sent.
class UploadProgressWindow final : public UploadProgress_V {
public:
    explicit UploadProgressWindow(ProgressWindow_V &window) : m_window(window) {}
    void show(const QString &photoName, int done, int total) override
    {
        // An empty photo name clears the step text. Otherwise the counts are one-based for the
        // photo now being sent, so with done 2 and total 5 the text starts with 3 and 5.
        m_window.setStepText(photoName.isEmpty() ? QString()
                                                 : FillCounts(QStringLiteral("%d/%d: "), {done + 1, total}) + photoName);
        // The bar shows the share of photos already finished, using integer division: 2 done of 5
        // gives 40. A total of zero shows a full bar instead of dividing by zero.
        m_window.setPosition(total > 0 ? 100 * done / total : 100);
    }
    bool cancelled() override { return m_window.cancelled(); }

private:
    // This is a reference, so the progress window must outlive this object; RunUploadJob only
    // resets the window after the job has returned.
    ProgressWindow_V &m_window;
};

// One photo's failure in its own words; several in one list.
void tellFailures(DocumentUi_V &ui, const std::vector<UploadFailure_S> &failures, int attempted)
{
    if (failures.empty())
        return;
    // A single failure is shown on its own, with the photo's name on the line above its message,
    // or just the message when there is no name.
    if (failures.size() == 1) {
        const UploadFailure_S &failure = failures.front();
        ui.showMessage(failure.photoName.isEmpty() ? failure.message
                                                   : failure.photoName + QLatin1Char('\n') + failure.message,
                       MessageKind::Error);
        return;
    }
    // The list is capped at 20 entries; any others are only counted.
    constexpr std::size_t kListed = 20;
    QString text = FillCounts(UiText(kFlickrTextNotUploaded), {static_cast<int>(failures.size()), attempted});
    for (std::size_t i = 0; i < failures.size() && i < kListed; ++i)
        text += QStringLiteral("\n%1: %2").arg(failures[i].photoName, QString(failures[i].message).replace(u'\n', u' '));
    if (failures.size() > kListed)
        text += QLatin1Char('\n') + UiText(kTextAndMore).arg(failures.size() - kListed);
    ui.showMessage(text, MessageKind::Error);
}

} // namespace

std::optional<UploadOutcome_S> RunUploadJob(CwayMarkDoc &doc, const std::vector<CUploadPhotoItem> &items,
                                            const CFlickrAuth_C &account, int greatestSide, SecretStore_V &secrets)
{
    DocumentUi_V &ui = doc.documentUi();
    // Without a progress window nothing is uploaded: the user gets an error and the caller gets
    // nullopt.
    std::unique_ptr<ProgressWindow_V> window = ui.startProgress(UiText(kFlickrTextUploading));
    if (window == nullptr) {
        ui.showMessage(UiText(kTextNoProgressWindow), MessageKind::Error);
        return std::nullopt;
    }
    UploadProgressWindow progress(*window);
    // The job gets the chosen items, the photo store of the document's photo manager, and the
    // progress wrapper for reporting and for Cancel.
    const UploadOutcome_S outcome =
        FlickrUploadJob(FlickrServiceFromOptions(), account, greatestSide).run(items, doc.photos().store(), progress);
    // The window is closed before any message is shown, so the reports below are not shown while
    // the progress window is still up.
    window.reset();

    // The photos' ids went into the project.
    if (outcome.uploaded > 0)
        doc.SetModifiedFlag(true);
    // The number of chosen items counts as attempted, in both the failure list and the closing
    // summary.
    const int attempted = static_cast<int>(items.size());
    tellFailures(ui, outcome.failures, attempted);
    if (outcome.authorisationRefused) {
        // A refusal marks the account's authorisation as expired in the secret store, and the user
        // is told which account it was.
        MarkAuthorisationExpired(account.username, secrets);
        ui.showMessage(UiTextWith(kFlickrTextAuthorisationGone, account.username), MessageKind::Error);
    }
    ui.showResult(FillCounts(UiText(kFlickrTextResultUploaded), {outcome.uploaded, attempted}));
    // The outcome is returned even when some or all photos failed; nullopt means only that no
    // progress window could be shown.
    return outcome;
}

} // namespace pictrail
