/*
 * Tests the object store's database file: the schema and summary table of a new file, the summary
 * counters, step-by-step upgrades of version 9 to 11 files built from SQL scripts, and the refusal
 * of damaged or non-database files without changing a byte. It also covers durability when the
 * process dies, text round-trips, a recording whose rows are refused part-way, and the place-mark,
 * category, line and map queries. RawDb opens the same file through SQLite directly, so tests can
 * plant old layouts, tamper with rows and inspect results independently of ObjStore. The query
 * tests run on the AStore fixture under the name AStoreQuery.
 */
#include "store_fixture.h"

#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

using namespace pictrail;
namespace fs = std::filesystem;

namespace {

// Direct access to a database file, independent of the store.
class RawDb {
public:
    // sqlite3_open creates the file when it is missing. The destructor closes the handle, and
    // copying is deleted so the handle is closed exactly once.
    explicit RawDb(const fs::path &path) { sqlite3_open(path.c_str(), &m_db); }
    ~RawDb() { sqlite3_close(m_db); }
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;

    // sqlite3_exec runs every semicolon-separated statement in sql in turn. On error it records a
    // non-fatal test failure with SQLite's message and returns false. sqlite3_free ignores a null
    // pointer.
    bool exec(const std::string &sql)
    {
        char *error = nullptr;
        const bool ok = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
        if (!ok)
            ADD_FAILURE() << sql << ": " << (error != nullptr ? error : "?");
        sqlite3_free(error);
        return ok;
    }

    // Only the first statement in sql is compiled. Every column is read as text, so numbers come
    // back as strings such as "12", and SQL NULL comes back as the string "NULL". The loop stops
    // at the first step that does not produce a row.
    std::vector<std::vector<std::string>> rows(const std::string &sql)
    {
        std::vector<std::vector<std::string>> result;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db);
            return result;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto *text = sqlite3_column_text(statement, i);
                row.emplace_back(text != nullptr ? reinterpret_cast<const char *>(text) : "NULL");
            }
            result.push_back(row);
        }
        sqlite3_finalize(statement);
        return result;
    }

    // Gives the first column of the first row, or an empty string when the query returns nothing.
    std::string value(const std::string &sql)
    {
        const auto result = rows(sql);
        return result.empty() || result.front().empty() ? std::string() : result.front().front();
    }

private:
    sqlite3 *m_db = nullptr;
};

QString qpath(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

// The tables as a version-9 database has them: kinds 1 to 12 in their first shapes.
const char *kVersion9Schema = R"(
CREATE TABLE ZV_KROLib (fUserType INT, fDBType INT, fObjNo INT, fObjFreeNo INT, fTypeName VARCHAR(128));
CREATE TABLE TypeD (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fIcon VARCHAR(256), fParentID INT, fValID INT);
CREATE TABLE TagD (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fObjType INT);
CREATE TABLE FileD (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fObjType INT);
CREATE TABLE ValD (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fParentID INT, fObjType INT, fNextID INT, fPrevID INT);
CREATE TABLE NTag (fID INT PRIMARY KEY, fZero INT, fStartType INT, fStartID INT, fEndType INT, fEndID INT);
CREATE TABLE FTag (fID INT PRIMARY KEY, fZero INT, fStartType INT, fStartID INT, fEndType INT, fEndID INT);
CREATE TABLE Val (fID INT PRIMARY KEY, fZero INT, fStartType INT, fStartID INT, fEndType INT, fEndID INT, fValue TEXT);
CREATE TABLE CP (fID INT PRIMARY KEY, fZero INT, fParentID INT, fPosX INT, fPosY INT, fLongitude DOUBLE, fLatitude DOUBLE);
CREATE TABLE POI (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(128), fTypeID INT, fMapID INT, fLongitude DOUBLE, fLatitude DOUBLE);
CREATE TABLE WP (fID INT PRIMARY KEY, fZero INT, fParentID INT, fNextID INT, fLongitude DOUBLE, fLatitude DOUBLE);
CREATE TABLE Line (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fTypeID INT);
CREATE TABLE Map (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fFile VARCHAR(256), fParentID INT, fBeCal INT);
INSERT INTO ZV_KROLib VALUES (0, 0, 0, 0, NULL);
INSERT INTO ZV_KROLib VALUES (1, 1, 1, 0, 'TypeD');
INSERT INTO ZV_KROLib VALUES (2, 2, 0, 0, 'TagD');
INSERT INTO ZV_KROLib VALUES (3, 2, 1, 0, 'FileD');
INSERT INTO ZV_KROLib VALUES (4, 3, 0, 0, 'ValD');
INSERT INTO ZV_KROLib VALUES (5, 4, 0, 0, 'NTag');
INSERT INTO ZV_KROLib VALUES (6, 4, 1, 0, 'FTag');
INSERT INTO ZV_KROLib VALUES (7, 5, 0, 0, 'Val');
INSERT INTO ZV_KROLib VALUES (8, 6, 0, 0, 'CP');
INSERT INTO ZV_KROLib VALUES (9, 7, 2, 1, 'POI');
INSERT INTO ZV_KROLib VALUES (10, 8, 3, 0, 'WP');
INSERT INTO ZV_KROLib VALUES (11, 9, 1, 0, 'Line');
INSERT INTO ZV_KROLib VALUES (12, 16, 1, 0, 'Map');
INSERT INTO TypeD VALUES (1, 0, 'Place Mark', 'Place Mark', 0, 0);
INSERT INTO FileD VALUES (1, 0, 'old.jpg', 5);
INSERT INTO FTag VALUES (1, 0, 9, 1, 3, 1);
INSERT INTO POI VALUES (1, 0, 'Old harbour', 1, 1, 120, 45);
INSERT INTO POI VALUES (2, 1, '', 0, 0, 0, 0);
INSERT INTO WP VALUES (1, 0, 1, 2, 121.0, 25.0);
INSERT INTO WP VALUES (2, 0, 1, 3, 121.1, 25.0);
INSERT INTO WP VALUES (3, 0, 1, 0, 121.2, 25.0);
INSERT INTO Line VALUES (1, 0, 'Old track', 0);
INSERT INTO Map VALUES (1, 0, 'Harbour map', 'harbour.jpg', 0, 1);
)";

