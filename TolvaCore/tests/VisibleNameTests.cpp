/*
 * Feeds names with control, direction and other invisible characters to visibleName() and compares
 * the text it returns, which must reveal those characters while leaving ordinary names and emoji
 * sequences alone.
 */
#include "TolvaCore/VisibleName.h"

#include <gtest/gtest.h>

namespace {

TEST(VisibleName, ControlsAndInvisibleMarksShowWhatTheyAre) {
    // Codes below 0x20 become the symbol at U+2400 plus the code, so a line feed (0x0a) shows as
    // U+240A; delete has its own, U+2421. Other hidden characters are spelled as lower-case hex in
    // braces, and an unpaired surrogate becomes U+FFFD.
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        {QStringLiteral("plain name.txt"), QStringLiteral("plain name.txt")},
        {QStringLiteral("rtl\u202etxt.exe"), QStringLiteral("rtl\\u{202e}txt.exe")},
        {QStringLiteral("a\u2066b\u2069\u200f"), QStringLiteral("a\\u{2066}b\\u{2069}\\u{200f}")},
        {QStringLiteral("two\nlines\r\t"), QStringLiteral("two\u240alines\u240d\u2409")},
        {QStringLiteral("bell\x07"
                        "del\x7f"),
         QStringLiteral("bell\u2407del\u2421")},
        {QStringLiteral("c1\u0085"), QStringLiteral("c1\\u{85}")},
        {QStringLiteral("caf") + QChar(0xDCE9), QStringLiteral("caf\uFFFD")},
        // Emoji sequences keep their joiner and their pairs.
        {QString::fromUcs4(U"\U0001F469\u200D\U0001F4BB"), QString::fromUcs4(U"\U0001F469\u200D\U0001F4BB")},
        {QString::fromUcs4(U"tag\U000E0041"), QStringLiteral("tag\\u{e0041}")},
    };
    for (const auto& c : cases) EXPECT_EQ(visibleName(c.name), c.shown) << c.name.toStdString();
}

}  // namespace
