#pragma once

#include "core/geo.h"
#include "icons/icon_pools.h"
#include "store/obj_store.h"

#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <vector>

namespace pictrail {

// KML 2.0 of Google Earth: its namespace is the kml element's only attribute.
inline constexpr const char *kKmlNamespace = "http://earth.google.com/kml/2.0";

// Builds a KML document one element per line, each line indented by one tab per open element.
// Values go in escaped (names and ids) or CDATA-safe (descriptions); tags are the writer's own.
class KmlWriter {
public:
    static constexpr qsizetype kInitialCapacity = 8192;

    KmlWriter();

    // The XML declaration, the kml start tag and "<Document>"; depth becomes 1.
    void beginDocument();
    void openElement(QStringView tag);
    // With an empty id this is the plain open element.
    void openElement(QStringView tag, QStringView id);
    // Nothing at all for an empty value.
    void leaf(QStringView tag, QStringView value);
    void cdataLeaf(QStringView tag, QStringView value);
    void closeElement(QStringView tag);
    // "</Document>" and "</kml>", the file's last characters.
    void endDocument();
    // UTF-8 with a byte order mark; the file is replaced only by a complete one. False when it
    // cannot be written.
    bool save(const QString &file) const;

    // A Style block with id "name_id"; the IconStyle, referring to "icon/<iconFile>", only with an
    // icon file; the LineStyle only when the style has a colour or a width.
    void styleBlock(const VStyle &style, QStringView iconFile);
    // Opens the Folder named "Tracks"; closed with closeElement(u"Folder").
    void openTracksFolder();
    void pointPlaceMark(QStringView name, QStringView description, QStringView styleRef, const GeoPos_S &position);
    // The points at (0, 0) are left out; all of them may be.
    void linePlaceMark(QStringView name, QStringView styleRef, const std::vector<WP *> &points);

    QStringView text() const { return {m_text.get(), m_size}; }
    int depth() const { return m_depth; }
    qsizetype capacity() const { return m_capacity; }

private:
    void leafLine(QStringView tag, QStringView open, QStringView value, QStringView close);
    void append(QStringView piece);
    void appendAscii(const char *piece, std::size_t length);
    void appendNumber(double value);
    QString numberText(double value);
    void appendPosition(double longitude, double latitude, double altitude);
    void setDepth(int depth);
    void reserveFor(qsizetype more);

    // The document as UTF-16 characters; the capacity doubles whenever a piece does not fit.
    std::unique_ptr<char16_t[]> m_text;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
    int m_depth = 0;
    QString m_indent;
    // Where a number is formatted before it joins the text.
    std::array<char, 400> m_scratch{};
};

// The project for Google Earth: every style with its icon, every place mark with a position and
// its balloon (property values and photos), and the lines in a folder "Tracks" when the project
// has any. Styles name their icons by icon name ("scenic_area1"); with `icons`, a name that the pool
// knows is written as the pool's file name ("scenic_area1.png"), the file the package carries in
// its "icon" folder. False when the file cannot be written.
bool WriteProjectKml(ObjStore &store, const QString &file, const IconMgr *icons = nullptr);

// The chosen tracks in start-time order, with the project's styles (without icons). False for an
// empty list or when the file cannot be written.
bool WriteTracksKml(ObjStore &store, const QString &file, const std::vector<Line *> &tracks);

} // namespace pictrail