// What the 9 to 10 step adds, written as a database of version 10 has it.
const char *kVersion10Additions = R"(
UPDATE ZV_KROLib SET fDBType=10 WHERE fUserType=0;
INSERT INTO ZV_KROLib VALUES (13, 17, 0, 0, 'PropInt');
INSERT INTO ZV_KROLib VALUES (14, 18, 0, 0, 'PropDouble');
INSERT INTO ZV_KROLib VALUES (15, 19, 1, 0, 'PropText');
CREATE TABLE PropInt (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fObjType INT, fObjID INT, fUserFlag INT, fValue INT);
CREATE TABLE PropDouble (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fObjType INT, fObjID INT, fUserFlag INT, fValue DOUBLE);
CREATE TABLE PropText (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fObjType INT, fObjID INT, fUserFlag INT, fValue TEXT);
INSERT INTO PropText VALUES (1, 0, 'kroAnnotate', 9, 1, 0, 'Memo of the harbour');
ALTER TABLE TypeD ADD fOrder INT DEFAULT 0;
ALTER TABLE Map ADD fOrder INT DEFAULT 0;
ALTER TABLE Map ADD fMapLevel INT DEFAULT 0;
ALTER TABLE Map ADD fMapGSize INT DEFAULT 0;
ALTER TABLE Map ADD fMapWidth INT DEFAULT 0;
ALTER TABLE Map ADD fMapHeight INT DEFAULT 0;
)";

// Version 11 adds real-world coordinates to POI and sets them for POI 1 only. The upgrade test
// expects 121.75 to survive only when it starts from a version 11 file.
const char *kVersion11Additions = R"(
UPDATE ZV_KROLib SET fDBType=11 WHERE fUserType=0;
ALTER TABLE CP ADD fName TEXT;
ALTER TABLE POI ADD fRealLong DOUBLE DEFAULT 0;
ALTER TABLE POI ADD fRealLati DOUBLE DEFAULT 0;
UPDATE POI SET fRealLong=121.75, fRealLati=25.15 WHERE fID=1;
ALTER TABLE WP ADD fPosX INT DEFAULT 0;
ALTER TABLE WP ADD fPosY INT DEFAULT 0;
ALTER TABLE Map ADD fMapGlobal INT DEFAULT 0;
ALTER TABLE Map ADD fMapLBLong DOUBLE DEFAULT 0;
ALTER TABLE Map ADD fMapLBLati DOUBLE DEFAULT 0;
ALTER TABLE Map ADD fMapLULong DOUBLE DEFAULT 0;
ALTER TABLE Map ADD fMapLULati DOUBLE DEFAULT 0;
ALTER TABLE Map ADD fMapRULong DOUBLE DEFAULT 0;
ALTER TABLE Map ADD fMapRULati DOUBLE DEFAULT 0;
ALTER TABLE Map ADD fMapRBLong DOUBLE DEFAULT 0;
ALTER TABLE Map ADD fMapRBLati DOUBLE DEFAULT 0;
)";

// ZV_KROLib holds the summary. The row with fUserType 0 carries the file version in fDBType, and
// each other row gives a kind's layout number, row count, free-row count and table name. The
// scripts apply cumulatively; the version 9 script leaves the version at 0, so the upgrade test
// sets it to 9 itself.
void createOldDatabase(const fs::path &path, int version)
{
    RawDb db(path);
    db.exec(kVersion9Schema);
    if (version >= 10)
        db.exec(kVersion10Additions);
    if (version >= 11)
        db.exec(kVersion11Additions);
}

