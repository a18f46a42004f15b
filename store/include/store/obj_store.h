#pragma once

#include "core/file_lock.h"
#include "core/geo.h"
#include "core/time_ticks.h"
#include "store/geo_box.h"
#include "store/objects.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pictrail {

class StoreDb_C;

// Why a store could not be opened.
enum class StoreOpenResult {
    Ok = 0,
    NoStoreNumber,   // all 254 store numbers are in use
    CannotOpen,      // the file cannot be opened or is no database
    BadKindTable,    // the built-in kind table is inconsistent
    CreateFailed,    // creating the tables of a new file failed
    SummaryFailed,   // the summary table cannot be read
    BadVersion,      // a schema version this program cannot read
    UpgradeFailed,   // a statement of an upgrade step failed
    SummaryMismatch, // a summary row is missing or does not match its kind
    BadRows,         // a table's rows are not numbered 1, 2, ... or are fewer than counted
};

const char *StoreOpenResultText(StoreOpenResult result);

// The write-through hooks: every change of an object reaches the database through them.
class ObjPersistence_V {
public:
    virtual ~ObjPersistence_V() = default;
    virtual bool insertRow(ObjHeader &object) = 0;
    // Inserts the rows of new objects, all of one kind, in their order. How many were written: all, or
    // those before the first one refused.
    virtual std::size_t insertRows(std::span<ObjHeader *const> objects)
    {
        std::size_t written = 0;
        while (written < objects.size() && insertRow(*objects[written]))
            ++written;
        return written;
    }
    virtual bool updateRow(ObjHeader &object) = 0;
    virtual bool updateCounters(int typeId, std::int32_t objNo, std::int32_t freeNo) = 0;
};

// One kind's slots: ids 1..fObjNo, the deleted ones chained last-in-first-out.
class TypeSlotBase {
public:
    virtual ~TypeSlotBase() = default;
    virtual ObjHeader *find(std::int32_t id) = 0;
    virtual ObjHeader &appendSlot() = 0;
    virtual void removeLastSlot() = 0;

    std::int32_t fObjNo = 0;
    std::int32_t fObjFreeNo = 0;
    std::vector<std::int32_t> freeList; // the head is the back
};

// Slots live in a chunked array that never moves them, so id n is simply entry n - 1 and
// pointers to objects stay valid while the store is open.
template <class T>
class TypeSlot final : public TypeSlotBase {
public:
    ObjHeader *find(std::int32_t id) override { return at(id); }
    T *at(std::int32_t id) { return id >= 1 && id <= fObjNo ? &m_objects[static_cast<std::size_t>(id - 1)] : nullptr; }
    ObjHeader &appendSlot() override
    {
        ++fObjNo;
        return m_objects.emplace_back();
    }
    void removeLastSlot() override
    {
        m_objects.pop_back();
        --fObjNo;
    }

private:
    std::deque<T> m_objects;
};

// One line's points in chunks of at most 128 consecutive points, with their boxes.
struct ShapeChunk {
    std::vector<WP *> points;
    PixelBox pixelBox;
    GeoBox box;
};

struct LineShape {
    std::vector<ShapeChunk> chunks;
    GeoBox box;
    double lengthKm = 0.0;
};

inline constexpr std::size_t kShapeChunkSize = 128;
inline constexpr int kFinestLevel = 17;

// Filters of the database's filtered queries; an unset filter takes no part.
struct PoiFilter {
    std::int32_t mapId = 0;
    PixelBox pixelBox;
    GeoBox box;
};
struct PointFilter {
    std::int32_t mapId = 0;
    PixelBox pixelBox;
    GeoBox box;
    std::int32_t orderFrom = 0; // a range is set when orderFrom is not 0 and orderTo is 0 or more
    std::int32_t orderTo = -1;
};
struct LineFilter {
    std::int32_t parentId = 0;
    std::int32_t mapId = 0;
    bool groupsOnly = false;
};
// Map filter modes: 0 no filter, 1 only maps without the flag, 2 only maps with it.
struct MapFilter {
    int globalMode = 0;
    int calculatedMode = 0;
    std::int32_t parentId = 0;
};

// What the box query returns, in this order.
struct BoxQueryFlags {
    bool lines = false;
    bool placeMarks = false;
    bool controlPoints = false;
    bool trackPoints = false;
};

// A project's objects, all in memory while the store is open and written through to its
// database on every change.
// A fix of a recording: where, when and how fast.
struct TimedFix_S {
    // A speed the recording does not give: the store takes the way from the point before over the time
    // it took (0 for a track's first point or where the time does not go on).
    static constexpr double kSpeedFromWay = -1.0;

