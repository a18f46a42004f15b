/*
 * Checks the shared text table: texts registered by a window are served by UiText, and installed
 * language texts override them per id, falling back to English for ids they lack.
 */
#include "core/ui_text.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace pictrail;

namespace {

// kTextMetric is already in the table, so this second text for it must not replace "Metric".
constexpr UiTextEntry_S kWindowTexts[] = {
    {99101, "Track List"},
    {kTextMetric, "Some other text for an id the table has"},
};

TEST(TheTextTable, servesRegisteredTextsAndTheLanguagesOverThem)
{
    RegisterUiTexts(kWindowTexts);
    EXPECT_EQ(UiText(99101), "Track List");
    EXPECT_EQ(UiText(kTextMetric), "Metric");
    // An id nobody registered gives an empty string.
    EXPECT_EQ(UiText(99102), "");
    const std::vector<int> ids = KnownUiTextIds();
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // Registering adds each id once, even one the table already had.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 99101), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), kTextMetric), 1);

    SetUiLanguageTexts({{99101, QStringLiteral("Trackliste")}});
    EXPECT_EQ(UiText(99101), "Trackliste");
    EXPECT_EQ(UiText(kTextMetric), "Metric"); // not translated: English
    EXPECT_EQ(UiTextWith(kTextConfirmDelete, QStringLiteral("Trip")), "Are you sure you want to delete Trip?");
    SetUiLanguageTexts({});
    EXPECT_EQ(UiText(99101), "Track List");
}

} // namespace
