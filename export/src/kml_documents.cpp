/*
 * Builds whole KML documents from the object store: styles, located place marks with their
 * balloons, and lines under a "Tracks" folder. StyleRefs and Descriptions each index their link
 * kinds once, keyed by refKey, before anything is written, so each place mark costs hash lookups
 * rather than scans. WriteProjectKml writes every live style, point and line. WriteTracksKml
 * writes only the given tracks, in start-time order, with styles that have no icons. Both feed one
 * KmlWriter in document order and save it at the end.
 */
#include "export/kml_writer.h"
#include "store/live_object.h"

#include "track_order.h"

#include <QFileInfo>

#include <cstdint>
#include <unordered_map>

namespace pictrail {

namespace {

// The type goes in the upper 32 bits and the id's bit pattern in the lower 32, so (type 3, id 7)
// gives 0x300000007, and id -1 becomes 0xFFFFFFFF without touching the type bits.
std::uint64_t refKey(std::uint8_t typeId, std::int32_t id)
{
    return (std::uint64_t{typeId} << 32) | static_cast<std::uint32_t>(id);
}

// The live rows of a link kind by their start, each list in id order. One pass over the kind,
// where asking the store per object would scan every link once for every place mark.
template <class Link>
std::unordered_map<std::uint64_t, std::vector<Link *>> linksByStart(ObjStore &store, int linkTypeId)
{
    std::unordered_map<std::uint64_t, std::vector<Link *>> links;
    for (Link *link : store.liveObjects<Link>(linkTypeId))
        links[refKey(link->fStartType, link->fStartID)].push_back(link);
    return links;
}

// "#name_id" of the style an object is drawn with: its own style, else its category's; empty
// when neither has one, and the styleUrl line is then left out.
class StyleRefs {
public:
    // The map may hold a null or dead style for an owner; of() treats both as absent through
    // IsLiveObject.
    explicit StyleRefs(ObjStore &store) : m_store(store)
    {
        // As the store's "style of": the first link of an owner decides.
        for (const auto &[owner, links] : linksByStart<LinkObj>(store, kVSTag))
            m_styles.emplace(owner, store.find<VStyle>(links.front()->fEndID));
    }

    // Tries the object's linked style, then the category's linked style, then the category's
    // fVStyleID. For example, an unlinked line whose category links no style but has fVStyleID 4
    // naming a live style "red" gives "#red_4".
    QString of(const ObjHeader &object, std::int32_t categoryId) const
    {
        const VStyle *style = linkedStyle(object);
        if (!IsLiveObject(style)) {
            if (const TypeD *category = m_store.find<TypeD>(categoryId); IsLiveObject(category)) {
                style = linkedStyle(*category);
                if (!IsLiveObject(style))
                    style = m_store.find<VStyle>(category->fVStyleID);
            }
        }
        // Matches the id that styleBlock gives each Style, so the styleUrl resolves within the
        // same document.
        return IsLiveObject(style) ? QStringLiteral("#%1_%2").arg(style->fName.str(), QString::number(style->fID))
                             : QString();
    }

private:
    const VStyle *linkedStyle(const ObjHeader &owner) const
    {
        const auto found = m_styles.find(refKey(owner.typeId, owner.fID));
        return found != m_styles.end() ? found->second : nullptr;
    }

    ObjStore &m_store;
    std::unordered_map<std::uint64_t, const VStyle *> m_styles;
};

// The balloon of a place mark: its property values, then its photos with their comments.
class Descriptions {
public:
    explicit Descriptions(ObjStore &store)
        : m_store(store), m_values(linksByStart<Val>(store, kVal)), m_files(linksByStart<LinkObj>(store, kFTag))
    {
    }

