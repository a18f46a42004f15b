// Matching photos to the project's track points by their capture time.

#include "icons/icon_pools.h"
#include "photo/photo_manager.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

namespace pictrail {

namespace {

struct TablePoint {
    WP *point;
    TimeTicks time;
    double altitude;
};

TimeTicks difference(TimeTicks a, TimeTicks b)
{
    return a > b ? a - b : b - a;
}

// The project's via points grouped by one of their references, gathered in one pass: asking the store
// once per photo would scan the whole table each time.
template <typename Key>
std::unordered_map<std::int32_t, std::vector<VP *>> viaPointsBy(ObjStore &store, Key key)
{
    std::unordered_map<std::int32_t, std::vector<VP *>> groups;
    for (VP *via : store.liveObjects<VP>())
        groups[via->*key].push_back(via);
    for (auto &[id, vias] : groups) {
        std::stable_sort(vias.begin(), vias.end(), [](const VP *a, const VP *b) {
            return a->fOrder != b->fOrder ? a->fOrder < b->fOrder : a->fID < b->fID;
        });
    }
    return groups;
}

// Those of a group still live: the passes below delete some on the way.
std::vector<VP *> liveOf(const std::unordered_map<std::int32_t, std::vector<VP *>> &groups, std::int32_t id)
{
    std::vector<VP *> live;
    if (const auto found = groups.find(id); found != groups.end()) {
        std::copy_if(found->second.begin(), found->second.end(), std::back_inserter(live),
                     [](const VP *via) { return via->isLive(); });
    }
    return live;
}

} // namespace

QString CPhotoManager::photoIconName()
{
    if (!m_photoIconName.isEmpty())
        return m_photoIconName;
    const QString wanted = QString::fromLatin1(kPhotoIconName);
    m_photoIconName = wanted;
    if (m_projectIcons != nullptr && !m_projectIcons->list().contains(wanted) && m_systemIcons != nullptr) {
        const QString taken = m_projectIcons->takeOver(*m_systemIcons, wanted);
        if (!taken.isEmpty())
            m_photoIconName = taken;
    }
    return m_photoIconName;
}

void CPhotoManager::givePlaceMark(CPhoto &photo, TypeD *category)
{
    ObjStore &store = *m_store;
    POI *previous = photo.placeMark;
    if (photo.photoObject != nullptr)
        store.detachPhoto(photo.photoObject);
    photo.placeMark = nullptr;

    WP *point = photo.matchedPoint;
    if (point == nullptr && !photo.positionInFile) {
        // Nowhere to put it: a position an earlier pass gave is not written any more either.
        photo.positionDirty = false;
        photo.hasPosition = false;
        return;
    }
    const double lat = point != nullptr ? point->fLatitude : photo.fileLatitude;
    const double lon = point != nullptr ? point->fLongitude : photo.fileLongitude;
    const double alt = point != nullptr ? point->fAltitude : photo.fileAltitude.value_or(0.0);

    POI *placeMark = nullptr;
    if (point != nullptr) {
        // Photos matched to one point share its place mark.
        if (VP *via = store.viaPointOf(point))
            placeMark = store.placeMarkOf(via);
        if (placeMark != nullptr && !placeMark->isLive())
            placeMark = nullptr;
    }
    // The photo's own place mark of the last pass, when nothing else uses it, serves again
    // rather than leaving one more behind on every pass.
    if (placeMark == nullptr && previous != nullptr && previous->isLive() &&
        store.linksTo(kFTag, refOf(*previous)).empty() && store.queryReferencing(kVP, previous).empty()) {
        placeMark = previous;
        store.setField(placeMark, &POI::fRealLong, lon);
        store.setField(placeMark, &POI::fRealLati, lat);
        store.setField(placeMark, &POI::fAltitude, alt);
        if (point != nullptr)
            store.insertViaPoint(placeMark->fName.str(), category, placeMark, point,
                                 store.find<Line>(point->fParentID));
    }
    if (placeMark == nullptr) {
        placeMark =
            store.createPOI(QString::number(nextPlaceMarkNumber()), 0, 0, {lon, lat, alt}, category, store.globalMap());
        if (placeMark == nullptr)
            return;
        if (point != nullptr)
            store.insertViaPoint(placeMark->fName.str(), category, placeMark, point,
                                 store.find<Line>(point->fParentID));
        if (VStyle *style = store.makeStyleFor(placeMark))
            store.setText(style, &VStyle::fVSIconName, photoIconName());
    }
    photo.placeMark = placeMark;
    photo.latitude = lat;
    photo.longitude = lon;
    photo.altitude = alt;
    photo.hasPosition = true;
    photo.positionDirty = photo.differsFromFile(lat, lon, alt);
    if (photo.photoObject != nullptr)
        store.attachPhoto(photo.photoObject, placeMark);
}

void CPhotoManager::MatchPhotos()
{
    // A missing photo is not matched anew: its place mark and via points stay as they are.
    reviveReturnedPhotos();
    SortByTime();
    for (const auto &photo : m_photos)
        photo->matchedPoint = nullptr;
    if (m_store == nullptr)
        return;
    ObjStore &store = *m_store;

    std::vector<Line *> tracks = store.liveObjects<Line>();
    if (!tracks.empty()) {
        std::vector<std::pair<TimeTicks, Line *>> ordered;
        for (Line *track : tracks)
            ordered.emplace_back(store.trackStartTime(track).value_or(0), track);
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });

