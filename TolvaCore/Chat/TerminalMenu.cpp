/*
 * Recognises a numbered menu in the text of a terminal screen and works out the key presses that
 * choose one of its options. Parsing strips borders from the lines, finds the last option near the
 * bottom and climbs from there, expecting each number to be one less, until it reaches 1. Text met
 * between options becomes detail of the option above it, and the nearest text over option 1
 * becomes the title. Any break in this pattern gives no menu, so that ordinary numbered output is
 * less easily taken for one.
 */
#include "TolvaCore/Chat/TerminalMenu.h"

#include <QHash>
#include <QStringView>

#include <algorithm>

namespace {

// Space separators and the tab: the screen is already split into lines.
bool isWhite(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }
bool isBoxDrawing(QChar c) { return c.unicode() >= 0x2500 && c.unicode() <= 0x257F; }

bool isPointer(QChar c) {
    static const char16_t marks[] = {u'\u276F', u'\u203A', u'>', u'\u25B6', u'\u27A4', u'\u2192'};
    return std::find(std::begin(marks), std::end(marks), c.unicode()) != std::end(marks);
}

template <class Drop>
QStringView trimmedOf(QStringView text, Drop drop) {
    qsizetype from = 0, to = text.size();
    while (from < to && drop(text[from])) ++from;
    while (to > from && drop(text[to - 1])) --to;
    return text.sliced(from, to - from);
}

// Blanks and borders are stripped together, in whatever order they come, so a boxed "│ > 1. Yes │"
// becomes "> 1. Yes" and a line of pure border becomes empty.
QStringView screenLine(QStringView line) {
    return trimmedOf(line, [](QChar c) { return isWhite(c) || isBoxDrawing(c); });
}

struct Found {
    int number = 0;
    QString label;
    bool pointed = false;
    QChar delimiter;

    // Expects a line already stripped by screenLine. "> 2) No" gives number 2, label "No",
    // delimiter ")" and pointed set.
    static std::optional<Found> match(QStringView line) {
        Found found;
        if (!line.isEmpty() && isPointer(line[0])) {
            found.pointed = true;
            line = line.sliced(1);
            while (line.startsWith(u' ')) line = line.sliced(1);
        }
        qsizetype digits = 0;
        while (digits < line.size() && line[digits].isNumber()) ++digits;
        if (digits < 1 || digits > 2) return std::nullopt;
        for (qsizetype i = 0; i < digits; ++i) {
            // isNumber also accepts characters such as "½" that have no digit value; they would
            // spoil the sum.
            if (line[i].digitValue() < 0) return std::nullopt;
            found.number = found.number * 10 + line[i].digitValue();
        }
        // The space after the delimiter is required, so "1.5 GB" is no option.
        if (digits + 1 >= line.size() || (line[digits] != u'.' && line[digits] != u')') || line[digits + 1] != u' ')
            return std::nullopt;
        found.delimiter = line[digits];
        found.label = trimmedOf(line.sliced(digits + 1), isWhite).toString();
        if (found.label.isEmpty()) return std::nullopt;
        return found;
    }
};

// Like ICU's "\s": tab, line ends and the separators.
bool isRegexSpace(QChar c) {
    return QStringView(u"\t\n\f\r").contains(c) || c.category() == QChar::Separator_Space ||
           c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph;
}

TerminalMenu::Option option(const Found& found, const QHash<int, QStringList>& details) {
    QString label = found.label;
    QStringList lines;
    for (qsizetype i = 0; i + 1 < label.size(); ++i) {
        // Two spaces in a row mark a second column: "Yes   allow once" gives label "Yes" and
        // detail "allow once". Detail lines from below the option are added after it.
        if (!isRegexSpace(label[i]) || !isRegexSpace(label[i + 1])) continue;
        qsizetype end = i + 2;
        while (end < label.size() && isRegexSpace(label[end])) ++end;
        lines << label.sliced(end);
        label.truncate(i);
        break;
    }
    lines << details.value(found.number);
    return {found.number, label, lines.isEmpty() ? std::nullopt : std::optional(lines.join(u' ')), found.delimiter};
}

}  // namespace

std::optional<TerminalMenu> TerminalMenu::parse(const QString& screen) {
    QList<QStringView> lines = QStringView(screen).split(u'\n');
    for (QStringView& line : lines) line = screenLine(line);

    qsizetype bottom = lines.size() - 1;
    while (bottom >= 0 && lines[bottom].isEmpty()) --bottom;
    if (bottom < 0) return std::nullopt;

    std::optional<Found> last;
    // Up to four lines of other text, such as key hints, may stand below the last option; the
    // fifth means the menu is not at the bottom. Blank lines are not counted.
    for (int others = 0; bottom >= 0; --bottom) {
        if (lines[bottom].isEmpty()) continue;
        if ((last = Found::match(lines[bottom]))) break;
        if (++others == 5) return std::nullopt;
    }
    if (!last) return std::nullopt;

    std::vector<Found> found{*last};
    QHash<int, QStringList> details;
    QStringList collected;
    int expected = last->number - 1;
    qsizetype line = bottom - 1;
    // With 3 as the last number, this must meet 2 and then 1. It leaves line just above option 1,
    // where the search for the title starts.
    for (; expected >= 1 && line >= 0; --line) {
        if (auto option = Found::match(lines[line])) {
            if (option->number != expected) return std::nullopt;
            if (!collected.isEmpty()) {
                // The lines were collected from the bottom up, so they are turned back into
                // reading order.
                std::reverse(collected.begin(), collected.end());
                details.insert(expected, std::exchange(collected, {}));
            }
            found.insert(found.begin(), std::move(*option));
            --expected;
        } else if (!lines[line].isEmpty()) {
            collected << lines[line].toString();
            // Three lines of detail under an option are accepted, a fourth rules the menu out.
            if (collected.size() == 4) return std::nullopt;
        }
    }
    // A count that is not 0 means the screen ended before option 1 was found, or the last option
    // was itself numbered 0.
    if (expected != 0 || found.size() < 2) return std::nullopt;
    if (std::none_of(found.begin(), found.end(), [](const Found& each) { return each.pointed; })) return std::nullopt;

    TerminalMenu menu;
    for (; line >= 0; --line) {
        if (lines[line].isEmpty()) continue;
        menu.title = lines[line].toString();
        break;
    }
    for (const Found& each : found) {
        menu.options.push_back(option(each, details));
        if (each.pointed && !menu.selected) menu.selected = each.number;
    }
    return menu;
}

TerminalMenu::Keys TerminalMenu::keys(const Option& option, std::optional<int> selected) const {
    Keys result;
    if (title) result.screen << *title;
    // Rebuilt with the delimiter as drawn, but without pointer or detail, so it matches only a
    // part of the drawn line.
    result.screen << QString::number(option.number) + option.delimiter + u' ' + option.label;
    if (option.number < 10 || !selected) {
        result.keys << QString::number(option.number);
        return result;
    }
    // A two-digit option is reached by moving the pointer, so selected must be where it stands
    // now: from 2 to 12 takes ten "down" and an "enter", and a distance of 0 just "enter".
    const int distance = option.number - *selected;
    for (int i = 0; i < std::abs(distance); ++i)
        result.keys << (distance > 0 ? QStringLiteral("down") : QStringLiteral("up"));
    result.keys << QStringLiteral("enter");
    return result;
}
