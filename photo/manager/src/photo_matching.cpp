// Matching photos to the project's track points by their capture time.

#include "core/time_zone.h"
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
};

TimeTicks difference(TimeTicks a, TimeTicks b)
{
    return a > b ? a - b : b - a;
}

// The project's timed points, strictly rising in time, tracks taken by their start: overlaps and clock
// jumps are left out.
std::vector<TablePoint> timedPoints(ObjStore &store)
{
    std::vector<std::pair<TimeTicks, Line *>> ordered;
    for (Line *track : store.liveObjects<Line>()) {
        if (const std::optional<TimeTicks> start = store.trackStartTime(track))
            ordered.emplace_back(*start, track);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<TablePoint> table;
    TimeTicks last = 0;
    for (const auto &[start, track] : ordered) {
        for (WP *point : store.points(track)) {
            const GPSLog *record = store.gpsRecordOf(point);
            if (record == nullptr)
                continue;
            const TimeTicks time = record->utc();
            if (time > last) {
                table.push_back({point, time});
                last = time;
            }
        }
    }
    return table;
}

struct Placement_S {
    PhotoMatch_S match;
    WP *point = nullptr;
    std::optional<GeoPos_S> place;
};

GeoPos_S between(const WP &a, const WP &b, double along)
{
    double longitudeStep = b.fLongitude - a.fLongitude;
    // Across the date line the short way round.
    if (longitudeStep > 180.0)
        longitudeStep -= 360.0;
    else if (longitudeStep < -180.0)
        longitudeStep += 360.0;
    double longitude = a.fLongitude + along * longitudeStep;
    if (longitude > 180.0)
        longitude -= 360.0;
    else if (longitude < -180.0)
        longitude += 360.0;
    return {longitude, a.fLatitude + along * (b.fLatitude - a.fLatitude),
            a.fAltitude + along * (b.fAltitude - a.fAltitude)};
}

// Where the rule puts a photo taken at `t` (UTC); the table is not empty.
Placement_S placeAt(const std::vector<TablePoint> &table, TimeTicks t, const MatchRule_S &rule, TimeTicks maxDifference)
{
    Placement_S result;
    const auto after = std::lower_bound(table.begin(), table.end(), t,
                                        [](const TablePoint &point, TimeTicks time) { return point.time < time; });
    const std::size_t cursor = static_cast<std::size_t>(after - table.begin());
    const auto at = [&](std::size_t index) {
        result.point = table[index].point;
        result.match.how = MatchHow::TrackPoint;
        result.match.toPoint = table[index].time - t;
    };
    const auto within = [&](std::size_t index, TimeTicks limit) { return difference(table[index].time, t) <= limit; };

    // The points around the time: the earlier first; the nearer of them (the earlier on a tie).
    std::vector<std::size_t> candidates;
    if (cursor > 0)
        candidates.push_back(cursor - 1);
    if (cursor < table.size())
        candidates.push_back(cursor);
    const std::size_t nearest =
        candidates.size() == 2 && difference(table[cursor].time, t) < difference(table[cursor - 1].time, t)
            ? cursor
            : candidates.front();

    TimeTicks limit = maxDifference;
    switch (rule.method) {
    case MatchMethod::EarlierPoint:
        for (const std::size_t candidate : candidates) {
            if (within(candidate, limit)) {
                at(candidate);
                return result;
            }
        }
        break;
    case MatchMethod::NearestPoint:
        if (within(nearest, limit)) {
            at(nearest);
            return result;
        }
        break;
    case MatchMethod::Interpolate: {
        if (cursor < table.size() && table[cursor].time == t) {
            at(cursor);
            return result;
        }
        const TimeTicks gap = static_cast<TimeTicks>(std::max(rule.maxGapSeconds, 0)) * kTicksPerSecond;
        if (candidates.size() == 2 && table[cursor].time - table[cursor - 1].time <= gap) {
            const TablePoint &earlier = table[cursor - 1];
            const TablePoint &later = table[cursor];
            const double along = static_cast<double>(t - earlier.time) / static_cast<double>(later.time - earlier.time);
            result.place = between(*earlier.point, *later.point, along);
            result.match.how = MatchHow::Interpolated;
            result.match.toPoint = earlier.time - t;
            result.match.toLaterPoint = later.time - t;
            return result;
        }
        limit = static_cast<TimeTicks>(std::max(rule.beyondEndSeconds, 0)) * kTicksPerSecond;
        if (within(nearest, limit)) {
            at(nearest);
            result.match.how = MatchHow::StretchEnd;
            return result;
        }
        break;
    }
    }

    // Not placed: why, with the nearest point's distance in time.
    result.match.toPoint = table[nearest].time - t;
    result.match.how = cursor == 0 ? MatchHow::BeforeTrack
                     : cursor == table.size() ? MatchHow::AfterTrack
                                             : MatchHow::InGap;
    return result;
}

bool samePlace(double latitude, double longitude, double altitude, const GeoPos_S &place)
{
    return latitude == place.latitude && longitude == place.longitude && altitude == place.altitude;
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

void CPhotoManager::dropUnusedPlaceMark(POI *placeMark)
{
    // A place mark matching made for photos (it wears the photo icon) goes when no photo is on it any more;
    // a place mark of the user's own, which photos at its track point shared, stays.
    if (placeMark == nullptr || !placeMark->isLive() || !m_store->linksFrom(kFTag, refOf(*placeMark)).empty())
        return;
    const VStyle *style = m_store->styleOf(placeMark);
    if (style == nullptr || style->fVSIconName.str() != photoIconName())
        return;
    m_store->deletePlaceMark(placeMark);
    if (placeMark == m_selectedPlaceMark)
        m_selectedPlaceMark = nullptr;
}

void CPhotoManager::givePlaceMark(CPhoto &photo, TypeD *category)
{
    ObjStore &store = *m_store;
    POI *previous = photo.placeMark;
    if (photo.photoObject != nullptr)
        store.detachPhoto(photo.photoObject);
    photo.placeMark = nullptr;

    WP *point = photo.matchedPoint;
    const std::optional<GeoPos_S> matched = photo.matchedPosition();
    if (!matched && !photo.positionInFile) {
        // Nowhere to put it: a position an earlier pass gave is not written any more either.
        photo.positionDirty = false;
        photo.hasPosition = false;
        dropUnusedPlaceMark(previous);
        return;
    }
    const double lat = matched ? matched->latitude : photo.fileLatitude;
    const double lon = matched ? matched->longitude : photo.fileLongitude;
    const double alt = matched ? matched->altitude : photo.fileAltitude.value_or(0.0);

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
    if (previous != placeMark)
        dropUnusedPlaceMark(previous);
    photo.placeMark = placeMark;
    photo.latitude = lat;
    photo.longitude = lon;
    photo.altitude = alt;
    photo.hasPosition = true;
    photo.positionDirty = photo.differsFromFile(lat, lon, alt, m_gpsPrecision);
    if (photo.photoObject != nullptr)
        store.attachPhoto(photo.photoObject, placeMark);
}

TimeTicks CPhotoManager::correctedCaptureTime(const CPhoto &photo) const
{
    return photo.captureTime + m_cameraClocks.of(photo.camera().key()).offsetAt(photo.captureTime);
}

std::size_t CPhotoManager::evaluateMatches()
{
    if (m_photos.empty())
        return 0; // a project's million points are not gathered for no photo
    const std::vector<TablePoint> table = m_store != nullptr ? timedPoints(*m_store) : std::vector<TablePoint>();
    const TimeTicks maxDifference = static_cast<TimeTicks>(std::max(m_maxDiffMinutes, 0)) * kTicksPerMinute;
    for (const auto &photo : m_photos) {
        photo->matchedPoint = nullptr;
        photo->matchedPlace.reset();
        PhotoMatch_S &match = photo->match;
        match = {};
        if (photo->missing) {
            match.how = MatchHow::Missing;
            continue;
        }
        if (photo->captureTime < kNoCaptureTime) {
            match.how = photo->positionInFile ? MatchHow::OwnGps : MatchHow::NoCaptureTime;
            continue;
        }
        const CameraClock_S &clock = m_cameraClocks.of(photo->camera().key());
        match.clockOffset = clock.offsetAt(photo->captureTime);
        const TimeTicks local = photo->captureTime + match.clockOffset;
        int bias = m_photoZoneBias;
        if (const int summer = m_photoZoneName.isEmpty() ? 0 : DaylightSavingMinutes(m_photoZoneName, local).value_or(0);
            summer > 0) {
            if (clock.followsDaylightSaving) {
                bias -= summer;
                match.daylightSavingApplied = true;
            } else {
                // A clock photo already holds the hour a summer reading differs by: no hint then.
                match.inSummerTime = clock.syncs.empty();
            }
        }
        if (table.empty()) {
            match.how = photo->positionInFile ? MatchHow::OwnGps : MatchHow::NoTrack;
            continue;
        }
        match.photoUtc = LocalToUtc(local, bias);
        const Placement_S placement = placeAt(table, match.photoUtc, m_matchRule, maxDifference);
        const PhotoMatch_S found = placement.match;
        match.how = found.how;
        match.toPoint = found.toPoint;
        match.toLaterPoint = found.toLaterPoint;
        photo->matchedPoint = placement.point;
        photo->matchedPlace = placement.place;
        if (!match.placed() && photo->positionInFile)
            match.how = MatchHow::OwnGps;
    }
    return table.size();
}

void CPhotoManager::MatchPhotos()
{
    // A missing photo is not matched anew: its place mark and via points stay as they are.
    reviveReturnedPhotos();
    SortByTime();
    const std::size_t timedPointCount = evaluateMatches();
    if (m_store == nullptr)
        return;
    ObjStore &store = *m_store;
    // Tracks without times leave everything as it is; without any track, photos keep only their own places.
    if (store.liveObjects<Line>().empty()) {
        placeAll(store);
        return;
    }
    if (timedPointCount == 0)
        return;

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
        const CPhoto &photo = *owner->second;
        WP *point = photo.matchedPoint;
        const std::optional<GeoPos_S> place = photo.matchedPosition();
        if (place && !samePlace(placeMark->fRealLati, placeMark->fRealLong, placeMark->fAltitude, *place)) {
            placeMark->fRealLong = place->longitude;
            placeMark->fRealLati = place->latitude;
            placeMark->fAltitude = place->altitude;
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

    placeAll(store);
}

void CPhotoManager::placeAll(ObjStore &store)
{
    TypeD *category = store.placeMarkCategory();
    for (const auto &photo : m_photos) {
        if (!photo->missing)
            givePlaceMark(*photo, category);
    }
}

} // namespace pictrail
