/*
 * Checks the arithmetic that turns a theme's line spacing into a line height, and that text and
 * gutter get the same one.
 */
#include "Files/Editor/CodeTextAttributes.h"
#include "Files/tests/Editor/EditorTesting.h"

#include <QFontMetricsF>

namespace {

TEST(CodeTextAttributes, LineHeightsAreRoundedHalfAwayFromZero) {
    // 15 × 0.9 is 13.5 and goes up to 14; 17 × 1.5 is 25.5 and goes up to 26.
    const struct {
        double natural, spacing, height;
    } cases[] = {{15, 1.2, 18}, {15, 0.9, 14}, {15, 1, 15}, {17, 1.5, 26}};
    for (const auto& c : cases)
        EXPECT_EQ(CodeTextAttributes::roundedLineHeight(c.natural, c.spacing), c.height)
            << c.natural << "×" << c.spacing;
}

TEST(CodeTextAttributes, ASpacingOfOneGivesOnlyTheFontAndColour) {
    CodeTheme theme = darkCodeTheme();
    theme.lineSpacing = 1;
    const CodeTextAttributes plain = CodeTextAttributes::of(theme);
    EXPECT_EQ(plain.lineHeight, std::nullopt);
    EXPECT_EQ(plain.format.font().pointSizeF(), theme.fontSize);
    EXPECT_EQ(plain.format.foreground().color(), codeColor(theme.foreground));

    theme.lineSpacing = 1.2;
    const CodeTextAttributes spaced = CodeTextAttributes::of(theme);
    const double natural = QFontMetricsF(spaced.format.font()).lineSpacing();
    ASSERT_TRUE(spaced.lineHeight);
    EXPECT_EQ(*spaced.lineHeight, std::round(natural * 1.2));
    // The added height is split evenly above and below: a natural 15 made 18 gives an offset of
    // 1.5.
    EXPECT_DOUBLE_EQ(spaced.baselineOffset, (*spaced.lineHeight - natural) / 2);
    EXPECT_EQ(CodeTextAttributes::rulerLineHeight(theme), *spaced.lineHeight) << "gutter rows match text rows";
}

}  // namespace
