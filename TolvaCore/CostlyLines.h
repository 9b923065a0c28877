#pragma once

#include <QString>
#include <QStringView>

// Lines whose layout is more work than this many plain characters are shown cut, an ellipsis
// after, in the editor and the diff: laying out such a line whole would hold the window at every
// repaint. A chat's code block shows every line whole and shapes a long one in pieces of this
// work. A plain character is one of work; a tab, a character shaped with its neighbours (right
// to left, Indic, East Asian) and an emoji with its joiners are more, as laying them out costs.
namespace CostlyLines {

inline constexpr qsizetype longestShownLine = 20'000;
// The most work a character is: a line of fewer characters than the bound over this is shown
// whole, unread.
inline constexpr qsizetype heaviestCharacter = 60;
// The ellipsis after a cut line.
inline constexpr QChar cutMark = QChar(0x2026);

// The work of laying out one UTF-16 unit, in plain characters.
qsizetype work(char16_t unit);
// How many of the line's characters are shown: all of them, or those within the bound.
qsizetype shownLength(QStringView line);
// The line as it is shown, put at the end of `text`.
void appendShown(QString& text, QStringView line);

}  // namespace CostlyLines
