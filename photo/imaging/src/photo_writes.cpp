/*
 * Prepares GPS writes, either into a photo's own Exif tags or into its sidecar, and finishes a
 * batch of them together. Each write's state is held in a heap TagWrite_S behind
 * PreparedPhotoWrite. A position that GpsTagsOf or GpsPropertiesOf refuses becomes CannotWrite,
 * and nothing is written. CommitPhotoWrites passes only the Ok side files to one replace::Commit,
 * then puts each result back in its write's place.
 */
#include "imaging/photo_writes.h"

#include "photo_tags_p.h"

namespace pictrail {

// A fresh write reads as CannotRead with no originals until a prepare replaces the whole
// TagWrite_S.
PreparedPhotoWrite::PreparedPhotoWrite() : m_write(std::make_unique<TagWrite_S>()) {}
PreparedPhotoWrite::~PreparedPhotoWrite() = default;
PreparedPhotoWrite::PreparedPhotoWrite(PreparedPhotoWrite &&) noexcept = default;
PreparedPhotoWrite &PreparedPhotoWrite::operator=(PreparedPhotoWrite &&) noexcept = default;

PhotoWrite PreparedPhotoWrite::result() const
{
    return m_write->result;
}

const std::optional<OriginalTags_S> &PreparedPhotoWrite::originals() const
{
    return m_write->originals;
}

PreparedPhotoWrite PrepareGpsTags(const QString &path, double latitude, double longitude, double altitude,
                                  const GpsWriteOptions_S &options)
{
    PreparedPhotoWrite prepared;
    if (const std::optional<Exiv2::ExifData> wanted = GpsTagsOf(latitude, longitude, altitude, options))
        *prepared.m_write = PrepareExifTags(path, *wanted, {});
    else
        prepared.m_write->result = PhotoWrite::CannotWrite;
    return prepared;
}

PreparedPhotoWrite PrepareGpsSidecar(const QString &photoPath, SidecarNaming naming, double latitude,
                                     double longitude, double altitude, const GpsWriteOptions_S &options)
{
    PreparedPhotoWrite prepared;
    if (const std::optional<Exiv2::XmpData> wanted = GpsPropertiesOf(latitude, longitude, altitude, options))
        *prepared.m_write = PrepareSidecarTags(photoPath, naming, *wanted);
    else
        prepared.m_write->result = PhotoWrite::CannotWrite;
    return prepared;
}

std::vector<PhotoWrite> CommitPhotoWrites(std::vector<PreparedPhotoWrite> &writes)
{
    std::vector<PhotoWrite> results;
    std::vector<replace::Pending> ready;
    for (PreparedPhotoWrite &write : writes) {
        results.push_back(write.result());
        if (write.result() == PhotoWrite::Ok)
            ready.push_back(std::move(write.m_write->pending));
    }
    // Commit answers in the order of `ready`, so Ok entries take its results in turn: for Ok,
    // CannotRead, Ok, the two committed results fill places one and three.
    const std::vector<PhotoWrite> committed = replace::Commit(ready);
    auto next = committed.begin();
    for (PhotoWrite &result : results) {
        if (result == PhotoWrite::Ok)
            result = *next++;
    }
    // Their pending side files were moved into `ready` and consumed by the commit, so the writes
    // are not kept.
    writes.clear();
    return results;
}

} // namespace pictrail
