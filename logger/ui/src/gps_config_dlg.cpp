/*
 * Builds the logger configuration window as the Qt side of GpsConfigLogic. The dialog implements
 * GpsConfigDialog_V, so the logic fills the port list, the connection text and the criteria
 * fields, enables controls, and shows progress and errors; the radio buttons, Reconnect and OK
 * hand the user's actions back to the logic. Port access goes through ResponsivePorts, which is
 * given a check of whether the progress window was cancelled. RunGpsConfigDialog runs the window
 * modally and posts start(), so the first status read begins once the window is up; until then the
 * port field and the criteria fields stay disabled.
 */
#include "logger_texts_p.h"
#include "logger_ui/logger_windows.h"

#include "core/ui_text.h"
#include "core_ui/dialog_position.h"
#include "document/document_ui.h"
#include "document_ui/progress_dialog.h"
#include "document_ui/responsive_ports.h"
#include "logger/logger_config.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace pictrail {

namespace {

using namespace logger_ui;

class CGPSConfigDlg final : public QDialog, public GpsConfigDialog_V {
public:
    // Members initialise in declaration order, m_ports before m_logic, which is handed m_ports;
    // the cancel check reads m_progress only when it is called, after construction.
    CGPSConfigDlg(QWidget *parent, PortProvider_V &ports)
        : QDialog(parent), m_ports(ports, [this] { return m_progress != nullptr && m_progress->cancelled(); }),
          m_logic(*this, m_ports)
    {
        setObjectName(QStringLiteral("CGPSConfigDlg"));
        setWindowTitle(UiText(kTextConfigureGps));
        setSizeGripEnabled(true);

        auto *connection = new QGroupBox(UiText(kTextConnectionSetting));
        m_autoScan = new QRadioButton(UiText(kTextAutoScan));
        m_autoScan->setObjectName(QStringLiteral("autoScan"));
        m_manual = new QRadioButton(UiText(kTextManualSetting));
        m_manual->setObjectName(QStringLiteral("manual"));
        m_portLabel = new QLabel(UiText(kTextComPort));
        // The system's ports with what it says of them; any other port (a pseudo-terminal) may be typed.
        m_portList = new LoggerPortField;
        m_portList->setObjectName(QStringLiteral("ports"));
        m_portList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_portLabel->setBuddy(m_portList);
        m_state = new QLabel;
        m_state->setObjectName(QStringLiteral("connectionState"));
        m_state->setWordWrap(true);
        m_reconnect = new QPushButton(UiText(kTextReconnect));
        m_reconnect->setObjectName(QStringLiteral("reconnect"));
        // Not auto-default, so giving it the focus doesn't make it the button Enter presses.
        m_reconnect->setAutoDefault(false);
        // Rows: the two scan modes, then the port label, field and Reconnect, then the state text
        // across all four columns.
        auto *connectionGrid = new QGridLayout(connection);
        connectionGrid->addWidget(m_autoScan, 0, 0, 1, 4);
        connectionGrid->addWidget(m_manual, 1, 0, 1, 4);
        connectionGrid->addWidget(m_portLabel, 2, 0);
        connectionGrid->addWidget(m_portList, 2, 1, 1, 2);
        connectionGrid->setColumnStretch(1, 1);
        connectionGrid->addWidget(m_reconnect, 2, 3);
        connectionGrid->addWidget(m_state, 3, 0, 1, 4);

        auto *logging = new QGroupBox(UiText(kTextGpsLogSetting));
        m_periodLabel = new QLabel(UiText(kTextLogEvery));
        m_period = numberField(QStringLiteral("period"));
        m_periodLabel->setBuddy(m_period);
        m_secondsLabel = new QLabel(UiText(kTextSeconds));
        m_distanceLabel = new QLabel(UiText(kTextMinimumDistance));
        m_distance = numberField(QStringLiteral("distance"));
        m_distanceLabel->setBuddy(m_distance);
        m_metersLabel = new QLabel(UiText(kTextMeters));
        auto *loggingGrid = new QGridLayout(logging);
        loggingGrid->addWidget(m_periodLabel, 0, 0);
        loggingGrid->addWidget(m_period, 0, 1);
        loggingGrid->addWidget(m_secondsLabel, 0, 2);
        loggingGrid->addWidget(m_distanceLabel, 1, 0);
        loggingGrid->addWidget(m_distance, 1, 1);
        loggingGrid->addWidget(m_metersLabel, 1, 2);
        // The spare fourth column takes the stretch, which keeps the fields at their set width.
        loggingGrid->setColumnStretch(3, 1);

        QDialogButtonBox *buttons = OkCancelButtons(this);

        auto *layout = new QVBoxLayout(this);
        layout->addWidget(connection);
        layout->addWidget(logging);
        layout->addStretch(1);
        layout->addWidget(buttons);

        // Each click is passed to the logic, which drives the widgets back through the overrides
        // below.
        connect(m_autoScan, &QRadioButton::clicked, this, [this] { m_logic.setAutoScan(true); });
        connect(m_manual, &QRadioButton::clicked, this, [this] { m_logic.setAutoScan(false); });
        connect(m_reconnect, &QPushButton::clicked, this, [this] { m_logic.reconnect(); });

        // Nothing may be changed until the first status read has told what the logger holds.
        setPortControlsEnabled(false);
        setLogControlsEnabled(false);
        // At least 480 pixels wide, and only as tall as the contents need.
        resize(sizeHint().expandedTo(QSize(480, 0)));
        KeepDialogPosition(this, QStringLiteral("CGPSConfigDlg-Saved-Position"));
    }

