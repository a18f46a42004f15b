/*
 * Tests of the object store behind the fixture's store pointer, covering id reuse, deleted slots,
 * shared texts, attributes, links, styles, categories, the global map, descriptions, cascading
 * deletes, write failures, a closed store and the store number registry. Most tests change the
 * store, call reopen() and check that the change survived the round trip through persistence.
 * Write failures are staged by wrapping the real persistence in a FailingPersistence installed
 * with setPersistenceForTesting, which each such test removes again before the wrapper, a local,
 * goes out of scope. The registry tests hand back every number they take, because the registry is
 * shared process-wide.
 */
#include "store_fixture.h"

#include "core/ui_text.h"

using namespace pictrail;

namespace {

using AModel = AStore;

// The four marks get ids 1 to 4, and ids 2, 4 and 1 are freed in that order. Reuse runs last in,
// first out: 1, then 4, then 2, and only then a fresh id, 5.
TEST_F(AModel, reusesTheMostRecentlyDeletedIdFirst)
{
    std::vector<POI *> marks;
    for (int i = 0; i < 4; ++i)
        marks.push_back(store->createPOI(QStringLiteral("P%1").arg(i), 0, 0, {121.0 + i, 25.0, 0.0}, nullptr, nullptr));
    store->deleteObject(marks[1]);
    store->deleteObject(marks[3]);
    store->deleteObject(marks[0]);
    EXPECT_EQ(store->createPOI("A", 0, 0, {}, nullptr, nullptr)->fID, 1);
    EXPECT_EQ(store->createPOI("B", 0, 0, {}, nullptr, nullptr)->fID, 4);
    EXPECT_EQ(store->createPOI("C", 0, 0, {}, nullptr, nullptr)->fID, 2);
    EXPECT_EQ(store->createPOI("D", 0, 0, {}, nullptr, nullptr)->fID, 5);
}

// Ids 3 and 1 are freed in that order, so in memory 1 would come back first. After reopen, 3 is
// handed out before 1, so the free list rebuilt on load orders by id, highest first.
TEST_F(AModel, reusesTheHighestDeletedIdFirstAfterLoading)
{
    for (int i = 0; i < 4; ++i)
        store->createPOI(QStringLiteral("P%1").arg(i), 0, 0, {}, nullptr, nullptr);
    store->deleteObject(store->find<POI>(3));
    store->deleteObject(store->find<POI>(1));
    reopen();
    // A deleted slot still loads as an object that find returns; isLive tells it apart from a used
    // one.
    EXPECT_FALSE(store->find<POI>(1)->isLive());
    EXPECT_TRUE(store->find<POI>(2)->isLive());
    POI *again = store->createPOI("again", 0, 0, {}, nullptr, nullptr);
    EXPECT_EQ(again->fID, 3);
    EXPECT_EQ(store->createPOI("then", 0, 0, {}, nullptr, nullptr)->fID, 1);
    // The second reopen shows that reusing a slot writes the new name over the dead row.
    reopen();
    EXPECT_EQ(store->find<POI>(3)->fName.str(), "again");
    EXPECT_EQ(store->find<POI>(1)->fName.str(), "then");
}

// Deleting writes the slot back with its fields emptied, so nothing of the old mark reaches
// whoever reuses the id.
TEST_F(AModel, clearsEveryFieldOfADeletedObject)
{
    POI *mark = store->createPOI("Summit", 10, 20, {121.5, 25.1, 800.0}, store->placeMarkCategory(), nullptr);
    const std::int32_t id = mark->fID;
    store->deleteObject(mark);
    reopen();
    const POI *loaded = store->find<POI>(id);
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->isLive());
    EXPECT_TRUE(loaded->fName.isEmpty());
    EXPECT_EQ(loaded->fTypeID, 0);
    EXPECT_EQ(loaded->fRealLong, 0.0);
    EXPECT_EQ(loaded->fAltitude, 0.0);
}

// Equal texts share one stored string instance, across object types and again after reopen, so
// fName can be compared by instance.
TEST_F(AModel, internsTextsSoEqualTextsAreOneInstance)
{
    POI *a = store->createPOI("Harbour", 0, 0, {}, nullptr, nullptr);
    Line *b = store->createLine("Harbour", nullptr, nullptr);
    EXPECT_EQ(&a->fName.str(), &b->fName.str());
    EXPECT_TRUE(a->fName == b->fName);
    const std::int32_t aId = a->fID;
    const std::int32_t bId = b->fID;
    reopen();
    EXPECT_EQ(&store->find<POI>(aId)->fName.str(), &store->find<Line>(bId)->fName.str());
}

