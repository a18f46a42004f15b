#include "photo_exif_p.h"

#include <exiv2/webpimage.hpp>

#include <QFile>

#include <cstring>
#include <mutex>

// exiv2 0.27 hands its images and streams out as std::auto_ptr; each is moved into a std::unique_ptr at once.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace pictrail::exif {

namespace {

thread_local int *t_complaintCount = nullptr;

// exiv2 prints its warnings to standard error by default; a desktop program has no use for them there, but
// a rewrite wants to know that exiv2 found something it could not read.
void collectMessage(int level, const char *)
{
    if (level >= Exiv2::LogMsg::warn && t_complaintCount != nullptr)
        ++*t_complaintCount;
}

// The XMP toolkit is not safe to use from two threads at once (the Google Earth worker
// copies tags while the window thread reads them): exiv2 takes this lock around it.
void lockXmp(void *data, bool lock)
{
    auto *mutex = static_cast<std::mutex *>(data);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

void prepareLibrary()
{
    static std::once_flag once;
    static std::mutex xmpMutex;
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize(&lockXmp, &xmpMutex);
        Exiv2::enableBMFF(true);
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
        Exiv2::LogMsg::setHandler(&collectMessage);
    });
}

std::unique_ptr<Exiv2::Image> openIo(Exiv2::BasicIo::AutoPtr io)
{
    return std::unique_ptr<Exiv2::Image>(Exiv2::ImageFactory::open(io).release());
}

} // namespace

Complaints::Complaints()
{
    prepareLibrary();
    m_previous = t_complaintCount;
    t_complaintCount = &m_count;
}

Complaints::~Complaints()
{
    t_complaintCount = m_previous;
}

bool isPhotoType(int exivImageType)
{
    switch (exivImageType) {
    case Exiv2::ImageType::jpeg:
    case Exiv2::ImageType::tiff:
    case Exiv2::ImageType::png:
    case Exiv2::ImageType::webp:
    // Camera RAW files that are not TIFFs by their header, and HEIC (in the ISO media file format with CR3)
    case Exiv2::ImageType::cr2:
    case Exiv2::ImageType::orf:
    case Exiv2::ImageType::raf:
    case Exiv2::ImageType::rw2:
    case Exiv2::ImageType::bmff:
        return true;
    default:
        return false;
    }
}

std::unique_ptr<Exiv2::Image> openFile(const QString &path)
{
    prepareLibrary();
    // A FileIo reads exactly this file, whatever its name looks like to exiv2's own path parsing.
    Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(QFile::encodeName(path).toStdString()));
    if (io->open() != 0)
        return nullptr;
    const int type = Exiv2::ImageFactory::getType(*io);
    io->close();
    if (!isPhotoType(type))
        return nullptr;
    return openIo(io);
}

std::unique_ptr<Exiv2::Image> openCopy(std::span<const std::uint8_t> bytes, int requiredType)
{
    prepareLibrary();
    // exiv2 may change the bytes it was handed in place while writing a TIFF; it gets a copy of its own.
    Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo);
    if (!bytes.empty() && io->write(bytes.data(), static_cast<long>(bytes.size())) != static_cast<long>(bytes.size()))
        return nullptr;
    io->seek(0, Exiv2::BasicIo::beg);
    if (Exiv2::ImageFactory::getType(*io) != requiredType)
        return nullptr;
    return openIo(io);
}

Bytes contentsOf(Exiv2::Image &image)
{
    Exiv2::BasicIo &io = image.io();
    if (io.open() != 0)
        return {};
    const long size = io.size();
    Bytes bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    if (!bytes.empty() && io.read(bytes.data(), size) != size)
        bytes.clear();
    io.close();
    return bytes;
}

const Exiv2::Exifdatum *findTag(const Exiv2::ExifData &exif, std::uint16_t tag,
                                std::initializer_list<const char *> groups)
{
    for (const char *group : groups) {
        const auto found = exif.findKey(Exiv2::ExifKey(tag, group));
        if (found != exif.end())
            return &*found;
    }
    return nullptr;
}

std::optional<std::string> asciiOf(const Exiv2::Exifdatum *datum)
{
    if (datum == nullptr || datum->typeId() != Exiv2::asciiString)
        return std::nullopt;
    std::string text = datum->toString();
    const std::size_t end = text.find('\0');
    if (end != std::string::npos)
        text.resize(end);
    return text;
}

std::optional<std::uint16_t> shortOf(const Exiv2::Exifdatum *datum)
{
    if (datum == nullptr || datum->typeId() != Exiv2::unsignedShort || datum->count() < 1)
        return std::nullopt;
    const auto *value = dynamic_cast<const Exiv2::UShortValue *>(&datum->value());
    if (value == nullptr || value->value_.empty())
        return std::nullopt;
    return value->value_.front();
}

std::optional<std::uint8_t> byteOf(const Exiv2::Exifdatum *datum)
{
    if (datum == nullptr || datum->typeId() != Exiv2::unsignedByte || datum->count() < 1)
        return std::nullopt;
    return static_cast<std::uint8_t>(datum->toLong(0));
}

std::optional<Exiv2::URational> rationalOf(const Exiv2::Exifdatum *datum, long index)
{
    if (datum == nullptr || datum->typeId() != Exiv2::unsignedRational || datum->count() <= index)
        return std::nullopt;
    const auto *value = dynamic_cast<const Exiv2::URationalValue *>(&datum->value());
    if (value == nullptr || static_cast<long>(value->value_.size()) <= index)
        return std::nullopt;
    return value->value_[static_cast<std::size_t>(index)];
}

std::optional<Exiv2::Rational> signedRationalOf(const Exiv2::Exifdatum *datum)
{
    if (datum == nullptr || datum->typeId() != Exiv2::signedRational || datum->count() < 1)
        return std::nullopt;
    const auto *value = dynamic_cast<const Exiv2::RationalValue *>(&datum->value());
    if (value == nullptr || value->value_.empty())
        return std::nullopt;
    return value->value_.front();
}

} // namespace pictrail::exif
