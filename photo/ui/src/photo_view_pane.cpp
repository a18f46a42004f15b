/*
 * Builds and runs the photo pane: the thumbnail strip on top, the photo viewer, a row of step,
 * rotate and remove buttons, the name and date, a line on how the photo was matched, and the
 * comment field. PhotoViewPane keeps all of it in Parts. Parts::build makes the widgets, and
 * refill and showCurrent copy the manager's current photo into them. Document changes arrive
 * through a change listener in onChange and become refills, which wait while the pane is hidden
 * and run from showEvent. User actions go through choose, rotate and commentEdited, which change
 * the photo manager or document and send notices.
 */
#include "image_viewer_p.h"
#include "photo_cells_p.h"
#include "photo_strip_p.h"
#include "photo_texts_p.h"

#include "photo/match_evidence.h"
#include "photo_thumbnails_p.h"
#include "photo_ui/photo_windows.h"

#include "core/change_notifier.h"
#include "core/ui_text.h"
#include "document/document.h"
#include "photo/match_evidence.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace pictrail {

namespace {

// A one-line label that shortens a long text with an ellipsis instead of widening the pane.
class ElidedLabel final : public QLabel {
public:
    // Ignored lets the layout make the label narrower than its text, which paintEvent then elides.
    explicit ElidedLabel(QWidget *parent) : QLabel(parent)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextInteractionFlags(Qt::NoTextInteraction);
    }

protected:
    // Draws the text itself with the middle elided to the contents width, so both ends of a long
    // name stay visible.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width()));
    }
};

QIcon mirrored(const QIcon &icon)
{
    const QPixmap pixmap = icon.pixmap(32, 32);
    return QIcon(pixmap.transformed(QTransform::fromScale(-1, 1)));
}

// A solid arrow in the window's text colour: the icon themes' symbolic arrows are pale grey and read
// as disabled when they are not. The disabled look is the icon's own, made by Qt.
QIcon stepArrow(const QPalette &palette, bool pointsRight)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::Active, QPalette::WindowText));
    const QPolygonF right{QPointF(9, 5), QPointF(25, 16), QPointF(9, 27)};
    // The left arrow mirrors the right one about x = 16: x becomes 32 - x, so the tip at (25, 16)
    // moves to (7, 16).
    painter.drawPolygon(pointsRight ? right : QTransform(-1, 0, 0, 1, 32, 0).map(right));
    return QIcon(pixmap);
}

} // namespace

struct PhotoViewPane::Parts {
    // The thumbnail callback repaints the strip, which build creates. This relies on build running
    // before any picture arrives, which holds because only the strip, given the thumbnails in
    // build, asks for pictures.
    Parts(PhotoViewPane *owner, CwayMarkDoc &document)
        : pane(owner), doc(document), photos(document.photos()),
          thumbnails(kPhotoStripHeight, [this] { strip->update(); })
    {
    }

    void build();
    void onChange(int kind, const void *parameter);
    // Refills now when the pane is seen, else when it is next shown.
    void refillWhenSeen();
    void refill();
    void showCurrent();
    void choose(int index);
    void rotate(int clockwiseDegrees);
    void commentEdited();
    // Zero before the listener exists; otherwise the listener's id goes out as the sender of this
    // pane's notices.
    int senderId() const { return listener ? listener->id() : 0; }

    PhotoViewPane *pane;
    CwayMarkDoc &doc;
    CPhotoManager &photos;
    PhotoThumbnails_C thumbnails;
    CPhotoListWnd *strip = nullptr;
    CImgViewer *viewer = nullptr;
    ElidedLabel *name = nullptr;
    QLabel *date = nullptr;
    ElidedLabel *evidence = nullptr;
    QPlainTextEdit *comment = nullptr;
    QToolButton *previous = nullptr;
    QToolButton *next = nullptr;
    QToolButton *rotateLeft = nullptr;
    QToolButton *rotateRight = nullptr;
    QToolButton *remove = nullptr;
    // The photo whose comment the field holds; looked up in the list before use, since the
    // document may have removed it meanwhile.
    CPhoto *shown = nullptr;
    // Set when a refill was asked for while the pane was hidden; showEvent runs the refill and
    // refill clears the flag.
    bool refillPending = false;
    std::unique_ptr<ChangeListenerScope> listener;
};