    // Reads the logger's status; run once the dialog is on the screen, so that the progress
    // window shows above it.
    void start() { m_logic.open(); }

    void accept() override
    {
        // OK closes the window only when the logic accepts; otherwise the dialog stays open.
        if (m_logic.accept())
            QDialog::accept();
    }

    // GpsConfigDialog_V
    void setPortChoices(const std::vector<PortChoice_S> &choices, const QString &current) override
    {
        m_portList->setChoices(choices, current);
    }
    QString chosenPort() const override { return m_portList->port(); }
    void showConnectionState(bool connected, const QString &lastPort, const QString &failure) override
    {
        // Three texts: the port that answers, the failure alone, or the failure followed by the
        // port that last answered.
        if (connected)
            m_state->setText(UiTextWith(kTextLoggerAnswers, lastPort));
        else if (lastPort.isEmpty())
            m_state->setText(UiTextWith(kTextNotConnected, failure));
        else
            m_state->setText(UiTextWith(kTextNotConnected, failure) + QLatin1Char(' ') +
                             UiTextWith(kTextLastAnsweredOn, lastPort));
        // The window grows with the text rather than cutting it.
        layout()->activate();
        // The width is kept, and the height only grows, never shrinks.
        resize(width(), std::max(height(), sizeHint().height()));
    }
    QString logPeriodText() const override { return m_period->text(); }
    void setLogPeriodText(const QString &text) override { m_period->setText(text); }
    QString logDistanceText() const override { return m_distance->text(); }
    void setLogDistanceText(const QString &text) override { m_distance->setText(text); }
    void showAutoScan(bool autoScan) override
    {
        m_autoScan->setChecked(autoScan);
        m_manual->setChecked(!autoScan);
    }
    void setPortControlsEnabled(bool enabled) override
    {
        m_portLabel->setEnabled(enabled);
        m_portList->setEnabled(enabled);
    }
    void setLogControlsEnabled(bool enabled) override
    {
        // The six label and field widgets of the criteria group switch together.
        for (QWidget *control : {static_cast<QWidget *>(m_periodLabel), static_cast<QWidget *>(m_period),
                                 static_cast<QWidget *>(m_secondsLabel), static_cast<QWidget *>(m_distanceLabel),
                                 static_cast<QWidget *>(m_distance), static_cast<QWidget *>(m_metersLabel)})
            control->setEnabled(enabled);
    }
    bool startProgress(const QString &title) override
    {
        // A new progress window each time, replacing any earlier one.
        m_progress = std::make_unique<ProgressDialog>(this, windowTitle(), title);
        // Cleared so that a cancel from an earlier run doesn't hide this run's errors.
        m_userStopped = false;
        return true;
    }
    LinkProgressFn progress() override
    {
        return [this](int position, int stepCode, int number) {
            // Without a progress window the answer is false, the same answer a cancel gives.
            return m_progress != nullptr && LinkProgressOver(*m_progress)(position, stepCode, number);
        };
    }
    void stopProgress() override
    {
        // Read before the window is destroyed, because showError may come after it and can no
        // longer ask the window.
        m_userStopped = m_progress != nullptr && m_progress->cancelled();
        m_progress.reset();
    }
    void showError(const QString &text) override
    {
        // After Cancel the failure is the user's own choice: nothing to report.
        if (text.isEmpty() || m_userStopped || (m_progress != nullptr && m_progress->cancelled()))
            return;
        // A modal message over the dialog, titled like the dialog.
        QMessageBox::critical(this, windowTitle(), text);
    }

private:
    static QLineEdit *numberField(const QString &name)
    {
        auto *field = new QLineEdit;
        field->setObjectName(name);
        // Digits only, and few enough of them to stay a number the logger can hold.
        field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), field));
        // Wide enough for ten zeros plus a small margin.
        field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 16);
        return field;
    }

    // The ports wrapped with the cancel check on m_progress.
    ResponsivePorts m_ports;
    GpsConfigLogic m_logic;
    // Alive only between startProgress and stopProgress.
    std::unique_ptr<ProgressDialog> m_progress;
    // Whether the last progress ended by Cancel, which keeps showError quiet.
    bool m_userStopped = false;
    QRadioButton *m_autoScan = nullptr;
    QRadioButton *m_manual = nullptr;
    QLabel *m_portLabel = nullptr;
    LoggerPortField *m_portList = nullptr;
    QPushButton *m_reconnect = nullptr;
    QLabel *m_state = nullptr;
    QLabel *m_periodLabel = nullptr;
    QLineEdit *m_period = nullptr;
    QLabel *m_secondsLabel = nullptr;
    QLabel *m_distanceLabel = nullptr;
    QLineEdit *m_distance = nullptr;
    QLabel *m_metersLabel = nullptr;
};

} // namespace

void RunGpsConfigDialog(QWidget *parent, PortProvider_V &ports)
{
    // Kept on the stack: exec returns only when the dialog is closed.
    CGPSConfigDlg dialog(parent, ports);
    // A zero delay runs start once exec's event loop is running, so the progress window opens over
    // a dialog that is already shown; with the dialog as context, the call is dropped if the
    // dialog is gone.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.start(); });
    dialog.exec();
}

} // namespace pictrail
