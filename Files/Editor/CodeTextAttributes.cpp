/*
 * Turns a code theme into the format, row height and glyph offset that plain code is drawn with,
 * and gives theme and accent colours at an opacity. The font and the rounding have one function
 * each, used for the text's attributes and for the gutter's row height alike, so both come to the
 * same number and line numbers stay level with their lines.
 */
#include "Files/Editor/CodeTextAttributes.h"

#include "TolvaCore/CostlyLines.h"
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
    // At spacing 1 no height is set, and rows keep the font's natural height.
    if (theme.lineSpacing == 1) return attributes;
    const double natural = QFontMetricsF(codeFont).lineSpacing();
    const double height = roundedLineHeight(natural, theme.lineSpacing);
    attributes.lineHeight = height;
    // Half the added height goes above the glyphs: a natural height of 17 at spacing 1.2 gives
    // round(20.4) = 20 and an offset of 1.5.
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

QString CodeTextAttributes::cutLinesNote() {
    return QCoreApplication::translate("CodeTextAttributes",
                                       "Lines longer than %L1 characters, or as costly to lay out, are shown cut.")
        .arg(CostlyLines::longestShownLine);
}
