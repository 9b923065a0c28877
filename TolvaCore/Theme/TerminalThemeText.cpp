/*
 * Reads theme text into a TerminalTheme, writes it back in two forms, and answers questions about
 * its colours. fromText goes line by line and drops what it can't use, keeping each colour as the
 * text it was written in. fileText writes only what is set, while configText has a line for every
 * colour key and an opacity. Colours are parsed to ThemeColor only when asked for, so a value that
 * is no hex colour survives reading and writing and yields nothing only there.
 */
#include "TolvaCore/Theme/TerminalTheme.h"

#include "TolvaCore/Theme/ThemeColor.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <string>

namespace {

// Spaces and tabs, not line ends.
QStringView trimmedBlanks(QStringView text) {
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t')) ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    return text.mid(start, end - start);
}

// The digits are checked before toInt, which alone would accept white space around the number.
// "+7" gives 7; "", "-" and a number too large for int give nothing.
std::optional<int> decimal(QStringView text) {
    qsizetype digits = !text.isEmpty() && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    if (text.size() == digits) return std::nullopt;
    for (qsizetype i = digits; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// The shortest text that reads back as the same number, with a fraction for whole ones.
QString numberText(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // A whole number gets its fraction here, so 1 is written "1.0"; "0.5" and "1e-05" stay as they
    // are, and the "n" leaves "inf" and "nan" alone.
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return QString::fromStdString(text);
}

// Longer than any colour can be written: such a value is no colour, and carried on it would cost the
// terminal engine time in every window.
constexpr qsizetype longestColorText = 64;

QStringList paletteLines(const QMap<int, QString>& palette) {
    QStringList lines;
    // QMap iterates by ascending key, so the lines come out in index order. The colour is filled
    // in last, so a "%1" inside it is not taken for a placeholder.
    for (auto it = palette.begin(); it != palette.end(); ++it)
        lines << QStringLiteral("palette = %1=%2").arg(it.key()).arg(it.value());
    return lines;
}

}  // namespace

const QStringList& TerminalTheme::colorKeys() {
    // This order is also the order of the colour lines in both written texts.
    static const QStringList keys = {backgroundKey, foregroundKey,          cursorColorKey,
                                     cursorTextKey, selectionBackgroundKey, selectionForegroundKey};
    return keys;
}

TerminalTheme TerminalTheme::fromText(const QString& name, const QString& text) {
    TerminalTheme theme;
    theme.name = name;
    static const QRegularExpression lineEnds(QStringLiteral("\\r\\n|[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    for (const QString& raw : text.split(lineEnds, Qt::SkipEmptyParts)) {
        const QStringView line = trimmedBlanks(raw);
        // "#" starts a comment only at the start of a line, so the one in "background = #1d2021"
        // stays part of the value.
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        // The first "=" splits the line: "palette = 3=#d79921" leaves "3=#d79921" as the value,
        // which the palette branch splits again.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) continue;
        const QStringView key = trimmedBlanks(line.left(equals));
        QStringView value = trimmedBlanks(line.mid(equals + 1));
        // The size check keeps a single quote mark from counting as both the opening and the
        // closing one.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) value = value.mid(1, value.size() - 2);
        if (key == u"palette") {
            const qsizetype split = value.indexOf(u'=');
            if (split < 0) continue;
            const auto index = decimal(trimmedBlanks(value.left(split)));
            if (!index || *index < 0 || *index > 255) continue;
            const QStringView color = trimmedBlanks(value.mid(split + 1));
            if (color.size() <= longestColorText) theme.palette[*index] = color.toString();
        } else if (colorKeys().contains(key)) {
            // An empty value is skipped rather than stored, so it leaves an earlier line's colour
            // in place; otherwise the last line for a key wins.
            if (!value.isEmpty() && value.size() <= longestColorText) theme.values[key.toString()] = value.toString();
        } else if (key == u"background-opacity") {
            bool ok = false;
            const double opacity = value.toDouble(&ok);
            if (ok && !std::isnan(opacity)) theme.backgroundOpacity = std::clamp(opacity, 0.0, 1.0);
        }
    }
    return theme;
}

QString TerminalTheme::fileText() const {
    QStringList lines;
    for (const QString& key : colorKeys())
        if (values.contains(key)) lines << key + QStringLiteral(" = ") + values.value(key);
    lines << paletteLines(palette);
    if (backgroundOpacity) lines << QStringLiteral("background-opacity = ") + numberText(*backgroundOpacity);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString TerminalTheme::configText() const {
    QStringList lines;
    // An unset key still gets its line, with nothing after the "=".
    for (const QString& key : colorKeys()) lines << key + QStringLiteral(" = ") + values.value(key);
    lines << paletteLines(palette);
    lines << QStringLiteral("background-opacity = ") + numberText(backgroundOpacity.value_or(1.0));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

std::optional<ThemeColor> TerminalTheme::color(const QString& key) const {
    const auto found = values.find(key);
    // An unset key and a text that fromHex rejects give the same result: nothing.
    return found == values.end() ? std::nullopt : ThemeColor::fromHex(*found);
}

std::optional<ThemeColor> TerminalTheme::background() const { return color(backgroundKey); }
std::optional<ThemeColor> TerminalTheme::foreground() const { return color(foregroundKey); }

std::optional<ThemeColor> TerminalTheme::paletteColor(int index) const {
    const auto found = palette.find(index);
    return found == palette.end() ? std::nullopt : ThemeColor::fromHex(*found);
}

void TerminalTheme::setColor(const ThemeColor& color, const QString& key) { values[key] = color.hexString(); }
void TerminalTheme::setPaletteColor(const ThemeColor& color, int index) { palette[index] = color.hexString(); }

bool TerminalTheme::isDark() const {
    const auto color = background();
    // A theme whose background is unset or unreadable counts as dark.
    return !color || color->isDark();
}

bool TerminalTheme::isTranslucent() const { return backgroundOpacity && *backgroundOpacity < 1; }
