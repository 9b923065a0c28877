/*
 * Turns the dotted capture names of syntax highlighting into colours, and derives the colours of
 * diffs. make() collects background, foreground and palette first, replacing missing or unparsable
 * texts, so palette entries 0-15 are present afterwards. color() then splits a capture at its dots
 * and asks schemeRole when a scheme is set, or paletteIndex when none is, with the foreground for
 * captures that neither places. The diff functions work from the same palette and background.
 */
#include "TolvaCore/Theme/CodeColors.h"

#include <QVarLengthArray>

#include <cstdlib>

namespace {

// Looks at every part, the first included, and compares whole parts: "string.special.url" contains
// "special", but "string.specials" does not.
bool contains(CaptureParts parts, std::initializer_list<const char16_t*> words) {
    for (const char16_t* word : words)
        for (QStringView part : parts)
            if (part == QStringView(word)) return true;
    return false;
}

bool isOneOf(QStringView part, std::initializer_list<const char16_t*> words) {
    for (const char16_t* word : words)
        if (part == QStringView(word)) return true;
    return false;
}

// A missing key and an unparsable text both give none, so one value_or covers both cases.
std::optional<ThemeColor> parsedColor(const QMap<QString, QString>& values, const QString& key) {
    if (!values.contains(key)) return std::nullopt;
    return ThemeColor::fromHex(values.value(key));
}

// Lies outside the palette's indices, so it cannot be mistaken for an entry.
constexpr int foregroundIndex = -1;

// Shared by both mappings below, so a capture added here counts as a keyword with and without a
// scheme.
const std::initializer_list<const char16_t*> keywordParts = {
    u"keyword", u"conditional", u"repeat", u"include", u"import", u"exception", u"storageclass", u"preproc", u"define"};

// The palette index of a capture without a scheme, or foregroundIndex.
int paletteIndex(CaptureParts parts) {
    // Needs at least one part, since front() on an empty span is undefined; color() returns before
    // calling with none. The first part picks the group and later parts refine it: "string" gives
    // 2, "string.escape" gives 6.
    const QStringView first = parts.front();
    // Stays an empty view when there is one part, and that equals none of the words it is compared
    // with.
    const QStringView second = parts.size() > 1 ? parts[1] : QStringView();
    if (first == u"comment") return 8;
    if (isOneOf(first, keywordParts)) return 5;
    if (first == u"string") return contains(parts, {u"escape", u"regex", u"regexp"}) ? 6 : 2;
    if (first == u"character") return contains(parts, {u"special"}) ? 6 : 2;
    if (first == u"escape") return 6;
    if (isOneOf(first, {u"number", u"float", u"boolean", u"constant"})) return 3;
    if (first == u"type") return contains(parts, {u"qualifier"}) ? 5 : 3;
    if (isOneOf(first, {u"constructor", u"attribute"})) return 3;
    if (isOneOf(first, {u"function", u"method"})) return 4;
    if (isOneOf(first, {u"property", u"field", u"label"})) return 6;
    // The attribute test comes first and wins: "tag.attribute" gives 3, "tag.delimiter" the
    // foreground and a plain "tag" 1.
    if (first == u"tag") {
        if (contains(parts, {u"attribute"})) return 3;
        return contains(parts, {u"delimiter"}) ? foregroundIndex : 1;
    }
    if (first == u"variable") {
        if (contains(parts, {u"builtin"})) return 5;
        return contains(parts, {u"member"}) ? 6 : foregroundIndex;
    }
    if (first == u"punctuation") return contains(parts, {u"special"}) ? 5 : foregroundIndex;
    // Only the second part decides here: "markup.heading.1" gives 4, while "markup" alone falls
    // through to the foreground.
    if (isOneOf(first, {u"text", u"markup"})) {
        if (isOneOf(second, {u"title", u"heading", u"reference", u"link", u"note"})) return 4;
        if (isOneOf(second, {u"literal", u"raw"})) return 2;
        if (isOneOf(second, {u"uri", u"url"})) return 6;
        if (second == u"list") return 5;
        if (second == u"quote") return 8;
        if (second == u"warning") return 3;
        if (second == u"danger") return 1;
    }
    return foregroundIndex;
}

// The scheme role of a capture, or null.
const QString* schemeRole(const CodeScheme& s, CaptureParts parts) {
    // The result points into the scheme passed in and must not outlive it. The groups differ from
    // paletteIndex on purpose of the scheme's own roles: a plain "type", "constructor" or "label"
    // has a palette entry there but no role here, so it ends as the foreground.
    const QStringView first = parts.front();
    const QStringView second = parts.size() > 1 ? parts[1] : QStringView();
    if (first == u"comment") return &s.comment;
    if (isOneOf(first, keywordParts) || first == u"boolean") return &s.keyword;
    if (first == u"string")
        return contains(parts, {u"escape", u"regex", u"regexp", u"special"}) ? &s.escape : &s.string;
    if (first == u"character") return contains(parts, {u"special"}) ? &s.escape : &s.string;
    if (first == u"escape") return &s.escape;
    if (isOneOf(first, {u"number", u"float"})) return &s.number;
    // "constant.builtin" is coloured like a keyword and any other constant like a field, whereas
    // the palette mapping gives both entry 3.
    if (first == u"constant") return contains(parts, {u"builtin"}) ? &s.keyword : &s.field;
    if (first == u"type") return contains(parts, {u"qualifier", u"builtin"}) ? &s.keyword : nullptr;
    if (isOneOf(first, {u"function", u"method"})) return &s.function;
    if (first == u"attribute") return &s.attribute;
    if (isOneOf(first, {u"property", u"field"})) return &s.field;
    if (first == u"punctuation") return contains(parts, {u"special"}) ? &s.keyword : nullptr;
    if (first == u"tag") {
        if (contains(parts, {u"attribute"})) return &s.tagAttribute;
        return contains(parts, {u"delimiter"}) ? nullptr : &s.tag;
    }
    if (first == u"variable") {
        if (contains(parts, {u"builtin"})) return &s.keyword;
        return contains(parts, {u"member"}) ? &s.field : nullptr;
    }
    if (isOneOf(first, {u"text", u"markup"})) {
        if (isOneOf(second, {u"title", u"heading", u"list"})) return &s.keyword;
        if (isOneOf(second, {u"literal", u"raw"})) return &s.string;
        if (isOneOf(second, {u"uri", u"url", u"reference", u"link"})) return &s.link;
        if (second == u"quote") return &s.comment;
    }
    return nullptr;
}

}  // namespace

