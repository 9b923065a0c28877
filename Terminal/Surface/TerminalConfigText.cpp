/*
 * Builds the engine's base settings as lines of text from the font settings and the copy flag.
 * Fixed lines come first, then the font lines; an optional font value that is unset mostly leaves
 * its line out. Order counts where a key repeats: the chosen family stands before its fallback,
 * and the switched-off ligatures before the user's own features.
 */
#include "Terminal/Surface/TerminalConfigText.h"

#include "TolvaCore/Settings/AppearanceSettings.h"
#include "TolvaUI/Fonts/DefaultFont.h"
#include "TolvaUI/Fonts/MonoFont.h"

#include <QStringList>

#include <charconv>
#include <cmath>

namespace {

// 13 for a whole size, 13.5 otherwise: plain decimal, the shortest that reads back.
QString sizeText(double size) {
    // Infinities, NaN and values from 1e15 up skip the cast, since converting a double that does
    // not fit long long is undefined.
    if (std::isfinite(size) && size == std::trunc(size) && std::abs(size) < 1e15)
        return QString::number(static_cast<long long>(size));
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, size, std::chars_format::fixed);
    // A fixed form longer than the buffer makes to_chars fail, and the result is then empty text.
    return QString::fromLatin1(buffer, error == std::errc() ? end - buffer : 0);
}

}  // namespace

QString terminalConfigText(const FontSettings& font, bool copiesOnSelect) {
    QStringList lines = {
        QStringLiteral("window-padding-x = 14"),
        QStringLiteral("window-padding-y = 8"),
        QStringLiteral("window-padding-balance = true"),
        QStringLiteral("term = xterm-256color"),
        // A selection is always the desktop's PRIMARY selection; Copy on Select adds the clipboard.
        QStringLiteral("copy-on-select = ") + (copiesOnSelect ? QStringLiteral("clipboard") : QStringLiteral("true")),
        QStringLiteral("selection-clear-on-copy = true"),
        QStringLiteral("keybind = performable:ctrl+c=copy_to_clipboard"),
        QStringLiteral("font-size = ") + sizeText(font.size.value_or(13)),
    };
    const QString family = font.family.value_or(AppearanceSettings::defaultFontFamily);
    // Without our default font the engine's own default serves better than a missing name.
    const bool unavailableDefault = family == AppearanceSettings::defaultFontFamily && !DefaultFont::isRegistered();
    if (!unavailableDefault) {
        lines << QStringLiteral("font-family = ") + family;
        if (font.fallbackFamily) lines << QStringLiteral("font-family = ") + *font.fallbackFamily;
    }
    if (font.style) lines << QStringLiteral("font-style = ") + *font.style;
    const std::optional<QString> effective = MonoFont::effectiveFamily(font.family);
    // An explicit bold style wins over the one looked up for the family. The italic is looked up
    // from that bold, so without a bold neither line is written.
    const std::optional<QString> bold = font.boldStyle ? font.boldStyle : MonoFont::boldStyle(effective);
    if (bold) {
        lines << QStringLiteral("font-style-bold = ") + *bold;
        if (const auto italic = MonoFont::italicStyle(effective, *bold))
            lines << QStringLiteral("font-style-bold-italic = ") + *italic;
    }
    if (font.smoothing) lines << QStringLiteral("font-thicken = true");
    // With ligatures off, a tag such as calt becomes "font-feature = -calt".
    if (!font.ligatures)
        for (const QString& tag : FontSettings::ligatureFeatures()) lines << QStringLiteral("font-feature = -") + tag;
    for (const QString& feature : font.features) lines << QStringLiteral("font-feature = ") + feature;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