        // The table of timed points, strictly rising in time: overlaps and clock jumps are left out.
        std::vector<TablePoint> table;
        TimeTicks last = 0;
        for (const auto &[start, track] : ordered) {
            if (!store.trackStartTime(track))
                continue;
            for (WP *point : store.points(track)) {
                const GPSLog *record = store.gpsRecordOf(point);
                if (record == nullptr)
                    continue;
                const TimeTicks time = ticksFromHalves(static_cast<std::uint32_t>(record->fGPSTime1),
                                                       static_cast<std::uint32_t>(record->fGPSTime2));
                if (time > last) {
                    table.push_back({point, time, point->fAltitude});
                    last = time;
                }
            }
        }
        if (table.empty())
            return;

        // One cursor, forward only; the earlier of the two neighbours is tried first.
        const TimeTicks limit = static_cast<TimeTicks>(std::max(m_maxDiffMinutes, 0)) * kTicksPerMinute;
        std::size_t cursor = 0;
        for (const auto &photo : m_photos) {
            if (photo->captureTime < kNoCaptureTime)
                continue;
            const TimeTicks t = LocalToUtc(photo->captureTime, m_photoZoneBias);
            while (cursor < table.size() && table[cursor].time < t)
                ++cursor;
            std::vector<std::size_t> candidates;
            if (cursor == table.size()) {
                candidates.push_back(table.size() - 1);
            } else {
                if (cursor > 0)
                    candidates.push_back(cursor - 1);
                candidates.push_back(cursor);
            }
            for (const std::size_t candidate : candidates) {
                if (difference(table[candidate].time, t) <= limit) {
                    photo->matchedPoint = table[candidate].point;
                    break;
                }
            }
        }

        std::unordered_map<const FileD *, CPhoto *> photoOf;
        std::unordered_set<const POI *> placeMarksOfMissing;
        for (const auto &photo : m_photos) {
            if (photo->missing)
                placeMarksOfMissing.insert(photo->placeMark);
            else if (photo->photoObject != nullptr)
                photoOf[photo->photoObject] = photo.get();
        }

        // Photo place marks follow their photo's new point, or lose their via points.
        const auto viasOfPlaceMark = viaPointsBy(store, &VP::fPOIID);
        for (LinkObj *link : store.liveObjects<LinkObj>(kFTag)) {
            POI *placeMark = link->fStartType == kPOI ? store.find<POI>(link->fStartID) : nullptr;
            const auto owner = photoOf.find(store.find<FileD>(kFileD, link->fEndID));
            if (placeMark == nullptr || !placeMark->isLive() || owner == photoOf.end())
                continue;
            WP *point = owner->second->matchedPoint;
            if (point != nullptr &&
                (placeMark->fRealLong != point->fLongitude || placeMark->fRealLati != point->fLatitude ||
                 placeMark->fAltitude != point->fAltitude)) {
                placeMark->fRealLong = point->fLongitude;
                placeMark->fRealLati = point->fLatitude;
                placeMark->fAltitude = point->fAltitude;
                store.save(placeMark);
            }
            for (VP *via : liveOf(viasOfPlaceMark, placeMark->fID)) {
                if (point != nullptr)
                    store.setField(via, &VP::fWPID, point->fID);
                else
                    store.deleteViaPoint(via);
            }
        }

        // One place mark per point: the first via point's is kept, other photo place marks go.
        const auto viasOfPoint = viaPointsBy(store, &VP::fWPID);
        for (const auto &photo : m_photos) {
            WP *point = photo->matchedPoint;
            if (point == nullptr)
                continue;
            const std::vector<VP *> vias = liveOf(viasOfPoint, point->fID);
            if (vias.size() < 2)
                continue;
            POI *kept = store.placeMarkOf(vias.front());
            for (std::size_t i = 1; i < vias.size(); ++i) {
                POI *other = store.placeMarkOf(vias[i]);
                if (other == nullptr || other == kept || !other->isLive() ||
                    store.linksFrom(kFTag, refOf(*other)).empty() || placeMarksOfMissing.count(other) != 0)
                    continue;
                for (const auto &each : m_photos) {
                    if (each->placeMark == other)
                        each->placeMark = nullptr;
                }
                const bool wasSelected = other == m_selectedPlaceMark;
                store.deletePlaceMark(other);
                if (wasSelected) {
                    m_selectedPlaceMark = kept;
                    if (m_selectPlaceMark)
                        m_selectPlaceMark(kept);
                }
            }
        }
    }

    TypeD *category = store.placeMarkCategory();
    for (const auto &photo : m_photos) {
        if (!photo->missing)
            givePlaceMark(*photo, category);
    }
}

} // namespace pictrail
