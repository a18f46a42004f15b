#pragma once

#include "store/obj_store.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>

namespace pictrail {

// A fresh project database in a temporary folder.
class AStore : public ::testing::Test {
protected:
    testing::TempDir dir;
    QString path = QString::fromStdString((dir.path() / "zvuser.poi").string());
    std::unique_ptr<ObjStore> store = ObjStore::open(path);

    void SetUp() override { ASSERT_NE(store, nullptr); }

    // Closes the store and opens the file again.
    void reopen()
    {
        store.reset();
        StoreOpenResult result = StoreOpenResult::Ok;
        store = ObjStore::open(path, &result);
        ASSERT_NE(store, nullptr) << StoreOpenResultText(result);
    }

    Line *trackWithPoints(const QString &name, std::initializer_list<GeoPos_S> positions)
    {
        Line *line = store->createLine(name, store->lineCategory(), nullptr);
        for (const GeoPos_S &position : positions)
            store->appendPoint(line, position);
        return line;
    }
};

// Write-through hooks that fail on request, passing everything else to the real ones.
class FailingPersistence : public ObjPersistence_V {
public:
    explicit FailingPersistence(ObjPersistence_V &real) : m_real(real) {}

    bool failInserts = false;
    bool failUpdates = false;
    int insertsBeforeFailing = -1; // inserts that still succeed before they fail (-1: as failInserts says)
    int writes = 0;

    bool insertRow(ObjHeader &object) override
    {
        ++writes;
        if (insertsBeforeFailing >= 0 && insertsBeforeFailing-- == 0)
            failInserts = true;
        return !failInserts && m_real.insertRow(object);
    }
    bool updateRow(ObjHeader &object) override
    {
        ++writes;
        return !failUpdates && m_real.updateRow(object);
    }
    bool updateCounters(int typeId, std::int32_t objNo, std::int32_t freeNo) override
    {
        return m_real.updateCounters(typeId, objNo, freeNo);
    }

private:
    ObjPersistence_V &m_real;
};

} // namespace pictrail
