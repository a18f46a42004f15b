#include "logger_texts_p.h"
#include "logger_ui/logger_windows.h"

#include "core/ui_text.h"
#include "core_ui/dialog_position.h"
#include "document/document_ui.h"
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

// How often a link operation lets the windows draw and the cancel button be pressed.
constexpr int kPumpEveryMs = 20;

void pumpEvents()
{
    static QElapsedTimer sincePump;
    if (sincePump.isValid() && sincePump.elapsed() < kPumpEveryMs)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents, kPumpEveryMs);
    sincePump.start();
}

// The progress window of the link operations: the title, the step, a bar of 100 and Cancel.
class LinkProgressWindow final : public QDialog, public ProgressWindow_V {
public:
    LinkProgressWindow(QWidget *parent, const QString &caption, const QString &title) : QDialog(parent)
    {
        setObjectName(QStringLiteral("LinkProgress"));
        setWindowTitle(caption);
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
        show();
        QCoreApplication::processEvents();
    }

    void setStepText(const QString &text) override
    {
        if (m_cancelled)
            return;
        // A long step text (a port's path) loses its middle rather than its end.
        m_step->setText(m_step->fontMetrics().elidedText(text, Qt::ElideMiddle, m_step->width()));
        pumpEvents();
    }
    void setPosition(int position) override
    {
        m_bar->setValue(std::clamp(position, 0, 100));
        pumpEvents();
    }
    bool cancelled() const override
    {
        pumpEvents();
        return m_cancelled;
    }

protected:
    // Escape stops the operation as Cancel does; the window itself stays until it ends.
    void reject() override { pressCancel(); }

private:
    void pressCancel()
    {
        m_cancelled = true;
        m_step->setText(UiText(kTextAborted));
        m_cancel->setEnabled(false);
    }

    QLabel *m_step = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_cancelled = false;
};

// The ports of the link operations, letting the windows run while the link waits on the line.
// After the user has cancelled they refuse to open or send, so the operation ends soon.
class ResponsivePort final : public SerialPort_V {
public:
    ResponsivePort(std::unique_ptr<SerialPort_V> port, const std::function<bool()> &stopped)
        : m_port(std::move(port)), m_stopped(stopped)
    {
    }

    bool open(const QString &name, int baudRate) override
    {
        pumpEvents();
        return !m_stopped() && m_port->open(name, baudRate);
    }
    void close() override { m_port->close(); }
    bool setLine(int baudRate, QString *error) override { return m_port->setLine(baudRate, error); }
    qint64 waitingBytes(int waitMs) override
    {
        pumpEvents();
        if (m_stopped()) {
            QThread::msleep(static_cast<unsigned long>(std::max(waitMs, 1)));
            return 0;
        }
        return m_port->waitingBytes(waitMs);
    }
    qint64 read(char *data, qint64 maxSize) override { return m_port->read(data, maxSize); }
    qint64 write(const char *data, qint64 size, int timeoutMs) override
    {
        pumpEvents();
        return m_stopped() ? -1 : m_port->write(data, size, timeoutMs);
    }
    void discardInput() override { m_port->discardInput(); }

private:
    std::unique_ptr<SerialPort_V> m_port;
    const std::function<bool()> &m_stopped;
};

class ResponsivePorts final : public PortProvider_V {
public:
    ResponsivePorts(PortProvider_V &ports, std::function<bool()> stopped)
        : m_ports(ports), m_stopped(std::move(stopped))
    {
    }
    std::unique_ptr<SerialPort_V> makePort() override
    {
        std::unique_ptr<SerialPort_V> port = m_ports.makePort();
        return port != nullptr ? std::make_unique<ResponsivePort>(std::move(port), m_stopped) : nullptr;
    }
    std::vector<PortInfo_S> listPorts() override { return m_ports.listPorts(); }

private:
    PortProvider_V &m_ports;
    std::function<bool()> m_stopped;
};