// Each test gets a fresh temporary folder. The file does not exist until a store or RawDb opens
// it.
class ADatabaseFile : public ::testing::Test {
protected:
    pictrail::testing::TempDir dir;
    fs::path file = dir.path() / "zvuser.poi";

    // A valid current database with a few objects, closed.
    void writeProject()
    {
        // The store is destroyed at the end of the function, so the file is left closed with one
        // five-point line and one place mark.
        auto store = ObjStore::open(qpath(file));
        ASSERT_NE(store, nullptr);
        Line *line = store->createLine("Walk", store->lineCategory(), nullptr);
        for (int i = 0; i < 5; ++i)
            store->appendPoint(line, {121.5 + i * 0.001, 25.0, 10.0});
        store->createPOI("Harbour", 0, 0, {121.6, 25.1, 0.0}, store->placeMarkCategory(), nullptr);
    }

    // Opening must fail with `expected` and leave the file exactly as it was.
    void expectOpenFails(StoreOpenResult expected)
    {
        // Records the bytes before opening, so any write during a failed open, even one later
        // undone, shows up as a difference.
        const auto before = pictrail::testing::readBytes(file);
        // Preset to Ok so the test also fails if open returns null without reporting a reason.
        StoreOpenResult result = StoreOpenResult::Ok;
        EXPECT_EQ(ObjStore::open(qpath(file), &result), nullptr);
        EXPECT_EQ(result, expected) << StoreOpenResultText(result);
        EXPECT_EQ(pictrail::testing::readBytes(file), before) << "the file was changed";
        fs::path journal = file;
        // SQLite's rollback journal is named after the database with "-journal" appended. A failed
        // open must not leave one behind.
        journal += "-journal";
        EXPECT_FALSE(fs::exists(journal));
    }
};