const std::array<ThemeColor, 16>& CodeColors::defaultPalette() {
    static const std::array<ThemeColor, 16> palette = [] {
        constexpr const char* texts[16] = {"000000", "CD3131", "0DBC79", "E5E510", "2472C8", "BC3FBC",
                                           "11A8CD", "E5E5E5", "666666", "F14C4C", "23D18B", "F5F543",
                                           "3B8EEA", "D670D6", "29B8DB", "FFFFFF"};
        std::array<ThemeColor, 16> colors;
        for (int i = 0; i < 16; ++i) {
            const auto color = ThemeColor::fromHex(QString::fromLatin1(texts[i]));
            if (!color) std::abort();  // a programming error, not a partial palette
            colors[i] = *color;
        }
        return colors;
    }();
    return palette;
}

const QStringList& CodeColors::ignoredCaptures() {
    static const QStringList names = {
        QStringLiteral("spell"),   QStringLiteral("nospell"), QStringLiteral("clean"),
        QStringLiteral("conceal"), QStringLiteral("error"),   QStringLiteral("fold"),
        QStringLiteral("indent"),  QStringLiteral("local"),   QStringLiteral("injection")};
    return names;
}

CodeColors CodeColors::make(const std::optional<TerminalTheme>& theme, const std::optional<CodeScheme>& scheme) {
    const QMap<QString, QString> values = theme ? theme->values : QMap<QString, QString>();
    CodeColors colors;
    // The order matters: isDark is computed from the final background, and the foreground fallback
    // depends on isDark. A theme that sets only a light background gets the dark text 31, 31, 31.
    colors.background = parsedColor(values, TerminalTheme::backgroundKey).value_or(ThemeColor{30, 30, 30});
    colors.isDark = colors.background.isDark();
    colors.foreground = parsedColor(values, TerminalTheme::foregroundKey)
                            .value_or(colors.isDark ? ThemeColor{212, 212, 212} : ThemeColor{31, 31, 31});
    // Entries fall back one at a time, so a single bad text does not cost the theme its other
    // colours. Indices above 15 are not carried over.
    for (int index = 0; index < 16; ++index) {
        std::optional<ThemeColor> entry;
        if (theme && theme->palette.contains(index)) entry = ThemeColor::fromHex(theme->palette.value(index));
        colors.palette.insert(index, entry.value_or(defaultPalette()[index]));
    }
    colors.scheme = scheme;
    return colors;
}

