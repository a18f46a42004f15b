/*
 * Answers the document's questions to the user with Qt file dialogs, message boxes, the wait
 * cursor and the main window's status bar. Each window is parented to the widget given to
 * setParentWindow, held in a QPointer so that it reads null once that widget is destroyed. Track
 * selection, photo time shift, clock reading, GPS write confirmation, logger setup and the project
 * manager are handed to the functions in Dialogs, and a missing function gives a fixed default
 * answer. The progress window made last is tracked for progressCancelled, and busy calls nest
 * through a counter.
 */
#include "gui_interaction.h"

#include "app_texts.h"
#include "core/ui_text.h"
#include "document_ui/progress_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QStatusBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

namespace pictrail {

namespace {

const QString kCaption = QStringLiteral("Pictrail");

} // namespace

// Walks the parts two at a time, a description and then its patterns, and stops at the first empty
// description, which the closing "||" produces. "GPX File (*.gpx)|*.gpx;*.GPX||" splits into four
// parts; the first pair becomes "GPX File (*.gpx)", its own list removed and rebuilt from the
// patterns.
QString QtFileFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Requiring i + 1 to be in range drops a last description that has no pattern part after it.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString text = parts[i];
        // The patterns go in parentheses of their own; a description that already ends in a list
        // of them ("Google Earth KMZ File (*.kmz)") would show it twice.
        text.remove(QRegularExpression(QStringLiteral("\\s*\\([^()]*\\)$")));
        // Lowercasing before removing duplicates merges "*.JPG;*.jpg" into a single "*.jpg"; empty
        // pieces from a doubled ';' are skipped.
        QStringList patterns = parts[i + 1].toLower().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        patterns.removeDuplicates();
        filters << QStringLiteral("%1 (%2)").arg(text, patterns.join(QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;"));
}

// The default extension plays no part when opening. A cancelled dialog, and a multi-select that
// returns no names, both give nullopt, so callers never receive an empty list.
std::optional<QStringList> GuiInteraction::chooseOpenFiles(const QString &filter, const QString &, bool multiSelect)
{
    const QString qtFilter = QtFileFilter(filter);
    QStringList files;
    if (multiSelect)
        files = QFileDialog::getOpenFileNames(parent(), kCaption, QString(), qtFilter);
    else if (const QString file = QFileDialog::getOpenFileName(parent(), kCaption, QString(), qtFilter);
             !file.isEmpty())
        files << file;
    if (files.isEmpty())
        return std::nullopt;
    return files;
}

std::optional<QString> GuiInteraction::chooseSaveFile(const QString &filter, const QString &defaultExtension,
                                                      bool promptOverwrite)
{
    QFileDialog dialog(parent(), kCaption, QString(), QtFileFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension takes the one of the chosen type ("gpx nmea kml" lists one per type).
    const QStringList suffixes = defaultExtension.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Takes the first "*.ext" of a type filter and falls back to the first word of
    // defaultExtension, stripping a leading dot: "GPX File (*.gpx)" gives "gpx", while "All Files
    // (*)" has no match and gives the first listed suffix.
    auto suffixOf = [&suffixes](const QString &typeFilter) {
        static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
        const QRegularExpressionMatch match = pattern.match(typeFilter);
        QString suffix = match.hasMatch() ? match.captured(1) : suffixes.value(0);
        return suffix.startsWith(QLatin1Char('.')) ? suffix.mid(1) : suffix;
    };
    // The suffix is set for the type shown at the start and again whenever the user picks another
    // type, so a bare name always takes the extension of the type in view.
    dialog.setDefaultSuffix(suffixOf(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, &suffixOf](const QString &typeFilter) { dialog.setDefaultSuffix(suffixOf(typeFilter)); });
    // The dialog asks before replacing an existing file only when the caller wants it to.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !promptOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> GuiInteraction::chooseFolder(const QString &startFolder)
{
    const QString folder = QFileDialog::getExistingDirectory(parent(), kCaption, startFolder);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

// Plain shows no icon, and only the three question kinds set buttons; the other kinds keep the
// box's default single button. Every result other than Yes, No or Cancel, the OK button included,
// is reported as Ok.
MessageAnswer GuiInteraction::showMessage(const QString &text, MessageKind kind)
{
    QMessageBox box(parent());
    box.setWindowTitle(kCaption);
    box.setText(text);
    switch (kind) {
    case MessageKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageKind::Plain:
        break;
    case MessageKind::QuestionYesNo:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MessageKind::QuestionOkCancel:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MessageKind::QuestionYesNoCancel:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
    default:
        return MessageAnswer::Ok;
    }
}

// A negative delay counts as zero, and the timer belongs to the box, so it cannot fire after the
// box is gone; the user may still close the box with OK before the time runs out.
void GuiInteraction::showReminder(const QString &text, const QString &caption, int seconds)
{
    QMessageBox box(QMessageBox::Information, caption.isEmpty() ? kCaption : caption, text, QMessageBox::Ok, parent());
    QTimer::singleShot(std::max(seconds, 0) * 1000, &box, &QMessageBox::accept);
    box.exec();
}

// The caller owns the dialog; m_progress is a QPointer to it, so it reads null as soon as the
// caller destroys the window and progressCancelled then returns false.
std::unique_ptr<ProgressWindow_V> GuiInteraction::startProgress(const QString &title)
{
    auto window = std::make_unique<ProgressDialog>(parent(), kCaption, title);
    m_progress = window.get();
    return window;
}

bool GuiInteraction::progressCancelled() const
{
    return m_progress != nullptr && m_progress->cancelled();
}

// Calls nest: only the first busy call sets the wait cursor and only the matching last release
// restores it. A release at depth zero is ignored, so an extra release cannot pop an override
// cursor that someone else set.
void GuiInteraction::setBusy(bool busy)
{
    if (busy) {
        if (m_busyDepth++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_busyDepth > 0 && --m_busyDepth == 0) {
        QApplication::restoreOverrideCursor();
    }
}

std::optional<std::vector<bool>> GuiInteraction::selectTracks(const QString &prompt, ObjStore &store,
                                                              const std::vector<Line *> &tracks)
{
    // Without a selection dialog every track counts as chosen, one true per track.
    if (!m_dialogs.selectTracks)
        return std::vector<bool>(tracks.size(), true);
    return m_dialogs.selectTracks(parent(), prompt, store, tracks);
}

std::optional<PhotoTimeShift_S> GuiInteraction::askPhotoTimeShift(const std::vector<CameraChoice_S> &cameras)
{
    // Without the dialog the question counts as cancelled.
    if (!m_dialogs.askPhotoTimeShift)
        return std::nullopt;
    return m_dialogs.askPhotoTimeShift(parent(), cameras);
}

std::optional<TimeTicks> GuiInteraction::askClockReading(const QString &photoPath, TimeTicks cameraTime)
{
    if (!m_dialogs.askClockReading)
        return std::nullopt;
    return m_dialogs.askClockReading(parent(), photoPath, cameraTime);
}

bool GuiInteraction::confirmGpsWrite(const std::vector<GpsWritePlan_S> &plans, GpsPrecision precision)
{
    // Without a confirmation dialog the write goes ahead as planned.
    return !m_dialogs.confirmGpsWrite || m_dialogs.confirmGpsWrite(parent(), plans, precision);
}

void GuiInteraction::configureLogger()
{
    if (m_dialogs.configureLogger)
        m_dialogs.configureLogger(parent());
}

void GuiInteraction::showResult(const QString &text)
{
    // The main window's status bar, where the result stays until the next one.
    if (auto *window = qobject_cast<QMainWindow *>(parent()))
        window->statusBar()->showMessage(text);
}

void GuiInteraction::runProjectManager(ProjectDialogMode mode)
{
    if (m_dialogs.runProjectManager)
        m_dialogs.runProjectManager(parent(), mode);
}

} // namespace pictrail