// The wrapper counts each write passed on to the real persistence.
TEST_F(AModel, writesAnAttributeOnlyWhenItsValueChanges)
{
    Line *track = store->createLine("Track", nullptr, nullptr);
    FailingPersistence counting(*store->persistenceForTesting());
    store->setPersistenceForTesting(&counting);
    EXPECT_TRUE(store->setMemo(track, "first"));
    // The count is taken after the first setMemo, which created the attribute.
    const int afterCreate = counting.writes;
    // Setting the same memo still returns true but writes nothing, while rename to the unchanged
    // name returns false.
    EXPECT_TRUE(store->setMemo(track, "first"));
    EXPECT_EQ(counting.writes, afterCreate);
    EXPECT_TRUE(store->setMemo(track, "second"));
    EXPECT_EQ(counting.writes, afterCreate + 1);
    EXPECT_EQ(store->memoOf(track), "second");
    EXPECT_FALSE(store->rename(track, "Track"));
    store->setPersistenceForTesting(nullptr);
}

TEST_F(AModel, keepsTrackStartTimesAndFlickrIdsAsAttributes)
{
    Line *track = store->createLine("Track", nullptr, nullptr);
    const TimeTicks start = TicksFromCalendar(2018, 5, 3, 14, 7, 0);
    EXPECT_FALSE(store->trackStartTime(track).has_value());
    store->setTrackStartTime(track, start);
    FileD *photo = store->createFileD(kFileD, "p.jpg", "/photos/p.jpg", kPhotoFileType);
    store->setFlickrPhoto(photo, "4711", "https://example.org/p.jpg");
    const std::int32_t trackId = track->fID;
    const std::int32_t photoId = photo->fID;
    reopen();
    EXPECT_EQ(store->trackStartTime(store->find<Line>(trackId)), start);
    // Unlike POI and Line, a FileD is found by passing its type id as well.
    const auto flickr = store->flickrPhotoOf(store->find<FileD>(kFileD, photoId));
    ASSERT_TRUE(flickr.has_value());
    EXPECT_EQ(flickr->first, "4711");
    EXPECT_EQ(flickr->second, "https://example.org/p.jpg");
    // Only one of the two halves is no start time.
    Line *half = store->createLine("Half", nullptr, nullptr);
    // The start time is kept in two integer attributes, and trackStartTime needs both to report a
    // value.
    store->setIntAttribute(half, kStartTimeHighAttribute, 7);
    EXPECT_FALSE(store->trackStartTime(half).has_value());
}

// A photo has at most one kFTag link: attaching it to a second mark moves that link instead of
// adding one.
TEST_F(AModel, movesAPhotoLinkToTheNewPlaceMark)
{
    POI *first = store->createPOI("first", 0, 0, {}, nullptr, nullptr);
    POI *second = store->createPOI("second", 0, 0, {}, nullptr, nullptr);
    FileD *photo = store->createFileD(kFileD, "p.jpg", "/photos/p.jpg", kPhotoFileType);
    EXPECT_TRUE(store->attachPhoto(photo, first));
    EXPECT_TRUE(store->attachPhoto(photo, second));
    EXPECT_EQ(store->linksTo(kFTag, refOf(*photo)).size(), 1u);
    ASSERT_EQ(store->placeMarksOf(photo).size(), 1u);
    EXPECT_EQ(store->placeMarksOf(photo).front(), second);
    // Detaching removes only the link; the photo stays in the store's photo list.
    store->detachPhoto(photo);
    EXPECT_TRUE(store->placeMarksOf(photo).empty());
    EXPECT_EQ(store->photos(), std::vector<FileD *>{photo});
}

// makeStyleFor names a new style after the owner's table and id and gives it the owner's type.
TEST_F(AModel, replacesAStyleAndDeletesTheOldOneWhenNothingElseUsesIt)
{
    Line *track = store->createLine("Track", nullptr, nullptr);
    VStyle *first = store->makeStyleFor(track);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->fName.str(), QStringLiteral("Line_%1").arg(track->fID));
    EXPECT_EQ(first->fVSDefineType, kLine);
    // Replacing the style deletes the first one because only the track used it.
    VStyle *second = store->makeStyleFor(track);
    EXPECT_EQ(store->linksFrom(kVSTag, refOf(*track)).size(), 1u);
    EXPECT_EQ(store->styleOf(track), second);
    // The first style's slot went back to the free list and was handed to the second.
    EXPECT_EQ(second, first);
    EXPECT_EQ(store->liveObjects<VStyle>().size(), 1u);
    // A style shared by two owners survives the replacement for one of them.
    POI *mark = store->createPOI("mark", 0, 0, {}, nullptr, nullptr);
    // Linking the mark to the same style gives it a second owner.
    store->createLink(kVSTag, mark, second);
    VStyle *third = store->makeStyleFor(track);
    EXPECT_TRUE(second->isLive());
    EXPECT_EQ(store->styleOf(mark), second);
    EXPECT_EQ(store->styleOf(track), third);
    // Without an owner, the new style gets the name system.
    EXPECT_EQ(store->makeStyleFor(nullptr)->fName.str(), "system");
}

