/*
 * Shared file helpers for both icon pools: which names are acceptable, which files in a folder
 * count as icons, and how a file is copied in. An icon is a file directly in the folder with a
 * picture extension, named by its file name minus the last extension, so "a.b.png" is the icon
 * "a.b". iconFiles lists the icons that can be reached by name, entriesNamed finds everything that
 * would clash with a name, and copyFileAtomically writes through QSaveFile so the target is
 * replaced only on commit.
 */
#include "icon_files_p.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>

#include <array>

namespace pictrail::icons {

bool isPlainIconName(const QString &name)
{
    // Rejecting NUL as well as both separators keeps the name a single path component whichever
    // separator the system uses.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(u'\0'));
}

QString iconName(const QFileInfo &file)
{
    return file.completeBaseName();
}

bool hasPictureExtension(const QString &fileName)
{
    // The picture types the import chooser offers.
    static const QSet<QString> extensions = {QStringLiteral("bmp"),  QStringLiteral("dib"),  QStringLiteral("rle"),
                                             QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("jpe"),
                                             QStringLiteral("jfif"), QStringLiteral("gif"),  QStringLiteral("tif"),
                                             QStringLiteral("tiff"), QStringLiteral("png"),  QStringLiteral("ico")};
    // The suffix is lowered first, so "PIN.PNG" counts like "pin.png".
    return extensions.contains(QFileInfo(fileName).suffix().toLower());
}

QFileInfoList iconFiles(const QString &folder)
{
    QFileInfoList files;
    if (folder.isEmpty())
        return files;
    QSet<QString> seen;
    // Sorted by name, so when "a.jpg" and "a.png" both exist, the one earlier in that order is
    // kept and the other is skipped.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString name = iconName(entry);
        // A second file of the same name (a.png beside a.jpg) could only be reached by chance.
        if (hasPictureExtension(entry.fileName()) && isPlainIconName(name) && !seen.contains(name)) {
            seen.insert(name);
            files.append(entry);
        }
    }
    return files;
}

QFileInfoList entriesNamed(const QString &folder, const QString &name)
{
    QFileInfoList matches;
    if (folder.isEmpty() || !isPlainIconName(name))
        return matches;
    // Hidden, system and folder entries are included too, so callers that delete or check for
    // clashes see every entry of that name, not only listed icons.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (iconName(entry) == name && hasPictureExtension(entry.fileName()))
            matches.append(entry);
    }
    return matches;
}

bool copyFileAtomically(const QString &source, const QString &target)
{
    if (!QFileInfo(source).isFile())
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const qint64 got = in.read(buffer.data(), static_cast<qint64>(buffer.size()));
        // A read error cancels the save file, so the temporary is discarded and the target keeps
        // its old content.
        if (got < 0) {
            out.cancelWriting();
            return false;
        }
        if (got == 0)
            break;
        if (out.write(buffer.data(), got) != got) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

} // namespace pictrail::icons
