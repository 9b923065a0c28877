/*
 * Checks the texts and choice lists behind the font settings: sizes and line spacings as they are
 * shown, and the rows offered for spacing, family, style and fallback. The functions take plain
 * values and return plain values, so no window or model is needed.
 */
#include "Preferences/FontChoices.h"

#include <gtest/gtest.h>

using namespace FontChoices;

TEST(FontChoices, ValueTexts) {
    EXPECT_EQ(sizeText(12), "12 pt");
    EXPECT_EQ(sizeText(12.5), "12.5 pt");
    EXPECT_EQ(sizeText(30), "30 pt");
    // Settings with no font size of their own resolve to 13.
    EXPECT_EQ(sizeText(AppearanceSettings().resolvedFontSize()), "13 pt");
    EXPECT_EQ(lineSpacingText(1.0), "1×");
    EXPECT_EQ(lineSpacingText(1.2), "1.2×");
    EXPECT_EQ(lineSpacingText(1.25), "1.25×");
    // Only the default spacing carries the suffix; 1.3 in the next line stays bare.
    EXPECT_EQ(lineSpacingLabel(1.2), "1.2× (Default)");
    EXPECT_EQ(lineSpacingLabel(1.3), "1.3×");
}

TEST(FontChoices, SpacingsSortTheCurrentOneIn) {
    EXPECT_EQ(lineSpacingOptions(1.4), (QList<double>{1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.7}));
    // A current value missing from the fixed steps is put in its sorted place, here between 1.2
    // and 1.3. One that is already a step, such as 1.2, is not repeated.
    EXPECT_EQ(lineSpacingOptions(1.25), (QList<double>{1.0, 1.1, 1.2, 1.25, 1.3, 1.5, 1.7}));
    EXPECT_EQ(lineSpacingOptions(1.2), (QList<double>{1.0, 1.1, 1.2, 1.3, 1.5, 1.7}));
}

TEST(FontChoices, ChoiceLists) {
    const QStringList families = {"DejaVu Sans Mono", "JetBrains Mono", "Noto Mono"};
    // The lists are computed while the table is built, so the loop only compares them.
    const struct {
        const char* what;
        QStringList got;
        QStringList expected;
    } cases[] = {
        {"default family left out", familyOptions(families, std::nullopt), {"DejaVu Sans Mono", "Noto Mono"}},
        {"the default name chosen gets a row of its own",
         familyOptions(families, "JetBrains Mono"),
         {"JetBrains Mono", "DejaVu Sans Mono", "Noto Mono"}},
        {"an uninstalled family first", familyOptions({}, "Gone Mono"), {"Gone Mono"}},
        {"default style left out", styleOptions({"Light", "Regular", "Bold"}, "Regular", "Regular"), {"Light", "Bold"}},
        {"a style the family lacks first", styleOptions({"Regular", "Bold"}, "Heavy", "Regular"), {"Heavy", "Bold"}},
        {"no default style leaves all", styleOptions({"Regular"}, std::nullopt, std::nullopt), {"Regular"}},
        {"the main family is no fallback",
         fallbackOptions(families, "Noto Mono", std::nullopt),
         {"DejaVu Sans Mono", "JetBrains Mono"}},
        {"no main family leaves all", fallbackOptions(families, std::nullopt, "Noto Mono"), families},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(test.got, test.expected);
    }
}
