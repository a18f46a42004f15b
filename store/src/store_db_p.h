#pragma once

// The project database: one SQLite file with a summary table and one table per kind,
// reached through SQLite's UTF-16 entry points only.

#include "store/obj_store.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pictrail {

inline constexpr const char *kSummaryTable = "ZV_KROLib";
inline constexpr int kSchemaVersion = 12;

// One summary row as read from the database.
struct SummaryRow_S {
    int userType = 0;
    int dbType = 0;
    std::int32_t objNo = 0;
    std::int32_t objFreeNo = 0;
    QString typeName;
};

class StoreDb_C final : public ObjPersistence_V {
public:
    StoreDb_C();
    ~StoreDb_C() override;
    StoreDb_C(const StoreDb_C &) = delete;
    StoreDb_C &operator=(const StoreDb_C &) = delete;

    // Opens the file (creating it when missing) and sets the pragmas.
    bool open(const QString &path);
    // Commits an open transaction and closes the connection.
    void close();
    // Gives up everything since the last commit and closes the connection.
    void rollbackAndClose();

    bool begin();
    bool commit();
    bool inTransaction() const { return m_inTransaction; }
    // Commits, writes every summary row's counters durably, and goes back to fast writes.
    bool flush(const std::function<std::pair<std::int32_t, std::int32_t>(int typeId)> &counters);

    bool createSchema();
    StoreOpenResult readSummary(std::vector<SummaryRow_S> &rows);
    StoreOpenResult upgradeFrom(int version);

    // Reads the rows of one kind into its slots; `intern` pools the texts.
    StoreOpenResult loadKind(int typeId, TypeSlotBase &slot, std::int32_t objNo,
                             const std::function<InternedText(const QString &)> &intern);

    bool insertRow(ObjHeader &object) override;
    // Many rows to a statement: a track of a million points is two million rows.
    std::size_t insertRows(std::span<ObjHeader *const> objects) override;
    bool updateRow(ObjHeader &object) override;
    // Counters change with every object made or deleted; they are written once, before the
    // transaction that holds those rows commits, so every committed state has its counters.
    bool updateCounters(int typeId, std::int32_t objNo, std::int32_t freeNo) override;

    // Queries returning the ids of matching live rows, in the database's order.
    std::vector<std::int32_t> queryAll(int typeId);
    std::vector<std::int32_t> queryReferencing(int typeId, const char *column, std::int32_t id);
    std::vector<std::int32_t> queryReferencing(int typeId, const char *firstColumn, std::int32_t firstId,
                                               const char *secondColumn, std::int32_t secondId);
    std::vector<std::int32_t> queryAttributes(int typeId, ObjRef owner);

    // A filtered query "SELECT fID FROM <table> <wherePart>;" whose placeholders take
    // `values` in order.
    using SqlValue = std::variant<std::int64_t, double>;
    std::vector<std::int32_t> queryFiltered(int typeId, const std::string &wherePart,
                                            const std::vector<SqlValue> &values);

private:
    class Statement;
    Statement *prepare(const QString &text);
    bool exec(const QString &text);
    std::vector<std::int32_t> collectIds(Statement *statement);
    bool writeCounters(int typeId, std::int32_t objNo, std::int32_t freeNo);
    bool writePendingCounters();
    Statement *rowStatement(std::array<Statement *, kKindCount + 1> &cache, int typeId, bool insert);
    Statement *manyRowsStatement(int typeId, std::size_t rows);

    sqlite3 *m_db = nullptr;
    bool m_inTransaction = false;
    std::unordered_map<QString, std::unique_ptr<Statement>> m_statements;
    // The insert and update statement of each kind, looked up once (they live in m_statements).
    std::array<Statement *, kKindCount + 1> m_insertStatements{};
    std::array<Statement *, kKindCount + 1> m_updateStatements{};
    std::array<Statement *, kKindCount + 1> m_manyRowsStatements{};
    struct PendingCounters {
        bool pending = false;
        std::int32_t objNo = 0;
        std::int32_t freeNo = 0;
    };
    std::array<PendingCounters, kKindCount + 1> m_pendingCounters{};
};

// The column through which objects of one kind refer to an object of another, or nullptr.
const char *ReferenceColumn(int typeId, int referencedTypeId);

} // namespace pictrail
