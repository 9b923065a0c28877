/*
 * Keeps the built-in themes as constant text rows and turns them into one table that pairs the
 * terminal colours of a theme with its style. Lookups by name go through findBuiltIn, so the
 * colours and the style found under one name come from the same row. Every colour text is parsed
 * while the table is built, and one that does not parse aborts the program there. Callers get
 * copies of the themes and styles, while legacyNames() returns a reference to its own static map.
 */
#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaCore/Theme/ThemeFamily.h"
#include "TolvaCore/Theme/ThemeStyle.h"

#include <array>
#include <cstdlib>

namespace {

// Position alone gives a text its role in these arrays: two texts swapped within a row still
// compile and parse, and only the drawn colours show the mistake.
struct ThemeData {
    const char* name;
    // background, foreground, cursor colour, selection background
    std::array<const char*, 4> terminal;
    // The array index becomes the palette key. CodeColors takes entry 1 for removed and entry 2
    // for added lines.
    std::array<const char*, 16> palette;
    // accent, onAccent, running, waiting, failed, onStatus
    std::array<const char*, 6> style;
    // in CodeScheme's field order
    std::array<const char*, 11> code;
};

// Row order is the order builtInThemes() returns. findBuiltIn stops at the first row with a name,
// so names must stay unique. The code texts are written without a leading "#" and the others with
// one; all of them pass through ThemeColor::fromHex.
constexpr ThemeData themeData[] = {
    {"Default Dark",
     {"#1b1b1d", "#e8e8ea", "#e8e8ea", "#264f78"},
     {"#2c2c2e", "#ff6b61", "#5bd46b", "#e8c14a", "#5aa8ff", "#c58af9", "#4fd1d9", "#c7c7cc", "#8a8a8f", "#ff8a80",
      "#7ee08a", "#f5d76e", "#82bdff", "#d6a6ff", "#7fe3ea", "#ffffff"},
     {"#0a84ff", "#ffffff", "#32d74b", "#ff9f0a", "#ff5a4f", "#1b1b1d"},
     {"569cd6", "ce9178", "b5cea8", "dcdcaa", "9cdcfe", "6a9955", "4ec9b0", "5aa8ff", "d7ba7d", "569cd6", "9cdcfe"}},
    {"Gruvbox Dark",
     {"#282828", "#ebdbb2", "#ebdbb2", "#504945"},
     {"#282828", "#fc5748", "#98971a", "#d79921", "#5a9a9d", "#c9779c", "#689d6a", "#a89984", "#978879", "#ff523c",
      "#b8bb26", "#fabd2f", "#83a598", "#d3869b", "#8ec07c", "#ebdbb2"},
     {"#fabd2f", "#282828", "#b8bb26", "#fe8019", "#ff523c", "#282828"},
     {"ff523c", "b8bb26", "d3869b", "fabd2f", "83a598", "928374", "8ec07c", "83a598", "fe8019", "8ec07c", "fabd2f"}},
    {"Catppuccin Mocha",
     {"#1e1e2e", "#cdd6f4", "#f5e0dc", "#353749"},
     {"#45475a", "#f38ba8", "#a6e3a1", "#f9e2af", "#89b4fa", "#f5c2e7", "#94e2d5", "#bac2de", "#7e8197", "#f7aec2",
      "#c2ecbf", "#fcd682", "#aeccfc", "#f398da", "#b1eae1", "#a6adc8"},
     {"#cba6f7", "#1e1e2e", "#a6e3a1", "#fab387", "#f38ba8", "#1e1e2e"},
     {"cba6f7", "a6e3a1", "fab387", "89b4fa", "94e2d5", "9399b2", "f9e2af", "89b4fa", "f5c2e7", "89b4fa", "f9e2af"}},
    {"Tokyo Night",
     {"#1a1b26", "#c0caf5", "#c0caf5", "#283457"},
     {"#15161e", "#f7768e", "#9ece6a", "#e0af68", "#7aa2f7", "#bb9af7", "#7dcfff", "#a9b1d6", "#767fa2", "#f7768e",
      "#9ece6a", "#e0af68", "#7aa2f7", "#bb9af7", "#7dcfff", "#c0caf5"},
     {"#7aa2f7", "#1a1b26", "#9ece6a", "#ff9e64", "#f7768e", "#1a1b26"},
     {"bb9af7", "9ece6a", "ff9e64", "7aa2f7", "73daca", "707aa5", "e0af68", "7aa2f7", "89ddff", "f7768e", "bb9af7"}},
    {"GitHub Dark",
     {"#0d1117", "#e6edf3", "#2f81f7", "#1e4273"},
     {"#484f58", "#ff7b72", "#3fb950", "#d29922", "#58a6ff", "#bc8cff", "#39c5cf", "#b1bac4", "#717a85", "#ffa198",
      "#56d364", "#e3b341", "#79c0ff", "#d2a8ff", "#56d4dd", "#ffffff"},
     {"#2f81f7", "#ffffff", "#3fb950", "#d29922", "#f85149", "#0d1117"},
     {"ff7b72", "a5d6ff", "79c0ff", "d2a8ff", "79c0ff", "8b949e", "ffa657", "58a6ff", "7ee787", "7ee787", "79c0ff"}},
    {"Default Light",
     {"#ffffff", "#1d1d1f", "#1d1d1f", "#b9d7fb"},
     {"#1d1d1f", "#c9252d", "#1a7f37", "#8a6100", "#0b63d6", "#8a3fd1", "#0e7c86", "#6b6b70", "#5c5c61", "#d93640",
      "#1d8a3c", "#9a6c00", "#1a73e8", "#9b51e0", "#0e858f", "#8a8a8f"},
     {"#0b6bde", "#ffffff", "#1a7f37", "#b35900", "#c9252d", "#ffffff"},
     {"0000ff", "a31515", "098658", "795e26", "001080", "008000", "267f99", "0b63d6", "ee0000", "800000", "e50000"}},
    {"Gruvbox Light",
     {"#fbf1c7", "#3c3836", "#3c3836", "#d5c4a1"},
     {"#3c3836", "#cc241d", "#717000", "#916400", "#357679", "#a15478", "#447747", "#7c6f64", "#7e6f60", "#9d0006",
      "#79740e", "#a46800", "#076678", "#8f3f71", "#427b58", "#3c3836"},
     {"#d79921", "#282828", "#79740e", "#af3a03", "#cc241d", "#fbf1c7"},
     {"9d0006", "746f03", "8f3f71", "986000", "076678", "807163", "3e7755", "076678", "af3a03", "3e7755", "986000"}},
    {"Catppuccin Latte",
     {"#eff1f5", "#4c4f69", "#dc8a78", "#d8dae1"},
     {"#4c4f69", "#d20f39", "#207e00", "#9c5f00", "#1a62f1", "#b14196", "#00787f", "#5c5f77", "#6d717e", "#e7103f",
      "#228700", "#a46800", "#2e6eeb", "#ab5796", "#008288", "#6c6f85"},
     {"#8839ef", "#ffffff", "#238700", "#ca4c00", "#d20f39", "#eff1f5"},
     {"8839ef", "207e00", "bd4700", "1a62f1", "00787f", "717488", "9c5f00", "1a62f1", "b14196", "1a62f1", "9c5f00"}},
    {"Tokyo Night Light",
     {"#e6e7ed", "#343b58", "#707280", "#cfd1dc"},
     {"#343b58", "#8c4351", "#33635c", "#8f5e15", "#2959aa", "#7b43ba", "#006c86", "#696b79", "#343b58", "#8c4351",
      "#33635c", "#8f5e15", "#2959aa", "#7b43ba", "#006c86", "#707280"},
     {"#2959aa", "#ffffff", "#33635c", "#965027", "#bd4040", "#e6e7ed"},
     {"65359d", "385f0d", "965027", "2959aa", "0f4b6e", "6c6e75", "8f5e15", "2959aa", "006c86", "8c4351", "65359d"}},
    {"GitHub Light",
     {"#ffffff", "#1f2328", "#0969da", "#bbdfff"},
     {"#24292f", "#cf222e", "#116329", "#4d2d00", "#0969da", "#8250df", "#1b7c83", "#6e7781", "#57606a", "#a40e26",
      "#1a7f37", "#633c01", "#017cee", "#9363e6", "#2488a0", "#868f99"},
     {"#0969da", "#ffffff", "#1a7f37", "#9a6700", "#cf222e", "#ffffff"},
     {"cf222e", "0a3069", "0550ae", "8250df", "0550ae", "6e7781", "953800", "0969da", "116329", "116329", "0550ae"}},
};

// One converted row. The terminal half keeps colours as texts; the style half holds parsed
// colours, except for its code scheme, which stays text.
struct BuiltInTheme {
    TerminalTheme terminal;
    ThemeStyle style;
};

// A broken entry is a programming error that stops the program, never a partial table.
ThemeColor requiredColor(const char* text) {
    const auto color = ThemeColor::fromHex(QString::fromLatin1(text));
    if (!color) std::abort();
    return *color;
}

// Parses the text only to check it, drops the colour and returns the text unchanged: "#1b1b1d"
// keeps its "#" and "569cd6" gains none. Code that parses these texts later therefore meets only
// ones that have already parsed once.
QString colorText(const char* text) {
    requiredColor(text);
    return QString::fromLatin1(text);
}

// Leaves backgroundOpacity unset, so a built-in theme carries no opacity of its own.
BuiltInTheme makeTheme(const ThemeData& data) {
    BuiltInTheme theme;
    theme.terminal.name = QString::fromLatin1(data.name);
    const auto& [background, foreground, cursor, selection] = data.terminal;
    // Six keys are filled from four texts: the text under the cursor takes the background, and
    // selected text keeps the foreground. In Default Dark the cursor is #e8e8ea and the text in it
    // #1b1b1d.
    theme.terminal.values = {
        {TerminalTheme::backgroundKey, colorText(background)},
        {TerminalTheme::foregroundKey, colorText(foreground)},
        {TerminalTheme::cursorColorKey, colorText(cursor)},
        {TerminalTheme::cursorTextKey, colorText(background)},
        {TerminalTheme::selectionBackgroundKey, colorText(selection)},
        {TerminalTheme::selectionForegroundKey, colorText(foreground)},
    };
    // Only entries 0-15 are set, though a terminal palette may hold up to 255, so code reading a
    // built-in theme must expect higher indices to be missing.
    for (int index = 0; index < 16; ++index) theme.terminal.palette.insert(index, colorText(data.palette[index]));
    const auto& s = data.style;
    const auto& c = data.code;
    // The values are assigned by position, so s[0] to s[5] and c[0] to c[10] must follow the field
    // order of ThemeStyle and CodeScheme. Reordering fields of the same type there would shift
    // colours without a compile error.
    theme.style = {requiredColor(s[0]),
                   requiredColor(s[1]),
                   requiredColor(s[2]),
                   requiredColor(s[3]),
                   requiredColor(s[4]),
                   requiredColor(s[5]),
                   {colorText(c[0]), colorText(c[1]), colorText(c[2]), colorText(c[3]), colorText(c[4]),
                    colorText(c[5]), colorText(c[6]), colorText(c[7]), colorText(c[8]), colorText(c[9]),
                    colorText(c[10])}};
    return theme;
}

// Built once, on first use, from any thread.
const QList<BuiltInTheme>& builtInThemeTable() {
    // The language runs this initialiser once and makes other threads wait for it. The list is
    // const afterwards, so pointers into it stay valid until static destruction.
    static const QList<BuiltInTheme> table = [] {
        QList<BuiltInTheme> themes;
        // All rows are converted together, so a bad text in one row stops the program at the first
        // lookup of any theme, whichever name was asked for.
        for (const ThemeData& data : themeData) themes.append(makeTheme(data));
        return themes;
    }();
    return table;
}

// Compares names exactly, so "gruvbox dark" finds nothing. Old names are not translated here: a
// caller holding "Sunflower Dark" has to map it through legacyNames() first. The result points
// into the shared table and must not be deleted; null means the name is not built in.
const BuiltInTheme* findBuiltIn(const QString& name) {
    for (const BuiltInTheme& theme : builtInThemeTable())
        if (theme.terminal.name == name) return &theme;
    return nullptr;
}

}  // namespace

