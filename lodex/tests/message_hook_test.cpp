// A host that defines the message hook receives the time-out message instead of stderr.

#include "lodex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> shownMessages;
}

extern "C" void LodexShowMessage(const char *text)
{
    shownMessages.emplace_back(text);
}

TEST(MessageHook, receivesTheTimeoutMessage)
{
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(TIMEOUT_METHOD(0, 7001));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(shownMessages.size(), 1u);
    EXPECT_EQ(shownMessages.front(), "Timeout: GPS device no response.");
}