// Each category accessor creates its category on first call and returns the same object
// afterwards.
TEST_F(AModel, createsTheWellKnownCategoriesOnce)
{
    TypeD *places = store->placeMarkCategory();
    TypeD *routes = store->lineCategory();
    ASSERT_NE(places, nullptr);
    ASSERT_NE(routes, nullptr);
    EXPECT_EQ(places->fName.str(), "Place Mark");
    EXPECT_EQ(places->fIcon.str(), "Place Mark");
    EXPECT_EQ(places->userFlag, 0x89);
    EXPECT_EQ(routes->fName.str(), "Route");
    EXPECT_EQ(routes->fIcon.str(), "DefaultRouteIcon");
    EXPECT_EQ(routes->userFlag, 0x8B);
    EXPECT_EQ(places->fOrder, 1);
    EXPECT_EQ(routes->fOrder, 2);
    EXPECT_EQ(store->placeMarkCategory(), places);
    EXPECT_EQ(store->lineCategory(), routes);
    // Order counts live top-level categories, so after a deletion two may share an order.
    store->deleteObject(places);
    EXPECT_EQ(store->createCategory("Extra", "x", kPOI)->fOrder, 2);
}

// New marks and lines get the global map's id as their map, and reopening loads that map rather
// than adding a second one.
TEST_F(AModel, hasOneGlobalMapThatNewObjectsLieOn)
{
    Map *global = store->globalMap();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->fName.str(), "GLOBAL");
    EXPECT_EQ(global->fMapGlobal, 1);
    POI *mark = store->createPOI("mark", 0, 0, {}, nullptr, nullptr);
    EXPECT_EQ(mark->fMapID, global->fID);
    EXPECT_EQ(store->mapOf(mark), global);
    Line *line = store->createLine("line", nullptr, nullptr);
    EXPECT_EQ(store->mapOf(line), global);
    reopen();
    EXPECT_EQ(store->liveObjects<Map>().size(), 1u);
}

TEST_F(AModel, setsADescriptionThroughTheCategoryProperty)
{
    POI *mark = store->createPOI("mark", 0, 0, {}, store->placeMarkCategory(), nullptr);
    // An empty description on a fresh mark returns false and creates no property definition.
    EXPECT_FALSE(store->setDescription(mark, ""));
    EXPECT_TRUE(store->propertyDefinitions(store->placeMarkCategory()).empty());
    // The first non-empty description creates a Description definition on the mark's category.
    EXPECT_TRUE(store->setDescription(mark, "A quiet bay"));
    EXPECT_FALSE(store->setDescription(mark, "A quiet bay"));
    EXPECT_FALSE(store->setDescription(mark, "")); // an empty text keeps the value
    EXPECT_EQ(store->descriptionOf(mark), "A quiet bay");
    const std::vector<ValD *> definitions = store->propertyDefinitions(store->placeMarkCategory());
    ASSERT_EQ(definitions.size(), 1u);
    EXPECT_EQ(definitions.front()->fName.str(), "Description");
    EXPECT_EQ(definitions.front()->fObjType, kNotePropertyType);
    // A changed description updates the one existing value instead of adding another.
    EXPECT_TRUE(store->setDescription(mark, "A busy bay"));
    EXPECT_EQ(store->valuesOf(definitions.front()).size(), 1u);
    // The property carries the interface language's name.
    SetUiLanguageTexts({{kTextDescription, QStringLiteral("Beschreibung")}});
    EXPECT_TRUE(store->setDescription(mark, "Eine Bucht"));
    // Resetting the texts keeps the German name out of later tests.
    SetUiLanguageTexts({});
    EXPECT_EQ(store->propertyDefinitions(store->placeMarkCategory()).size(), 2u);
}