// The inner scope closes the store before RawDb inspects the file. Tables are compared in rowid
// order of sqlite_master, which is their creation order. Kinds with the same columns share a
// layout number: TagD and FileD both use 2, and NTag, FTag and VSTag all use 4.
TEST_F(ADatabaseFile, isCreatedWithTheSummaryAndTheTablesOfEveryKind)
{
    {
        auto store = ObjStore::open(qpath(file));
        ASSERT_NE(store, nullptr);
    }
    RawDb db(file);
    EXPECT_EQ(db.value("PRAGMA encoding;"), "UTF-16le");
    std::vector<std::string> schema;
    for (const auto &row : db.rows("SELECT sql FROM sqlite_master WHERE type='table' ORDER BY rowid"))
        schema.push_back(row.front());
    const std::vector<std::string> expected = {
        "CREATE TABLE ZV_KROLib (fUserType INT, fDBType INT, fObjNo INT, fObjFreeNo INT, fTypeName VARCHAR(128))",
        "CREATE TABLE TypeD (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fIcon VARCHAR(256), fParentID INT, "
        "fValID INT, fOrder INT, fUserFlag INT, fVStyleID INT)",
        "CREATE TABLE TagD (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fObjType INT, fDescription "
        "VARCHAR(256), fUserText TEXT)",
        "CREATE TABLE FileD (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fObjType INT, fDescription "
        "VARCHAR(256), fUserText TEXT)",
        "CREATE TABLE ValD (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fParentID INT, fObjType INT, fNextID "
        "INT, fPrevID INT, fUserFlag INT)",
        "CREATE TABLE NTag (fID INT PRIMARY KEY, fZero INT, fStartType INT, fStartID INT, fEndType INT, fEndID INT)",
        "CREATE TABLE FTag (fID INT PRIMARY KEY, fZero INT, fStartType INT, fStartID INT, fEndType INT, fEndID INT)",
        "CREATE TABLE Val (fID INT PRIMARY KEY, fZero INT, fStartType INT, fStartID INT, fEndType INT, fEndID INT, "
        "fValue TEXT)",
        "CREATE TABLE CP (fID INT PRIMARY KEY, fZero INT, fParentID INT, fPosX INT, fPosY INT, fLongitude DOUBLE, "
        "fLatitude DOUBLE, fName TEXT)",
        "CREATE TABLE POI (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(128), fTypeID INT, fMapID INT, fLongitude "
        "DOUBLE, fLatitude DOUBLE, fRealLong DOUBLE, fRealLati DOUBLE, fAltitude DOUBLE)",
        "CREATE TABLE WP (fID INT PRIMARY KEY, fZero INT, fParentID INT, fNextID INT, fGPSLogID INT, fMapID INT, "
        "fPosX INT, fPosY INT, fLongitude DOUBLE, fLatitude DOUBLE, fAltitude DOUBLE, fOrder INT)",
        "CREATE TABLE Line (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fTypeID INT, fIsGroup INT, fParentID "
        "INT, fVPID INT, fStartID INT, fEndID INT, f1stWPID INT, fLstWPID INT, fMapID INT)",
        "CREATE TABLE Map (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fFile VARCHAR(256), fParentID INT, "
        "fBeCal INT, fOrder INT, fMapLevel INT, fMapGSize INT, fMapWidth INT, fMapHeight INT, fMapGlobal INT, "
        "fMapLBLong DOUBLE, fMapLBLati DOUBLE, fMapLULong DOUBLE, fMapLULati DOUBLE, fMapRULong DOUBLE, fMapRULati "
        "DOUBLE, fMapRBLong DOUBLE, fMapRBLati DOUBLE)",
        "CREATE TABLE PropInt (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fObjType INT, fObjID INT, "
        "fUserFlag INT, fValue INT)",
        "CREATE TABLE PropDouble (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fObjType INT, fObjID INT, "
        "fUserFlag INT, fValue DOUBLE)",
        "CREATE TABLE PropText (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fObjType INT, fObjID INT, "
        "fUserFlag INT, fValue TEXT)",
        "CREATE TABLE VP (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(128), fTypeID INT, fParentID INT, fPOIID INT, "
        "fWPID INT, fVPID INT, fOrder INT)",
        "CREATE TABLE GPSLog (fID INT PRIMARY KEY, fZero INT, fGPSTime1 INT, fGPSTime2 INT, fGPSSpeed DOUBLE)",
        "CREATE TABLE VStyle (fID INT PRIMARY KEY, fZero INT, fName VARCHAR(256), fVSDefineType INT, fVSStyleType "
        "INT, fVSPattern INT, fVSWidth INT, fVSHeight INT, fVSFColor INT, fVSBColor INT, fVSOColor INT, fVSFontSize "
        "INT, fVSFontName VARCHAR(128), fVSPatternName VARCHAR(128), fVSIconName VARCHAR(128))",
        "CREATE TABLE VSTag (fID INT PRIMARY KEY, fZero INT, fStartType INT, fStartID INT, fEndType INT, fEndID INT)",
    };
    EXPECT_EQ(schema, expected);

    const auto summary = db.rows("SELECT * FROM ZV_KROLib");
    // Twenty summary rows: the version row plus one row for each kind from 1 to 19. The version
    // row says 12, and the Map row counts a single row.
    ASSERT_EQ(summary.size(), 20u);
    EXPECT_EQ(summary[0], (std::vector<std::string>{"0", "12", "0", "0", "NULL"}));
    EXPECT_EQ(summary[12], (std::vector<std::string>{"12", "16", "1", "0", "Map"})); // the global map
    EXPECT_EQ(summary[19], (std::vector<std::string>{"19", "4", "0", "0", "VSTag"}));
    // A new file holds exactly one map, the global one, named GLOBAL and flagged with fMapGlobal
    // 1.
    EXPECT_EQ(db.rows("SELECT fID, fZero, fName, fMapGlobal FROM Map"),
              (std::vector<std::vector<std::string>>{{"1", "0", "GLOBAL", "1"}}));
}

// Deleting the second of three place marks keeps its row and marks it with fZero 1. The POI
// summary row therefore still counts 3 rows, with 1 free.
TEST_F(ADatabaseFile, keepsItsSummaryCountersInStepWithTheTables)
{
    {
        auto store = ObjStore::open(qpath(file));
        for (int i = 0; i < 3; ++i)
            store->createPOI(QStringLiteral("P%1").arg(i), 0, 0, {}, nullptr, nullptr);
        store->deleteObject(store->find<POI>(2));
        // Changes reach the file only on flush, and the second connection below reads the file
        // while the store is still open.
        ASSERT_TRUE(store->flush());
        RawDb db(file);
        EXPECT_EQ(db.rows("SELECT fObjNo, fObjFreeNo FROM ZV_KROLib WHERE fUserType=9"),
                  (std::vector<std::vector<std::string>>{{"3", "1"}}));
        EXPECT_EQ(db.value("SELECT fZero FROM POI WHERE fID=2"), "1");
    }
}

