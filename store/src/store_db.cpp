/*
 * Keeps the program's records in an SQLite file. A summary table holds one row per kind (its type
 * id, layout code, record count, free count and table name), and row 0 carries the schema version.
 * Each kind has its own table whose rows are an id, a deleted mark and that layout's columns.
 * StoreDb_C caches each prepared statement by its text and opens a transaction on the first read
 * or write, holding it until commit, flush or close; counter changes are queued and written at
 * commit. FieldBinder and FieldReader walk a record's fields through visitFields, so field order
 * must match the layout's column order. upgradeFrom brings version 9 files up to 12 before
 * loadKind reads rows.
 */
#include "store_db_p.h"

#include "core/cformat.h"

#include <sqlite3.h>

#include <cstring>

namespace pictrail {

namespace {

QString toSql(const std::string &text)
{
    return QString::fromStdString(text);
}

// Binds a text that lives only for the call: SQLite takes its own copy.
void bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    // The length is in bytes, two per UTF-16 unit, so "abc" is bound as 6 bytes.
    sqlite3_bind_text16(statement, index, text.utf16(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
}

// "%s INT PRIMARY KEY, %s INT, <column> <type>, ..." for a layout, with the names filled in.
std::string columnDeclarations(const LayoutDef &layout)
{
    // Every kind table starts with the id and the deleted mark (fZero). Layout columns therefore
    // begin at column 2, which bindRow and FieldReader both rely on.
    std::string text = "fID INT PRIMARY KEY, fZero INT";
    for (const ColumnDef &column : layout.columns) {
        text += ", ";
        text += column.name;
        text += ' ';
        text += column.sqlType;
    }
    return text;
}

std::string createTableText(const KindDef &kind)
{
    const LayoutDef *layout = LayoutOf(kind.layout);
    // For example, a layout with the single column fName TEXT gives "CREATE TABLE T (fID INT
    // PRIMARY KEY, fZero INT, fName TEXT);".
    return "CREATE TABLE " + std::string(kind.table) + " (" + columnDeclarations(*layout) + ");";
}

// The layout's tail "ORDER BY fOrder" for categories and maps, a single blank otherwise.
const char *orderTail(int typeId)
{
    const int layout = LayoutCodeOf(typeId);
    // The single blank keeps the formatted query valid when it is placed after the WHERE clause.
    return layout == 1 || layout == 16 ? "ORDER BY fOrder" : " ";
}

} // namespace

class StoreDb_C::Statement {
public:
    // Owns the SQLite statement and finalizes it on destruction; copying is deleted so finalize
    // runs exactly once.
    explicit Statement(sqlite3_stmt *statement) : m_statement(statement) {}
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    sqlite3_stmt *get() const { return m_statement; }
    void rewind()
    {
        // Reset and clear the bindings so a reused statement starts with every parameter NULL, not
        // with the previous caller's values.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    // Steps to the next row; false at the end or on an error (then `failed` tells).
    bool nextRow()
    {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        // m_failed stays set until clearFailure, which prepare calls when it hands out a cached
        // statement.
        m_failed = result != SQLITE_DONE;
        return false;
    }
    // Runs a statement that returns no rows.
    bool run()
    {
        const int result = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        return result == SQLITE_DONE || result == SQLITE_ROW;
    }
    bool failed() const { return m_failed; }
    void clearFailure() { m_failed = false; }

private:
    sqlite3_stmt *m_statement;
    bool m_failed = false;
};

namespace {

// Binds the persisted fields of a record, in column order, from parameter `index` on.
struct FieldBinder {
    sqlite3_stmt *statement;
    int index;

    void operator()(const InternedText &text)
    {
        // Pooled texts outlive the statement's step, so SQLite may keep the pointer.
        const QString &value = text.str();
        sqlite3_bind_text16(statement, index++, value.utf16(), static_cast<int>(value.size() * 2), SQLITE_STATIC);
    }
    // Integers narrower than int are widened and bound as integer values.
    void operator()(std::int32_t value) { sqlite3_bind_int(statement, index++, value); }
    void operator()(std::uint8_t value) { sqlite3_bind_int(statement, index++, value); }
    void operator()(std::uint16_t value) { sqlite3_bind_int(statement, index++, value); }
    void operator()(double value) { sqlite3_bind_double(statement, index++, value); }
};

// Reads the persisted fields of a record from column `index` on.
struct FieldReader {
    sqlite3_stmt *statement;
    int index;
    const std::function<InternedText(const QString &)> &intern;