// Property definitions form a doubly linked list whose head is the category's fValID.
TEST_F(AModel, linksPropertyDefinitionsBothWays)
{
    TypeD *category = store->placeMarkCategory();
    ValD *a = store->appendPropertyDefinition(category, "a");
    ValD *c = store->appendPropertyDefinition(category, "c");
    // Passing a as the previous definition inserts b between a and c.
    ValD *b = store->createValD("b", category, a, 0);
    EXPECT_EQ(category->fValID, a->fID);
    EXPECT_EQ(a->fNextID, b->fID);
    EXPECT_EQ(b->fPrevID, a->fID);
    EXPECT_EQ(b->fNextID, c->fID);
    EXPECT_EQ(c->fPrevID, b->fID);
    // After reopen, following the links still yields the order a, b, c.
    reopen();
    std::vector<QString> names;
    for (ValD *definition : store->propertyDefinitions(store->placeMarkCategory()))
        names.push_back(definition->fName.str());
    EXPECT_EQ(names, (std::vector<QString>{"a", "b", "c"}));
}

// deletePlaceMark also removes the photo link, the description value, the style, and the via point
// that set the line's start and end ids.
TEST_F(AModel, deletesAPlaceMarkWithItsLinksValuesAndViaPoints)
{
    POI *mark = store->createPOI("mark", 0, 0, {}, store->placeMarkCategory(), nullptr);
    FileD *photo = store->createFileD(kFileD, "p.jpg", "/p.jpg", kPhotoFileType);
    store->attachPhoto(photo, mark);
    store->setDescription(mark, "text");
    store->makeStyleFor(mark);
    Line *line = trackWithPoints("t", {{121.0, 25.0}, {121.1, 25.0}});
    VP *via = store->insertViaPoint("via", nullptr, mark, store->firstPoint(line), line);
    store->setMemo(mark, "kept");
    ASSERT_TRUE(store->deletePlaceMark(mark));
    EXPECT_TRUE(store->placeMarksOf(photo).empty());
    EXPECT_TRUE(store->liveObjects<Val>().empty());
    EXPECT_TRUE(store->liveObjects<VStyle>().empty());
    EXPECT_FALSE(via->isLive());
    EXPECT_EQ(line->fStartID, 0);
    EXPECT_EQ(line->fEndID, 0);
    // Attributes stay for whoever takes the id next.
    EXPECT_EQ(store->liveObjects<PropText>().size(), 1u);
}

// The group holds two member tracks, each with its points, a GPS record per point, a style and a
// via point.
TEST_F(AModel, deletesAGroupLineWithEverythingBelowIt)
{
    Line *group = store->createLine("group", nullptr, nullptr);
    store->setField(group, &Line::fIsGroup, std::uint8_t{1});
    for (int i = 0; i < 2; ++i) {
        Line *member = trackWithPoints(QStringLiteral("m%1").arg(i), {{121.0, 25.0}, {121.1, 25.1}, {121.2, 25.0}});
        store->setField(member, &Line::fParentID, group->fID);
        for (WP *point : store->points(member)) {
            GPSLog *record = store->createGPSLog(TicksFromCalendar(2018, 5, 3, 1, 0, 0), 5.0);
            store->setField(point, &WP::fGPSLogID, record->fID);
        }
        store->makeStyleFor(member);
        POI *mark = store->createPOI("m", 0, 0, {}, nullptr, nullptr);
        store->insertViaPoint("via", nullptr, mark, store->firstPoint(member), member);
    }
    ASSERT_TRUE(store->deleteLine(group));
    // Every table touched by the members is empty after deleting the group.
    for (int typeId : {kLine, kWP, kGPSLog, kVP, kVStyle, kVSTag})
        EXPECT_EQ(store->queryAll(typeId).size(), 0u) << TableNameOf(typeId);
    // The check runs over every Line slot, dead ones included, so no shape outlives its line.
    for (std::int32_t id = 1; id <= store->slotCount(kLine); ++id)
        EXPECT_EQ(store->shapeOf(store->find<Line>(id)), nullptr);
    reopen();
    EXPECT_TRUE(store->liveObjects<WP>().empty());
    EXPECT_TRUE(store->liveObjects<GPSLog>().empty());
}

