/*
 * Checks how the colours for code and diffs are worked out from an optional terminal theme and an
 * optional code scheme. The make() tests cover the fallbacks for missing or unreadable theme
 * values. The capture table then asks for the colour of each syntax capture twice, from objects
 * that differ only in having a scheme. The diff tests cover tints, backgrounds and the check that
 * a text colour can be read on them. The last test covers the stored text of the diff layout.
 */
#include "TolvaCore/Theme/CodeColors.h"

#include <gtest/gtest.h>

namespace {

// The result is dereferenced unchecked, so the text must be a valid colour. The "#" may be left
// out: both "000001" and "#123456" are used here.
ThemeColor hex(const char* text) { return *ThemeColor::fromHex(QString::fromLatin1(text)); }

// Every role a different colour, so a wrong role shows.
const CodeScheme scheme = {"000001", "000002", "000003", "000004", "000005", "000006",
                           "000007", "000008", "000009", "00000a", "00000b"};

// These repeat the scheme's texts in the same order as colours, so the two lists must be changed
// together.
const ThemeColor keyword = hex("000001"), string = hex("000002"), number = hex("000003"), function = hex("000004"),
                 field = hex("000005"), comment = hex("000006"), attribute = hex("000007"), linkRole = hex("000008"),
                 escape = hex("000009"), tag = hex("00000a"), tagAttribute = hex("00000b");

}  // namespace

