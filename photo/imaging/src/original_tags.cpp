/*
 * Records a photo's GPS tags and its first DateTimeOriginal as raw typed values (tag number, type,
 * count, little-endian bytes), turns such records into compact JSON text and back, and writes them
 * into a photo again. OriginalTagsOf builds a record from exiv2 data, and ReadOriginalTags opens a
 * file to do so. OriginalTagsText and ParseOriginalTags round-trip a record through JSON, with
 * values in hex and a sidecar's text in base64; one malformed entry rejects the whole text.
 * RestoreOriginalTags either hands a sidecar to RestoreSidecar or replaces the photo's GPS tags
 * and date with the recorded ones through WriteExifTags.
 */
#include "imaging/original_tags.h"

#include "photo_exif_p.h"
#include "photo_tags_p.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>

// exiv2 0.27 hands its values out as std::auto_ptr.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace pictrail {

namespace {

constexpr const char *kDateTimeOriginalKey = "Exif.Photo.DateTimeOriginal";
// Longer than any value a GPS tag or a date holds: a longer one in a project's text is no record of ours.
constexpr std::uint32_t kLongestValue = 1 << 16;

OriginalTag_S originalOf(const Exiv2::Exifdatum &datum)
{
    OriginalTag_S tag;
    tag.tag = datum.tag();
    tag.type = static_cast<std::uint16_t>(datum.typeId());
    tag.count = static_cast<std::uint32_t>(datum.count());
    // A datum of size zero keeps an empty value and skips the copy. The bytes are always copied
    // little-endian, the order valueOf reads them back in.
    tag.bytes.resize(static_cast<std::size_t>(datum.size()));
    if (!tag.bytes.empty())
        datum.copy(reinterpret_cast<Exiv2::byte *>(tag.bytes.data()), Exiv2::littleEndian);
    return tag;
}

// The value as exiv2 writes it; none for a type it does not know.
Exiv2::Value::AutoPtr valueOf(const OriginalTag_S &tag)
{
    // Value::create gives null for a type exiv2 does not know, and read returns non-zero when the
    // bytes do not fit the type; either way the tag cannot be rebuilt.
    Exiv2::Value::AutoPtr value = Exiv2::Value::create(static_cast<Exiv2::TypeId>(tag.type));
    if (value.get() == nullptr ||
        value->read(reinterpret_cast<const Exiv2::byte *>(tag.bytes.data()), static_cast<long>(tag.bytes.size()),
                    Exiv2::littleEndian) != 0)
        return Exiv2::Value::AutoPtr();
    return value;
}

QJsonObject tagObject(const OriginalTag_S &tag)
{
    // The value goes out as lowercase hex: the two bytes of an ASCII "N" with its zero become
    // "4e00".
    return {{"tag", tag.tag},
            {"type", tag.type},
            {"count", static_cast<qint64>(tag.count)},
            {"bytes", QString::fromLatin1(QByteArray::fromStdString(tag.bytes).toHex())}};
}

std::optional<OriginalTag_S> tagFrom(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    // A missing or non-numeric field reads as -1, which every range check below rejects.
    const int tag = object.value("tag").toInt(-1);
    const int type = object.value("type").toInt(-1);
    const qint64 count = object.value("count").toInteger(-1);
    const QByteArray hex = object.value("bytes").toString().toLatin1();
    if (tag < 0 || tag > 0xFFFF || type < 1 || type > 0xFFFF || count < 0 || count > kLongestValue ||
        hex.size() > 2 * static_cast<qsizetype>(kLongestValue))
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromHex(hex);
    // fromHex skips characters it cannot read, so the decoded bytes are encoded again and compared
    // with the lowercased input; any stray character makes them differ. Uppercase hex is still
    // accepted.
    if (bytes.toHex() != hex.toLower())
        return std::nullopt;
    return OriginalTag_S{static_cast<std::uint16_t>(tag), static_cast<std::uint16_t>(type),
                         static_cast<std::uint32_t>(count), bytes.toStdString()};
}

} // namespace

OriginalTags_S OriginalTagsOf(const Exiv2::ExifData &exif)
{
    OriginalTags_S tags;
    for (const Exiv2::Exifdatum &datum : exif) {
        // Every GPSInfo datum is kept, in the order exiv2 lists them, but only the first
        // DateTimeOriginal.
        if (datum.groupName() == "GPSInfo")
            tags.gps.push_back(originalOf(datum));
        else if (datum.key() == kDateTimeOriginalKey && !tags.dateTimeOriginal)
            tags.dateTimeOriginal = originalOf(datum);
    }
    return tags;
}

