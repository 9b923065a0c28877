/*
 * Checks the built-in terminal themes, their interface and code colors, and the color and family
 * helpers behind them. The expected values sit in text tables that are parsed afresh at each
 * lookup, so a theme is compared with a second, independent record of itself. Tables come in two
 * shapes, one row per theme or one column per theme, and each shape has its own lookup function.
 * The order of the names, table rows and member arrays ties the pieces together, so a change to
 * one has to be carried through to the others. Later tests cover exact-name lookup, retired names,
 * hex parsing, contrast, blending and the light and dark name of each family.
 */
#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaCore/Theme/ThemeColor.h"
#include "TolvaCore/Theme/ThemeFamily.h"
#include "TolvaCore/Theme/ThemeStyle.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <thread>
#include <vector>

namespace {

// An independent copy of the built-in themes, laid out as the design tables are:
// one row per theme (or per palette entry, per code role), one column per value.
const char* const terminalColors = R"(
| Name | background (also cursor-text) | foreground (also selection-foreground) | cursor-color | selection-background |
| Default Dark | #1b1b1d | #e8e8ea | #e8e8ea | #264f78 |
| Gruvbox Dark | #282828 | #ebdbb2 | #ebdbb2 | #504945 |
| Catppuccin Mocha | #1e1e2e | #cdd6f4 | #f5e0dc | #353749 |
| Tokyo Night | #1a1b26 | #c0caf5 | #c0caf5 | #283457 |
| GitHub Dark | #0d1117 | #e6edf3 | #2f81f7 | #1e4273 |
| Default Light | #ffffff | #1d1d1f | #1d1d1f | #b9d7fb |
| Gruvbox Light | #fbf1c7 | #3c3836 | #3c3836 | #d5c4a1 |
| Catppuccin Latte | #eff1f5 | #4c4f69 | #dc8a78 | #d8dae1 |
| Tokyo Night Light | #e6e7ed | #343b58 | #707280 | #cfd1dc |
| GitHub Light | #ffffff | #1f2328 | #0969da | #bbdfff |
)";

// Here the themes are columns and the first cell of a row is the palette index. The rows must stay
// in ascending order without gaps, because the lookup goes by position and does not read the index
// cell.
const char* const darkPalettes = R"(
| Entry | Default Dark | Gruvbox Dark | Catppuccin Mocha | Tokyo Night | GitHub Dark |
| 0 | #2c2c2e | #282828 | #45475a | #15161e | #484f58 |
| 1 | #ff6b61 | #fc5748 | #f38ba8 | #f7768e | #ff7b72 |
| 2 | #5bd46b | #98971a | #a6e3a1 | #9ece6a | #3fb950 |
| 3 | #e8c14a | #d79921 | #f9e2af | #e0af68 | #d29922 |
| 4 | #5aa8ff | #5a9a9d | #89b4fa | #7aa2f7 | #58a6ff |
| 5 | #c58af9 | #c9779c | #f5c2e7 | #bb9af7 | #bc8cff |
| 6 | #4fd1d9 | #689d6a | #94e2d5 | #7dcfff | #39c5cf |
| 7 | #c7c7cc | #a89984 | #bac2de | #a9b1d6 | #b1bac4 |
| 8 | #8a8a8f | #978879 | #7e8197 | #767fa2 | #717a85 |
| 9 | #ff8a80 | #ff523c | #f7aec2 | #f7768e | #ffa198 |
| 10 | #7ee08a | #b8bb26 | #c2ecbf | #9ece6a | #56d364 |
| 11 | #f5d76e | #fabd2f | #fcd682 | #e0af68 | #e3b341 |
| 12 | #82bdff | #83a598 | #aeccfc | #7aa2f7 | #79c0ff |
| 13 | #d6a6ff | #d3869b | #f398da | #bb9af7 | #d2a8ff |
| 14 | #7fe3ea | #8ec07c | #b1eae1 | #7dcfff | #56d4dd |
| 15 | #ffffff | #ebdbb2 | #a6adc8 | #c0caf5 | #ffffff |
)";

