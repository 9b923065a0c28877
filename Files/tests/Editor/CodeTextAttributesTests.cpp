#include "Files/Editor/CodeTextAttributes.h"
#include "Files/tests/Editor/EditorTesting.h"

#include <QFontMetricsF>

namespace {

TEST(CodeTextAttributes, LineHeightsAreRoundedHalfAwayFromZero) {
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
    EXPECT_DOUBLE_EQ(spaced.baselineOffset, (*spaced.lineHeight - natural) / 2);
    EXPECT_EQ(CodeTextAttributes::rulerLineHeight(theme), *spaced.lineHeight) << "gutter rows match text rows";
}

// A family of four joined into one emoji: 11 characters.
const QString family = QString::fromUtf8("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d"
                                         "\xf0\x9f\x91\xa7\xe2\x80\x8d\xf0\x9f\x91\xa6");

// A line is cut by the work of laying it out: plain lines as long as ever, lines of joined
// emoji or of tabs far sooner, never inside a pair of surrogates.
TEST(CodeTextAttributes, ALineIsCutByTheWorkOfLayingItOut) {
    constexpr qsizetype longest = CodeTextAttributes::longestShownLine;
    const struct {
        const char* name;
        QString line;
        qsizetype shown;  // -1: cut somewhere
    } cases[] = {
        {"plain letters at the bound", QString(longest, u'a'), longest},
        {"plain letters past it", QString(longest + 1, u'a'), longest},
        {"accented letters", QString(longest, QChar(0xE9)), longest},
        {"an indented line", QStringLiteral("\t\t") + QString(longest - 200, u'x'), longest - 198},
        {"a short line of emoji", family.repeated(40), 440},
        {"a Chinese paragraph", QString(4'000, QChar(0x4E2D)), 4'000},
        {"joined emoji under the bound in characters", family.repeated(1'700), -1},
        {"letters between tabs", QStringLiteral("a\t").repeated(9'500), -1},
        {"a long Chinese line", QString(6'000, QChar(0x4E2D)), 5'000},
    };
    for (const auto& c : cases) {
        const qsizetype shown = CodeTextAttributes::shownLength(c.line);
        if (c.shown >= 0) {
            EXPECT_EQ(shown, c.shown) << c.name;
        } else {
            EXPECT_LT(shown, c.line.size() / 4) << c.name;
            EXPECT_GT(shown, 0) << c.name;
        }
        EXPECT_FALSE(shown > 0 && shown < c.line.size() && c.line[shown].isLowSurrogate()) << c.name;
        QString text;
        CodeTextAttributes::appendShown(text, c.line);
        EXPECT_EQ(text, shown < c.line.size() ? c.line.first(shown) + QChar(0x2026) : c.line) << c.name;
    }
}

}  // namespace