    void operator()(InternedText &text)
    {
        const void *value = sqlite3_column_text16(statement, index);
        // The byte count is taken after sqlite3_column_text16, so it measures the UTF-16 form.
        const int bytes = sqlite3_column_bytes16(statement, index);
        ++index;
        // A NULL column gives an empty InternedText; any other text goes through the caller's
        // intern function.
        text = value == nullptr ? InternedText() : intern(QString(static_cast<const QChar *>(value), bytes / 2));
    }
    // Integer columns narrow to the field's width; a DOUBLE column read into an integer field
    // (a place mark's pixel position) is truncated toward zero.
    void operator()(std::int32_t &value) { value = sqlite3_column_int(statement, index++); }
    // Only the low 8 bits are kept, so a stored 300 reads as 44; the 16-bit reader turns 70000
    // into 4464.
    void operator()(std::uint8_t &value) { value = static_cast<std::uint8_t>(sqlite3_column_int(statement, index++)); }
    void operator()(std::uint16_t &value)
    {
        value = static_cast<std::uint16_t>(sqlite3_column_int(statement, index++));
    }
    void operator()(double &value) { value = sqlite3_column_double(statement, index++); }
};

// Binds a record's persisted fields from parameter `index` on; the index after them.
int bindFields(sqlite3_stmt *statement, int index, ObjHeader &object)
{
    FieldBinder binder{statement, index};
    // withRecordType maps the runtime typeId to the record's static type. For an unknown type it
    // yields the false default, nothing is bound, and the returned index is unchanged.
    withRecordType(
        object.typeId,
        [&](auto tag) {
            visitFields(static_cast<typename decltype(tag)::type &>(object), binder);
            return true;
        },
        false);
    return binder.index;
}

// Binds a record's row (its id, its deleted mark, its fields) from parameter `index` on; the index after it.
int bindRow(sqlite3_stmt *statement, int index, ObjHeader &object)
{
    sqlite3_bind_int(statement, index, object.fID);
    sqlite3_bind_int(statement, index + 1, object.deleted);
    // Parameters index and index + 1 take fID and the deleted mark, and the fields follow.
    // Starting at 1 with a three-column layout, this uses 1..5 and returns 6.
    return bindFields(statement, index + 2, object);
}

struct FieldCounter {
    int count = 0;
    template <class Field>
    void operator()(Field &)
    {
        ++count;
    }
};

} // namespace

StoreDb_C::StoreDb_C() = default;

StoreDb_C::~StoreDb_C()
{
    // Closing commits any open transaction, so destroying the store keeps what was written.
    close();
}

bool StoreDb_C::open(const QString &path)
{
    // A store's connection is used by the thread that owns the store, one call at a time: SQLite's own
    // locks around every call (one for each value bound, one for each block it allocates) would only cost,
    // and cost most once the program runs a second thread (an import reads its file on one). Set before
    // SQLite's first use; later it changes nothing.
    static const bool configured =
        (sqlite3_config(SQLITE_CONFIG_MULTITHREAD), sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0), true);
    (void)configured;
    // sqlite3_open16 may hand back a connection even when it fails, and that connection must still
    // be closed.
    if (sqlite3_open16(path.utf16(), &m_db) != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    // Writes skip syncing to disk until flush switches to FULL. count_changes off keeps
    // data-changing statements from returning a row count.
    return exec(QStringLiteral("PRAGMA synchronous = OFF;")) && exec(QStringLiteral("PRAGMA count_changes = 0;"));
}

void StoreDb_C::close()
{
    if (m_db == nullptr)
        return;
    commit();
    // The cached raw pointers are nulled before m_statements frees the statements they point at.
    m_insertStatements.fill(nullptr);
    m_updateStatements.fill(nullptr);
    m_manyRowsStatements.fill(nullptr);
    m_statements.clear();
    sqlite3_close(m_db);
    m_db = nullptr;
}

void StoreDb_C::rollbackAndClose()
{
    if (m_db == nullptr)
        return;
    m_insertStatements.fill(nullptr);
    m_updateStatements.fill(nullptr);
    m_manyRowsStatements.fill(nullptr);
    // Queued counters are dropped, so counts that belong to rolled-back rows never reach the file.
    m_pendingCounters.fill({});
    if (m_inTransaction)
        exec(QStringLiteral("ROLLBACK TRANSACTION;"));
    m_statements.clear();
    m_inTransaction = false;
    sqlite3_close(m_db);
    m_db = nullptr;
}

StoreDb_C::Statement *StoreDb_C::prepare(const QString &text)
{
    if (m_db == nullptr)
        return nullptr;
    // Statements are cached by their full text, so the same SQL always reuses one prepared
    // statement. A cached statement comes back reset, with no bindings and its failure flag
    // cleared.
    const auto cached = m_statements.find(text);
    if (cached != m_statements.end()) {
        cached->second->rewind();
        cached->second->clearFailure();
        return cached->second.get();
    }
    sqlite3_stmt *statement = nullptr;
    // A null statement, as from empty or comment-only text, counts as failure. A failed prepare is
    // not cached, so the same text is tried again next time.
    if (sqlite3_prepare16_v3(m_db, text.utf16(), static_cast<int>(text.size() * 2), SQLITE_PREPARE_PERSISTENT,
                             &statement, nullptr) != SQLITE_OK ||
        statement == nullptr) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    auto &entry = m_statements[text];
    entry = std::make_unique<Statement>(statement);
    return entry.get();
}

bool StoreDb_C::exec(const QString &text)
{
    Statement *statement = prepare(text);
    return statement != nullptr && statement->run();
}

bool StoreDb_C::begin()
{
    if (m_db == nullptr)
        return false;
    // Nested begins are flattened: one transaction lasts until commit.
    if (m_inTransaction)
        return true;
    m_inTransaction = exec(QStringLiteral("BEGIN TRANSACTION;"));
    return m_inTransaction;
}

bool StoreDb_C::commit()
{
    if (!m_inTransaction)
        return true;
    // Pending counters are written inside the transaction so they commit together with the rows.
    // The store counts as outside the transaction even if COMMIT then fails.
    const bool counted = writePendingCounters();
    m_inTransaction = false;
    return exec(QStringLiteral("COMMIT TRANSACTION;")) && counted;
}

bool StoreDb_C::flush(const std::function<std::pair<std::int32_t, std::int32_t>(int typeId)> &counters)
{
    if (m_db == nullptr)
        return false;
    // Durable means synchronous while the transaction commits, not only afterwards.
    exec(QStringLiteral("PRAGMA synchronous = FULL;"));
    commit();
    // The version row (type 0) has no counters of its own.
    bool ok = writeCounters(0, 0, 0);
    for (const KindDef &kind : KindTable()) {
        const auto [objNo, freeNo] = counters(kind.typeId);
        ok = writeCounters(kind.typeId, objNo, freeNo) && ok;
    }
    exec(QStringLiteral("PRAGMA synchronous = OFF;"));
    return ok;
}

bool StoreDb_C::createSchema()
{
    if (!begin())
        return false;
    // The summary table: type id, layout code, record count, free count and table name. The row
    // with type 0 holds the schema version in fDBType.
    if (!exec(toSql(cformat("CREATE TABLE %s (%s INT, %s INT, %s INT, %s INT, %s VARCHAR(128));", kSummaryTable,
                            "fUserType", "fDBType", "fObjNo", "fObjFreeNo", "fTypeName"))))
        return false;
    const QString insert = toSql(cformat("INSERT INTO %s VALUES(?, ?, ?, ?, ?);", kSummaryTable));
    auto insertSummaryRow = [&](int userType, int dbType, const char *name) {
        Statement *statement = prepare(insert);
        if (statement == nullptr)
            return false;
        sqlite3_bind_int(statement->get(), 1, userType);
        sqlite3_bind_int(statement->get(), 2, dbType);
        sqlite3_bind_int(statement->get(), 3, 0);
        sqlite3_bind_int(statement->get(), 4, 0);
        // Only the version row has a NULL name.
        if (name != nullptr)
            bindText(statement->get(), 5, QString::fromLatin1(name));
        else
            sqlite3_bind_null(statement->get(), 5);
        return statement->run();
    };
    if (!insertSummaryRow(0, kSchemaVersion, nullptr))
        return false;
    for (const KindDef &kind : KindTable()) {
        if (!insertSummaryRow(kind.typeId, kind.layout, kind.table))
            return false;
    }
    for (const KindDef &kind : KindTable()) {
        if (!exec(toSql(createTableText(kind))))
            return false;
    }
    return true;
}

StoreOpenResult StoreDb_C::readSummary(std::vector<SummaryRow_S> &rows)
{
    rows.clear();
    if (!begin())
        return StoreOpenResult::CannotOpen;
    Statement *statement = prepare(toSql(cformat("SELECT * FROM %s", kSummaryTable)));
    if (statement == nullptr)
        return StoreOpenResult::SummaryFailed;
    // Fewer than five columns means the file is not a store of this shape.
    if (sqlite3_column_count(statement->get()) < 5)
        return StoreOpenResult::SummaryMismatch;
    while (statement->nextRow()) {
        sqlite3_stmt *s = statement->get();
        SummaryRow_S row;
        row.userType = sqlite3_column_int(s, 0);
        row.dbType = sqlite3_column_int(s, 1);
        row.objNo = sqlite3_column_int(s, 2);
        row.objFreeNo = sqlite3_column_int(s, 3);
        const void *name = sqlite3_column_text16(s, 4);
        if (name != nullptr)
            row.typeName = QString(static_cast<const QChar *>(name), sqlite3_column_bytes16(s, 4) / 2);
        rows.push_back(row);
    }
    if (statement->failed())
        return StoreOpenResult::SummaryFailed;
    // An empty summary counts as a mismatch, because a store made by createSchema always has the
    // version row.
    return rows.empty() ? StoreOpenResult::SummaryMismatch : StoreOpenResult::Ok;
}

StoreOpenResult StoreDb_C::upgradeFrom(int version)
{
    const QString insertSummary = toSql(cformat("INSERT INTO %s VALUES(?, ?, ?, ?, ?);", kSummaryTable));
    auto insertSummaryRow = [&](int userType, int dbType, const char *name) {
        Statement *statement = prepare(insertSummary);
        if (statement == nullptr)
            return false;
        sqlite3_bind_int(statement->get(), 1, userType);
        sqlite3_bind_int(statement->get(), 2, dbType);
        sqlite3_bind_int(statement->get(), 3, 0);
        sqlite3_bind_int(statement->get(), 4, 0);
        bindText(statement->get(), 5, QString::fromLatin1(name));
        return statement->run();
    };
    // The version is kept in fDBType of the row whose fUserType is 0.
    auto setVersion = [&](int to) {
        return exec(toSql(cformat("UPDATE %s SET %s=%d WHERE %s=0", kSummaryTable, "fDBType", to, "fUserType")));
    };
    // "ALTER TABLE %s ADD %s" followed by the column's type clause as each step words it.
    auto alter = [&](int typeId, const char *column, const char *typeClause) {
        return exec(toSql(cformat("ALTER TABLE %s ADD %s", TableNameOf(typeId), column) + typeClause));
    };
    auto drop = [&](int typeId) { return exec(toSql(cformat("DROP TABLE %s ;", TableNameOf(typeId)))); };
    auto create = [&](int typeId) { return exec(toSql(createTableText(*KindOf(typeId)))); };

    if (!begin())
        return StoreOpenResult::UpgradeFailed;
    // Each step runs only from its exact version and then passes to the next, so a version 9 file
    // goes 9 to 10 to 11 to 12 in one call. Every step runs inside the one open transaction.
    if (version == 9) {
        if (!setVersion(10))
            return StoreOpenResult::UpgradeFailed;
        Statement *count = prepare(toSql(cformat("SELECT COUNT(*) FROM %s;", kSummaryTable)));
        if (count == nullptr || !count->nextRow())
            return StoreOpenResult::UpgradeFailed;
        // The new kinds take the next type ids after the existing rows. With 17 rows they get 17,
        // 18 and 19, with layout codes 17 to 19.
        const int rowCount = sqlite3_column_int(count->get(), 0);
        // Reset so the count statement is not left mid-read before the statements that follow.
        count->rewind();
        const char *names[] = {"PropInt", "PropDouble", "PropText"};
        for (int i = 0; i < 3; ++i) {
            if (!insertSummaryRow(rowCount + i, 17 + i, names[i]))
                return StoreOpenResult::UpgradeFailed;
        }
        const bool ok = create(kPropInt) && create(kPropDouble) && create(kPropText) &&
                        alter(kTypeD, "fOrder", " INT DEFAULT 0 ;") && alter(kMap, "fOrder", " INT DEFAULT 0 ;") &&
                        alter(kMap, "fMapLevel", " INT DEFAULT 0;") && alter(kMap, "fMapGSize", " INT DEFAULT 0;") &&
                        alter(kMap, "fMapWidth", " INT DEFAULT 0;") && alter(kMap, "fMapHeight", " INT DEFAULT 0;");
        if (!ok)
            return StoreOpenResult::UpgradeFailed;
        version = 10;
    }
    if (version == 10) {
        const char *addDouble = " DOUBLE DEFAULT 0 ;";
        const char *addInt = " INT DEFAULT 0 ;";
        bool ok = setVersion(11) && alter(kCP, "fName", " TEXT;") && alter(kPOI, "fRealLong", addDouble) &&
                  alter(kPOI, "fRealLati", addDouble) && alter(kWP, "fPosX", addInt) && alter(kWP, "fPosY", addInt) &&
                  alter(kMap, "fMapGlobal", addInt);
        for (const char *corner : {"fMapLBLong", "fMapLBLati", "fMapLULong", "fMapLULati", "fMapRULong", "fMapRULati",
                                   "fMapRBLong", "fMapRBLati"})
            ok = ok && alter(kMap, corner, addDouble);
        if (!ok)
            return StoreOpenResult::UpgradeFailed;
        version = 11;
    }
    if (version == 11) {
        // The waypoint and line tables are dropped and recreated in the current layout, losing
        // their rows. The four new kinds get summary rows and tables.
        bool ok = drop(kWP) && drop(kLine) && insertSummaryRow(kVP, 20, "VP") &&
                  insertSummaryRow(kGPSLog, 21, "GPSLog") && insertSummaryRow(kVStyle, 22, "VStyle") &&
                  insertSummaryRow(kVSTag, 4, "VSTag");
        for (int typeId : {kWP, kLine, kVP, kGPSLog, kVStyle, kVSTag})
            ok = ok && create(typeId);
        ok = ok && alter(kPOI, "fAltitude", " DOUBLE DEFAULT 0 ;") && alter(kTypeD, "fUserFlag", " INT DEFAULT 9 ;") &&
             alter(kTypeD, "fVStyleID", " INT DEFAULT 0 ;") && alter(kValD, "fUserFlag", " INT DEFAULT 0 ;") &&
             alter(kTagD, "fDescription", " VARCHAR(256) ;") && alter(kTagD, "fUserText", " TEXT ;") &&
             alter(kFileD, "fDescription", " VARCHAR(256) ;") && alter(kFileD, "fUserText", " TEXT ;") &&
             // The dropped tables start empty: their counters must say so, or no later open
             // could read them.
             writeCounters(kWP, 0, 0) && writeCounters(kLine, 0, 0) && setVersion(12);
        if (!ok)
            return StoreOpenResult::UpgradeFailed;
    }
    // Any version other than 9, 10 or 11 passes through untouched and reports Ok.
    return StoreOpenResult::Ok;
}

StoreOpenResult StoreDb_C::loadKind(int typeId, TypeSlotBase &slot, std::int32_t objNo,
                                    const std::function<InternedText(const QString &)> &intern)
{
    if (!begin())
        return StoreOpenResult::CannotOpen;
    // A kind with no records needs no table read.
    if (objNo <= 0)
        return StoreOpenResult::Ok;
    Statement *statement = prepare(toSql(cformat("SELECT * FROM %s ;", TableNameOf(typeId))));
    if (statement == nullptr)
        return StoreOpenResult::BadRows;
    sqlite3_stmt *s = statement->get();
    const LayoutDef *layout = LayoutOf(LayoutCodeOf(typeId));
    // The table must have at least the id, the deleted mark and every layout column.
    if (sqlite3_column_count(s) < 2 + static_cast<int>(layout->columns.size()))
        return StoreOpenResult::BadRows;

    for (std::int32_t n = 1; n <= objNo; ++n) {
        // Rows must arrive with ids 1, 2, ... objNo and no gaps; a missing row or an id out of
        // place rejects the whole kind. Rows after objNo are never read.
        if (!statement->nextRow() || sqlite3_column_int64(s, 0) != n) {
            statement->rewind();
            return StoreOpenResult::BadRows;
        }
        ObjHeader &object = slot.appendSlot();
        const bool ok = withRecordType(
            typeId,
            [&](auto tag) {
                using Record = typename decltype(tag)::type;
                auto &record = static_cast<Record &>(object);
                record.typeId = static_cast<std::uint8_t>(typeId);
                record.fID = n;
                // Any nonzero mark counts as deleted.
                record.deleted = sqlite3_column_int(s, 1) != 0 ? 1 : 0;
                visitFields(record, FieldReader{s, 2, intern});
                return true;
            },
            false);
        if (!ok)
            return StoreOpenResult::BadKindTable;
        // Records that isLive rejects go on the free list by id, and fObjFreeNo counts them.
        if (!object.isLive()) {
            slot.freeList.push_back(n);
            ++slot.fObjFreeNo;
        }
    }
    statement->rewind();
    return StoreOpenResult::Ok;
}

// Keeps one statement per kind and direction, cached in the given array by type id and built from
// the layout on first use.
StoreDb_C::Statement *StoreDb_C::rowStatement(std::array<Statement *, kKindCount + 1> &cache, int typeId, bool insert)
{
    const LayoutDef *layout = LayoutOf(LayoutCodeOf(typeId));
    if (layout == nullptr)
        return nullptr;
    Statement *&statement = cache[static_cast<std::size_t>(typeId)];
    if (statement != nullptr) {
        statement->rewind();
        return statement;
    }
    if (insert) {
        // With three columns this gives "?, ?, ?, ?, ?": id, mark, then one placeholder per
        // column.
        std::string placeholders = "?, ?";
        for (std::size_t i = 0; i < layout->columns.size(); ++i)
            placeholders += ", ?";
        statement = prepare(toSql(cformat("INSERT INTO %s VALUES (%s);", TableNameOf(typeId), placeholders.c_str())));
    } else {
        // The update binds fZero first, then the columns, and fID last in the WHERE clause, in the
        // same order updateRow binds them.
        std::string assignments = "fZero=?";
        for (const ColumnDef &column : layout->columns) {
            assignments += ", ";
            assignments += column.name;
            assignments += "=?";
        }
        statement =
            prepare(toSql(cformat("UPDATE %s SET %s WHERE %s=? ;", TableNameOf(typeId), assignments.c_str(), "fID")));
    }
    return statement;
}

bool StoreDb_C::insertRow(ObjHeader &object)
{
    if (!begin())
        return false;
    Statement *statement = rowStatement(m_insertStatements, object.typeId, true);
    if (statement == nullptr)
        return false;
    bindRow(statement->get(), 1, object);
    return statement->run();
}

// The statement inserting `rows` rows of a kind at once (a kind always asks for the same number).
StoreDb_C::Statement *StoreDb_C::manyRowsStatement(int typeId, std::size_t rows)
{
    // Cached by type alone, so the row count is fixed by the first call for each kind.
    Statement *&statement = m_manyRowsStatements[static_cast<std::size_t>(typeId)];
    if (statement != nullptr) {
        statement->rewind();
        return statement;
    }
    std::string row = "(?, ?";
    for (std::size_t i = 0; i < LayoutOf(LayoutCodeOf(typeId))->columns.size(); ++i)
        row += ", ?";
    row += ')';
    std::string values = row;
    for (std::size_t i = 1; i < rows; ++i)
        values += ", " + row;
    statement = prepare(toSql(cformat("INSERT INTO %s VALUES %s;", TableNameOf(typeId), values.c_str())));
    return statement;
}

std::size_t StoreDb_C::insertRows(std::span<ObjHeader *const> objects)
{
    if (objects.empty() || !begin())
        return 0;
    // All objects are taken to be of the first object's kind.
    const int typeId = objects.front()->typeId;
    const LayoutDef *layout = LayoutOf(LayoutCodeOf(typeId));
    if (layout == nullptr)
        return 0;
    // About as many values a statement as SQLite binds fastest: more rows a statement gain nothing.
    constexpr std::size_t kValuesPerStatement = 512;
    const std::size_t valuesPerRow = 2 + layout->columns.size();
    // A layout of 10 columns has 12 values a row, giving 42 rows a statement. Very wide layouts
    // still get at least 2 rows.
    const std::size_t rowsPerStatement = std::max<std::size_t>(2, kValuesPerStatement / valuesPerRow);
    std::size_t written = 0;
    // Full batches use the multi-row statement; the remainder, smaller than one batch, goes in row
    // by row.
    while (objects.size() - written >= rowsPerStatement) {
        Statement *statement = manyRowsStatement(typeId, rowsPerStatement);
        if (statement == nullptr)
            break;
        int index = 1;
        for (std::size_t i = 0; i < rowsPerStatement; ++i)
            index = bindRow(statement->get(), index, *objects[written + i]);
        // A statement's rows go in all together or not at all.
        if (!statement->run())
            return written;
        written += rowsPerStatement;
    }
    // Stops at the first row that fails, so the count tells how many rows went in.
    while (written < objects.size() && insertRow(*objects[written]))
        ++written;
    return written;
}

bool StoreDb_C::updateRow(ObjHeader &object)
{
    if (!begin())
        return false;
    Statement *statement = rowStatement(m_updateStatements, object.typeId, false);
    if (statement == nullptr)
        return false;
    sqlite3_stmt *s = statement->get();
    sqlite3_bind_int(s, 1, object.deleted);
    // bindFields returns the parameter just after the fields, which is the WHERE fID placeholder.
    sqlite3_bind_int(s, bindFields(s, 2, object), object.fID);
    return statement->run();
}

bool StoreDb_C::updateCounters(int typeId, std::int32_t objNo, std::int32_t freeNo)
{
    // Counters are only queued here and written at commit; a later call for the same kind replaces
    // the earlier one.
    if (m_db == nullptr || typeId < 0 || typeId > kKindCount || !begin())
        return false;
    m_pendingCounters[static_cast<std::size_t>(typeId)] = {true, objNo, freeNo};
    return true;
}

bool StoreDb_C::writePendingCounters()
{
    bool ok = true;
    for (std::size_t typeId = 0; typeId < m_pendingCounters.size(); ++typeId) {
        PendingCounters &pending = m_pendingCounters[typeId];
        if (!pending.pending)
            continue;
        ok = writeCounters(static_cast<int>(typeId), pending.objNo, pending.freeNo) && ok;
        pending.pending = false;
    }
    return ok;
}

bool StoreDb_C::writeCounters(int typeId, std::int32_t objNo, std::int32_t freeNo)
{
    if (m_db == nullptr)
        return false;
    // Rows are matched on fUserType, so type 0 updates the version row.
    Statement *statement = prepare(
        toSql(cformat("UPDATE %s SET %s=?, %s=? WHERE %s=? ;", kSummaryTable, "fObjNo", "fObjFreeNo", "fUserType")));
    if (statement == nullptr)
        return false;
    sqlite3_bind_int(statement->get(), 1, objNo);
    sqlite3_bind_int(statement->get(), 2, freeNo);
    sqlite3_bind_int(statement->get(), 3, typeId);
    return statement->run();
}

std::vector<std::int32_t> StoreDb_C::collectIds(Statement *statement)
{
    std::vector<std::int32_t> ids;
    if (statement == nullptr)
        return ids;
    while (statement->nextRow())
        ids.push_back(sqlite3_column_int(statement->get(), 0));
    // Reset so the finished query lets go of its read before the statement is reused.
    statement->rewind();
    return ids;
}

std::vector<std::int32_t> StoreDb_C::queryAll(int typeId)
{
    if (KindOf(typeId) == nullptr || !begin())
        return {};
    // Only rows whose mark fZero is 0 are returned; maps and categories come back in fOrder order.
    return collectIds(prepare(
        toSql(cformat("SELECT %s FROM %s WHERE %s=0 %s;", "fID", TableNameOf(typeId), "fZero", orderTail(typeId)))));
}

std::vector<std::int32_t> StoreDb_C::queryReferencing(int typeId, const char *column, std::int32_t id)
{
    if (column == nullptr || !begin())
        return {};
    Statement *statement = prepare(toSql(cformat("SELECT %s FROM %s WHERE %s=0 AND %s=? %s;", "fID",
                                                 TableNameOf(typeId), "fZero", column, orderTail(typeId))));
    if (statement == nullptr)
        return {};
    sqlite3_bind_int(statement->get(), 1, id);
    return collectIds(statement);
}

std::vector<std::int32_t> StoreDb_C::queryReferencing(int typeId, const char *firstColumn, std::int32_t firstId,
                                                      const char *secondColumn, std::int32_t secondId)
{
    if (firstColumn == nullptr || secondColumn == nullptr || !begin())
        return {};
    Statement *statement =
        prepare(toSql(cformat("SELECT %s FROM %s WHERE %s=0 AND %s=? AND %s=? %s;", "fID", TableNameOf(typeId), "fZero",
                              firstColumn, secondColumn, orderTail(typeId))));
    if (statement == nullptr)
        return {};
    sqlite3_bind_int(statement->get(), 1, firstId);
    sqlite3_bind_int(statement->get(), 2, secondId);
    return collectIds(statement);
}

std::vector<std::int32_t> StoreDb_C::queryAttributes(int typeId, ObjRef owner)
{
    const int layout = LayoutCodeOf(typeId);
    // Only the attribute layouts 17 to 19 have the fObjType and fObjID columns.
    if (layout < 17 || layout > 19 || !begin())
        return {};
    Statement *statement = prepare(toSql(cformat("SELECT %s FROM %s WHERE %s=0 AND %s=? AND %s=?;", "fID",
                                                 TableNameOf(typeId), "fZero", "fObjType", "fObjID")));
    if (statement == nullptr)
        return {};
    sqlite3_bind_int(statement->get(), 1, owner.typeId);
    sqlite3_bind_int(statement->get(), 2, owner.id);
    return collectIds(statement);
}

std::vector<std::int32_t> StoreDb_C::queryFiltered(int typeId, const std::string &wherePart,
                                                   const std::vector<SqlValue> &values)
{
    if (KindOf(typeId) == nullptr || !begin())
        return {};
    // wherePart is placed into the SQL text as given. The values bind to its ? placeholders in
    // order, each one a 64-bit integer or a double.
    Statement *statement =
        prepare(toSql(cformat("SELECT %s FROM %s %s;", "fID", TableNameOf(typeId), wherePart.c_str())));
    if (statement == nullptr)
        return {};
    int index = 1;
    for (const SqlValue &value : values) {
        if (const auto *integer = std::get_if<std::int64_t>(&value))
            sqlite3_bind_int64(statement->get(), index++, *integer);
        else
            sqlite3_bind_double(statement->get(), index++, std::get<double>(value));
    }
    return collectIds(statement);
}

// Names the column through which a record of typeId points at a record of referencedTypeId, judged
// by their layout codes; null when there is no such link. For example, a line that points at
// another line uses fParentID.
const char *ReferenceColumn(int typeId, int referencedTypeId)
{
    const int layout = LayoutCodeOf(typeId);
    const int referenced = LayoutCodeOf(referencedTypeId);
    switch (layout) {
    case 1: // TypeD
    case 3: // ValD
        return referenced == 1 ? "fParentID" : nullptr;
    case 6:  // CP
    case 16: // Map
        return referenced == 16 ? "fParentID" : nullptr;
    case 7: // POI
        return referenced == 1 ? "fTypeID" : referenced == 16 ? "fMapID" : nullptr;
    case 8: // WP
        return referenced == 16 ? "fMapID" : nullptr;
    case 9: // Line
        return referenced == 1 ? "fTypeID" : referenced == 9 ? "fParentID" : referenced == 20 ? "fVPID" : nullptr;
    case 20: // VP
        return referenced == 1 ? "fTypeID" : referenced == 7 ? "fPOIID" : referenced == 9 ? "fParentID" : nullptr;
    default:
        return nullptr;
    }
}

} // namespace pictrail