// Same shape as the dark palettes, split off so that each table holds five themes. The main test
// picks between the two by the theme's position, not by its name.
const char* const lightPalettes = R"(
| Entry | Default Light | Gruvbox Light | Catppuccin Latte | Tokyo Night Light | GitHub Light |
| 0 | #1d1d1f | #3c3836 | #4c4f69 | #343b58 | #24292f |
| 1 | #c9252d | #cc241d | #d20f39 | #8c4351 | #cf222e |
| 2 | #1a7f37 | #717000 | #207e00 | #33635c | #116329 |
| 3 | #8a6100 | #916400 | #9c5f00 | #8f5e15 | #4d2d00 |
| 4 | #0b63d6 | #357679 | #1a62f1 | #2959aa | #0969da |
| 5 | #8a3fd1 | #a15478 | #b14196 | #7b43ba | #8250df |
| 6 | #0e7c86 | #447747 | #00787f | #006c86 | #1b7c83 |
| 7 | #6b6b70 | #7c6f64 | #5c5f77 | #696b79 | #6e7781 |
| 8 | #5c5c61 | #7e6f60 | #6d717e | #343b58 | #57606a |
| 9 | #d93640 | #9d0006 | #e7103f | #8c4351 | #a40e26 |
| 10 | #1d8a3c | #79740e | #228700 | #33635c | #1a7f37 |
| 11 | #9a6c00 | #a46800 | #a46800 | #8f5e15 | #633c01 |
| 12 | #1a73e8 | #076678 | #2e6eeb | #2959aa | #017cee |
| 13 | #9b51e0 | #8f3f71 | #ab5796 | #7b43ba | #9363e6 |
| 14 | #0e858f | #427b58 | #008288 | #006c86 | #2488a0 |
| 15 | #8a8a8f | #3c3836 | #6c6f85 | #707280 | #868f99 |
)";

// The column order must equal the order of the `actual` array in the main test, since columns are
// matched by number and the header row is not consulted.
const char* const styleColors = R"(
| Name | accent | onAccent | running | waiting | failed | onStatus |
| Default Dark | #0a84ff | #ffffff | #32d74b | #ff9f0a | #ff5a4f | #1b1b1d |
| Gruvbox Dark | #fabd2f | #282828 | #b8bb26 | #fe8019 | #ff523c | #282828 |
| Catppuccin Mocha | #cba6f7 | #1e1e2e | #a6e3a1 | #fab387 | #f38ba8 | #1e1e2e |
| Tokyo Night | #7aa2f7 | #1a1b26 | #9ece6a | #ff9e64 | #f7768e | #1a1b26 |
| GitHub Dark | #2f81f7 | #ffffff | #3fb950 | #d29922 | #f85149 | #0d1117 |
| Default Light | #0b6bde | #ffffff | #1a7f37 | #b35900 | #c9252d | #ffffff |
| Gruvbox Light | #d79921 | #282828 | #79740e | #af3a03 | #cc241d | #fbf1c7 |
| Catppuccin Latte | #8839ef | #ffffff | #238700 | #ca4c00 | #d20f39 | #eff1f5 |
| Tokyo Night Light | #2959aa | #ffffff | #33635c | #965027 | #bd4040 | #e6e7ed |
| GitHub Light | #0969da | #ffffff | #1a7f37 | #9a6700 | #cf222e | #ffffff |
)";

// These values carry no leading # because the members of CodeScheme are compared with them as
// plain text. A # added here would make each comparison fail.
const char* const darkCodeSchemes = R"(
| Role | Default Dark | Gruvbox Dark | Catppuccin Mocha | Tokyo Night | GitHub Dark |
| keyword | 569cd6 | ff523c | cba6f7 | bb9af7 | ff7b72 |
| string | ce9178 | b8bb26 | a6e3a1 | 9ece6a | a5d6ff |
| number | b5cea8 | d3869b | fab387 | ff9e64 | 79c0ff |
| function | dcdcaa | fabd2f | 89b4fa | 7aa2f7 | d2a8ff |
| field | 9cdcfe | 83a598 | 94e2d5 | 73daca | 79c0ff |
| comment | 6a9955 | 928374 | 9399b2 | 707aa5 | 8b949e |
| attribute | 4ec9b0 | 8ec07c | f9e2af | e0af68 | ffa657 |
| link | 5aa8ff | 83a598 | 89b4fa | 7aa2f7 | 58a6ff |
| escape | d7ba7d | fe8019 | f5c2e7 | 89ddff | 7ee787 |
| tag | 569cd6 | 8ec07c | 89b4fa | f7768e | 7ee787 |
| tagAttribute | 9cdcfe | fabd2f | f9e2af | bb9af7 | 79c0ff |
)";

