#include "archive/project_archive.h"

#include "core/output_file.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace pictrail {

namespace {

// zip's own default. Most of a project is image-grid tiles, JPEG already, which shrink by about
// a percent at any level: the best level costs 15% more time for nothing worth having.
constexpr zip_uint32_t kDeflateLevel = 6;

constexpr zip_uint32_t kUnixRegular = 0100000;
constexpr zip_uint32_t kUnixFolder = 0040000;
constexpr zip_uint32_t kDosFolder = 0x10;

// An archive without entries: the end-of-central-directory record alone.
constexpr char kEmptyArchive[22] = {'P', 'K', 5, 6};

// Where projects of the older layout keep their map images; the grids in "imagegrid" replace it.
constexpr const char *kOldImageFolder = "image";

// The archive file as libzip writes it: a QSaveFile, which writes beside the target, flushes the
// data to disk and renames it into place only on commit.
struct ArchiveSink {
    explicit ArchiveSink(const QString &path) : file(path) { zip_error_init(&error); }
    ~ArchiveSink() { zip_error_fini(&error); }
    ArchiveSink(const ArchiveSink &) = delete;
    ArchiveSink &operator=(const ArchiveSink &) = delete;

    zip_int64_t fail(int zipError)
    {
        zip_error_set(&error, zipError, errno);
        failed = true;
        return -1;
    }

    QSaveFile file;
    zip_error_t error;
    bool failed = false;
};

zip_int64_t sinkCallback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *sink = static_cast<ArchiveSink *>(state);
    switch (command) {
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_STAT:
        // Always a new archive: libzip is told that nothing is there to be read.
        zip_error_set(&sink->error, ZIP_ER_READ, ENOENT);
        return -1;
    case ZIP_SOURCE_BEGIN_WRITE:
        return sink->file.open(QIODevice::WriteOnly) ? 0 : sink->fail(ZIP_ER_OPEN);
    case ZIP_SOURCE_WRITE: {
        const qint64 written = sink->file.write(static_cast<const char *>(data), static_cast<qint64>(length));
        return written == static_cast<qint64>(length) ? written : sink->fail(ZIP_ER_WRITE);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        const zip_int64_t target =
            zip_source_seek_compute_offset(static_cast<zip_uint64_t>(sink->file.pos()),
                                           static_cast<zip_uint64_t>(sink->file.size()), data, length, &sink->error);
        if (target < 0)
            return -1;
        return sink->file.seek(target) ? 0 : sink->fail(ZIP_ER_SEEK);
    }
    case ZIP_SOURCE_TELL_WRITE:
        return sink->file.pos();
    case ZIP_SOURCE_COMMIT_WRITE:
        return sink->file.commit() ? 0 : sink->fail(ZIP_ER_WRITE);
    case ZIP_SOURCE_ROLLBACK_WRITE:
        sink->file.cancelWriting();
        return 0;
    case ZIP_SOURCE_REMOVE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&sink->error, data, length);
    default:
        // Reading back is never asked of a new archive.
        zip_error_set(&sink->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// One file of the project folder. libzip reads its sources only when the archive is closed, so
// each remembers its entry: a file that cannot be read then is still named in the outcome.
struct FileSource {
    std::string path;
    QString entry;
    struct stat info {};
    int fd = -1;
    zip_error_t error{};
    QString *unreadable = nullptr;
};

zip_int64_t fileCallback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *source = static_cast<FileSource *>(state);
    switch (command) {
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    case ZIP_SOURCE_OPEN:
        // A link put in the file's place since the folder was listed is not followed.
        source->fd = ::open(source->path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (source->fd >= 0)
            return 0;
        zip_error_set(&source->error, ZIP_ER_OPEN, errno);
        *source->unreadable = source->entry;
        return -1;
    case ZIP_SOURCE_READ:
        for (;;) {
            const ssize_t got = ::read(source->fd, data, length);
            if (got >= 0)
                return got;
            if (errno != EINTR) {
                zip_error_set(&source->error, ZIP_ER_READ, errno);
                *source->unreadable = source->entry;
                return -1;
            }
        }
    case ZIP_SOURCE_CLOSE:
        ::close(source->fd);
        source->fd = -1;
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source->error);
        if (stat == nullptr)
            return -1;
        zip_stat_init(stat);
        stat->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        stat->size = static_cast<zip_uint64_t>(source->info.st_size);
        stat->mtime = source->info.st_mtime;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        if (source->fd >= 0)
            ::close(source->fd);
        zip_error_fini(&source->error);
        delete source;
        return 0;
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

struct ZipDiscarder {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};

ArchiveOutcome failed(ArchiveResult result, const QString &entry)
{
    return {result, entry};
}

bool describe(zip_t *archive, zip_int64_t index, const struct stat &info, zip_uint32_t kind)
{
    const auto entry = static_cast<zip_uint64_t>(index);
    zip_uint32_t attributes = (kind | (info.st_mode & 07777)) << 16;
    if (kind == kUnixFolder)
        attributes |= kDosFolder;
    return zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX, attributes) == 0 &&
           zip_file_set_mtime(archive, entry, info.st_mtime, 0) == 0;
}

ArchiveOutcome addFile(zip_t *archive, const std::filesystem::path &path, const std::string &name,
                       const struct stat &info, QString *unreadable)
{
    auto *state = new FileSource{path.native(), QString::fromStdString(name), info, -1, {}, unreadable};
    zip_error_init(&state->error);
    zip_source_t *source = zip_source_function(archive, fileCallback, state);
    if (source == nullptr) {
        zip_error_fini(&state->error);
        delete state;
        return failed(ArchiveResult::CannotWriteArchive, {});
    }
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return failed(ArchiveResult::CannotWriteArchive, {});
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateLevel) != 0 ||
        !describe(archive, index, info, kUnixRegular))
        return failed(ArchiveResult::CannotWriteArchive, {});
    return {};
}

