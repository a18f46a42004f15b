/*
 * Tests ChangeNotifier. Ids are handed out from 1 and reused after Unregister. Notify skips the
 * sender and calls the newest listener first. The sub kind passed to Notify reaches the listener,
 * and a listener may unregister itself while it is being called.
 */
#include "core/change_notifier.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pictrail;

TEST(AChangeNotifier, deliversToEveryListenerButTheSenderNewestFirst)
{
    ChangeNotifier notifier;
    std::vector<std::pair<int, int>> calls; // listener, kind
    const int first = notifier.Register([&](int, int kind, const void *) { calls.emplace_back(1, kind); });
    const int second = notifier.Register([&](int, int kind, const void *) { calls.emplace_back(2, kind); });
    const int third = notifier.Register([&](int, int kind, const void *) { calls.emplace_back(3, kind); });
    EXPECT_EQ((std::vector<int>{first, second, third}), (std::vector<int>{1, 2, 3}));

    // Listener 2 is the sender, so only 3 and then 1 are called, each receiving kind 1.
    notifier.Notify(second, kChangeTracksAdded);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{3, 1}, {1, 1}}));
}

TEST(AChangeNotifier, reusesTheIdOfAListenerThatLeftAndNeverCallsItAgain)
{
    ChangeNotifier notifier;
    int oldCalls = 0;
    int newCalls = 0;
    const int leaving = notifier.Register([&](int, int, const void *) { ++oldCalls; });
    notifier.Register([](int, int, const void *) {});
    notifier.Unregister(leaving);
    // Sender 0 matches no registered id, so every listener is called.
    notifier.Notify(0, kChangeProjectOpened);
    EXPECT_EQ(oldCalls, 0);

    EXPECT_EQ(notifier.Register([&](int, int, const void *) { ++newCalls; }), leaving);
    // Once the freed id 1 is taken again, numbering continues after the highest id in use, 2.
    EXPECT_EQ(notifier.Register([](int, int, const void *) {}), 3);
    notifier.Notify(0, kChangeProjectOpened);
    EXPECT_EQ(oldCalls, 0);
    EXPECT_EQ(newCalls, 1);
}

TEST(AChangeNotifier, passesTheSubKindAndSurvivesAListenerLeavingWhileCalled)
{
    ChangeNotifier notifier;
    int subKind = -1;
    int selfId = 0;
    selfId = notifier.Register([&](int, int, const void *parameter) {
        // ChangeSubKind reads back the sub kind given as the third argument of Notify.
        subKind = ChangeSubKind(parameter);
        // The listener leaves during its own call; the second Notify, which leaves subKind at -1,
        // shows it is gone.
        notifier.Unregister(selfId);
    });
    notifier.Notify(0, kChangePhotos, kPhotosGpsWritten);
    EXPECT_EQ(subKind, kPhotosGpsWritten);
    subKind = -1;
    notifier.Notify(0, kChangePhotos, kPhotoRemoved);
    EXPECT_EQ(subKind, -1);
}
