// The store itself: registry, slots, open/flush/close, creation and deletion, queries.

#include "store/obj_store.h"

#include "store_db_p.h"

#include <QFile>

#include <array>

namespace pictrail {

namespace {

// Store numbers go into each object's one-byte storeNo, and 0 is reserved for no store.
constexpr int kMaxStores = 254;

struct Registry {
    std::array<ObjStore *, kMaxStores + 1> stores{}; // index 0 unused
    // Lowest number that may be free; every number below it is taken, so registration scans from
    // here.
    int hint = 1;
};

Registry &registry()
{
    // The function-local static creates the registry on first use.
    static Registry instance;
    return instance;
}

} // namespace

namespace StoreRegistry {

// Takes the first free number from the hint upward and moves the hint past it. Returns 0 when 1 to
// 254 are all taken. Example: with 1 and 2 taken and the hint at 3, the store gets 3 and the hint
// becomes 4.
std::uint8_t registerStore(ObjStore *store)
{
    Registry &r = registry();
    for (int number = r.hint; number <= kMaxStores; ++number) {
        if (r.stores[static_cast<std::size_t>(number)] == nullptr) {
            r.stores[static_cast<std::size_t>(number)] = store;
            r.hint = number + 1;
            return static_cast<std::uint8_t>(number);
        }
    }
    return 0;
}

void unregisterStore(std::uint8_t number)
{
    Registry &r = registry();
    if (number < 1 || number > kMaxStores)
        return;
    r.stores[number] = nullptr;
    // Lowering the hint lets the next registration find the freed number again.
    if (number < r.hint)
        r.hint = number;
}

// Out-of-range numbers, 0 included, give null, so objects stamped 0 by close resolve to no store.
ObjStore *storeNumbered(std::uint8_t number)
{
    if (number < 1 || number > kMaxStores)
        return nullptr;
    return registry().stores[number];
}

} // namespace StoreRegistry

const char *StoreOpenResultText(StoreOpenResult result)
{
    switch (result) {
    case StoreOpenResult::Ok:
        return "opened";
    case StoreOpenResult::NoStoreNumber:
        return "too many projects are open";
    case StoreOpenResult::CannotOpen:
        return "the project database cannot be opened";
    case StoreOpenResult::BadKindTable:
        return "the program's table of object kinds is inconsistent";
    case StoreOpenResult::CreateFailed:
        return "the project database cannot be created";
    case StoreOpenResult::SummaryFailed:
        return "the project database's summary cannot be read";
    case StoreOpenResult::BadVersion:
        return "the project database has a version this program cannot read";
    case StoreOpenResult::UpgradeFailed:
        return "the project database cannot be upgraded";
    case StoreOpenResult::SummaryMismatch:
        return "the project database's summary does not match its tables";
    case StoreOpenResult::BadRows:
        return "a table of the project database is damaged";
    }
    return "";
}

// A single function-local empty string that lives until the program ends, so a reference to it
// never dangles.
const QString &InternedText::emptyText()
{
    static const QString empty;
    return empty;
}

ObjStore::ObjStore() = default;

ObjStore::~ObjStore()
{
    // Closing here unregisters the store number and releases the database and the lock when the
    // store is destroyed.
    close();
}

// Gives each kind a fresh, empty slot of its own record type and drops every object held before.
// The slot index is the typeId, so index 0 stays empty.
void ObjStore::resetSlots()
{
    for (const KindDef &kind : KindTable()) {
        withRecordType(
            kind.typeId,
            [&](auto tag) {
                m_slots[static_cast<std::size_t>(kind.typeId)] =
                    std::make_unique<TypeSlot<typename decltype(tag)::type>>();
                return true;
            },
            false);
    }
}

namespace {

// The built-in kinds must run 1, 2, ... with known table shapes and names, and every record
// type must have as many fields as its table has columns.
bool kindTableIsConsistent()
{
    // Example: the first kind must have typeId 1 and the second 2; a gap or a repeat fails.
    int expected = 1;
    for (const KindDef &kind : KindTable()) {
        if (kind.typeId != expected++ || kind.table == nullptr || *kind.table == '\0')
            return false;
        const LayoutDef *layout = LayoutOf(kind.layout);
        if (layout == nullptr)
            return false;
        // Counts the fields of a default record through visitFields. A typeId that withRecordType
        // cannot map gives -1, which never equals a column count.
        const int fields = withRecordType(
            kind.typeId,
            [](auto tag) {
                typename decltype(tag)::type record;
                int count = 0;
                visitFields(record, [&count](auto &) { ++count; });
                return count;
            },
            -1);
        if (fields != static_cast<int>(layout->columns.size()))
            return false;
    }
    return true;
}

} // namespace

// Returns the store only when it opened fully. The reason is reported through result when one is
// given, and on failure the half-built store is destroyed here.
std::unique_ptr<ObjStore> ObjStore::open(const QString &path, StoreOpenResult *result)
{
    std::unique_ptr<ObjStore> store(new ObjStore());
    const StoreOpenResult opened = store->openDatabase(path);
    if (result != nullptr)
        *result = opened;
    if (opened != StoreOpenResult::Ok)
        return nullptr;
    return store;
}

StoreOpenResult ObjStore::openDatabase(const QString &path)
{
    // The number is taken first, so every later failure must give it back, and fail does so.
    m_storeNo = StoreRegistry::registerStore(this);
    if (m_storeNo == 0)
        return StoreOpenResult::NoStoreNumber;
    m_path = path;
    resetSlots();

    // A failed open gives the file back exactly as it was: nothing is committed, and a file
    // this open created is removed again.
    const bool existed = QFile::exists(path);
    // Rolls back and drops the database, empties the slots and frees the store number, then
    // returns why so each check can end in one return.
    auto fail = [&](StoreOpenResult why) {
        if (m_db != nullptr)
            m_db->rollbackAndClose();
        m_db.reset();
        m_persistence = nullptr;
        if (!existed)
            QFile::remove(path);
        resetSlots();
        StoreRegistry::unregisterStore(m_storeNo);
        m_storeNo = 0;
        return why;
    };

    m_db = std::make_unique<StoreDb_C>();
    m_persistence = m_db.get();
    // Opening begins a transaction that fail rolls back.
    if (!m_db->open(path) || !m_db->begin())
        return fail(StoreOpenResult::CannotOpen);
    // A mismatch between kinds, layouts and record types stops the open before any table is
    // created or read.
    if (!kindTableIsConsistent())
        return fail(StoreOpenResult::BadKindTable);

    std::vector<SummaryRow_S> summary;
    // A new file gets the full schema; an existing one is checked and loaded from its summary.
    if (!existed) {
        if (!m_db->createSchema())
            return fail(StoreOpenResult::CreateFailed);
    } else {
        StoreOpenResult read = m_db->readSummary(summary);
        if (read != StoreOpenResult::Ok)
            return fail(read);
        // Row 0 of the summary carries the database version in dbType, and 0 is read as 9.
        // Example: dbType 0 gives 9, which is accepted and upgraded when kSchemaVersion is higher,
        // while dbType 8 is rejected. Row 0 must also have userType 0.
        const int version = summary.front().dbType == 0 ? 9 : summary.front().dbType;
        if (summary.front().userType != 0 || version < 9)
            return fail(StoreOpenResult::BadVersion);
        if (version < kSchemaVersion) {
            if (m_db->upgradeFrom(version) != StoreOpenResult::Ok)
                return fail(StoreOpenResult::UpgradeFailed);
            // The summary is read again because the upgrade can change its rows.
            read = m_db->readSummary(summary);
            if (read != StoreOpenResult::Ok)
                return fail(read);
        }
        // Every kind is looked up at summary index typeId, so row 0 plus kKindCount rows are
        // needed.
        if (summary.size() < static_cast<std::size_t>(kKindCount) + 1)
            return fail(StoreOpenResult::SummaryMismatch);
        // Each row must name its kind, layout and table exactly as built in, and objNo must not be
        // negative.
        for (const KindDef &kind : KindTable()) {
            const SummaryRow_S &row = summary[static_cast<std::size_t>(kind.typeId)];
            if (row.userType != kind.typeId || row.dbType != kind.layout || row.typeName != QLatin1String(kind.table) ||
                row.objNo < 0)
                return fail(StoreOpenResult::SummaryMismatch);
        }
        auto intern = [this](const QString &text) { return this->intern(text); };
        for (const KindDef &kind : KindTable()) {
            const SummaryRow_S &row = summary[static_cast<std::size_t>(kind.typeId)];
            // objNo rows of the kind are loaded into its slot, with their text interned into this
            // store's pool.
            const StoreOpenResult loaded = m_db->loadKind(kind.typeId, *slot(kind.typeId), row.objNo, intern);
            if (loaded != StoreOpenResult::Ok)
                return fail(loaded);
            // Loaded objects are stamped with this store's number, so usable and ObjStore::of
            // recognise them.
            for (std::int32_t id = 1; id <= row.objNo; ++id)
                slot(kind.typeId)->find(id)->storeNo = m_storeNo;
        }
    }

    // The first map this query returns, in fOrder, becomes the global map; a store without one
    // gets a new one below.
    const std::vector<Map *> globals = queryMaps({2, 0, 0});
    m_globalMapId = globals.empty() ? 0 : globals.front()->fID;
    if (m_globalMapId == 0) {
        Map *global = createMap(QString::fromLatin1(kGlobalMapName), QString(), true);
        if (global == nullptr)
            return fail(existed ? StoreOpenResult::BadRows : StoreOpenResult::CreateFailed);
        m_globalMapId = global->fID;
    }
    buildShapes();
    // The lock is only tried, and its result does not affect the open.
    m_lock.tryLock(path);
    return StoreOpenResult::Ok;
}

// Hands the database each kind's object and free counts through the callback. Returns false when
// the store is closed.
bool ObjStore::flush()
{
    if (!isOpen() || m_db == nullptr)
        return false;
    return m_db->flush([this](int typeId) {
        const TypeSlotBase *s = slot(typeId);
        return std::make_pair(s->fObjNo, s->fObjFreeNo);
    });
}

// Releases the database, the lock, the persistence target and the shapes, and frees the store
// number. Then every object's storeNo is zeroed so usable and ObjStore::of reject them.
void ObjStore::close()
{
    if (!isOpen())
        return;
    if (m_db != nullptr)
        m_db->close();
    m_db.reset();
    m_lock.unlock();
    m_persistence = nullptr;
    m_shapes.clear();
    StoreRegistry::unregisterStore(m_storeNo);
    m_storeNo = 0;
    // Objects stay allocated until the store is destroyed, but belong to no store any more.
    for (const KindDef &kind : KindTable()) {
        TypeSlotBase *s = slot(kind.typeId);
        for (std::int32_t id = 1; id <= s->fObjNo; ++id)
            s->find(id)->storeNo = 0;
    }
}

// Finds an object's store from the number stamped in it; after close that number is 0 and the
// result is null.
ObjStore *ObjStore::of(const ObjHeader *object)
{
    return object != nullptr ? StoreRegistry::storeNumbered(object->storeNo) : nullptr;
}

// Checks store membership by number only, so a deleted object still passes.
bool ObjStore::usable(const ObjHeader *object) const
{
    return isOpen() && object != nullptr && object->storeNo == m_storeNo;
}

TypeSlotBase *ObjStore::slot(int typeId) const
{
    if (typeId < 1 || typeId > kKindCount)
        return nullptr;
    // Slots are indexed by typeId, from 1 to kKindCount.
    return m_slots[static_cast<std::size_t>(typeId)].get();
}

ObjHeader *ObjStore::find(int typeId, std::int32_t id)
{
    if (!isOpen())
        return nullptr;
    TypeSlotBase *s = slot(typeId);
    return s != nullptr ? s->find(id) : nullptr;
}

std::int32_t ObjStore::slotCount(int typeId) const
{
    const TypeSlotBase *s = isOpen() ? slot(typeId) : nullptr;
    return s != nullptr ? s->fObjNo : 0;
}

Map *ObjStore::globalMap()
{
    return find<Map>(m_globalMapId);
}

// Resolves the map an object lies on: POI, WP and Line keep it in fMapID, and a CP keeps it in
// fParentID. Other kinds, id 0 or an id that find<Map> cannot resolve fall back to the global map.
Map *ObjStore::mapOf(const ObjHeader *object)
{
    if (!usable(object))
        return nullptr;
    std::int32_t mapId = 0;
    switch (object->typeId) {
    case kPOI:
        mapId = static_cast<const POI *>(object)->fMapID;
        break;
    case kWP:
        mapId = static_cast<const WP *>(object)->fMapID;
        break;
    case kLine:
        mapId = static_cast<const Line *>(object)->fMapID;
        break;
    case kCP:
        mapId = static_cast<const CP *>(object)->fParentID;
        break;
    default:
        break;
    }
    Map *map = mapId != 0 ? find<Map>(mapId) : nullptr;
    return map != nullptr ? map : globalMap();
}

// Empty text is never pooled. Any other text is inserted into the pool, or the equal entry already
// there is used, and the InternedText points at that entry.
InternedText ObjStore::intern(const QString &text)
{
    if (text.isEmpty())
        return {};
    return InternedText(&*m_textPool.insert(text).first);
}

void ObjStore::setPersistenceForTesting(ObjPersistence_V *persistence)
{
    // Null restores the database as the persistence target.
    m_persistence = persistence != nullptr ? persistence : m_db.get();
}

// ---- creation and deletion ----

bool ObjStore::writeCounters(int typeId)
{
    // Writes a kind's object and free counts to the summary. Returns false when there is no
    // persistence target.
    const TypeSlotBase *s = slot(typeId);
    return m_persistence != nullptr && m_persistence->updateCounters(typeId, s->fObjNo, s->fObjFreeNo);
}

// Takes a slot for a new object: the last freed id when the free list has one, otherwise a new
// slot at the end, whose id is fObjNo as it stands after appendSlot. Example: a free list {3, 5}
// gives id 5, and fObjFreeNo drops by 1. The counters are written before any row exists for the
// object.
template <class T>
T *ObjStore::allocate(int typeId, bool &reused)
{
    TypeSlotBase *s = slot(typeId);
    if (!isOpen() || s == nullptr)
        return nullptr;
    ObjHeader *object = nullptr;
    if (s->fObjFreeNo > 0 && !s->freeList.empty()) {
        const std::int32_t id = s->freeList.back();
        s->freeList.pop_back();
        --s->fObjFreeNo;
        object = s->find(id);
        reused = true;
    } else {
        object = &s->appendSlot();
        object->fID = s->fObjNo;
        reused = false;
    }
    const std::int32_t id = object->fID;
    T &record = static_cast<T &>(*object);
    // Resetting the whole record also clears its header, which is why store, type and id are set
    // again afterwards.
    record = T{};
    record.storeNo = m_storeNo;
    record.typeId = static_cast<std::uint8_t>(typeId);
    record.fID = id;
    writeCounters(typeId);
    return &record;
}

// A reused id already has a row, so that row is updated, while a new id gets an inserted row. When
// the write fails the slot is released and null is returned.
template <class T>
T *ObjStore::commitNew(T *object, bool reused)
{
    if (object == nullptr)
        return nullptr;
    const bool written = reused ? m_persistence->updateRow(*object) : m_persistence->insertRow(*object);
    if (written)
        return object;
    releaseFailedSlot(object, reused);
    return nullptr;
}

void ObjStore::releaseFailedSlot(ObjHeader *object, bool reused)
{
    // Without a row the counted slot would make every later open fail: give the slot up.
    if (!keepAsFreeSlot(object, reused))
        dropLastSlot(object->typeId);
}

// Turns a failed slot into a deleted, free one. A new slot first needs a row, inserted as deleted;
// when that insert fails, false is returned and nothing is counted.
bool ObjStore::keepAsFreeSlot(ObjHeader *object, bool reused)
{
    const int typeId = object->typeId;
    clearFields(object);
    object->deleted = 1;
    if (!reused && !m_persistence->insertRow(*object))
        return false;
    TypeSlotBase *s = slot(typeId);
    s->freeList.push_back(object->fID);
    ++s->fObjFreeNo;
    writeCounters(typeId);
    return true;
}

// Removes the kind's last slot, so it is only right for the slot taken most recently.
void ObjStore::dropLastSlot(int typeId)
{
    slot(typeId)->removeLastSlot();
    writeCounters(typeId);
}

// Updates reused rows one by one and stops at the first failure, then inserts all new rows in one
// call. insertRows reports how many went in, and those are taken to be the first ones in order.
// Example: with three new rows and 2 inserted, the first two are marked written and false is
// returned.
bool ObjStore::writeNewRows(std::vector<NewRow> &rows)
{
    std::vector<ObjHeader *> inserts;
    inserts.reserve(rows.size());
    for (NewRow &row : rows) {
        if (!row.reused)
            inserts.push_back(row.object);
        else if (!(row.written = m_persistence->updateRow(*row.object)))
            return false;
    }
    const std::size_t inserted = m_persistence->insertRows(inserts);
    std::size_t marked = 0;
    for (NewRow &row : rows) {
        if (!row.reused && marked < inserted) {
            row.written = true;
            ++marked;
        }
    }
    return inserted == inserts.size();
}

void ObjStore::giveUpNewRows(std::vector<NewRow> &rows)
{
    // A kind's rows lie in the file in the order of their ids, as an open reads them: the new slots never
    // written go in as deleted rows first to last, and once that is refused too, the new slots from there
    // on (the last ones taken) are given up, last first.
    std::size_t refused = rows.size();
    // A written row is deleted like any object. An unwritten one becomes a deleted row when
    // canKeepRow allows it, and otherwise its slot is dropped.
    const auto giveUp = [&](NewRow &row, bool canKeepRow) {
        if (row.written) {
            deleteObject(row.object);
            return true;
        }
        if (row.reused || canKeepRow)
            return keepAsFreeSlot(row.object, row.reused);
        dropLastSlot(row.object->typeId);
        return true;
    };
    // The forward pass stops at the first row whose deleted row cannot be written.
    for (std::size_t i = 0; i < rows.size() && refused == rows.size(); ++i) {
        if (!giveUp(rows[i], true))
            refused = i;
    }
    // Example: with five rows and the refusal at index 2, rows 4, 3 and 2 are given up in that
    // order without keeping rows.
    for (std::size_t i = rows.size(); i-- > refused;)
        giveUp(rows[i], false);
    rows.clear();
}

// Resets each field that visitFields reaches to its default value; members outside those fields
// keep their values.
void ObjStore::clearFields(ObjHeader *object)
{
    withRecordType(
        object->typeId,
        [&](auto tag) {
            using Record = typename decltype(tag)::type;
            auto &record = static_cast<Record &>(*object);
            visitFields(record, [](auto &field) { field = std::remove_reference_t<decltype(field)>{}; });
            return true;
        },
        false);
}

// Writes the object's current fields to its row. Returns false for a foreign object or a failed
// write.
bool ObjStore::save(ObjHeader *object)
{
    return usable(object) && m_persistence->updateRow(*object);
}

// Deletion keeps the slot: the fields are cleared, the row is rewritten as deleted, and the id
// goes on the free list for allocate to reuse.
bool ObjStore::deleteObject(ObjHeader *object)
{
    if (!usable(object) || !object->isLive())
        return false;
    clearFields(object);
    if (object->typeId == kWP)
        static_cast<WP *>(object)->level = 0;
    object->deleted = 1;
    const bool written = m_persistence->updateRow(*object);
    TypeSlotBase *s = slot(object->typeId);
    s->freeList.push_back(object->fID);
    ++s->fObjFreeNo;
    // Written after the free list took the id, so the summary never lags behind the table.
    return writeCounters(object->typeId) && written;
}

TypeD *ObjStore::createTypeD(const QString &name, const QString &icon, std::uint8_t userFlag)
{
    bool reused = false;
    TypeD *category = allocate<TypeD>(kTypeD, reused);
    if (category == nullptr)
        return nullptr;
    category->fName = intern(name);
    category->fIcon = intern(icon);
    category->userFlag = userFlag;
    return commitNew(category, reused);
}

// Like createTypeD, but the new category is placed after the top-level ones: fOrder is one more
// than the number of live categories with fParentID 0. The kind is stored offset by 0x80 in
// userFlag, so kind 1 gives 0x81.
TypeD *ObjStore::createCategory(const QString &name, const QString &icon, int kind)
{
    if (!isOpen())
        return nullptr;
    std::int32_t topLevel = 0;
    for (TypeD *category : liveObjects<TypeD>()) {
        if (category->fParentID == 0)
            ++topLevel;
    }
    bool reused = false;
    TypeD *category = allocate<TypeD>(kTypeD, reused);
    if (category == nullptr)
        return nullptr;
    category->fName = intern(name);
    category->fIcon = intern(icon);
    category->userFlag = static_cast<std::uint8_t>(kind + 0x80);
    category->fOrder = topLevel + 1;
    return commitNew(category, reused);
}

FileD *ObjStore::createFileD(int typeId, const QString &name, const QString &description, std::uint8_t objType)
{
    if (typeId != kFileD && typeId != kTagD)
        return nullptr;
    bool reused = false;
    FileD *file = allocate<FileD>(typeId, reused);
    if (file == nullptr)
        return nullptr;
    file->fName = intern(name);
    file->fDescription = intern(description);
    file->fObjType = objType;
    return commitNew(file, reused);
}

// Inserts a value definition into a doubly linked list right after after, or alone when after is
// null. The neighbours are relinked only after the new row is written, so a failed write leaves
// the list unchanged. Example: with A and B linked and after set to A, the result is A, new, B.
ValD *ObjStore::createValD(const QString &name, TypeD *parent, ValD *after, std::uint8_t userFlag)
{
    if (!usable(parent) || (after != nullptr && !usable(after)))
        return nullptr;
    bool reused = false;
    ValD *definition = allocate<ValD>(kValD, reused);
    if (definition == nullptr)
        return nullptr;
    ValD *next = after != nullptr ? find<ValD>(after->fNextID) : nullptr;
    definition->fName = intern(name);
    definition->fParentID = parent->fID;
    definition->fObjType = kNotePropertyType;
    definition->userFlag = userFlag;
    definition->fPrevID = after != nullptr ? after->fID : 0;
    definition->fNextID = next != nullptr ? next->fID : 0;
    if (commitNew(definition, reused) == nullptr)
        return nullptr;
    if (after != nullptr)
        setField(after, &ValD::fNextID, definition->fID);
    if (next != nullptr)
        setField(next, &ValD::fPrevID, definition->fID);
    return definition;
}

// Accepts only the three tag link kinds; the link records the type and id of both ends.
LinkObj *ObjStore::createLink(int linkTypeId, const ObjHeader *start, const ObjHeader *end)
{
    if ((linkTypeId != kNTag && linkTypeId != kFTag && linkTypeId != kVSTag) || !usable(start) || !usable(end))
        return nullptr;
    bool reused = false;
    LinkObj *link = allocate<LinkObj>(linkTypeId, reused);
    if (link == nullptr)
        return nullptr;
    link->fStartType = start->typeId;
    link->fStartID = start->fID;
    link->fEndType = end->typeId;
    link->fEndID = end->fID;
    return commitNew(link, reused);
}

Val *ObjStore::createVal(const ObjHeader *start, const ValD *definition, const QString &value)
{
    if (!usable(start) || !usable(definition))
        return nullptr;
    bool reused = false;
    Val *val = allocate<Val>(kVal, reused);
    if (val == nullptr)
        return nullptr;
    val->fStartType = start->typeId;
    val->fStartID = start->fID;
    val->fEndType = kValD;
    val->fEndID = definition->fID;
    val->fValue = intern(value);
    return commitNew(val, reused);
}

// The pixel position goes to fLongitude and fLatitude, and the real one to fRealLong and
// fRealLati. Without a usable category fTypeID is 0, and without a usable map the place mark goes
// on the global map.
POI *ObjStore::createPOI(const QString &name, int pixelX, int pixelY, const GeoPos_S &position, TypeD *category,
                         Map *map)
{
    if (!isOpen())
        return nullptr;
    bool reused = false;
    POI *placeMark = allocate<POI>(kPOI, reused);
    if (placeMark == nullptr)
        return nullptr;
    placeMark->fName = intern(name);
    placeMark->fLongitude = pixelX;
    placeMark->fLatitude = pixelY;
    placeMark->fRealLong = position.longitude;
    placeMark->fRealLati = position.latitude;
    placeMark->fAltitude = position.altitude;
    placeMark->fTypeID = usable(category) ? category->fID : 0;
    placeMark->fMapID = usable(map) ? map->fID : m_globalMapId;
    return commitNew(placeMark, reused);
}

// Unlike createPOI, a line without a usable map keeps fMapID 0, which mapOf resolves to the global
// map. A written line starts with an empty shape.
Line *ObjStore::createLine(const QString &name, TypeD *category, Map *map)
{
    if (!isOpen())
        return nullptr;
    bool reused = false;
    Line *line = allocate<Line>(kLine, reused);
    if (line == nullptr)
        return nullptr;
    line->fName = intern(name);
    line->fTypeID = usable(category) ? category->fID : 0;
    line->fMapID = usable(map) ? map->fID : 0;
    if (commitNew(line, reused) == nullptr)
        return nullptr;
    m_shapes[line->fID] = LineShape{};
    return line;
}

// fOrder is set only for an inserted image, to one after the live top-level maps; other maps keep
// 0.
Map *ObjStore::createMap(const QString &name, const QString &file, bool global, bool forInsertedImage)
{
    if (!isOpen())
        return nullptr;
    std::int32_t topLevel = 0;
    if (forInsertedImage) {
        for (Map *map : liveObjects<Map>()) {
            if (map->fParentID == 0)
                ++topLevel;
        }
    }
    bool reused = false;
    Map *map = allocate<Map>(kMap, reused);
    if (map == nullptr)
        return nullptr;
    map->fName = intern(name);
    map->fFile = intern(file);
    map->fMapGlobal = global ? 1 : 0;
    if (forInsertedImage)
        map->fOrder = topLevel + 1;
    return commitNew(map, reused);
}

PropInt *ObjStore::createPropInt(const ObjHeader *owner, const QString &name, std::int32_t value)
{
    if (!usable(owner))
        return nullptr;
    bool reused = false;
    PropInt *attribute = allocate<PropInt>(kPropInt, reused);
    if (attribute == nullptr)
        return nullptr;
    attribute->fName = intern(name);
    attribute->fObjType = owner->typeId;
    attribute->fObjID = owner->fID;
    attribute->fValue = value;
    return commitNew(attribute, reused);
}

PropText *ObjStore::createPropText(const ObjHeader *owner, const QString &name, const QString &value)
{
    if (!usable(owner))
        return nullptr;
    bool reused = false;
    PropText *attribute = allocate<PropText>(kPropText, reused);
    if (attribute == nullptr)
        return nullptr;
    attribute->fName = intern(name);
    attribute->fObjType = owner->typeId;
    attribute->fObjID = owner->fID;
    attribute->fValue = intern(value);
    return commitNew(attribute, reused);
}

// No open check is needed here because allocate returns null when the store is closed;
// createVStyle relies on the same.
GPSLog *ObjStore::createGPSLog(TimeTicks utc, double speedKmh)
{
    bool reused = false;
    GPSLog *record = allocate<GPSLog>(kGPSLog, reused);
    if (record == nullptr)
        return nullptr;
    record->setUtc(utc);
    record->fGPSSpeed = speedKmh;
    return commitNew(record, reused);
}

VStyle *ObjStore::createVStyle(const QString &name, std::uint8_t defineType)
{
    bool reused = false;
    VStyle *style = allocate<VStyle>(kVStyle, reused);
    if (style == nullptr)
        return nullptr;
    style->fName = intern(name);
    style->fVSDefineType = defineType;
    return commitNew(style, reused);
}

// The chain operations of track points and via points create their objects elsewhere.
template WP *ObjStore::allocate<WP>(int, bool &);
// The templates are defined in this file, so these instantiations let other files link to them.
template GPSLog *ObjStore::allocate<GPSLog>(int, bool &);
template WP *ObjStore::commitNew<WP>(WP *, bool);
template VP *ObjStore::allocate<VP>(int, bool &);
template VP *ObjStore::commitNew<VP>(VP *, bool);

// ---- queries ----

namespace {

// Turns ids from the database into objects in memory. Ids that find cannot resolve are skipped,
// and the rest keep their order.
template <class T>
std::vector<T *> resolve(ObjStore &store, int typeId, const std::vector<std::int32_t> &ids)
{
    std::vector<T *> objects;
    objects.reserve(ids.size());
    for (const std::int32_t id : ids) {
        if (ObjHeader *object = store.find(typeId, id))
            objects.push_back(static_cast<T *>(object));
    }
    return objects;
}

using SqlValue = StoreDb_C::SqlValue;

// The fragments of a filtered query; values go to placeholders in the order they are added.
struct WhereBuilder {
    // Each fragment begins with AND so that it can follow the fZero=0 condition that where() puts
    // first.
    std::string fragments;
    std::vector<SqlValue> values;