    QString of(const POI &placeMark) const
    {
        QString description;
        const std::uint64_t key = refKey(placeMark.typeId, placeMark.fID);
        if (const auto values = m_values.find(key); values != m_values.end()) {
            for (const Val *value : values->second) {
                // Only values whose other end is a live value definition count, each followed by a
                // line break.
                if (value->fEndType == kValD && IsLiveObject(m_store.find<ValD>(value->fEndID)))
                    description += value->fValue.str() + QStringLiteral(" <br />");
            }
        }
        if (const auto files = m_files.find(key); files != m_files.end()) {
            for (const LinkObj *link : files->second) {
                // Links to any other kind of object, and dead photos, are skipped before a lookup
                // can misread them.
                const FileD *photo = link->fEndType == kFileD ? m_store.find<FileD>(kFileD, link->fEndID) : nullptr;
                if (!IsLiveObject(photo))
                    continue;
                // The image path is built from the photo's id, relative to the KML file.
                description += QStringLiteral("<br /><img src=\"photo/p%1.jpg\" /><br />").arg(photo->fID);
                // A photo's comment is its user text; its description field holds the file's path.
                if (!photo->fUserText.isEmpty())
                    description += photo->fUserText.str() + QStringLiteral("<br />");
            }
        }
        return description;
    }

private:
    ObjStore &m_store;
    std::unordered_map<std::uint64_t, std::vector<Val *>> m_values;
    std::unordered_map<std::uint64_t, std::vector<LinkObj *>> m_files;
};

// When a pool is given and knows the name, only the last part of the pool's file path is used.
// Otherwise the icon name itself is used, and an empty name leaves styleBlock without an
// IconStyle.
QString iconFileOf(const VStyle &style, const IconMgr *icons)
{
    const QString &name = style.fVSIconName.str();
    const QString file = icons != nullptr && !name.isEmpty() ? icons->fileOf(name) : QString();
    return file.isEmpty() ? name : QFileInfo(file).fileName();
}

void writeLine(KmlWriter &kml, ObjStore &store, const StyleRefs &styles, Line &line)
{
    // A line with no points writes nothing, so no empty Placemark appears; linePlaceMark further
    // drops points at (0, 0).
    const std::vector<WP *> points = store.points(&line);
    if (!points.empty())
        kml.linePlaceMark(line.fName.str(), styles.of(line, line.fTypeID), points);
}

} // namespace

bool WriteProjectKml(ObjStore &store, const QString &file, const IconMgr *icons)
{
    // Both indexes are built once, before writing, from the store as it stands now.
    const StyleRefs styles(store);
    const Descriptions descriptions(store);
    KmlWriter kml;
    kml.beginDocument();
    for (const VStyle *style : store.liveObjects<VStyle>())
        kml.styleBlock(*style, iconFileOf(*style, icons));
    for (const POI *placeMark : store.liveObjects<POI>()) {
        // A place mark at exactly (0, 0) counts as having no position.
        if (placeMark->fRealLong == 0.0 && placeMark->fRealLati == 0.0)
            continue;
        kml.pointPlaceMark(placeMark->fName.str(), descriptions.of(*placeMark),
                           styles.of(*placeMark, placeMark->fTypeID),
                           {placeMark->fRealLong, placeMark->fRealLati, placeMark->fAltitude});
    }
    const std::vector<Line *> lines = store.liveObjects<Line>();
    // The folder appears whenever live lines exist, even if none of them has points.
    if (!lines.empty()) {
        kml.openTracksFolder();
        for (Line *line : lines)
            writeLine(kml, store, styles, *line);
        kml.closeElement(u"Folder");
    }
    kml.endDocument();
    return kml.save(file);
}

bool WriteTracksKml(ObjStore &store, const QString &file, const std::vector<Line *> &tracks)
{
    // Returns before any file is touched.
    if (tracks.empty())
        return false;
    const StyleRefs styles(store);
    KmlWriter kml;
    kml.beginDocument();
    for (const VStyle *style : store.liveObjects<VStyle>())
        kml.styleBlock(*style, {});
    kml.openTracksFolder();
    for (Line *track : TracksByStartTime(store, tracks)) {
        // A null entry in the ordered list is passed over.
        if (track != nullptr)
            writeLine(kml, store, styles, *track);
    }
    kml.closeElement(u"Folder");
    kml.endDocument();
    return kml.save(file);
}

} // namespace pictrail
