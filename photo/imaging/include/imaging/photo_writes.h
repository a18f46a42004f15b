#pragma once

// Positions written into many photos with one wait for the disk. Each photo's new file is made and checked
// beside it, from any thread; CommitPhotoWrites then makes a batch of them durable together and puts each in
// its photo's place. A crash at any moment still leaves every photo its old or its new self.

#include "imaging/original_tags.h"
#include "imaging/photo_files.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace pictrail {

struct TagWrite_S;
enum class SidecarNaming;

// A photo's new file, made and checked beside it but not yet in its place. One dropped without being
// committed is removed, and the photo stays as it was.
class PreparedPhotoWrite {
public:
    PreparedPhotoWrite();
    ~PreparedPhotoWrite();
    PreparedPhotoWrite(PreparedPhotoWrite &&) noexcept;
    PreparedPhotoWrite &operator=(PreparedPhotoWrite &&) noexcept;

    // Ok when ready to be committed; otherwise why the photo cannot be written, nothing left beside it.
    PhotoWrite result() const;
    // The GPS tags and DateTimeOriginal the photo held, read with everything else the write read; none when
    // the write failed.
    const std::optional<OriginalTags_S> &originals() const;

private:
    friend PreparedPhotoWrite PrepareGpsTags(const QString &, double, double, double, const GpsWriteOptions_S &);
    friend PreparedPhotoWrite PrepareGpsSidecar(const QString &, SidecarNaming, double, double, double,
                                                const GpsWriteOptions_S &);
    friend std::vector<PhotoWrite> CommitPhotoWrites(std::vector<PreparedPhotoWrite> &);
    std::unique_ptr<TagWrite_S> m_write;
};

// WriteGpsTags up to the rename: the photo is read once, its new file written, synced on its way and checked.
PreparedPhotoWrite PrepareGpsTags(const QString &path, double latitude, double longitude, double altitude,
                                  const GpsWriteOptions_S &options = {});

// Flushes every ready file of the batch, then renames each over its photo (unless the photo changed since it
// was read) and flushes their folders once. The results are in the order of `writes`, those not ready as
// they were prepared; `writes` is left empty.
std::vector<PhotoWrite> CommitPhotoWrites(std::vector<PreparedPhotoWrite> &writes);

} // namespace pictrail