TEST(CodeColors, WithoutAThemeUsesTheFixedColoursAndTheDefaultPalette) {
    const CodeColors colors = CodeColors::make(std::nullopt, std::nullopt);
    // With no theme the background is the dark grey, and the light foreground goes with it.
    EXPECT_EQ(colors.background, (ThemeColor{30, 30, 30}));
    EXPECT_TRUE(colors.isDark);
    EXPECT_EQ(colors.foreground, (ThemeColor{212, 212, 212}));
    ASSERT_EQ(colors.palette.size(), 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(colors.palette[i], CodeColors::defaultPalette()[i]);
    EXPECT_EQ(CodeColors::defaultPalette()[3], (ThemeColor{229, 229, 16}));
    EXPECT_EQ(CodeColors::defaultPalette()[15], (ThemeColor{255, 255, 255}));
}

TEST(CodeColors, FallsBackPerValue) {
    TerminalTheme theme;
    theme.values = {{"background", "#ffffff"}};
    // Three kinds of entry: 3 does not parse and keeps its default, 4 is used, and 16 lies past
    // the last index, 15, and is left out.
    theme.palette = {{3, "zzz"}, {4, "#123456"}, {16, "#abcdef"}};
    const CodeColors colors = CodeColors::make(theme, std::nullopt);
    // The theme has no foreground, so one is chosen to suit its background: 31 on white here,
    // against 212 on the dark default.
    EXPECT_EQ(colors.foreground, (ThemeColor{31, 31, 31}));
    EXPECT_FALSE(colors.isDark);
    EXPECT_EQ(colors.palette[3], (ThemeColor{229, 229, 16}));
    EXPECT_EQ(colors.palette[4], hex("#123456"));
    EXPECT_EQ(colors.palette.keys().last(), 15);

    // One unreadable value does not spoil the others: the background falls back while the
    // foreground beside it is used.
    theme.values = {{"background", "nonsense"}, {"foreground", "#010203"}};
    const CodeColors dark = CodeColors::make(theme, std::nullopt);
    EXPECT_EQ(dark.background, (ThemeColor{30, 30, 30}));
    EXPECT_EQ(dark.foreground, hex("#010203"));
}

TEST(CodeColors, TakesTheSchemeOfABuiltInThemeByName) {
    const auto theme = TerminalTheme::builtIn("Tokyo Night");
    EXPECT_EQ(CodeColors::make("Tokyo Night", theme).scheme, ThemeStyle::named("Tokyo Night")->code);
    // The scheme is looked up by the name passed in and not by the colours, so the same theme
    // under a name that is not built in has none.
    EXPECT_EQ(CodeColors::make("My Theme", theme).scheme, std::nullopt);
}

TEST(CodeColors, ColoursCapturesWithThePaletteOrTheScheme) {
    const CodeColors palette = CodeColors::make(TerminalTheme::builtIn("Default Dark"), std::nullopt);
    // A copy, so palette and foreground are equal in both and a difference in the result can only
    // come from the scheme.
    CodeColors schemed = palette;
    schemed.scheme = scheme;
    const ThemeColor fg = palette.foreground;
    auto entry = [&](int index) { return palette.palette[index]; };
    // A capture name with the colour expected from the palette alone and the one expected once a
    // scheme is set.
    struct Case {
        const char* capture;
        ThemeColor withoutScheme;
        ThemeColor withScheme;
    };
    // Names are read as parts between dots, and a more specific part can change the result:
    // "string" uses entry 2, "string.escape" entry 6. Case counts, so "Comment" is just
    // foreground, and empty parts are ignored, so "markup..heading" is a heading. Where two parts
    // compete the table fixes the winner: "builtin" beats "member", and "attribute" beats
    // "delimiter". "heading" means something only under "markup" or "text". The two columns do not
    // group alike: "string.special" shares entry 2 with "string" but takes the scheme's escape
    // colour.
    const Case cases[] = {
        {"comment", entry(8), comment},
        {"comment.documentation", entry(8), comment},
        {"Comment", fg, fg},
        {"keyword.function", entry(5), keyword},
        {"conditional", entry(5), keyword},
        {"preproc", entry(5), keyword},
        {"define", entry(5), keyword},
        {"string", entry(2), string},
        {"string.special", entry(2), escape},
        {"string.escape", entry(6), escape},
        {"string.regexp", entry(6), escape},
        {"string.special.regex", entry(6), escape},
        {"character", entry(2), string},
        {"character.special", entry(6), escape},
        {"escape", entry(6), escape},
        {"number", entry(3), number},
        {"float", entry(3), number},
        {"boolean", entry(3), keyword},
        {"constant", entry(3), field},
        {"constant.builtin", entry(3), keyword},
        {"type", entry(3), fg},
        {"type.qualifier", entry(5), keyword},
        {"type.builtin", entry(3), keyword},
        {"constructor", entry(3), fg},
        {"attribute", entry(3), attribute},
        {"function.method", entry(4), function},
        {"method", entry(4), function},
        {"property", entry(6), field},
        {"field", entry(6), field},
        {"label", entry(6), fg},
        {"tag", entry(1), tag},
        {"tag.attribute", entry(3), tagAttribute},
        {"tag.delimiter", fg, fg},
        {"tag.attribute.delimiter", entry(3), tagAttribute},
        {"variable", fg, fg},
        {"variable.builtin", entry(5), keyword},
        {"variable.member", entry(6), field},
        {"variable.builtin.member", entry(5), keyword},
        {"punctuation.bracket", fg, fg},
        {"punctuation.special", entry(5), keyword},
        {"markup.heading.1", entry(4), keyword},
        {"markup..heading", entry(4), keyword},
        {"text.title", entry(4), keyword},
        {"markup.link", entry(4), linkRole},
        {"markup.reference", entry(4), linkRole},
        {"markup.note", entry(4), fg},
        {"markup.raw.block", entry(2), string},
        {"markup.literal", entry(2), string},
        {"markup.url", entry(6), linkRole},
        {"text.uri", entry(6), linkRole},
        {"markup.list", entry(5), keyword},
        {"markup.quote", entry(8), comment},
        {"markup.warning", entry(3), fg},
        {"text.danger", entry(1), fg},
        {"markup.strong", fg, fg},
        {"markup", fg, fg},
        {"module", fg, fg},
        {"something.heading", fg, fg},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(palette.color(QString::fromLatin1(c.capture)), c.withoutScheme) << c.capture;
        EXPECT_EQ(schemed.color(QString::fromLatin1(c.capture)), c.withScheme) << c.capture;
    }
    // No colour at all is a different answer from the foreground: these names, and those with no
    // part left between the dots, give none, while an unknown name such as "module" above gives
    // the foreground.
    for (const char* none : {"spell", "nospell", "injection.content", "local.scope", "error", "conceal", "fold",
                             "indent", "clean", "", ".", "..."}) {
        EXPECT_EQ(palette.color(QString::fromLatin1(none)), std::nullopt) << none;
        EXPECT_EQ(schemed.color(QString::fromLatin1(none)), std::nullopt) << none;
    }
    // A role whose text does not parse falls back to the foreground.
    CodeColors broken = schemed;
    // The arrow needs a scheme to be present, which the copy from schemed ensures.
    broken.scheme->keyword = "nothex";
    EXPECT_EQ(broken.color(u"keyword"), fg);
}

TEST(CodeColors, DiffColoursAndBackgrounds) {
    const CodeColors light = CodeColors::make(TerminalTheme::builtIn("Default Light"), std::nullopt);
    EXPECT_FALSE(light.isDark);
    EXPECT_EQ(light.diffColor(true), hex("#1a7f37"));
    EXPECT_EQ(light.diffBackground(true), (ThemeColor{165, 205, 177}));
    EXPECT_EQ(light.diffBackground(false), (ThemeColor{234, 170, 173}));

    // With an empty palette there is no entry to take a diff colour from, so the fixed red and
    // green are expected.
    const CodeColors bare({200, 200, 200}, {0, 0, 0}, true, {}, std::nullopt);
    EXPECT_EQ(bare.diffColor(false), (ThemeColor{208, 64, 64}));
    EXPECT_EQ(bare.diffColor(true), (ThemeColor{64, 160, 80}));

    // The second argument counts only when the first is false: 0.16 against 0.13, while with true
    // both give 0.3.
    EXPECT_EQ(CodeColors::diffTintOpacity(true, true), 0.3);
    EXPECT_EQ(CodeColors::diffTintOpacity(true, false), 0.3);
    EXPECT_EQ(CodeColors::diffTintOpacity(false, true), 0.16);
    EXPECT_EQ(CodeColors::diffTintOpacity(false, false), 0.13);

    // Pale yellow does not read on the light green; dark blue does.
    EXPECT_EQ(light.readableDiffColor(hex("#eeeeaa"), true), light.foreground);
    // A colour that can be read on the tint comes back unchanged.
    EXPECT_EQ(light.readableDiffColor(hex("#000080"), true), hex("#000080"));
}

TEST(DiffLayout, StoresItsRawValueAndReadsUnknownTextsAsInline) {
    // The key and the two texts below are what gets stored, so changing one would lose a choice
    // saved earlier.
    EXPECT_EQ(diffLayoutStorageKey, "diffLayout");
    EXPECT_EQ(rawValue(DiffLayout::inlineLayout), "inline");
    EXPECT_EQ(rawValue(DiffLayout::sideBySide), "sideBySide");
    EXPECT_EQ(diffLayout(QStringLiteral("sideBySide")), DiffLayout::sideBySide);
    EXPECT_EQ(diffLayout(QStringLiteral("inline")), DiffLayout::inlineLayout);
    // The match is case-sensitive, so a capital "S" makes the text unknown and gives the inline
    // layout.
    EXPECT_EQ(diffLayout(QStringLiteral("SideBySide")), DiffLayout::inlineLayout);
    EXPECT_EQ(diffLayout(std::nullopt), DiffLayout::inlineLayout);
}
