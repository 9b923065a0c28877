#pragma once

#include "TolvaCore/Theme/CodeTheme.h"

#include <QColor>
#include <QFont>
#include <QTextCharFormat>

#include <optional>

class QWidget;

// What plain code text is drawn with, from a code theme: the code font at the theme's size
// and regular weight, the foreground colour and, when the line spacing is not 1, the
// height of every line and how far the glyphs move down to stay centred in it.
struct CodeTextAttributes {
    QTextCharFormat format;  // font and foreground
    std::optional<double> lineHeight;
    double baselineOffset = 0;

    static CodeTextAttributes of(const CodeTheme& theme);

    // A natural line height times the spacing, rounded half away from zero.
    static double roundedLineHeight(double naturalHeight, double lineSpacing);
    // The code font at the theme's size, regular weight.
    static QFont font(const CodeTheme& theme);
    // The height one line of that font takes, times the spacing, rounded: the gutter's row.
    static double rulerLineHeight(const CodeTheme& theme);

    // Lines longer than this show without syntax colours, in the editor and in diffs: their
    // colours would cost every repaint of the line more than they help reading it.
    static constexpr qsizetype longestColouredLine = 5'000;
    // What a view with such a line says of it.
    static QString longLinesNote();
    // What a diff with a line cut as `CostlyLines` cuts it says of it.
    static QString cutLinesNote();
};

// Theme colours at an opacity.
QColor codeColor(const ThemeColor& color, double opacity = 1);
// The system's accent colour at an opacity.
QColor accentColor(double opacity = 1);