// The role rows must follow the same order as in the dark table, since one `roles` array is
// compared with both.
const char* const lightCodeSchemes = R"(
| Role | Default Light | Gruvbox Light | Catppuccin Latte | Tokyo Night Light | GitHub Light |
| keyword | 0000ff | 9d0006 | 8839ef | 65359d | cf222e |
| string | a31515 | 746f03 | 207e00 | 385f0d | 0a3069 |
| number | 098658 | 8f3f71 | bd4700 | 965027 | 0550ae |
| function | 795e26 | 986000 | 1a62f1 | 2959aa | 8250df |
| field | 001080 | 076678 | 00787f | 0f4b6e | 0550ae |
| comment | 008000 | 807163 | 717488 | 6c6e75 | 6e7781 |
| attribute | 267f99 | 3e7755 | 9c5f00 | 8f5e15 | 953800 |
| link | 0b63d6 | 076678 | 1a62f1 | 2959aa | 0969da |
| escape | ee0000 | af3a03 | b14196 | 006c86 | 116329 |
| tag | 800000 | 3e7755 | 1a62f1 | 8c4351 | 116329 |
| tagAttribute | e50000 | 986000 | 9c5f00 | 65359d | 0550ae |
)";

using Table = QList<QStringList>;

// Turns a table into trimmed cells, with the header as row 0. Skipping empty parts drops the blank
// first line of the raw string and the empty pieces outside the outer bars, so "| 0 | #2c2c2e |"
// gives the two cells "0" and "#2c2c2e". It also means that a cell with nothing between its bars
// would vanish and shift the rest of its row to the left; a cell holding a space survives as an
// empty text.
Table rows(const char* text) {
    Table table;
    for (const QString& line : QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts)) {
        QStringList cells;
        for (const QString& cell : line.split(u'|', Qt::SkipEmptyParts)) cells.append(cell.trimmed());
        table.append(cells);
    }
    return table;
}

// Column tables: the header names the themes; each further row is one entry.
QString columnValue(const char* text, const QString& theme, int row) {
    // The index found in the header already counts the label cell, so it is used as it is, while
    // the row is moved by one to pass the header. For "Tokyo Night" in the dark palettes the
    // column is 4, and entry 1 reads table[2][4], which is #f7768e. An unknown theme gives a null
    // string, but the row is not checked against the table's length.
    const Table table = rows(text);
    const int column = int(table.first().indexOf(theme));
    return column < 0 ? QString() : table[row + 1][column];
}

// Finds the row whose first cell equals the theme's full name, so "Tokyo Night" does not pick up
// "Tokyo Night Light". Columns count from 0 after the name: column 0 of the terminal colors is the
// background. An unknown name gives a null string.
QString rowValue(const char* text, const QString& theme, int column) {
    for (const QStringList& row : rows(text))
        if (row.first() == theme) return row[column + 1];
    return {};
}

// Dereferences the parse result without a check, so it may only be given valid hex literals.
ThemeColor color(const char* hex) { return *ThemeColor::fromHex(QString::fromLatin1(hex)); }

// Follows the order in which builtInThemes() returns the themes, with the five dark ones first.
// The main test depends on both: it pairs names by index and treats an index below 5 as dark.
const QStringList themeNames = {"Default Dark",      "Gruvbox Dark",  "Catppuccin Mocha", "Tokyo Night",
                                "GitHub Dark",       "Default Light", "Gruvbox Light",    "Catppuccin Latte",
                                "Tokyo Night Light", "GitHub Light"};

}  // namespace

