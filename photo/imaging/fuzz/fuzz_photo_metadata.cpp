// Feeds arbitrary bytes, as a photo file, to the metadata reader and the thumbnail maker: whatever the
// header, the EXIF structure or the image data claim, both must come back, and a thumbnail is either none
// or 120 pixels high. The same bytes go through the JPEG marker walk that every rewrite relies on, and a
// JPEG it accepts through the rotation (lossless or re-encoded, its segments spliced back in), and the bytes
// as an EXIF block through the tag editor.

#include "imaging/photo_files.h"
#include "imaging/photo_metadata.h"

#include "../src/photo_jpeg_p.h"
#include "../src/tiff_edit_p.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The program decodes and turns images of up to 2^28 pixels, whose DCT coefficients alone take more memory
// than a fuzzing run is given; a header claiming more than this is left to the size checks.
constexpr long long kMaxFuzzedPixels = 16LL << 20;

const QString &photoPath()
{
    static const QString path = [] {
        std::string name = (std::filesystem::temp_directory_path() / "fuzz-photo-XXXXXX.jpg").string();
        const int fd = mkstemps(name.data(), 4);
        if (fd < 0)
            std::abort();
        close(fd);
        static std::string removeAtExit;
        removeAtExit = name;
        std::atexit([] { std::remove(removeAtExit.c_str()); });
        return QString::fromStdString(name);
    }();
    return path;
}

void checkJpegStructure(const std::uint8_t *data, std::size_t size)
{
    using namespace pictrail::jpeg;
    const Bytes bytes(data, data + size);
    const auto layout = ReadLayout(bytes);
    if (!layout)
        return;
    if (layout->scanStart >= layout->end || layout->end > size)
        std::abort();
    for (const Segment_S &segment : layout->header) {
        if (segment.offset + segment.size > layout->scanStart || segment.data > segment.offset + segment.size)
            std::abort();
    }
    const auto header = ReadHeader(bytes);
    if (!header || static_cast<long long>(header->width) * header->height > kMaxFuzzedPixels)
        return;
    if (const auto turned = Rotate(bytes, *layout, 90, true); turned && !ReadLayout(turned->bytes))
        std::abort(); // a turned JPEG that no longer parses would be written over a photo
}

// Whatever the block claims, an edit refuses or keeps every old byte where it was but for the ranges it says
// it overwrote, and stays within the size it was given; editing its result again must come back too.
void checkTiffEdit(const std::uint8_t *data, std::size_t size)
{
    using namespace pictrail::tiff;
    constexpr std::size_t kMaxSize = 0xFFFF;
    Changes_S changes;
    changes.set.push_back({Directory::Gps, {1, 2, 2, Bytes{'N', 0}}});
    changes.set.push_back({Directory::Gps, {2, 5, 3, Bytes(24, 1)}});
    changes.set.push_back({Directory::Exif, {0x9003, 2, 20, Bytes(20, '2')}});
    changes.set.push_back({Directory::Image, {0x0112, 3, 1, Bytes{1, 0}}});
    changes.removed.push_back({Directory::Gps, 6});
    const Edited_S edited = Edit(data, size, changes, kMaxSize);
    if (edited.fault != Fault::None)
        return;
    if (edited.block.size() < size || edited.block.size() > kMaxSize)
        std::abort();
    std::vector<bool> overwritten(size, false);
    for (const auto &[from, to] : edited.overwritten) {
        if (from > to || to > size)
            std::abort();
        std::fill(overwritten.begin() + static_cast<std::ptrdiff_t>(from),
                  overwritten.begin() + static_cast<std::ptrdiff_t>(to), true);
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (!overwritten[i] && edited.block[i] != data[i])
            std::abort();
    }
    Edit(edited.block.data(), edited.block.size(), changes, kMaxSize);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_LOGGING_RULES", "qt.gui.imageio*=false"); // the decoders' complaints about every broken input
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    {
        std::ofstream out(photoPath().toStdString(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    const pictrail::PhotoMetadata_S meta = pictrail::ReadPhotoMetadata(photoPath());
    if (!meta.decodable && (meta.width != 0 || meta.hasGps || meta.captureTime))
        std::abort(); // nothing is read from what does not decode
    if (static_cast<long long>(meta.width) * meta.height <= kMaxFuzzedPixels) {
        const QImage thumbnail = pictrail::MakePhotoThumbnail(photoPath());
        if (!thumbnail.isNull() && thumbnail.height() != 120)
            std::abort();
    }
    checkJpegStructure(data, size);
    checkTiffEdit(data, size);
    return 0;
}