std::optional<OriginalTags_S> ReadOriginalTags(const QString &path)
{
    try {
        // A file of no photo type gives no record, and so does any exception exiv2 throws.
        const std::unique_ptr<Exiv2::Image> image = exif::openFile(path);
        if (!image)
            return std::nullopt;
        image->readMetadata();
        return OriginalTagsOf(image->exifData());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

PhotoWrite RestoreOriginalTags(const QString &path, const OriginalTags_S &tags)
{
    // A record with a sidecar is restored only through it; its GPS and date entries are not used.
    if (tags.sidecar)
        return RestoreSidecar(path, *tags.sidecar);
    try {
        const std::unique_ptr<Exiv2::Image> image = exif::openFile(path);
        if (!image)
            return PhotoWrite::Unsupported;
        image->readMetadata();
        std::set<std::string> removed;
        // Every GPS key the photo has now goes, and the recorded ones are then written anew, so no
        // tag added since the record stays behind.
        for (const Exiv2::Exifdatum &datum : image->exifData()) {
            if (datum.groupName() == "GPSInfo")
                removed.insert(datum.key());
        }
        // With a date on record the current one is simply overwritten; without one it is removed.
        if (!tags.dateTimeOriginal)
            removed.insert(kDateTimeOriginalKey);
        if (tags.gps.empty())
            removed.insert("Exif.Image.GPSTag"); // the directory's pointer goes with it

        Exiv2::ExifData wanted;
        // A value that cannot be rebuilt stops the restore with CannotWrite before anything is
        // written.
        auto add = [&wanted](const OriginalTag_S &tag, const std::string &group) {
            const Exiv2::Value::AutoPtr value = valueOf(tag);
            if (value.get() == nullptr)
                return false;
            wanted.add(Exiv2::ExifKey(tag.tag, group), value.get());
            return true;
        };
        for (const OriginalTag_S &tag : tags.gps) {
            if (!add(tag, "GPSInfo"))
                return PhotoWrite::CannotWrite;
        }
        if (tags.dateTimeOriginal && !add(*tags.dateTimeOriginal, "Photo"))
            return PhotoWrite::CannotWrite;
        return WriteExifTags(path, wanted, removed);
    } catch (const std::exception &) {
        return PhotoWrite::CannotRead;
    }
}

QString OriginalTagsText(const OriginalTags_S &tags)
{
    QJsonArray gps;
    for (const OriginalTag_S &tag : tags.gps)
        gps.append(tagObject(tag));
    QJsonObject object{{"gps", gps}};
    // The key is always written, as null when there is no date, because ParseOriginalTags requires
    // it.
    object.insert("dateTimeOriginal", tags.dateTimeOriginal ? QJsonValue(tagObject(*tags.dateTimeOriginal))
                                                             : QJsonValue(QJsonValue::Null));
    if (tags.sidecar)
        object.insert("sidecar",
                      QJsonObject{{"name", QString::fromStdString(tags.sidecar->name)},
                                  {"text", QString::fromLatin1(QByteArray::fromStdString(tags.sidecar->text).toBase64())}});
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<OriginalTags_S> ParseOriginalTags(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A text without both keys is not taken for a record.
    if (!object.value("gps").isArray() || !object.contains("dateTimeOriginal"))
        return std::nullopt;
    OriginalTags_S tags;
    for (const QJsonValue &value : object.value("gps").toArray()) {
        const std::optional<OriginalTag_S> tag = tagFrom(value);
        if (!tag)
            return std::nullopt;
        tags.gps.push_back(*tag);
    }
    if (const QJsonValue date = object.value("dateTimeOriginal"); !date.isNull()) {
        tags.dateTimeOriginal = tagFrom(date);
        if (!tags.dateTimeOriginal)
            return std::nullopt;
    }
    // The sidecar is optional. One that is not an object reads as an empty name and is rejected.
    if (const QJsonValue sidecar = object.value("sidecar"); !sidecar.isUndefined()) {
        const QString name = sidecar.toObject().value("name").toString();
        // AbortOnBase64DecodingErrors marks the result as failed on any invalid input instead of
        // skipping it.
        const auto kept = QByteArray::fromBase64Encoding(sidecar.toObject().value("text").toString().toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
        // A name only, never a path: a journal is no way to reach other folders.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == ".." || !kept)
            return std::nullopt;
        tags.sidecar = OriginalTags_S::Sidecar_S{name.toStdString(), kept.decoded.toStdString()};
    }
    return tags;
}

} // namespace pictrail