class CGPSConfigDlg final : public QDialog, public GpsConfigDialog_V {
public:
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
        m_portList = new QComboBox;
        m_portList->setObjectName(QStringLiteral("ports"));
        m_portList->setMinimumContentsLength(8);
        m_portLabel->setBuddy(m_portList);
        m_reconnect = new QPushButton(UiText(kTextReconnect));
        m_reconnect->setObjectName(QStringLiteral("reconnect"));
        m_reconnect->setAutoDefault(false);
        auto *connectionGrid = new QGridLayout(connection);
        connectionGrid->addWidget(m_autoScan, 0, 0, 1, 4);
        connectionGrid->addWidget(m_manual, 1, 0, 1, 4);
        connectionGrid->addWidget(m_portLabel, 2, 0);
        connectionGrid->addWidget(m_portList, 2, 1);
        connectionGrid->setColumnStretch(2, 1);
        connectionGrid->addWidget(m_reconnect, 2, 3);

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
        loggingGrid->setColumnStretch(3, 1);

        QDialogButtonBox *buttons = OkCancelButtons(this);

        auto *layout = new QVBoxLayout(this);
        layout->addWidget(connection);
        layout->addWidget(logging);
        layout->addStretch(1);
        layout->addWidget(buttons);

        connect(m_autoScan, &QRadioButton::clicked, this, [this] { m_logic.setAutoScan(true); });
        connect(m_manual, &QRadioButton::clicked, this, [this] { m_logic.setAutoScan(false); });
        connect(m_reconnect, &QPushButton::clicked, this, [this] { m_logic.reconnect(); });

        // Nothing may be changed until the first status read has told what the logger holds.
        setPortControlsEnabled(false);
        setLogControlsEnabled(false);
        resize(sizeHint().expandedTo(QSize(420, 0)));
        KeepDialogPosition(this, QStringLiteral("CGPSConfigDlg-Saved-Position"));
    }

    // Reads the logger's status; run once the dialog is on the screen, so that the progress
    // window shows above it.
    void start() { m_logic.open(); }

    void accept() override
    {
        if (m_logic.accept())
            QDialog::accept();
    }

    // GpsConfigDialog_V
    void setPortEntries(const QStringList &entries, int selected) override
    {
        m_portList->clear();
        m_portList->addItems(entries);
        m_portList->setCurrentIndex(selected);
    }
    int selectedPortEntry() const override { return m_portList->currentIndex(); }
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
        for (QWidget *control : {static_cast<QWidget *>(m_periodLabel), static_cast<QWidget *>(m_period),
                                 static_cast<QWidget *>(m_secondsLabel), static_cast<QWidget *>(m_distanceLabel),
                                 static_cast<QWidget *>(m_distance), static_cast<QWidget *>(m_metersLabel)})
            control->setEnabled(enabled);
    }
    bool startProgress(const QString &title) override
    {
        m_progress = std::make_unique<LinkProgressWindow>(this, windowTitle(), title);
        m_userStopped = false;
        return true;
    }
    LinkProgressFn progress() override
    {
        return [this](int position, int stepCode, int number) {
            return m_progress != nullptr && LinkProgressOver(*m_progress)(position, stepCode, number);
        };
    }
    void stopProgress() override
    {
        m_userStopped = m_progress != nullptr && m_progress->cancelled();
        m_progress.reset();
    }
    void showError(const QString &text) override
    {
        // After Cancel the failure is the user's own choice: nothing to report.
        if (text.isEmpty() || m_userStopped || (m_progress != nullptr && m_progress->cancelled()))
            return;
        QMessageBox::critical(this, windowTitle(), text);
    }

private:
    static QLineEdit *numberField(const QString &name)
    {
        auto *field = new QLineEdit;
        field->setObjectName(name);
        // Digits only, and few enough of them to stay a number the logger can hold.
        field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), field));
        field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 16);
        return field;
    }

    ResponsivePorts m_ports;
    GpsConfigLogic m_logic;
    std::unique_ptr<LinkProgressWindow> m_progress;
    bool m_userStopped = false;
    QRadioButton *m_autoScan = nullptr;
    QRadioButton *m_manual = nullptr;
    QLabel *m_portLabel = nullptr;
    QComboBox *m_portList = nullptr;
    QPushButton *m_reconnect = nullptr;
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
    CGPSConfigDlg dialog(parent, ports);
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.start(); });
    dialog.exec();
}

} // namespace pictrail
