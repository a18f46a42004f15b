/*
 * Implements the progress window and the event pump used while a command runs on the window
 * thread. Each call to setStepText, setPosition and cancelled pumps window events through
 * PumpWindowEvents, at most once every 20 ms. Because of that pumping, a Cancel click or Escape
 * can reach pressCancel while the command works. pressCancel only sets a flag, which the command
 * sees at its next cancelled() check. RegisterDocumentUiTexts adds the window's texts to the
 * string table.
 */
#include "document_ui/progress_dialog.h"

#include "core/ui_text.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pictrail {

namespace {

// How often a working command lets the windows draw and the cancel button be pressed.
constexpr int kPumpEveryMs = 20;

// Ids under which the window's texts are registered and looked up.
enum DocumentUiTextId : int {
    kTextAborted = 90003,
    kTextCancel = 61196,
};

constexpr UiTextEntry_S kTexts[] = {
    {kTextAborted, "Aborted..."},
    {kTextCancel, "Cancel"},
};

} // namespace

void PumpWindowEvents()
{
    // One static timer is shared by every caller; before its first start it is invalid, so the
    // first call always pumps.
    static QElapsedTimer sincePump;
    if (sincePump.isValid() && sincePump.elapsed() < kPumpEveryMs)
        return;
    // Event processing is also limited to 20 ms per call, so the command gets control back soon.
    QCoreApplication::processEvents(QEventLoop::AllEvents, kPumpEveryMs);
    sincePump.start();
}

void RegisterDocumentUiTexts()
{
    RegisterUiTexts(kTexts);
}

ProgressDialog::ProgressDialog(QWidget *parent, const QString &caption, const QString &title) : QDialog(parent)
{
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(caption);
    // Application modal, so other windows take no input while the command runs; with the close
    // button removed, only Cancel or Escape can stop it.
    setWindowModality(Qt::ApplicationModal);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto *titleLabel = new QLabel(title);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    m_step = new QLabel;
    m_step->setTextFormat(Qt::PlainText);
    m_step->setMinimumWidth(360);
    m_bar = new QProgressBar;
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_cancel = new QPushButton(UiText(kTextCancel));
    connect(m_cancel, &QPushButton::clicked, this, [this] { pressCancel(); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel);
    layout->addWidget(m_step);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    // Showing the window and processing events once lets it appear before the command's first
    // step.
    show();
    QCoreApplication::processEvents();
}

void ProgressDialog::setStepText(const QString &text)
{
    // After Cancel the step text stays at "Aborted..." instead of being overwritten by later
    // steps.
    if (m_cancelled)
        return;
    // A long step text (a port's path, a photo's name) loses its middle rather than its end.
    m_step->setText(m_step->fontMetrics().elidedText(text, Qt::ElideMiddle, m_step->width()));
    PumpWindowEvents();
}

void ProgressDialog::setPosition(int position)
{
    // Out-of-range positions are clamped: 150 shows as 100 and -5 as 0.
    m_bar->setValue(std::clamp(position, 0, 100));
    PumpWindowEvents();
}

bool ProgressDialog::cancelled() const
{
    // Pumping first lets a pending Cancel click be handled before the flag is read.
    PumpWindowEvents();
    return m_cancelled;
}

void ProgressDialog::pressCancel()
{
    m_cancelled = true;
    m_step->setText(UiText(kTextAborted));
    // The button is disabled after the first press, and the window stays until the command
    // destroys it.
    m_cancel->setEnabled(false);
}

} // namespace pictrail