// Each call assembles a new list, which the caller may sort or change without touching the shared
// table.
QList<TerminalTheme> TerminalTheme::builtInThemes() {
    QList<TerminalTheme> themes;
    for (const BuiltInTheme& theme : builtInThemeTable()) themes.append(theme.terminal);
    return themes;
}

std::optional<TerminalTheme> TerminalTheme::builtIn(const QString& name) {
    if (const BuiltInTheme* theme = findBuiltIn(name)) return theme->terminal;
    return std::nullopt;
}

// One lookup is enough, because each value is a name in themeData and no key is. Several old names
// share a target, so the map cannot be reversed: "Light", "Sunflower Light" and "Tolva Light" all
// lead to "Gruvbox Light". Renaming a theme means changing the values here too.
const QHash<QString, QString>& TerminalTheme::legacyNames() {
    static const QHash<QString, QString> names = {
        {QStringLiteral("Light"), QStringLiteral("Gruvbox Light")},
        {QStringLiteral("Dark"), QStringLiteral("Gruvbox Dark")},
        {QStringLiteral("Sunflower Light"), QStringLiteral("Gruvbox Light")},
        {QStringLiteral("Sunflower Dark"), QStringLiteral("Gruvbox Dark")},
        {QStringLiteral("Tolva Light"), QStringLiteral("Gruvbox Light")},
        {QStringLiteral("Tolva Dark"), QStringLiteral("Gruvbox Dark")},
        {QStringLiteral("Mono Light"), QStringLiteral("GitHub Light")},
        {QStringLiteral("Mono Dark"), QStringLiteral("GitHub Dark")},
        {QStringLiteral("Classic Light"), QStringLiteral("Tokyo Night Light")},
        {QStringLiteral("Classic Dark"), QStringLiteral("Tokyo Night")},
        {QStringLiteral("Modern Light"), QStringLiteral("GitHub Light")},
        {QStringLiteral("Modern Dark"), QStringLiteral("GitHub Dark")},
    };
    return names;
}

// None for a name outside the table; CodeColors::make then leaves its scheme unset and captures
// are coloured from the palette.
std::optional<ThemeStyle> ThemeStyle::named(const QString& themeName) {
    if (const BuiltInTheme* theme = findBuiltIn(themeName)) return theme->style;
    return std::nullopt;
}

std::optional<ThemeColor> ThemeStyle::readableAccent(const QString& themeName) {
    const BuiltInTheme* theme = findBuiltIn(themeName);
    if (!theme) return std::nullopt;
    const auto background = ThemeColor::fromHex(theme->terminal.values.value(TerminalTheme::backgroundKey));
    const auto foreground = ThemeColor::fromHex(theme->terminal.values.value(TerminalTheme::foregroundKey));
    // Both texts already parsed when the table was built, so this guards the two dereferences
    // below rather than an expected case. An unknown name has returned above.
    if (!background || !foreground) return std::nullopt;
    // The accent is judged against the theme's own terminal background, and the foreground stands
    // in when it does not read there.
    return ThemeColor::isReadable(theme->style.accent, *background) ? theme->style.accent : *foreground;
}