    GeoPos_S position;
    TimeTicks utc = 0;
    double speedKmh = 0.0;
};

class ObjStore {
public:
    ~ObjStore();
    ObjStore(const ObjStore &) = delete;
    ObjStore &operator=(const ObjStore &) = delete;

    // Opens (or creates) the database and loads every object. On failure the database file
    // is left as it was and nothing stays registered.
    static std::unique_ptr<ObjStore> open(const QString &path, StoreOpenResult *result = nullptr);

    // Makes everything written so far durable and rewrites the summary counters.
    bool flush();
    // Commits and closes the database; the objects stay readable until the store is
    // destroyed, but every operation on them does nothing from now on.
    void close();

    bool isOpen() const { return m_storeNo != 0; }
    std::uint8_t storeNumber() const { return m_storeNo; }
    const QString &path() const { return m_path; }

    // The open store an object belongs to, or nullptr.
    static ObjStore *of(const ObjHeader *object);

    // Lookup and enumeration.
    ObjHeader *find(int typeId, std::int32_t id);
    ObjHeader *find(ObjRef ref) { return find(ref.typeId, ref.id); }
    template <class T>
    T *find(std::int32_t id)
    {
        static_assert(kTypeOf<T> != 0, "pass the type id of a shared record type");
        return static_cast<T *>(find(kTypeOf<T>, id));
    }
    template <class T>
    T *find(int typeId, std::int32_t id)
    {
        return static_cast<T *>(find(typeId, id));
    }
    std::int32_t slotCount(int typeId) const;
    // Live objects of a kind in id order.
    template <class T>
    std::vector<T *> liveObjects(int typeId = kTypeOf<T>)
    {
        std::vector<T *> objects;
        const std::int32_t count = slotCount(typeId);
        for (std::int32_t id = 1; id <= count; ++id) {
            ObjHeader *object = find(typeId, id);
            if (object != nullptr && object->isLive())
                objects.push_back(static_cast<T *>(object));
        }
        return objects;
    }
    Map *mapOf(const ObjHeader *object);
    Map *globalMap();

    // Interned text of this store.
    InternedText intern(const QString &text);

    // Database queries, results resolved to objects in the order the database returns them.
    std::vector<ObjHeader *> queryAll(int typeId);
    std::vector<ObjHeader *> queryReferencing(int typeId, const ObjHeader *referenced);
    std::vector<ObjHeader *> queryReferencing(int typeId, const ObjHeader *first, const ObjHeader *second);
    std::vector<ObjHeader *> queryAttributes(int attributeTypeId, ObjRef owner);
    std::vector<POI *> queryPlaceMarks(const PoiFilter &filter);
    std::vector<CP *> queryControlPoints(const PoiFilter &filter);
    std::vector<WP *> queryTrackPoints(const PointFilter &filter);
    std::vector<Line *> queryLines(const LineFilter &filter);
    std::vector<Map *> queryMaps(const MapFilter &filter);
    std::vector<VP *> queryViaPoints(std::int32_t lineId, std::int32_t trackPointId);

    // Links of a link kind starting at `start` (and ending at `end` when given), in id order.
    std::vector<LinkObj *> linksFrom(int linkTypeId, ObjRef start, std::optional<ObjRef> end = std::nullopt);
    std::vector<LinkObj *> linksTo(int linkTypeId, ObjRef end);

    // Creation: each returns the new object, or nullptr when it could not be written.
    TypeD *createTypeD(const QString &name, const QString &icon, std::uint8_t userFlag);
    TypeD *createCategory(const QString &name, const QString &icon, int kind);
    FileD *createFileD(int typeId, const QString &name, const QString &description, std::uint8_t objType);
    ValD *createValD(const QString &name, TypeD *parent, ValD *after, std::uint8_t userFlag);
    LinkObj *createLink(int linkTypeId, const ObjHeader *start, const ObjHeader *end);
    Val *createVal(const ObjHeader *start, const ValD *definition, const QString &value);
    POI *createPOI(const QString &name, int pixelX, int pixelY, const GeoPos_S &position, TypeD *category, Map *map);
    Line *createLine(const QString &name, TypeD *category, Map *map);
    Map *createMap(const QString &name, const QString &file, bool global, bool forInsertedImage = false);
    PropInt *createPropInt(const ObjHeader *owner, const QString &name, std::int32_t value);
    PropText *createPropText(const ObjHeader *owner, const QString &name, const QString &value);
    GPSLog *createGPSLog(TimeTicks utc, double speedKmh);
    VStyle *createVStyle(const QString &name, std::uint8_t defineType);

