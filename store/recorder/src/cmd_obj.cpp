/*
 * Writes the command log. The constructor picks the first log name that no other running copy
 * holds locked, opens it truncated, takes the lock, then writes a UTF-16 byte order mark and the
 * function head. logCommand takes a number from a process-wide atomic counter and fills the
 * pattern. The destructor writes the exit call and the closing brace. Every write goes through
 * write(), which does nothing when no file could be opened, so commands still advance the counter
 * without a log.
 */
#include "recorder/cmd_obj.h"

#include <QDir>

#include <atomic>

namespace pictrail {

namespace {

constexpr const char *kLogName = "cmd.log";
constexpr int kMaxLogVariants = 1000;

std::atomic<int> commandNumber{0};

} // namespace

int NextCommandNumber()
{
    return commandNumber.fetch_add(1);
}

int CurrentCommandNumber()
{
    return commandNumber.load();
}

cmdObj_V::cmdObj_V(const QString &folder)
{
    const QString base = QDir(folder).filePath(QString::fromLatin1(kLogName));
    // Variant -1 stands for the bare name, so the names tried are cmd.log, cmd.log0, up to
    // cmd.log999; if every one fails, m_log stays null.
    for (int variant = -1; variant < kMaxLogVariants; ++variant) {
        const QString path = variant < 0 ? base : base + QString::number(variant);
        // Another running copy holds its log locked; skip to the next name.
        if (FileLock_C::isHeldElsewhere(path))
            continue;
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
            continue;
        // The file is opened and truncated before the lock is taken; if locking fails, the loop
        // moves on and the unique_ptr closes the file.
        if (!m_lock.tryLock(path))
            continue;
        m_log = std::move(file);
        break;
    }
    if (m_log == nullptr)
        return;
    // FF FE marks little-endian UTF-16, which is the byte order that write() produces.
    static const char bom[] = {'\xFF', '\xFE'};
    m_log->write(bom, sizeof bom);
    write(QStringLiteral("void testFunc() {\n"));
}

cmdObj_V::~cmdObj_V()
{
    if (m_log == nullptr)
        return;
    write(QStringLiteral("\n\ttheApp.DoAppExit();\n"));
    write(QStringLiteral("}\n"));
    m_log->close();
}

QString cmdObj_V::logPath() const
{
    return m_log != nullptr ? m_log->fileName() : QString();
}

void cmdObj_V::write(const QString &text)
{
    if (m_log == nullptr)
        return;
    // Each QChar is two bytes, so a text of n characters writes 2n bytes.
    QByteArray bytes(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    // UTF-16 little-endian whatever the machine's byte order.
    if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    }
    m_log->write(bytes);
    // Flushing after each line puts whole lines on disk even if the destructor never writes the
    // tail.
    m_log->flush();
}

void cmdObj_V::logCommand(const char *pattern, const QStringList &arguments)
{
    // The number is taken whether or not a log is open. For example, the pattern "bRet%d =
    // Open(%s)" with arguments {"A"} and number 3 gives "bRet3 = Open(A)".
    const int number = NextCommandNumber();
    QString line;
    qsizetype next = 0;
    const QString text = QString::fromLatin1(pattern);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A '%' at the end of the pattern, or one followed by any other character, is copied as it
        // is.
        if (text[i] == QLatin1Char('%') && i + 1 < text.size()) {
            if (text[i + 1] == QLatin1Char('d')) {
                line += QString::number(number);
                ++i;
                continue;
            }
            if (text[i + 1] == QLatin1Char('s')) {
                // A %s beyond the last argument inserts nothing; arguments left over are ignored.
                line += next < arguments.size() ? arguments[next] : QString();
                ++next;
                ++i;
                continue;
            }
        }
        line += text[i];
    }
    write(line);
}

} // namespace pictrail