TEST(BuiltInThemes, MatchEveryValueOfTheTables) {
    const QList<TerminalTheme> themes = TerminalTheme::builtInThemes();
    // Has to stop the test on failure, because the loop below indexes `themeNames` with the same
    // counter.
    ASSERT_EQ(themes.size(), 10);
    for (int i = 0; i < themes.size(); ++i) {
        const TerminalTheme& theme = themes[i];
        const QString& name = themeNames[i];
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(theme.name, name);
        const QString background = rowValue(terminalColors, name, 0);
        const QString foreground = rowValue(terminalColors, name, 1);
        // The tables hold four colors, yet a theme has six keys: the cursor text repeats the
        // background and the selection text repeats the foreground. Comparing whole maps also
        // catches a key too many or too few.
        const QMap<QString, QString> values = {
            {"background", background},
            {"foreground", foreground},
            {"cursor-color", rowValue(terminalColors, name, 2)},
            {"cursor-text", background},
            {"selection-background", rowValue(terminalColors, name, 3)},
            {"selection-foreground", foreground},
        };
        EXPECT_EQ(theme.values, values);
        const char* palettes = i < 5 ? darkPalettes : lightPalettes;
        // Checks the exact set of indexes before any entry is read, so a missing entry stops here
        // and is not mistaken for a wrong color.
        ASSERT_EQ(theme.palette.keys(), QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
        for (int entry = 0; entry < 16; ++entry) EXPECT_EQ(theme.palette[entry], columnValue(palettes, name, entry));
        EXPECT_FALSE(theme.backgroundOpacity);

        const auto style = ThemeStyle::named(name);
        // The style is dereferenced from here on, so a missing one must end the test.
        ASSERT_TRUE(style);
        const ThemeColor actual[] = {style->accent,  style->onAccent, style->running,
                                     style->waiting, style->failed,   style->onStatus};
        // Colors are compared as text in the form hexString() writes, which is why the tables use
        // lower-case digits.
        for (int column = 0; column < 6; ++column)
            EXPECT_EQ(actual[column].hexString(), rowValue(styleColors, name, column)) << column;

        const char* schemes = i < 5 ? darkCodeSchemes : lightCodeSchemes;
        const CodeScheme& code = style->code;
        // Listed in the row order of the code tables; the loop below matches them by position.
        const QString roles[] = {code.keyword, code.string,  code.number,      code.function,
                                 code.field,   code.comment, code.attribute,   code.link,
                                 code.escape,  code.tag,     code.tagAttribute};
        const Table schemeRows = rows(schemes);
        for (int role = 0; role < 11; ++role) {
            // Confirms that the label of each row is the role expected at that position. Without
            // it, two swapped rows would only show up as puzzling color mismatches.
            EXPECT_EQ(schemeRows[role + 1].first(),
                      QStringList({"keyword", "string", "number", "function", "field", "comment", "attribute", "link",
                                   "escape", "tag", "tagAttribute"})[role]);
            EXPECT_EQ(roles[role], columnValue(schemes, name, role)) << role;
        }
    }
}

TEST(BuiltInThemes, LookupsMatchNamesExactly) {
    for (const QString& name :
         {QStringLiteral("default dark"), QStringLiteral("Dark"), QStringLiteral("My Theme"), QString()}) {
        // None of the lookups ignores case or falls back to a default. "Dark" is a retired name
        // listed in legacyNames(), and it finds nothing here either, so a caller holding a stored
        // name must map it first.
        EXPECT_FALSE(TerminalTheme::builtIn(name)) << name.toStdString();
        EXPECT_FALSE(ThemeStyle::named(name)) << name.toStdString();
        EXPECT_FALSE(ThemeStyle::readableAccent(name)) << name.toStdString();
    }
    const auto github = TerminalTheme::builtIn("GitHub Dark");
    ASSERT_TRUE(github);
    EXPECT_EQ(github->values.size(), 6);
    // The cursor text comes from GitHub Dark's background, #0d1117, not from a column of its own.
    EXPECT_EQ(github->values["cursor-text"], "#0d1117");
    EXPECT_EQ(github->palette.size(), 16);
}

TEST(BuiltInThemes, ReadableAccentFallsBackToTheForegroundWhereTheAccentDoesNotRead) {
    for (const QString& name : themeNames) {
        const auto accent = ThemeStyle::readableAccent(name);
        ASSERT_TRUE(accent);
        // Gruvbox Light is the one theme whose accent is replaced. Its accent #d79921 reaches a
        // contrast of only about 2.19 on the background #fbf1c7, as the last check of this test
        // measures, so the foreground #3c3836 is returned instead.
        if (name == "Gruvbox Light")
            EXPECT_EQ(*accent, color("#3c3836"));
        else
            EXPECT_EQ(*accent, ThemeStyle::named(name)->accent) << name.toStdString();
    }
    EXPECT_EQ(*ThemeStyle::readableAccent("Default Light"), color("#0b6bde"));
    EXPECT_NEAR(ThemeColor::contrastRatio(color("#d79921"), color("#fbf1c7")), 2.19, 0.01);
}

TEST(BuiltInThemes, AreBuiltOnceWhenFirstUsedFromManyThreads) {
    std::vector<std::thread> threads;
    // Sized before any thread starts, so the vector never reallocates and each thread writes to
    // its own element without a lock. The index is captured by value because the loop goes on
    // changing it, and the results are read only after all threads are joined.
    std::vector<QString> accents(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { accents[i] = ThemeStyle::named("Tokyo Night")->accent.hexString(); });
    for (std::thread& thread : threads) thread.join();
    for (const QString& accent : accents) EXPECT_EQ(accent, "#7aa2f7");
}

TEST(BuiltInThemes, RetiredNamesMapToCurrentBuiltInThemes) {
    const QHash<QString, QString>& names = TerminalTheme::legacyNames();
    // The count and the twelve pairs below together pin the whole map: an added name fails here, a
    // lost one fails in the loop.
    EXPECT_EQ(names.size(), 12);
    const QList<std::pair<QString, QString>> expected = {
        {"Light", "Gruvbox Light"},         {"Dark", "Gruvbox Dark"},         {"Sunflower Light", "Gruvbox Light"},
        {"Sunflower Dark", "Gruvbox Dark"}, {"Tolva Light", "Gruvbox Light"}, {"Tolva Dark", "Gruvbox Dark"},
        {"Mono Light", "GitHub Light"},     {"Mono Dark", "GitHub Dark"},     {"Classic Light", "Tokyo Night Light"},
        {"Classic Dark", "Tokyo Night"},    {"Modern Light", "GitHub Light"}, {"Modern Dark", "GitHub Dark"},
    };
    for (const auto& [stored, current] : expected) {
        // value() returns an empty string for a missing key, so a lost entry shows as a mismatch.
        // The next check makes sure that a mapping does not lead to a name which is no longer
        // built in.
        EXPECT_EQ(names.value(stored), current) << stored.toStdString();
        EXPECT_TRUE(TerminalTheme::builtIn(current));
    }
}

TEST(ThemeColor, ReadsHexTexts) {
    // A three-digit text doubles each digit, so "abc" reads as aa, bb, cc, which is 170, 187, 204.
    // One leading # is optional and both letter cases are accepted. The rejected texts include a
    // plus sign, which general number parsers let through, and a combining accent that makes four
    // code units look like three characters.
    const QList<std::pair<QString, std::optional<ThemeColor>>> cases = {
        {"#abc", ThemeColor{170, 187, 204}},
        {"abc", ThemeColor{170, 187, 204}},
        {"ABCDEF", ThemeColor{171, 205, 239}},
        {"#abcdef", ThemeColor{171, 205, 239}},
        {"#000000", ThemeColor{0, 0, 0}},
        {"#abcd", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"##abcdef", std::nullopt},
        {"#12345g", std::nullopt},
        {"#+12345", std::nullopt},
        {" abcdef", std::nullopt},
        {"#abcdef0", std::nullopt},
        {QString::fromUtf8("#ab\u0301c"), std::nullopt},
        {QString::fromUtf8("\uff41bc"), std::nullopt},  // full-width a is no hex digit
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ThemeColor::fromHex(text), expected) << text.toStdString();
}

TEST(ThemeColor, WritesSevenLowerCaseCharacters) {
    // 10 is written as "0a": each channel is padded to two digits, otherwise the text would be
    // shorter than seven characters.
    EXPECT_EQ((ThemeColor{10, 132, 255}).hexString(), "#0a84ff");
    EXPECT_EQ((ThemeColor{0, 0, 0}).hexString(), "#000000");
    EXPECT_EQ((ThemeColor{255, 171, 205}).hexString(), "#ffabcd");
}

TEST(ThemeColor, MeasuresContrastAndBrightness) {
    const ThemeColor black{0, 0, 0};
    const ThemeColor white{255, 255, 255};
    // The ratio is (lighter + 0.05) / (darker + 0.05), here 1.05 / 0.05 = 21. The order of the
    // arguments does not matter, and equal colors give 1.
    EXPECT_DOUBLE_EQ(ThemeColor::contrastRatio(black, white), 21);
    EXPECT_DOUBLE_EQ(ThemeColor::contrastRatio(white, black), 21);
    const ThemeColor grey{119, 119, 119};
    EXPECT_DOUBLE_EQ(ThemeColor::contrastRatio(grey, grey), 1);
    EXPECT_DOUBLE_EQ(white.luminance(), 1);
    EXPECT_NEAR(grey.luminance(), 0.1845, 0.0001);
    EXPECT_NEAR((ThemeColor{10, 132, 255}).brightness(), (0.299 * 10 + 0.587 * 132 + 0.114 * 255) / 255, 1e-12);
    // Brightness, not luminance, decides dark: pure green is bright, pure blue dark.
    EXPECT_FALSE((ThemeColor{0, 255, 0}).isDark());
    EXPECT_TRUE((ThemeColor{0, 0, 255}).isDark());
    // The limit lies between these two greys: 127 / 255 is about 0.498 and counts as dark, 128 /
    // 255 is about 0.502 and does not.
    EXPECT_TRUE((ThemeColor{127, 127, 127}).isDark());
    EXPECT_FALSE((ThemeColor{128, 128, 128}).isDark());
}

TEST(ThemeColor, BlendsRoundingHalvesAwayFromZero) {
    // The factor is the share of the color the method is called on, so 0 gives the argument and 1
    // the color itself. At 0.5 the channels come to 127.5, 127.5 and 0.5, which round up to 128,
    // 128 and 1; cutting off the fraction would give 127, 127 and 0.
    EXPECT_EQ((ThemeColor{255, 0, 1}).blended(ThemeColor{0, 255, 0}, 0.5), (ThemeColor{128, 128, 1}));
    EXPECT_EQ((ThemeColor{200, 100, 50}).blended(ThemeColor{0, 0, 0}, 0), (ThemeColor{0, 0, 0}));
    EXPECT_EQ((ThemeColor{200, 100, 50}).blended(ThemeColor{0, 0, 0}, 1), (ThemeColor{200, 100, 50}));
}

TEST(ThemeFamily, NamesAndStoredNames) {
    // Theme names cannot be put together from the family name and a suffix: Catppuccin uses Mocha
    // and Latte, and the dark Tokyo Night theme has the bare family name.
    const QList<std::tuple<ThemeFamily, QString, QString, QString>> families = {
        {ThemeFamily::standard, "Default", "Default Dark", "Default Light"},
        {ThemeFamily::gruvbox, "Gruvbox", "Gruvbox Dark", "Gruvbox Light"},
        {ThemeFamily::catppuccin, "Catppuccin", "Catppuccin Mocha", "Catppuccin Latte"},
        {ThemeFamily::tokyoNight, "Tokyo Night", "Tokyo Night", "Tokyo Night Light"},
        {ThemeFamily::github, "GitHub", "GitHub Dark", "GitHub Light"},
    };
    for (const auto& [family, raw, dark, light] : families) {
        EXPECT_EQ(rawValue(family), raw);
        EXPECT_EQ(themeFamily(raw), family);
        EXPECT_EQ(storedThemeFamily(raw), family);
        EXPECT_EQ(themeName(family, true), dark);
        EXPECT_EQ(themeName(family, false), light);
        EXPECT_TRUE(TerminalTheme::builtIn(dark) && TerminalTheme::builtIn(light));
    }
    // Retired family names are understood only by storedThemeFamily(), and two of them may lead to
    // the same family. The spellings of the enumerators, such as "tokyoNight", are not stored
    // names and give nothing.
    const QList<std::pair<QString, std::optional<ThemeFamily>>> stored = {
        {"Tolva", ThemeFamily::gruvbox},
        {"Sunflower", ThemeFamily::gruvbox},
        {"Mono", ThemeFamily::github},
        {"Modern", ThemeFamily::github},
        {"Classic", ThemeFamily::tokyoNight},
        {"tokyoNight", std::nullopt},
        {"gruvbox", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, family] : stored) EXPECT_EQ(storedThemeFamily(name), family) << name.toStdString();
    EXPECT_EQ(storedThemeFamily(std::nullopt), std::nullopt);
    // "Classic" resolves to Tokyo Night as a stored name but not here, which keeps retired names
    // out of the strict lookup.
    EXPECT_EQ(themeFamily(u"Classic"), std::nullopt);
}

TEST(ThemeAppearance, ReadsOnlyItsRawValues) {
    EXPECT_EQ(themeAppearance(u"system"), ThemeAppearance::system);
    EXPECT_EQ(themeAppearance(u"light"), ThemeAppearance::light);
    EXPECT_EQ(themeAppearance(u"dark"), ThemeAppearance::dark);
    EXPECT_EQ(themeAppearance(u"Dark"), std::nullopt);
    // Each appearance must survive the trip to its raw text and back, or a written setting could
    // not be read again.
    for (ThemeAppearance appearance : allThemeAppearances) EXPECT_EQ(themeAppearance(rawValue(appearance)), appearance);
}