// Each pass starts from a fresh file of one old version. The file-tag row links kind 9 (POI) id 1
// to kind 3 (FileD) id 1, so the file has one place mark. The memo comes from the PropText row,
// which exists only from version 10.
TEST_F(ADatabaseFile, ofVersion9To11IsUpgradedStepByStep)
{
    for (const int version : {9, 10, 11}) {
        SCOPED_TRACE(version);
        fs::remove(file);
        createOldDatabase(file, version);
        if (version == 9) {
            RawDb(file).exec("UPDATE ZV_KROLib SET fDBType=9 WHERE fUserType=0;");
        }
        StoreOpenResult result = StoreOpenResult::Ok;
        auto store = ObjStore::open(qpath(file), &result);
        ASSERT_NE(store, nullptr) << StoreOpenResultText(result);

        const POI *harbour = store->find<POI>(1);
        ASSERT_NE(harbour, nullptr);
        EXPECT_EQ(harbour->fName.str(), "Old harbour");
        EXPECT_EQ(harbour->fLongitude, 120); // the pixel position survives
        EXPECT_EQ(harbour->fRealLong, version >= 11 ? 121.75 : 0.0);
        EXPECT_FALSE(store->find<POI>(2)->isLive());
        // Old categories classify place marks; the old tracks are gone with their tables.
        EXPECT_EQ(store->find<TypeD>(1)->classifiedKind(), kPOI);
        EXPECT_EQ(store->placeMarkCategory(), store->find<TypeD>(1));
        EXPECT_EQ(store->slotCount(kWP), 0);
        EXPECT_EQ(store->slotCount(kLine), 0);
        EXPECT_EQ(store->placeMarksOf(store->find<FileD>(kFileD, 1)).size(), 1u);
        EXPECT_EQ(store->memoOf(harbour), version >= 10 ? "Memo of the harbour" : "");
        EXPECT_EQ(store->globalMap()->fName.str(), "GLOBAL");
        EXPECT_EQ(store->find<Map>(1)->fName.str(), "Harbour map");
        // New objects of every kind can be written into the upgraded file.
        Line *line = store->createLine("New", store->lineCategory(), nullptr);
        store->appendPoint(line, {121.0, 25.0});
        store->makeStyleFor(line);
        store->setTrackStartTime(line, TicksFromCalendar(2018, 5, 3, 0, 0, 0));
        // Closes the store so RawDb reads the file after the store has finished with it.
        store.reset();

        RawDb db(file);
        // After the upgrade the file is at version 12 with the full 20-row summary.
        EXPECT_EQ(db.value("SELECT fDBType FROM ZV_KROLib WHERE fUserType=0"), "12");
        EXPECT_EQ(db.value("SELECT COUNT(*) FROM ZV_KROLib"), "20");
        EXPECT_EQ(db.value("PRAGMA integrity_check;"), "ok");
        auto again = ObjStore::open(qpath(file));
        ASSERT_NE(again, nullptr);
        // The old lines were dropped, so the new line was given id 1.
        EXPECT_EQ(again->points(again->find<Line>(1)).size(), 1u);
    }
}

// A file whose version is above 12 is opened as it is, and closing the store does not lower its
// version.
TEST_F(ADatabaseFile, ofANewerVersionOpensWithoutUpgrade)
{
    writeProject();
    RawDb(file).exec("UPDATE ZV_KROLib SET fDBType=13 WHERE fUserType=0;");
    auto store = ObjStore::open(qpath(file));
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->liveObjects<POI>().size(), 1u);
    store.reset();
    EXPECT_EQ(RawDb(file).value("SELECT fDBType FROM ZV_KROLib WHERE fUserType=0"), "13");
}