void PhotoViewPane::Parts::build()
{
    strip = new CPhotoListWnd(photos, thumbnails, pane);
    strip->setChooseHandler([this](int index) { choose(index); });
    viewer = new CImgViewer(pane);
    viewer->setObjectName(QStringLiteral("photoViewer"));

    name = new ElidedLabel(pane);
    name->setObjectName(QStringLiteral("photoName"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    date = new QLabel(pane);
    date->setObjectName(QStringLiteral("photoDate"));
    // How matching placed the photo, in the quieter colour of secondary text.
    evidence = new ElidedLabel(pane);
    evidence->setObjectName(QStringLiteral("photoMatch"));
    evidence->setForegroundRole(QPalette::PlaceholderText);

    // Makes one tool button whose tooltip and accessible name come from the same text id.
    // Connecting with the pane as context ties each action to the pane's lifetime. TabFocus means
    // a click leaves keyboard focus where it was.
    auto button = [this](const char *objectName, int tip, const QIcon &icon, auto action) {
        auto *b = new QToolButton(pane);
        b->setObjectName(QString::fromLatin1(objectName));
        b->setIcon(icon);
        b->setIconSize(QSize(20, 20));
        b->setAutoRaise(true);
        b->setToolTip(UiText(tip));
        b->setAccessibleName(UiText(tip));
        b->setFocusPolicy(Qt::TabFocus);
        QObject::connect(b, &QToolButton::clicked, pane, action);
        return b;
    };
    QStyle *style = pane->style();
    previous = button("previousPhoto", kPhotoTextPreviousPhoto, stepArrow(pane->palette(), false),
                      [this] { choose(PhotoIndex(photos, photos.current()) - 1); });
    next = button("nextPhoto", kPhotoTextNextPhoto, stepArrow(pane->palette(), true),
                  [this] { choose(PhotoIndex(photos, photos.current()) + 1); });
    // Without a theme there is no turning arrow among the standard icons; "reload" turns clockwise.
    const QIcon turn = style->standardIcon(QStyle::SP_BrowserReload);
    rotateLeft =
        button("rotateLeft", kPhotoTextRotateLeft,
               QIcon::fromTheme(QStringLiteral("object-rotate-left"), mirrored(turn)), [this] { rotate(270); });
    rotateRight = button("rotateRight", kPhotoTextRotateRight,
                         QIcon::fromTheme(QStringLiteral("object-rotate-right"), turn), [this] { rotate(90); });
    remove = button("removePhoto", kPhotoTextRemovePhoto,
                    QIcon::fromTheme(QStringLiteral("edit-delete"), style->standardIcon(QStyle::SP_TrashIcon)),
                    [this] { doc.runCommand(kCmdRemovePhoto); });

    comment = new QPlainTextEdit(pane);
    comment->setObjectName(QStringLiteral("photoComment"));
    comment->setPlaceholderText(UiText(kPhotoTextCommentPlaceholder));
    comment->setTabChangesFocus(true);
    // Fixes the field at three lines of text plus document margins and frame: with line spacing
    // 17, margin 4 and frame 1, that is 51 + 8 + 2 = 61 pixels.
    const int lines = 3;
    comment->setFixedHeight(comment->fontMetrics().lineSpacing() * lines +
                            static_cast<int>(comment->document()->documentMargin() * 2) + comment->frameWidth() * 2);
    QObject::connect(comment, &QPlainTextEdit::textChanged, pane, [this] { commentEdited(); });

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(previous);
    buttonRow->addWidget(next);
    buttonRow->addSpacing(12);
    buttonRow->addWidget(rotateLeft);
    buttonRow->addWidget(rotateRight);
    buttonRow->addSpacing(12);
    buttonRow->addWidget(remove);
    buttonRow->addStretch(1);

    auto *captionRow = new QHBoxLayout;
    captionRow->addWidget(name, 1);
    captionRow->addSpacing(12);
    captionRow->addWidget(date);

    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(strip);
    layout->addWidget(viewer, 1);
    layout->addLayout(buttonRow);
    layout->addLayout(captionRow);
    layout->addWidget(evidence);
    layout->addWidget(comment);

    QWidget::setTabOrder(strip, previous);
    QWidget::setTabOrder(previous, next);
    QWidget::setTabOrder(next, rotateLeft);
    QWidget::setTabOrder(rotateLeft, rotateRight);
    QWidget::setTabOrder(rotateRight, remove);
    QWidget::setTabOrder(remove, comment);
}

void PhotoViewPane::Parts::onChange(int kind, const void *parameter)
{
    switch (kind) {
    case kChangeProjectOpened:
    case kChangePhotos:
        // After a rotation the old picture of the current photo is stale. Its thumbnail is
        // dropped, and the viewer lets go of its decoded image when it shows that file, so both
        // are made again from the turned file.
        if (kind == kChangePhotos && ChangeSubKind(parameter) == kPhotoRotated && photos.current() != nullptr) {
            // Only the current photo is ever turned.
            thumbnails.drop(photos.current()->path);
            if (viewer->photoPath() == photos.current()->path)
                viewer->releaseImage();
        }
        refillWhenSeen();
        break;
    // Other object edits are ignored; only a shift of photo times leads to a refill.
    case kChangeObjectsEdited:
        if (ChangeSubKind(parameter) == kPhotoTimesShifted)
            refillWhenSeen();
        break;
    case kChangeCurrentPhoto:
        refillWhenSeen();
        break;
    // A place mark picked elsewhere that belongs to a photo makes that photo current; a mark
    // without a photo changes nothing.
    case kChangePlaceMarkPicked:
        if (CPhoto *photo = PhotoOfPlaceMark(photos, parameter)) {
            photos.setCurrent(photo);
            refillWhenSeen();
        }
        break;
    default:
        break;
    }
}

void PhotoViewPane::Parts::refillWhenSeen()
{
    // A hidden pane only records the request, so a burst of changes costs one refill when the pane
    // is next shown.
    if (pane->isVisible())
        refill();
    else
        refillPending = true;
}

void PhotoViewPane::Parts::refill()
{
    refillPending = false;
    EnsureCurrentPhoto(photos);
    strip->update();
    showCurrent();
}

void PhotoViewPane::Parts::showCurrent()
{
    CPhoto *photo = photos.current();
    const int index = PhotoIndex(photos, photo);
    // Remembers which photo the comment field is about to hold, for commentEdited.
    shown = photo;
    viewer->showPhoto(photo != nullptr ? photo->path : QString());
    name->setText(photo != nullptr ? photo->name : QString());
    name->setToolTip(photo != nullptr ? photo->path : QString());
    date->setText(photo != nullptr ? PhotoDateText(*photo) : QString());
    const QString how = photo != nullptr ? MatchEvidenceLine(photo->match) : QString();
    evidence->setText(how);
    evidence->setToolTip(how);
    {
        // Blocks textChanged while the field is filled from the photo, so loading a comment never
        // reaches commentEdited as if the user had typed it.
        const QSignalBlocker quiet(comment);
        comment->setPlainText(photo != nullptr ? photo->description : QString());
    }
    comment->setEnabled(photo != nullptr);
    // With five photos and index 4, previous is enabled and next is not, since 4 + 1 < 5 fails.
    // With a negative index, every button is disabled.
    previous->setEnabled(index > 0);
    next->setEnabled(index >= 0 && index + 1 < photos.count());
    rotateLeft->setEnabled(index >= 0);
    rotateRight->setEnabled(index >= 0);
    remove->setEnabled(index >= 0 && doc.isCommandEnabled(kCmdRemovePhoto));
    strip->update();
}

void PhotoViewPane::Parts::choose(int index)
{
    CPhoto *photo = photos.photo(index);
    if (photo == nullptr || photo == photos.current())
        return;
    photos.setCurrent(photo);
    showCurrent();
    ChangeNotifier::Instance().Notify(senderId(), kChangeCurrentPhoto, photo);
}

void PhotoViewPane::Parts::rotate(int clockwiseDegrees)
{
    CPhoto *photo = photos.current();
    if (photo == nullptr)
        return;
    // The decoded photo goes before its file is replaced.
    viewer->releaseImage();
    // Dropping before the write also raises the thumbnail epoch, so a picture of the old file
    // still being read is discarded when it arrives.
    thumbnails.drop(photo->path);
    PhotoWrite rotated = photos.RotatePhoto(*photo, clockwiseDegrees);
    // Compressing the photo again loses detail: only when the user says so.
    if (rotated == PhotoWrite::NotLossless &&
        doc.ui().showMessage(UiTextWith(kPhotoTextRotateLossy, photo->name), MessageKind::QuestionYesNo) ==
            MessageAnswer::Yes)
        rotated = photos.RotatePhoto(*photo, clockwiseDegrees, RotationLoss::Allow);
    // If the result is still NotLossless here, the user declined the lossy rotation: the file
    // stays as it was and no message is shown.
    if (rotated == PhotoWrite::NotLossless) {
        strip->update();
        return;
    }
    if (rotated != PhotoWrite::Ok) {
        doc.ui().showMessage(UiTextWith(kPhotoTextRotateFailed, photo->name) + QLatin1Char('\n') +
                                 PhotoWriteReason(rotated),
                             MessageKind::Error);
        strip->update();
        return;
    }
    // The question above let the view paint, and decode, the photo as it was.
    viewer->releaseImage();
    // The map page shows the thumbnail file in its balloons: it turns with the photo.
    if (!photos.thumbnailFolder().isEmpty() && photo->photoObject != nullptr)
        photo->SaveThumbnail(QDir(photos.thumbnailFolder()).filePath(photo->ExportFileName()));
    strip->update();
    ChangeNotifier::Instance().Notify(senderId(), kChangePhotos, kPhotoRotated);
}

void PhotoViewPane::Parts::commentEdited()
{
    // The photo may have been removed from the list since it was shown.
    if (PhotoIndex(photos, shown) < 0)
        return;
    const QString text = comment->toPlainText();
    if (text == shown->description)
        return;
    shown->description = text;
    // The text goes into the store only when a store exists and the photo has an object in it; the
    // photo and the modified flag are updated either way.
    if (shown->photoObject != nullptr && doc.store() != nullptr)
        doc.store()->setText(shown->photoObject, &FileD::fUserText, text);
    doc.SetModifiedFlag(true);
}

PhotoViewPane::PhotoViewPane(CwayMarkDoc &doc, QWidget *parent) : QWidget(parent), m(std::make_unique<Parts>(this, doc))
{
    // The widgets are built before the listener exists, and refill runs last, since both onChange
    // and refill use the widgets.
    m->build();
    m->listener = std::make_unique<ChangeListenerScope>(
        [parts = m.get()](int, int kind, const void *parameter) { parts->onChange(kind, parameter); });
    m->refill();
}

PhotoViewPane::~PhotoViewPane()
{
    // Stops change notices first, so none reaches parts that are being torn down. Members such as
    // m are destroyed before the QWidget base deletes its children, so without the explicit
    // deletion below the strip would outlive the thumbnails it refers to.
    m->listener.reset();
    // The widgets call into the parts: they go first.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}

void PhotoViewPane::refresh()
{
    m->refillWhenSeen();
}

void PhotoViewPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m->refillPending)
        m->refill();
}

} // namespace pictrail