// A failed insert gives the new slot up, so the count stays 1 and the next creation again gets id
// 2.
TEST_F(AModel, releasesTheSlotWhenACreationCannotBeWritten)
{
    store->createPOI("kept", 0, 0, {}, nullptr, nullptr);
    FailingPersistence failing(*store->persistenceForTesting());
    store->setPersistenceForTesting(&failing);
    failing.failInserts = true;
    EXPECT_EQ(store->createPOI("lost", 0, 0, {}, nullptr, nullptr), nullptr);
    failing.failInserts = false;
    EXPECT_EQ(store->slotCount(kPOI), 1); // the new slot had no row: it was given up
    POI *taken = store->createPOI("taken", 0, 0, {}, nullptr, nullptr);
    EXPECT_EQ(taken->fID, 2);
    // Deleting puts id 2 on the free list, and reusing it needs an update.
    store->deleteObject(taken);
    failing.failUpdates = true; // a reused slot is written with an update
    EXPECT_EQ(store->createPOI("lost again", 0, 0, {}, nullptr, nullptr), nullptr);
    failing.failUpdates = false;
    // The failed reuse puts id 2 back on the free list, so the next creation gets it.
    EXPECT_EQ(store->createPOI("reused", 0, 0, {}, nullptr, nullptr)->fID, 2);
    // The real persistence is put back before reopen and before the wrapper goes out of scope.
    store->setPersistenceForTesting(nullptr);
    reopen();
    EXPECT_EQ(store->find<POI>(2)->fName.str(), "reused");
}

TEST_F(AModel, doesNothingWithObjectsOfAClosedStore)
{
    POI *mark = store->createPOI("mark", 0, 0, {}, nullptr, nullptr);
    Line *line = trackWithPoints("t", {{121.0, 25.0}});
    // Only what was flushed before close is expected back after reopen.
    store->flush();
    store->close();
    // After close, objects are no longer tied to any store, and every call refuses: false, null or
    // empty.
    EXPECT_EQ(ObjStore::of(mark), nullptr);
    EXPECT_FALSE(store->rename(mark, "other"));
    EXPECT_FALSE(store->deleteObject(mark));
    EXPECT_EQ(store->appendPoint(line, {121.2, 25.0}), nullptr);
    EXPECT_EQ(store->createPOI("new", 0, 0, {}, nullptr, nullptr), nullptr);
    EXPECT_EQ(store->find<POI>(1), nullptr);
    EXPECT_TRUE(store->queryAll(kPOI).empty());
    EXPECT_FALSE(store->setMemo(mark, "memo"));
    EXPECT_FALSE(store->flush());
    const std::int32_t markId = mark->fID;
    const std::int32_t lineId = line->fID;
    reopen();
    EXPECT_EQ(store->find<POI>(markId)->fName.str(), "mark");
    EXPECT_EQ(store->points(store->find<Line>(lineId)).size(), 1u);
}

// The registry is process-wide, so every number taken here is handed back at the end.
TEST(StoreRegistry, handsOutTheLowestFreeNumberFromItsHint)
{
    std::vector<std::uint8_t> numbers;
    for (int i = 0; i < 3; ++i)
        numbers.push_back(StoreRegistry::registerStore(nullptr));
    // With nothing freed in between, numbers come out consecutively.
    ASSERT_EQ(numbers[1], numbers[0] + 1);
    StoreRegistry::unregisterStore(numbers[0]);
    // A freed number is the lowest free one and is handed out again.
    EXPECT_EQ(StoreRegistry::registerStore(nullptr), numbers[0]);
    StoreRegistry::unregisterStore(numbers[0]);
    StoreRegistry::unregisterStore(numbers[1]);
    StoreRegistry::unregisterStore(numbers[2]);
}

TEST(StoreRegistry, refusesAStoreWhenAll254NumbersAreTaken)
{
    std::vector<std::uint8_t> taken;
    // registerStore returns 0 once no number is left, which ends the loop.
    for (std::uint8_t n = StoreRegistry::registerStore(nullptr); n != 0; n = StoreRegistry::registerStore(nullptr))
        taken.push_back(n);
    // Numbers held elsewhere in the process are not in the list, so it may hold fewer than 254.
    EXPECT_LE(taken.size(), 254u);
    pictrail::testing::TempDir dir;
    StoreOpenResult result = StoreOpenResult::Ok;
    const QString path = QString::fromStdString((dir.path() / "full.poi").string());
    // With no number left, open returns null and reports NoStoreNumber through the result pointer.
    EXPECT_EQ(ObjStore::open(path, &result), nullptr);
    EXPECT_EQ(result, StoreOpenResult::NoStoreNumber);
    for (std::uint8_t n : taken)
        StoreRegistry::unregisterStore(n);
    // After every number is handed back, the same path opens.
    EXPECT_NE(ObjStore::open(path), nullptr);
}

} // namespace