// Each case tampers with a fresh valid project and expects a specific reason. "Fewer rows than
// counted" claims 6 waypoints where 5 exist. The version row must come first in rowid order, so
// reinserting it at the end is a version error. "Upgrade meets a missing table" shows that a
// failed upgrade leaves the file's bytes unchanged.
TEST_F(ADatabaseFile, thatIsDamagedFailsToOpenAndStaysAsItWas)
{
    struct Case {
        const char *what;
        const char *sql;
        StoreOpenResult result;
    } const cases[] = {
        {"version 5", "UPDATE ZV_KROLib SET fDBType=5 WHERE fUserType=0;", StoreOpenResult::BadVersion},
        {"negative version", "UPDATE ZV_KROLib SET fDBType=-1 WHERE fUserType=0;", StoreOpenResult::BadVersion},
        {"second row numbered 3", "UPDATE WP SET fID=7 WHERE fID=2;", StoreOpenResult::BadRows},
        {"fewer rows than counted", "UPDATE ZV_KROLib SET fObjNo=6 WHERE fUserType=10;", StoreOpenResult::BadRows},
        {"no row of the last kind", "DELETE FROM ZV_KROLib WHERE fUserType=19;", StoreOpenResult::SummaryMismatch},
        {"a row of the wrong kind", "UPDATE ZV_KROLib SET fTypeName='Lines' WHERE fUserType=11;",
         StoreOpenResult::SummaryMismatch},
        {"a wrong layout", "UPDATE ZV_KROLib SET fDBType=8 WHERE fUserType=11;", StoreOpenResult::SummaryMismatch},
        {"version row not first",
         "DELETE FROM ZV_KROLib WHERE fUserType=0; INSERT INTO ZV_KROLib VALUES(0, 12, 0, 0, NULL);",
         StoreOpenResult::BadVersion},
        {"a table too narrow",
         "DROP TABLE GPSLog; CREATE TABLE GPSLog (fID INT PRIMARY KEY, fZero INT);"
         "INSERT INTO GPSLog VALUES (1, 0); UPDATE ZV_KROLib SET fObjNo=1 WHERE fUserType=17;",
         StoreOpenResult::BadRows},
        {"a missing table", "DROP TABLE VStyle; UPDATE ZV_KROLib SET fObjNo=1 WHERE fUserType=18;",
         StoreOpenResult::BadRows},
        {"no summary", "DROP TABLE ZV_KROLib;", StoreOpenResult::SummaryFailed},
        {"upgrade meets a missing table", "UPDATE ZV_KROLib SET fDBType=10 WHERE fUserType=0; DROP TABLE CP;",
         StoreOpenResult::UpgradeFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        writeProject();
        // Asserted so that a tampering statement that failed cannot leave an untouched, valid file
        // to be tested.
        ASSERT_TRUE(RawDb(file).exec(c.sql));
        expectOpenFails(c.result);
    }
}

// The noise comes from a fixed seed, so every run sees the same bytes. The other contents cut a
// valid file inside its 100-byte SQLite header, after the first page and at half its length, or
// replace it with zeros. Each must fail with some reason and leave the bytes as they were.
TEST_F(ADatabaseFile, thatIsNoDatabaseFailsToOpenAndStaysAsItWas)
{
    writeProject();
    const auto valid = pictrail::testing::readBytes(file);
    std::mt19937 random(42);
    std::vector<std::uint8_t> noise(8192);
    for (auto &byte : noise)
        byte = static_cast<std::uint8_t>(random());
    const std::vector<std::vector<std::uint8_t>> contents = {
        noise,
        {valid.begin(), valid.begin() + 4096},                                          // cut after the first page
        {valid.begin(), valid.begin() + 100},                                           // cut inside the header
        {valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() / 2)}, // cut in half
        std::vector<std::uint8_t>(valid.size(), 0),                                     // zeros
    };
    for (std::size_t i = 0; i < contents.size(); ++i) {
        SCOPED_TRACE(i);
        pictrail::testing::writeBytes(file, contents[i]);
        const auto before = pictrail::testing::readBytes(file);
        StoreOpenResult result = StoreOpenResult::Ok;
        EXPECT_EQ(ObjStore::open(qpath(file), &result), nullptr);
        EXPECT_NE(result, StoreOpenResult::Ok);
        EXPECT_EQ(pictrail::testing::readBytes(file), before);
    }
    // An empty file is an empty database to SQLite, but not a project.
    pictrail::testing::writeBytes(file, std::vector<std::uint8_t>{});
    // SQLite accepts an empty file as an empty database. The store rejects it because there is no
    // summary table, and the shared helper also checks that no journal is left.
    expectOpenFails(StoreOpenResult::SummaryFailed);
}

// The parent folders do not exist, so the file cannot be created. Open reports CannotOpen and
// nothing is created.
TEST_F(ADatabaseFile, thatCannotBeCreatedLeavesNothingBehind)
{
    const fs::path missingFolder = dir.path() / "no" / "such" / "folder" / "zvuser.poi";
    StoreOpenResult result = StoreOpenResult::Ok;
    EXPECT_EQ(ObjStore::open(qpath(missingFolder), &result), nullptr);
    EXPECT_EQ(result, StoreOpenResult::CannotOpen);
    EXPECT_FALSE(fs::exists(missingFolder));
}

// The child flushes a 100-point line. It then builds 30000 unflushed points, enough to spill pages
// into the file, renames the kept line and exits without closing. Exit codes 2 and 3 mark a failed
// open or flush. The reopened file must show only the flushed state: one line, its old name, 100
// points and a passing integrity check.
TEST_F(ADatabaseFile, keepsTheLastFlushedStateWhenTheProgramDiesBeforeClosing)
{
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        auto store = ObjStore::open(qpath(file));
        if (store == nullptr)
            _exit(2);
        Line *kept = store->createLine("Kept", store->lineCategory(), nullptr);
        for (int i = 0; i < 100; ++i)
            store->appendPoint(kept, {121.0 + i * 1e-4, 25.0, 0.0});
        if (!store->flush())
            _exit(3);
        // Enough unflushed work that SQLite has to spill pages into the file itself.
        Line *lost = store->createLine("Lost", store->lineCategory(), nullptr);
        for (int i = 0; i < 30000; ++i)
            store->appendPoint(lost, {122.0 + i * 1e-5, 25.0, 0.0});
        store->rename(kept, "Renamed but not flushed");
        _exit(0); // no close, no destructors
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    auto store = ObjStore::open(qpath(file));
    ASSERT_NE(store, nullptr);
    const std::vector<Line *> lines = store->liveObjects<Line>();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front()->fName.str(), "Kept");
    EXPECT_EQ(store->points(lines.front()).size(), 100u);
    store.reset();
    EXPECT_EQ(RawDb(file).value("PRAGMA integrity_check;"), "ok");
}

