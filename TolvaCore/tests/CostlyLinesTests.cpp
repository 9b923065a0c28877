#include "TolvaCore/CostlyLines.h"

#include <gtest/gtest.h>

namespace {

// A family of four joined into one emoji: 11 characters.
const QString family = QString::fromUtf8("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d"
                                         "\xf0\x9f\x91\xa7\xe2\x80\x8d\xf0\x9f\x91\xa6");

// A line is cut by the work of laying it out: plain lines as long as ever, lines of joined
// emoji or of tabs far sooner, never inside a pair of surrogates.
TEST(CostlyLines, ALineIsCutByTheWorkOfLayingItOut) {
    constexpr qsizetype longest = CostlyLines::longestShownLine;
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
        const qsizetype shown = CostlyLines::shownLength(c.line);
        if (c.shown >= 0) {
            EXPECT_EQ(shown, c.shown) << c.name;
        } else {
            EXPECT_LT(shown, c.line.size() / 4) << c.name;
            EXPECT_GT(shown, 0) << c.name;
        }
        EXPECT_FALSE(shown > 0 && shown < c.line.size() && c.line[shown].isLowSurrogate()) << c.name;
        QString text;
        CostlyLines::appendShown(text, c.line);
        EXPECT_EQ(text, shown < c.line.size() ? c.line.first(shown) + QChar(0x2026) : c.line) << c.name;
    }
}

}  // namespace
