#pragma once

#include <QProcess>
#include <QStringList>

namespace pictrail::logsim {

// The logger simulator as a process of its own, for tests that talk to it as to a real logger.
// It names its pseudo-terminal on its first line; closing its input ends it.
class SimulatorProcess {
public:
    SimulatorProcess() = default;
    ~SimulatorProcess() { stop(); }
    SimulatorProcess(const SimulatorProcess &) = delete;
    SimulatorProcess &operator=(const SimulatorProcess &) = delete;

    // Starts `program` with `arguments` (it ends with this object) and returns its port; empty
    // when it did not start or named no port.
    QString start(const QString &program, const QStringList &arguments)
    {
        m_process.start(program,
                        arguments + QStringList{QStringLiteral("--until-stdin-closes"), QStringLiteral("--quiet")});
        if (!m_process.waitForStarted(5000) || !m_process.waitForReadyRead(5000))
            return {};
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        return line.startsWith(QLatin1String("port: ")) ? line.mid(6) : QString();
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

private:
    QProcess m_process;
};

} // namespace pictrail::logsim
