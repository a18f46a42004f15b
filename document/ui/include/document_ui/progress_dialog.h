#pragma once

#include "document/document_ui.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pictrail {

// Lets the windows draw and take clicks while a command works on this thread; at most every
// few milliseconds, so that a busy loop does not spend its time here.
void PumpWindowEvents();

// The progress window of a long command: the title in bold, the step below it, a bar of 100 and
// Cancel. Cancel (or Escape) shows "Aborted..." and is reported to the command at its next check;
// the window stays until the command ends and destroys it.
class ProgressDialog final : public QDialog, public ProgressWindow_V {
public:
    ProgressDialog(QWidget *parent, const QString &caption, const QString &title);

    void setStepText(const QString &text) override;
    void setPosition(int position) override;
    bool cancelled() const override;

protected:
    void reject() override { pressCancel(); }

private:
    void pressCancel();

    QLabel *m_step = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_cancelled = false;
};

// The texts of the progress window, registered with the string table.
void RegisterDocumentUiTexts();

} // namespace pictrail