// close writes work that was never flushed, so the place mark is still there after reopening.
TEST_F(ADatabaseFile, keepsEverythingWrittenBeforeClose)
{
    {
        auto store = ObjStore::open(qpath(file));
        store->createPOI("Unflushed", 0, 0, {}, nullptr, nullptr);
        store->close();
    }
    auto store = ObjStore::open(qpath(file));
    ASSERT_EQ(store->liveObjects<POI>().size(), 1u);
    EXPECT_EQ(store->liveObjects<POI>().front()->fName.str(), "Unflushed");
}

// Covers quotes, non-Latin text, text that looks like SQL, and a character outside the Basic
// Multilingual Plane that takes two UTF-16 units. Names come back in creation order.
TEST_F(ADatabaseFile, storesTextsWithEveryCharacterIntact)
{
    const QString names[] = {QStringLiteral("Tom & Jerry's \"place\""), QStringLiteral("日月潭 ☀"),
                             QStringLiteral("x'); DROP TABLE POI; --"), QString::fromUtf16(u"\U0001F600 emoji")};
    {
        auto store = ObjStore::open(qpath(file));
        for (const QString &name : names)
            store->createPOI(name, 0, 0, {}, nullptr, nullptr);
    }
    auto store = ObjStore::open(qpath(file));
    std::vector<QString> loaded;
    for (POI *placeMark : store->liveObjects<POI>())
        loaded.push_back(placeMark->fName.str());
    EXPECT_EQ(loaded, std::vector<QString>(std::begin(names), std::end(names)));
}

using AStoreQuery = AStore;

