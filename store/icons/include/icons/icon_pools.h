#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace pictrail {

// A pool of named icons: an icon's name is its file name without folder and extension.
// Names come from project files and from the user, so every operation refuses a name that
// could reach outside the pool's folder (empty, ".", "..", or holding a path separator).
class IconMgr {
public:
    virtual ~IconMgr() = default;
    virtual int remove(const QString &name) = 0;           // result code (0 ok)
    virtual QStringList list() const = 0;                  // names
    virtual QString fileOf(const QString &name) const = 0; // full path, empty when none
};

// The system pool: the folder "icon" in the per-user data folder, seeded from the shipped
// "icon" folder on first use. Its icons are the picture files (BMP, JPEG, GIF, TIFF, PNG, ICO
// by their extensions) directly inside the folder.
class SystemPoolIconMgr : public IconMgr {
public:
    explicit SystemPoolIconMgr(const QString &folder);

    // Copies the shipped icons into `folder` when it does not exist yet (first run); later
    // runs keep the user's pool as it is. The pool appears complete or not at all. True when
    // the pool folder exists afterwards.
    static bool seed(const QString &folder, const QString &shippedFolder);

    // 0, or 5 when the pool has no such icon or its file cannot be deleted.
    int remove(const QString &name) override;
    QStringList list() const override;
    QString fileOf(const QString &name) const override;

    // Copies the file in under its own file name. It replaces the pool's icon of the same
    // name, whatever that icon's extension. 0, or 1 when the copy failed or the file is not
    // a picture file by its extension.
    int importFile(const QString &sourceFile);
    // Renames an icon, keeping its extension. 0; 9 when the new name exists or is not a
    // plain file name; 3 when the rename fails (including an unknown old name).
    int rename(const QString &oldName, const QString &newName);

    const QString &folder() const;

private:
    QString m_folder;
};

// The project pool, bound to the open project's two "icon" folders.
class ProjectIconMgr : public IconMgr {
public:
    // Entries from the project folder's icon files, state 0; dirty cleared.
    void open(const QString &workingIconFolder, const QString &projectIconFolder);
    // Forgets everything.
    void close();

    // Marks the icon removed (state 2) and sets the dirty flag; 0.
    int remove(const QString &name) override;
    QStringList list() const override;
    QString fileOf(const QString &name) const override;

    // Copies the system pool's icon into the working folder under a free project name (the
    // name itself, else "%s%d" from 1) plus the source's extension ("%s%s"); returns the
    // project icon name, empty on failure.
    QString takeOver(const SystemPoolIconMgr &system, const QString &name);
    // When dirty, copies state-1 files to the project folder and deletes state-2 files
    // there; clears the dirty flag when everything worked. Returns 0 or the first failing
    // code (1 copy, 5 delete) with its file in `failedFile`; the other files are still done.
    int save(QString *failedFile = nullptr);
    // Copies state-0 (from the project folder) and state-1 (from the working folder) files
    // into `targetIconFolder`, created when missing; state 2 is left out. 0; 1 with the
    // first file that failed to copy; 2 with the folder when it cannot be created.
    int copyTo(const QString &targetIconFolder, QString *failedFile = nullptr) const;
    bool isDirty() const;

private:
    enum State { InProject = 0, Added = 1, Removed = 2 };
    struct Entry {
        QString name;
        QString fileName;
        State state;
    };
    const Entry *findListed(const QString &name) const;

    QString m_workingFolder;
    QString m_projectFolder;
    bool m_dirty = false;
    QList<Entry> m_entries;
};

// The icon image cache: fixed-size cells, two built-in pictures (default place mark,
// default route; "DefaultRouteIcon" maps to the route picture until the pool has an icon of
// that name).
class IconImageCache {
public:
    static constexpr int kCellSize = 32;

    IconImageCache();

    // Empties the cache, adds the built-ins, then every loadable system icon with white made
    // transparent, fitted into a cell.
    void rebuild(const SystemPoolIconMgr &system);
    // Unknown names: the route picture for "Route", the place-mark picture otherwise.
    int indexOf(const QString &name) const;
    // An index out of range gives the place-mark picture.
    const QImage &image(int index) const;
    int count() const;

private:
    void reset();

    QList<QImage> m_images;
    QHash<QString, int> m_indexes;
};

} // namespace pictrail