    // Saving: writes the object's row now.
    bool save(ObjHeader *object);
    // Sets a field and saves, unless the field already holds the value.
    template <class T, class V>
    bool setField(T *object, V T::*field, V value)
    {
        if (!usable(object) || object->*field == value)
            return false;
        object->*field = value;
        return save(object);
    }
    template <class T>
    bool setText(T *object, InternedText T::*field, const QString &text)
    {
        return usable(object) && setField(object, field, intern(text));
    }
    template <class T>
    bool rename(T *object, const QString &name)
    {
        return setText(object, &T::fName, name);
    }

    // Deletion.
    bool deleteObject(ObjHeader *object);
    bool deletePlaceMark(POI *placeMark);
    bool deleteLine(Line *line);

    // Well-known categories, made when the project has none.
    TypeD *placeMarkCategory();
    TypeD *lineCategory();

    // Styles.
    VStyle *styleOf(const ObjHeader *object);
    VStyle *makeStyleFor(const ObjHeader *owner);
    void detachStyle(VStyle *style, const ObjHeader *owner);

    // Attributes.
    PropText *textAttribute(const ObjHeader *owner, const QString &name);
    PropInt *intAttribute(const ObjHeader *owner, const QString &name);
    bool setTextAttribute(const ObjHeader *owner, const QString &name, const QString &text);
    bool setIntAttribute(const ObjHeader *owner, const QString &name, std::int32_t value);
    QString memoOf(const ObjHeader *object);
    bool setMemo(const ObjHeader *object, const QString &text);
    std::optional<std::pair<QString, QString>> flickrPhotoOf(const FileD *photo);
    bool setFlickrPhoto(const FileD *photo, const QString &id, const QString &source);
    std::optional<TimeTicks> trackStartTime(const Line *track);
    bool setTrackStartTime(const Line *track, TimeTicks start);

    // Category properties.
    std::vector<ValD *> propertyDefinitions(const TypeD *category);
    ValD *appendPropertyDefinition(TypeD *category, const QString &name);
    Val *propertyValue(const ObjHeader *object, const ValD *definition);
    std::vector<Val *> valuesOf(const ValD *definition);
    // True when the description changed.
    bool setDescription(POI *placeMark, const QString &text);
    QString descriptionOf(const POI *placeMark);

    // Photos.
    bool attachPhoto(FileD *photo, POI *placeMark);
    void detachPhoto(FileD *photo);
    std::vector<POI *> placeMarksOf(const FileD *photo);
    std::vector<FileD *> photos();

    // Track points: chains, levels, shapes.
    WP *firstPoint(const Line *line);
    WP *lastPoint(const Line *line);
    WP *nextPoint(const WP *point);
    WP *previousPoint(const WP *point);
    std::vector<WP *> points(const Line *line);
    std::vector<WP *> pointsForZoom(const Line *line, int zoom);
    WP *appendPoint(Line *line, const GeoPos_S &position, int pixelX = 0, int pixelY = 0, Map *map = nullptr);
    // Appends a recording's fixes to the end of a track, each point with its GPS log record: what
    // appendPoint and createGPSLog do one by one, in two rows a point instead of five. The number of
    // points made; fewer when the store refused a row (those before it stay).
    std::size_t appendTimedPoints(Line *line, std::span<const TimedFix_S> fixes);
    WP *insertPointAfter(WP *after, Line *line, const GeoPos_S &position, int pixelX = 0, int pixelY = 0,
                         Map *map = nullptr);
    WP *prependPoint(Line *line, const GeoPos_S &position, int pixelX = 0, int pixelY = 0, Map *map = nullptr);
    bool deletePoint(WP *point);
    // Moves a point (a dragged point on the map); its line's shape and levels follow.
    bool setPointPosition(WP *point, const GeoPos_S &position, int pixelX, int pixelY);
    GPSLog *gpsRecordOf(const WP *point);

    // Via points.
    VP *insertViaPoint(const QString &name, TypeD *category, POI *placeMark, WP *trackPoint, Line *line,
                       VP *after = nullptr);
    bool deleteViaPoint(VP *viaPoint);
    VP *viaPointOf(const WP *trackPoint);
    POI *placeMarkOf(const VP *viaPoint);

    void computeLevels(Line *line);
    double lineLength(const Line *line) const;
    GeoBox lineBox(const Line *line) const;
    const LineShape *shapeOf(const Line *line) const;
    // Rebuilds every line's shape and levels and the store's box.
    void buildShapes();
    GeoBox storeBox() const { return m_storeBox; }
    GeoBox mapBox(Map *map);