ArchiveOutcome addFolder(zip_t *archive, const std::string &name, const struct stat &info)
{
    const zip_int64_t index = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
    if (index < 0 || !describe(archive, index, info, kUnixFolder))
        return failed(ArchiveResult::CannotWriteArchive, {});
    return {};
}

ArchiveOutcome writeEmptyArchive(const QString &archivePath)
{
    QSaveFile file(archivePath); // resolved by the caller
    if (!file.open(QIODevice::WriteOnly) || file.write(kEmptyArchive, sizeof kEmptyArchive) != sizeof kEmptyArchive ||
        !file.commit())
        return failed(ArchiveResult::CannotWriteArchive, archivePath);
    return {};
}

} // namespace

ArchiveOutcome WriteProjectArchive(const QString &projectFolder, const QString &archivePath)
{
    namespace fs = std::filesystem;
    const fs::path root(QFile::encodeName(projectFolder).toStdString());
    std::error_code error;
    if (!fs::is_directory(root, error))
        return failed(ArchiveResult::CannotReadSource, projectFolder);
    const QString target = ResolveOutputFile(archivePath);
    if (target.isEmpty())
        return failed(ArchiveResult::CannotWriteArchive, archivePath);

    ArchiveSink sink(target);
    zip_error_t openError;
    zip_error_init(&openError);
    zip_source_t *sinkSource = zip_source_function_create(sinkCallback, &sink, &openError);
    std::unique_ptr<zip_t, ZipDiscarder> archive(
        sinkSource != nullptr ? zip_open_from_source(sinkSource, ZIP_CREATE | ZIP_TRUNCATE, &openError) : nullptr);
    zip_error_fini(&openError);
    if (!archive) {
        if (sinkSource != nullptr)
            zip_source_free(sinkSource);
        return failed(ArchiveResult::CannotWriteArchive, archivePath);
    }

    QString unreadable;
    int entries = 0;
    // An unreadable folder fails the step after its own entry, so the last entry names it.
    fs::path current = root;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path &path = it->path();
        current = path;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0)
            return failed(ArchiveResult::CannotReadSource, QFile::decodeName(path.c_str()));
        const bool folder = S_ISDIR(info.st_mode);
        if (folder && it.depth() == 0 && path.filename() == kOldImageFolder) {
            it.disable_recursion_pending();
            continue;
        }
        // Links (never followed by the iterator either), pipes and devices are no project data.
        if (!folder && !S_ISREG(info.st_mode))
            continue;
        const std::string name =
            QFile::decodeName(path.lexically_relative(root).generic_string().c_str()).toUtf8().toStdString();
        ArchiveOutcome added =
            folder ? addFolder(archive.get(), name + '/', info) : addFile(archive.get(), path, name, info, &unreadable);
        if (added.result != ArchiveResult::Ok) {
            added.entry = archivePath;
            return added;
        }
        ++entries;
    }
    if (error)
        return failed(ArchiveResult::CannotReadSource, QFile::decodeName(current.c_str()));
    if (entries == 0)
        return writeEmptyArchive(target);

    if (zip_close(archive.get()) == 0) {
        archive.release(); // zip_close freed it
        return {};
    }
    if (!sink.failed && !unreadable.isEmpty())
        return failed(ArchiveResult::CannotReadSource, unreadable);
    return failed(ArchiveResult::CannotWriteArchive, archivePath);
}

} // namespace pictrail
