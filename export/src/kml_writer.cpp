/*
 * Accumulates KML text in a growable UTF-16 buffer, with the nesting depth mirrored by a string of
 * tabs used as each line's indent. The element methods write whole lines; styleBlock,
 * pointPlaceMark and linePlaceMark combine them into KML structures. Numbers pass through one
 * scratch array with six fixed decimals. Callers begin the document, pair every open with a close,
 * end it and then save, which writes the text as UTF-8 after a byte order mark.
 */
#include "export/kml_writer.h"

#include "fixed_number.h"
#include "whole_file.h"
#include "xml_text.h"

#include <algorithm>
#include <cstring>

namespace pictrail {

namespace {

// Altitudes at or below this mark a position whose altitude was never known.
constexpr double kNoAltitudeBelow = -3000.0;

// For example, -5000 becomes 0.0 and -2999 is kept.
double shownAltitude(double altitude)
{
    return altitude <= kNoAltitudeBelow ? 0.0 : altitude;
}

} // namespace

KmlWriter::KmlWriter() : m_text(std::make_unique<char16_t[]>(kInitialCapacity)), m_capacity(kInitialCapacity) {}

void KmlWriter::reserveFor(qsizetype more)
{
    // The capacity starts at kInitialCapacity and only doubles, so it is never zero and the loop
    // ends. For example, size 8000, capacity 8192 and 500 more give 16384.
    if (m_size + more <= m_capacity)
        return;
    qsizetype capacity = m_capacity;
    while (capacity < m_size + more)
        capacity *= 2;
    auto grown = std::make_unique<char16_t[]>(static_cast<std::size_t>(capacity));
    // Only the used part is copied; the old buffer is freed when m_text takes the new one.
    std::copy_n(m_text.get(), m_size, grown.get());
    m_text = std::move(grown);
    m_capacity = capacity;
}

void KmlWriter::append(QStringView piece)
{
    reserveFor(piece.size());
    std::copy_n(piece.utf16(), piece.size(), m_text.get() + m_size);
    m_size += piece.size();
}

void KmlWriter::appendAscii(const char *piece, std::size_t length)
{
    const auto count = static_cast<qsizetype>(length);
    reserveFor(count);
    // Each char is widened to one char16_t, so only ASCII pieces keep their meaning.
    std::copy_n(piece, length, m_text.get() + m_size);
    m_size += count;
}

void KmlWriter::appendNumber(double value)
{
    // The end points just past the last written character, so its distance from the start is the
    // length.
    char *end = formatFixed6(m_scratch.data(), m_scratch.data() + m_scratch.size(), value);
    appendAscii(m_scratch.data(), static_cast<std::size_t>(end - m_scratch.data()));
}

QString KmlWriter::numberText(double value)
{
    const char *end = formatFixed6(m_scratch.data(), m_scratch.data() + m_scratch.size(), value);
    return QString::fromLatin1(m_scratch.data(), end - m_scratch.data());
}

void KmlWriter::appendPosition(double longitude, double latitude, double altitude)
{
    appendNumber(longitude);
    append(u",");
    appendNumber(latitude);
    append(u",");
    appendNumber(shownAltitude(altitude));
}

void KmlWriter::setDepth(int depth)
{
    // An unbalanced close must not leave a negative depth behind.
    m_depth = std::max(depth, 0);
    // fill resizes the indent to exactly m_depth tabs.
    m_indent.fill(u'\t', m_depth);
}

void KmlWriter::beginDocument()
{
    append(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"");
    appendAscii(kKmlNamespace, std::strlen(kKmlNamespace));
    append(u"\">\n<Document>\n");
    // Everything inside Document is indented by one tab.
    setDepth(1);
}

void KmlWriter::openElement(QStringView tag)
{
    append(m_indent);
    append(u"<");
    append(tag);
    append(u">\n");
    setDepth(m_depth + 1);
}

void KmlWriter::openElement(QStringView tag, QStringView id)
{
    // An empty id would give an empty id attribute, so the plain form is written instead.
    if (id.isEmpty()) {
        openElement(tag);
        return;
    }
    append(m_indent);
    append(u"<");
    append(tag);
    append(u" id=\"");
    append(xmlEscaped(id));
    append(u"\">\n");
    setDepth(m_depth + 1);
}

void KmlWriter::leaf(QStringView tag, QStringView value)
{
    // Optional fields such as styleUrl and description vanish when empty.
    if (!value.isEmpty())
        leafLine(tag, u">", xmlEscaped(value), u"</");
}

void KmlWriter::cdataLeaf(QStringView tag, QStringView value)
{
    if (!value.isEmpty())
        leafLine(tag, u"><![CDATA[", cdataSafe(value), u"]]></");
}

void KmlWriter::leafLine(QStringView tag, QStringView open, QStringView value, QStringView close)
{
    append(m_indent);
    append(u"<");
    append(tag);
    append(open);
    append(value);
    append(close);
    append(tag);
    append(u">\n");
}

void KmlWriter::closeElement(QStringView tag)
{
    // The depth drops before the indent is written, so a closing tag lines up with its opening
    // tag.
    setDepth(m_depth - 1);
    append(m_indent);
    append(u"</");
    append(tag);
    append(u">\n");
}

void KmlWriter::endDocument()
{
    // Removes the depth that beginDocument added, so the closing tags are flush left.
    setDepth(m_depth - 1);
    append(u"</Document>\n</kml>");
}

bool KmlWriter::save(const QString &file) const
{
    return saveWholeFile(file, {kUtf8Bom, text().toUtf8()});
}

void KmlWriter::styleBlock(const VStyle &style, QStringView iconFile)
{
    openElement(u"Style", QStringLiteral("%1_%2").arg(style.fName.str(), QString::number(style.fID)));
    if (!iconFile.isEmpty()) {
        openElement(u"IconStyle");
        leaf(u"scale", u"0.7");
        openElement(u"Icon");
        leaf(u"href", QStringLiteral("icon/") + iconFile.toString());
        closeElement(u"Icon");
        closeElement(u"IconStyle");
    }
    // A style with a colour but width 0 gets a LineStyle with only its colour line.
    if (style.fVSFColor != 0 || style.fVSWidth >= 1) {
        openElement(u"LineStyle");
        // "%8x": lower-case, eight wide, blanks on the left (Google Earth reads aabbggrr).
        leaf(u"color", QStringLiteral("%1").arg(static_cast<std::uint32_t>(style.fVSFColor), 8, 16, QChar(u' ')));
        if (style.fVSWidth >= 1)
            leaf(u"width", QString::number(style.fVSWidth));
        closeElement(u"LineStyle");
    }
    closeElement(u"Style");
}

void KmlWriter::openTracksFolder()
{
    openElement(u"Folder");
    leaf(u"name", u"Tracks");
}

void KmlWriter::pointPlaceMark(QStringView name, QStringView description, QStringView styleRef,
                               const GeoPos_S &position)
{
    openElement(u"Placemark");
    leaf(u"name", name);
    cdataLeaf(u"description", description);
    leaf(u"styleUrl", styleRef);
    openElement(u"LookAt");
    // The camera looks at the mark from a fixed range, tilt and heading; altitude is not used
    // here.
    leaf(u"longitude", numberText(position.longitude));
    leaf(u"latitude", numberText(position.latitude));
    leaf(u"range", u"6000");
    leaf(u"tilt", u"45");
    leaf(u"heading", u"0");
    closeElement(u"LookAt");
    openElement(u"Point");
    // Same format as line coordinates: longitude, latitude, then altitude with unknown altitudes
    // written as 0.
    leaf(u"coordinates", numberText(position.longitude) + u',' + numberText(position.latitude) + u',' +
                             numberText(shownAltitude(position.altitude)));
    closeElement(u"Point");
    closeElement(u"Placemark");
}

void KmlWriter::linePlaceMark(QStringView name, QStringView styleRef, const std::vector<WP *> &points)
{
    openElement(u"Placemark");
    leaf(u"name", name);
    leaf(u"styleUrl", styleRef);
    openElement(u"LineString");
    leaf(u"tessellate", u"1");
    // The coordinates are appended directly, without escaping, one position after another and each
    // followed by a space, then the close tag follows unindented; for example
    // "10.000000,20.000000,0.000000 11.000000,21.000000,0.000000 ".
    append(m_indent);
    append(u"<coordinates>\n");
    for (const WP *point : points) {
        // If every point is at (0, 0), the coordinates element is left empty.
        if (point->fLongitude == 0.0 && point->fLatitude == 0.0)
            continue;
        appendPosition(point->fLongitude, point->fLatitude, point->fAltitude);
        append(u" ");
    }
    append(u"</coordinates>\n");
    closeElement(u"LineString");
    closeElement(u"Placemark");
}

} // namespace pictrail