    std::vector<POI *> placeMarksInBox(const GeoBox &box);
    std::vector<ObjHeader *> objectsInBox(const GeoBox &box, BoxQueryFlags flags, int zoom);

    // Tests wrap the write-through hooks to watch writes or make them fail; nullptr restores
    // the database's own.
    void setPersistenceForTesting(ObjPersistence_V *persistence);
    ObjPersistence_V *persistenceForTesting() const { return m_persistence; }

private:
    ObjStore();

    bool usable(const ObjHeader *object) const;
    TypeSlotBase *slot(int typeId) const;
    template <class T>
    TypeSlot<T> &typedSlot(int typeId) const
    {
        return static_cast<TypeSlot<T> &>(*slot(typeId));
    }

    StoreOpenResult openDatabase(const QString &path);
    void resetSlots();

    // Creation steps: allocate a slot (reused or new), then write it.
    template <class T>
    T *allocate(int typeId, bool &reused);
    template <class T>
    T *commitNew(T *object, bool reused);
    void releaseFailedSlot(ObjHeader *object, bool reused);
    // Frees a slot whose object was never made: its id goes to the free list, a new slot's with a deleted
    // row. False, and the slot left as it is, when that row is refused.
    bool keepAsFreeSlot(ObjHeader *object, bool reused);
    // Gives up the kind's last slot, which has no row.
    void dropLastSlot(int typeId);
    // A slot just taken for a new object, and whether its row is written yet.
    struct NewRow {
        ObjHeader *object = nullptr;
        bool reused = false;
        bool written = false;
    };
    // Writes the rows of slots taken and filled; false when one was refused.
    bool writeNewRows(std::vector<NewRow> &rows);
    // Gives up such slots, last taken first: a written row is deleted, an unwritten slot released.
    void giveUpNewRows(std::vector<NewRow> &rows);
    bool writeCounters(int typeId);
    void clearFields(ObjHeader *object);

    bool deleteLinksAt(int linkTypeId, ObjRef start);
    bool deleteLineRecursive(Line *line, int depth);
    TypeD *wellKnownCategory(int kind);
    template <class Prop>
    Prop *attribute(int typeId, const ObjHeader *owner, const QString &name);
    ValD *findDefinition(const TypeD *category, const InternedText &name);

    // Geometry helpers.
    WP *insertPoint(Line *line, WP *after, const GeoPos_S &position, int pixelX, int pixelY, Map *map);
    void renumberFrom(WP *point, std::int32_t order);
    void renumberViaFrom(VP *viaPoint, std::int32_t order);
    LineShape &shapeFor(const Line *line);
    void addToShape(const Line *line, WP *after, WP *point);
    void removeFromShape(const Line *line, WP *point);
    void buildShape(Line *line);

    std::uint8_t m_storeNo = 0;
    QString m_path;
    std::unique_ptr<StoreDb_C> m_db;
    ObjPersistence_V *m_persistence = nullptr;
    std::array<std::unique_ptr<TypeSlotBase>, kKindCount + 1> m_slots;
    std::unordered_set<QString> m_textPool;
    std::unordered_map<std::int32_t, LineShape> m_shapes; // by line id
    GeoBox m_storeBox;
    std::int32_t m_globalMapId = 0;
    // Tells other running copies that this database is in use.
    FileLock_C m_lock;
};

// Attribute names of the model.
inline constexpr const char *kMemoAttribute = "kroAnnotate";
inline constexpr const char *kFlickrIdAttribute = "flickrID";
inline constexpr const char *kFlickrSourceAttribute = "flickrSrc";
inline constexpr const char *kStartTimeHighAttribute = "t1";
inline constexpr const char *kStartTimeLowAttribute = "t2";

// Well-known names.
inline constexpr const char *kGlobalMapName = "GLOBAL";
inline constexpr const char *kPlaceMarkCategoryName = "Place Mark";
inline constexpr const char *kRouteCategoryName = "Route";
inline constexpr const char *kRouteIconName = "DefaultRouteIcon";

// The registry of open stores: numbers 1..254.
namespace StoreRegistry {
std::uint8_t registerStore(ObjStore *store);
void unregisterStore(std::uint8_t number);
ObjStore *storeNumbered(std::uint8_t number);
} // namespace StoreRegistry

// Geometry of lines that needs no store.
// Levels of the points of one line in chain order (first and last get 17).
void ComputeLevels(const std::vector<WP *> &points);
// The encoded-polyline pair (points, levels) of the points of one line in chain order.
std::pair<std::string, std::string> EncodeLine(const std::vector<WP *> &points);

} // namespace pictrail