// The name selects only the scheme. Background, foreground and palette come from the theme
// argument, which may be absent or carry another name.
CodeColors CodeColors::make(const QString& themeName, const std::optional<TerminalTheme>& theme) {
    const auto style = ThemeStyle::named(themeName);
    return make(theme, style ? std::optional(style->code) : std::nullopt);
}

// None has three causes: no parts, no role for the capture, or a role text that does not parse.
// color() answers the last two with the foreground.
std::optional<ThemeColor> schemeColor(const CodeScheme& scheme, CaptureParts captureParts) {
    if (captureParts.empty()) return std::nullopt;
    const QString* role = schemeRole(scheme, captureParts);
    return role ? ThemeColor::fromHex(*role) : std::nullopt;
}

std::optional<ThemeColor> CodeColors::color(QStringView capture) const {
    // Highlighters ask for every token, so the parts stay views on the stack.
    QVarLengthArray<QStringView, 8> parts;
    // Skipping empty parts makes ".string" equal to "string" and leaves nothing of "..". The views
    // point into the capture's characters and are used only during this call.
    for (QStringView part : capture.tokenize(u'.', Qt::SkipEmptyParts)) parts.append(part);
    // Only the first part is checked: "spell" gets no colour, while "comment.spell" is still
    // coloured as a comment.
    if (parts.isEmpty() || ignoredCaptures().contains(parts.front())) return std::nullopt;
    // With a scheme set the palette is not consulted, even where the scheme has no role for the
    // capture.
    if (scheme) return schemeColor(*scheme, parts).value_or(foreground);
    const int index = paletteIndex(parts);
    return index == foregroundIndex ? foreground : palette.value(index, foreground);
}

ThemeColor CodeColors::diffColor(bool isAddition) const {
    const int index = isAddition ? 2 : 1;
    // Colours from make() always have entries 1 and 2; the fixed pair serves a CodeColors filled
    // in another way, such as a default-constructed one.
    if (palette.contains(index)) return palette.value(index);
    return isAddition ? ThemeColor{64, 160, 80} : ThemeColor{208, 64, 64};
}

double CodeColors::diffTintOpacity(bool isWord, bool isDark) {
    if (isWord) return 0.3;
    return isDark ? 0.16 : 0.13;
}

// The same base colour is applied twice: over the background at 0.16 when dark or 0.13 when light,
// then over that result at 0.3.
ThemeColor CodeColors::diffBackground(bool isAddition) const {
    const ThemeColor base = diffColor(isAddition);
    const ThemeColor line = base.blended(background, diffTintOpacity(false, isDark));
    return base.blended(line, diffTintOpacity(true, isDark));
}

ThemeColor CodeColors::readableDiffColor(const ThemeColor& color, bool isAddition) const {
    return ThemeColor::isReadable(color, diffBackground(isAddition)) ? color : foreground;
}

// diffLayout() compares against this same text, so changing it would make layouts stored earlier
// read as inline.
QString rawValue(DiffLayout layout) {
    return layout == DiffLayout::sideBySide ? QStringLiteral("sideBySide") : QStringLiteral("inline");
}

DiffLayout diffLayout(const std::optional<QString>& stored) {
    // An empty optional is unequal to any text, so an absent value needs no check of its own. The
    // match is exact: "SideBySide" reads as inline.
    return stored == QStringLiteral("sideBySide") ? DiffLayout::sideBySide : DiffLayout::inlineLayout;
}