    void equals(const char *column, std::int64_t value)
    {
        fragments += "AND " + std::string(column) + " = ? ";
        values.emplace_back(value);
    }
    void pixelBox(const char *xColumn, const char *yColumn, const PixelBox &box)
    {
        // An unset box adds no condition.
        if (!box.isSet())
            return;
        fragments += "AND ( " + std::string(xColumn) + " BETWEEN ? AND ? ) AND ( " + yColumn + " BETWEEN ? AND ? ) ";
        values.insert(values.end(), {SqlValue(std::int64_t{box.left}), SqlValue(std::int64_t{box.right}),
                                     SqlValue(std::int64_t{box.top}), SqlValue(std::int64_t{box.bottom})});
    }
    void realBox(const char *xColumn, const char *yColumn, const GeoBox &box)
    {
        // A degenerate box adds no condition, so a flat geographic box does not filter.
        if (box.isDegenerate())
            return;
        fragments += "AND ( " + std::string(xColumn) + " BETWEEN ? AND ? ) AND ( " + yColumn + " BETWEEN ? AND ? ) ";
        values.insert(values.end(), {SqlValue(box.minX), SqlValue(box.maxX), SqlValue(box.minY), SqlValue(box.maxY)});
    }
    // Example: one equals on fMapID gives WHERE fZero=0 AND fMapID = ? followed by blanks. With
    // fOrder as the order column it ends in ORDER BY fOrder ;, or without the final ; when
    // closingBlank is false.
    std::string where(const char *orderColumn = nullptr, bool closingBlank = true) const
    {
        std::string text = "WHERE fZero=0 " + fragments;
        if (orderColumn == nullptr)
            return text + " ";
        return text + " ORDER BY " + orderColumn + (closingBlank ? " ;" : "");
    }
};

} // namespace

std::vector<ObjHeader *> ObjStore::queryAll(int typeId)
{
    if (!isOpen())
        return {};
    return resolve<ObjHeader>(*this, typeId, m_db->queryAll(typeId));
}

std::vector<ObjHeader *> ObjStore::queryReferencing(int typeId, const ObjHeader *referenced)
{
    if (!usable(referenced))
        return {};
    // The column is chosen from the pair of kinds, so one query serves any reference from typeId
    // to the referenced kind.
    const char *column = ReferenceColumn(typeId, referenced->typeId);
    return resolve<ObjHeader>(*this, typeId, m_db->queryReferencing(typeId, column, referenced->fID));
}

std::vector<ObjHeader *> ObjStore::queryReferencing(int typeId, const ObjHeader *first, const ObjHeader *second)
{
    if (!usable(first) || !usable(second))
        return {};
    const char *firstColumn = ReferenceColumn(typeId, first->typeId);
    const char *secondColumn = ReferenceColumn(typeId, second->typeId);
    return resolve<ObjHeader>(*this, typeId,
                              m_db->queryReferencing(typeId, firstColumn, first->fID, secondColumn, second->fID));
}

std::vector<ObjHeader *> ObjStore::queryAttributes(int attributeTypeId, ObjRef owner)
{
    if (!isOpen())
        return {};
    return resolve<ObjHeader>(*this, attributeTypeId, m_db->queryAttributes(attributeTypeId, owner));
}

std::vector<POI *> ObjStore::queryPlaceMarks(const PoiFilter &filter)
{
    if (!isOpen())
        return {};
    WhereBuilder where;
    if (filter.mapId != 0)
        where.equals("fMapID", filter.mapId);
    where.pixelBox("fLongitude", "fLatitude", filter.pixelBox);
    where.realBox("fRealLong", "fRealLati", filter.box);
    return resolve<POI>(*this, kPOI, m_db->queryFiltered(kPOI, where.where(), where.values));
}

std::vector<CP *> ObjStore::queryControlPoints(const PoiFilter &filter)
{
    if (!isOpen())
        return {};
    WhereBuilder where;
    if (filter.mapId != 0)
        where.equals("fParentID", filter.mapId);
    where.pixelBox("fPosX", "fPosY", filter.pixelBox);
    where.realBox("fLongitude", "fLatitude", filter.box);
    return resolve<CP>(*this, kCP, m_db->queryFiltered(kCP, where.where(), where.values));
}

std::vector<WP *> ObjStore::queryTrackPoints(const PointFilter &filter)
{
    if (!isOpen())
        return {};
    WhereBuilder where;
    if (filter.mapId != 0)
        where.equals("fMapID", filter.mapId);
    where.pixelBox("fPosX", "fPosY", filter.pixelBox);
    where.realBox("fLongitude", "fLatitude", filter.box);
    // The order range applies only when orderFrom is non-zero and orderTo is not negative; both
    // ends are included.
    if (filter.orderFrom != 0 && filter.orderTo >= 0) {
        where.fragments += "AND ( fOrder BETWEEN ? AND ? ) ";
        where.values.emplace_back(std::int64_t{filter.orderFrom});
        where.values.emplace_back(std::int64_t{filter.orderTo});
    }
    return resolve<WP>(*this, kWP, m_db->queryFiltered(kWP, where.where("fOrder"), where.values));
}

std::vector<Line *> ObjStore::queryLines(const LineFilter &filter)
{
    if (!isOpen())
        return {};
    WhereBuilder where;
    if (filter.parentId != 0)
        where.equals("fParentID", filter.parentId);
    if (filter.mapId != 0)
        where.equals("fMapID", filter.mapId);
    if (filter.groupsOnly)
        where.equals("fIsGroup", 1);
    return resolve<Line>(*this, kLine, m_db->queryFiltered(kLine, where.where(), where.values));
}

std::vector<Map *> ObjStore::queryMaps(const MapFilter &filter)
{
    if (!isOpen())
        return {};
    WhereBuilder where;
    // Modes 1 and 2 select non-global and global maps; any other value leaves this unfiltered, and
    // the same holds for calculatedMode below.
    if (filter.globalMode == 1 || filter.globalMode == 2)
        where.equals("fMapGlobal", filter.globalMode == 2 ? 1 : 0);
    if (filter.calculatedMode == 1 || filter.calculatedMode == 2)
        where.equals("fBeCal", filter.calculatedMode == 2 ? 1 : 0);
    if (filter.parentId != 0)
        where.equals("fParentID", filter.parentId);
    return resolve<Map>(*this, kMap, m_db->queryFiltered(kMap, where.where("fOrder", false), where.values));
}

std::vector<VP *> ObjStore::queryViaPoints(std::int32_t lineId, std::int32_t trackPointId)
{
    if (!isOpen())
        return {};
    WhereBuilder where;
    if (lineId != 0)
        where.equals("fParentID", lineId);
    if (trackPointId != 0)
        where.equals("fWPID", trackPointId);
    return resolve<VP>(*this, kVP, m_db->queryFiltered(kVP, where.where("fOrder"), where.values));
}

// Scans every slot of the kind in id order in memory, not in the database. Only live links count,
// and an empty end matches any end.
std::vector<LinkObj *> ObjStore::linksFrom(int linkTypeId, ObjRef start, std::optional<ObjRef> end)
{
    std::vector<LinkObj *> links;
    if (!isOpen() || (linkTypeId != kNTag && linkTypeId != kFTag && linkTypeId != kVSTag && linkTypeId != kVal))
        return links;
    const std::int32_t count = slotCount(linkTypeId);
    for (std::int32_t id = 1; id <= count; ++id) {
        auto *link = static_cast<LinkObj *>(find(linkTypeId, id));
        if (link->isLive() && link->start() == start && (!end || link->end() == *end))
            links.push_back(link);
    }
    return links;
}

// Same scan as linksFrom, matching only the end.
std::vector<LinkObj *> ObjStore::linksTo(int linkTypeId, ObjRef end)
{
    std::vector<LinkObj *> links;
    if (!isOpen() || (linkTypeId != kNTag && linkTypeId != kFTag && linkTypeId != kVSTag && linkTypeId != kVal))
        return links;
    const std::int32_t count = slotCount(linkTypeId);
    for (std::int32_t id = 1; id <= count; ++id) {
        auto *link = static_cast<LinkObj *>(find(linkTypeId, id));
        if (link->isLive() && link->end() == end)
            links.push_back(link);
    }
    return links;
}

} // namespace pictrail