// A long recording whose rows the file refuses part-way (a trigger refuses the rows of one kind from an id
// on, in the middle of a statement of many rows): the track keeps the points before, whole, in memory and
// in the file, and the slots given up are taken by the next points.
TEST_F(ADatabaseFile, keepsARecordingWholeWhenItsRowsAreRefusedPartWay)
{
    // 3000 fixes one second apart, each with a slightly different position. The trigger refuses
    // ids above 2500, so fewer than 2500 points can be made.
    const TimeTicks start = TicksFromCalendar(2026, 5, 3, 8, 0, 0);
    std::vector<TimedFix_S> fixes;
    for (int i = 0; i < 3000; ++i)
        fixes.push_back({{121.5 + i * 1e-5, 25.0 + (i % 7) * 1e-5, 10.0}, start + i * kTicksPerSecond, 4.0});
    // Checks the first count points in track order. Each must have a GPS record with the same
    // time, and the same longitude as its fix, so a point is never cut off from its record.
    const auto expectTrack = [&](ObjStore &store, std::int32_t lineId, std::size_t count) {
        const std::vector<WP *> chain = store.points(store.find<Line>(lineId));
        ASSERT_EQ(chain.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            const GPSLog *record = store.gpsRecordOf(chain[i]);
            ASSERT_NE(record, nullptr) << i;
            ASSERT_EQ(record->utc(), fixes[i].utc) << i;
            ASSERT_EQ(chain[i]->fLongitude, fixes[i].position.longitude) << i;
        }
    };
    // Refusing GPSLog and then WP covers a failure in either half of a point's pair of rows.
    for (const char *table : {"GPSLog", "WP"}) {
        SCOPED_TRACE(table);
        fs::remove(file);
        // The store creates the schema and closes again straight away, so the trigger can be added
        // to an existing table.
        ASSERT_NE(ObjStore::open(qpath(file)), nullptr);
        RawDb(file).exec(std::string("CREATE TRIGGER refuse BEFORE INSERT ON ") + table +
                         " WHEN NEW.fID > 2500 BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        std::int32_t lineId = 0;
        std::size_t made = 0;
        {
            auto store = ObjStore::open(qpath(file));
            ASSERT_NE(store, nullptr);
            Line *line = store->createLine("Walk", store->lineCategory(), nullptr);
            lineId = line->fID;
            // Returns the number of points kept, and the test checks that the track in memory
            // matches that count.
            made = store->appendTimedPoints(line, fixes);
            EXPECT_LT(made, 2500u);
            expectTrack(*store, lineId, made);
        }
        {
            RawDb db(file);
            // Both tables hold exactly made live rows, so no point or record was left without its
            // partner in the file.
            EXPECT_EQ(db.value("SELECT COUNT(*) FROM WP WHERE fZero=0;"), std::to_string(made));
            EXPECT_EQ(db.value("SELECT COUNT(*) FROM GPSLog WHERE fZero=0;"), std::to_string(made));
            db.exec("DROP TRIGGER refuse;");
        }
        {
            StoreOpenResult result = StoreOpenResult::Ok;
            auto store = ObjStore::open(qpath(file), &result);
            ASSERT_NE(store, nullptr) << StoreOpenResultText(result);
            expectTrack(*store, lineId, made);
            // With the trigger gone, the remaining fixes append completely, and the track is then
            // checked to run unbroken over all 3000.
            EXPECT_EQ(store->appendTimedPoints(store->find<Line>(lineId), std::span(fixes).subspan(made)),
                      fixes.size() - made);
            expectTrack(*store, lineId, fixes.size());
        }
        // A final reopen shows that the completed track was written to the file.
        auto store = ObjStore::open(qpath(file));
        ASSERT_NE(store, nullptr);
        expectTrack(*store, lineId, fixes.size());
    }
}

// The filter's fields are a map id, a pixel box and a geographic box. A map id of 0 and empty
// boxes do not filter, and the filters that are set must all match. Place marks created with no
// map appear under the global map's id.
TEST_F(AStoreQuery, filtersPlaceMarksByMapAndBoxes)
{
    Map *other = store->createMap("Other", "other.jpg", false, true);
    store->createPOI("in", 5, 5, {121.5, 25.0, 0.0}, nullptr, nullptr);
    store->createPOI("out", 50, 50, {122.5, 26.0, 0.0}, nullptr, nullptr);
    store->createPOI("elsewhere", 5, 5, {121.5, 25.0, 0.0}, nullptr, other);
    auto names = [](const std::vector<POI *> &found) {
        std::vector<QString> result;
        for (const POI *p : found)
            result.push_back(p->fName.str());
        return result;
    };
    EXPECT_EQ(names(store->queryPlaceMarks({store->globalMap()->fID, {}, {}})), (std::vector<QString>{"in", "out"}));
    // The pixel box 0 to 10 holds the marks at (5,5) on both maps but not the one at (50,50).
    EXPECT_EQ(names(store->queryPlaceMarks({0, {0, 0, 10, 10}, {}})), (std::vector<QString>{"in", "elsewhere"}));
    EXPECT_EQ(names(store->queryPlaceMarks({0, {}, GeoBox::fromCorners(121.0, 24.5, 122.0, 25.5)})),
              (std::vector<QString>{"in", "elsewhere"}));
    EXPECT_EQ(names(store->queryPlaceMarks({other->fID, {0, 0, 10, 10}, GeoBox::fromCorners(121, 24, 122, 26)})),
              (std::vector<QString>{"elsewhere"}));
    // A box whose bounds are floating point keeps its full precision.
    EXPECT_EQ(names(store->queryPlaceMarks({0, {}, GeoBox::fromCorners(121.4999999, 24.99, 121.5000001, 25.01)})),
              (std::vector<QString>{"in", "elsewhere"}));
}

TEST_F(AStoreQuery, ordersCategoriesMapsAndPointsByTheirOrder)
{
    store->createCategory("second", "", kPOI);
    store->placeMarkCategory();
    TypeD *third = store->createCategory("third", "", kLine);
    store->setField(store->find<TypeD>(1), &TypeD::fOrder, 9);
    std::vector<QString> names;
    for (ObjHeader *object : store->queryAll(kTypeD))
        names.push_back(static_cast<TypeD *>(object)->fName.str());
    EXPECT_EQ(names, (std::vector<QString>{"third", "second"}));
    // No object refers to the category "third", so querying what references it gives nothing.
    EXPECT_EQ(store->queryReferencing(kTypeD, third).size(), 0u);

    Line *line = trackWithPoints("t", {{121.0, 25.0}, {121.1, 25.0}, {121.2, 25.0}});
    std::vector<std::int32_t> orders;
    // A range from 3 to 5 returns the points with order 3 and 5, so both ends of the range are
    // inclusive.
    for (WP *point : store->queryTrackPoints({0, {}, {}, 3, 5}))
        orders.push_back(point->fOrder);
    EXPECT_EQ(orders, (std::vector<std::int32_t>{3, 5}));
    EXPECT_EQ(store->queryLines({0, 0, true}).size(), 0u);
    EXPECT_EQ(store->queryLines({0, 0, false}).front(), line);
    EXPECT_EQ(store->queryMaps({2, 0, 0}).front(), store->globalMap());
    EXPECT_TRUE(store->queryMaps({1, 0, 0}).empty());
}

} // namespace
