#pragma once

#include "TolvaCore/Theme/CodeTheme.h"

#include <QColor>
#include <QFont>
#include <QStringView>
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
    // Lines whose layout is more work than this many plain characters are shown cut, an
    // ellipsis after, in the editor and in diffs: laying out such a line whole would hold the
    // window at every repaint. A plain character is one of work; a tab, a character shaped
    // with its neighbours (right to left, Indic, East Asian) and an emoji with its joiners
    // are more, as laying them out costs.
    static constexpr qsizetype longestShownLine = 20'000;
    // The most work a character is: a line of fewer characters than the bound over this is
    // shown whole, unread.
    static constexpr qsizetype heaviestCharacter = 60;
    // How many of the line's characters are shown: all of them, or those within the bound.
    static qsizetype shownLength(QStringView line);
    // The line as those views show it, put at the end of `text`.
    static void appendShown(QString& text, QStringView line);
    // What a diff with such a line says of it.
    static QString cutLinesNote();
};

// Theme colours at an opacity.
QColor codeColor(const ThemeColor& color, double opacity = 1);
// The system's accent colour at an opacity.
QColor accentColor(double opacity = 1);
