#include "Files/Editor/CodeTextAttributes.h"

#include "TolvaUI/Fonts/MonoFont.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPalette>

#include <cmath>

CodeTextAttributes CodeTextAttributes::of(const CodeTheme& theme) {
    CodeTextAttributes attributes;
    const QFont codeFont = font(theme);
    attributes.format.setFont(codeFont);
    attributes.format.setForeground(codeColor(theme.foreground));
    if (theme.lineSpacing == 1) return attributes;
    const double natural = QFontMetricsF(codeFont).lineSpacing();
    const double height = roundedLineHeight(natural, theme.lineSpacing);
    attributes.lineHeight = height;
    attributes.baselineOffset = (height - natural) / 2;
    return attributes;
}

double CodeTextAttributes::roundedLineHeight(double naturalHeight, double lineSpacing) {
    return std::round(naturalHeight * lineSpacing);
}

QFont CodeTextAttributes::font(const CodeTheme& theme) {
    return MonoFont::codeFont(theme.fontSettings, theme.fontSize, QFont::Normal);
}

double CodeTextAttributes::rulerLineHeight(const CodeTheme& theme) {
    return roundedLineHeight(QFontMetricsF(font(theme)).lineSpacing(), theme.lineSpacing);
}

QColor codeColor(const ThemeColor& color, double opacity) {
    QColor shown = qColor(color);
    shown.setAlphaF(float(opacity));
    return shown;
}

QColor accentColor(double opacity) {
    QColor accent = QGuiApplication::palette().color(QPalette::Highlight);
    accent.setAlphaF(float(opacity));
    return accent;
}

QString CodeTextAttributes::longLinesNote() {
    return QCoreApplication::translate("CodeTextAttributes",
                                       "Lines longer than %L1 characters are shown without colours.")
        .arg(longestColouredLine);
}

namespace {

// The work of laying out and drawing one UTF-16 unit, in plain characters, as measured of each
// kind.
qsizetype work(char16_t unit) {
    // A tab ends a run of its own, laid out and drawn alone, and is measured again for every
    // place after it on its line.
    if (unit == u'\t') return CodeTextAttributes::heaviestCharacter;
    if (unit >= 0x0300 && unit <= 0x036F) return 2;  // combining marks
    if (unit < 0x0590) return 1;                     // Latin, Greek, Cyrillic
    if (unit <= 0x08FF) return 12;                   // Hebrew, Arabic and their kin
    // Emoji and other characters past the first plane, joiners and variation selectors.
    if (QChar::isSurrogate(unit) || unit == 0x200D || (unit >= 0xFE00 && unit <= 0xFE0F)) return 10;
    return 4;  // Indic, East Asian and the rest
}

}  // namespace

qsizetype CodeTextAttributes::shownLength(QStringView line) {
    if (line.size() * heaviestCharacter <= longestShownLine) return line.size();
    qsizetype spent = 0;
    for (qsizetype at = 0; at < line.size(); ++at) {
        spent += work(line[at].unicode());
        if (spent <= longestShownLine) continue;
        // A pair of surrogates stays whole or goes whole.
        return at > 0 && line[at].isLowSurrogate() && line[at - 1].isHighSurrogate() ? at - 1 : at;
    }
    return line.size();
}

void CodeTextAttributes::appendShown(QString& text, QStringView line) {
    const qsizetype shown = shownLength(line);
    text += line.first(shown);
    if (shown < line.size()) text += QChar(0x2026);
}

QString CodeTextAttributes::cutLinesNote() {
    return QCoreApplication::translate("CodeTextAttributes",
                                       "Lines longer than %L1 characters, or as costly to lay out, are shown cut.")
        .arg(longestShownLine);
}
