/*
 * Splits a Markdown reply into blocks in one pass over its lines, without parsing the text inside
 * them. The entry point builds a Parser, whose loop tests the current line against one block form
 * after another and hands it to the method that collects the rest of that block. The free
 * functions judge single lines and keep no state, so the parser can also use them to look ahead.
 * Lines that fit no form gather as a paragraph, which must be flushed before another block is
 * added, or the blocks would come out of order.
 */
#include "TolvaCore/Chat/MarkdownBlock.h"

#include <algorithm>

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Spaces and tabs off both ends.
QStringView trimmed(QStringView line) {
    // The second loop stops at the first one's end, so an all-blank line gives an empty view and
    // not a negative length.
    qsizetype from = 0, to = line.size();
    while (from < to && isBlank(line[from])) ++from;
    while (to > from && isBlank(line[to - 1])) --to;
    return line.sliced(from, to - from);
}

qsizetype leadingRun(QStringView text, QChar c) {
    qsizetype count = 0;
    while (count < text.size() && text[count] == c) ++count;
    return count;
}

struct Fence {
    QChar character;
    QString run;
    std::optional<QString> language;
};

std::optional<Fence> fenceOpening(QStringView line) {
    QChar character = u'`';
    qsizetype run = leadingRun(line, character);
    if (run < 3) {
        character = u'~';
        run = leadingRun(line, character);
        if (run < 3) return std::nullopt;
    }
    const QStringView info = trimmed(line.sliced(run));
    // More backticks after a backtick run mean inline code on one line, which must not swallow the
    // lines below it.
    if (character == u'`' && info.contains(u'`')) return std::nullopt;
    std::optional<QString> language;
    // Only the first word counts: "cpp title=x" gives "cpp", and an empty info leaves the language
    // unset.
    for (QStringView word : info.tokenize(u' ', Qt::SkipEmptyParts)) {
        language = word.toString();
        break;
    }
    return Fence{character, line.first(run).toString(), std::move(language)};
}

// The closing run may be longer than the opening one but not shorter, and nothing may follow it:
// "~~~~" closes "~~~", while "~~~cpp" does not.
bool closesFence(QStringView line, const Fence& fence) {
    return line.startsWith(fence.run) && leadingRun(line, fence.character) == line.size();
}

// Like the regular expression "\s+#+$": white space (tab, line ends, space separators)
// followed by hashes up to the end.
QString withoutClosingHashes(QStringView text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u'#') --end;
    if (end == text.size()) return text.toString();
    // For "Title ##" end is 6 and space becomes 5, which leaves "Title"; in "C#" no white space
    // precedes the hash, so the text stays whole.
    qsizetype space = end;
    while (space > 0 && (text[space - 1].isSpace())) --space;
    return (space < end ? text.first(space) : text).toString();
}

std::optional<MarkdownBlock::Heading> heading(QStringView line) {
    const qsizetype level = leadingRun(line, u'#');
    if (level < 1 || level > 6) return std::nullopt;
    const QStringView rest = line.sliced(level);
    // For want of a space "#tag" is no heading, while a bare "#" is one with empty text.
    if (!rest.isEmpty() && rest[0] != u' ') return std::nullopt;
    return MarkdownBlock::Heading{int(level), withoutClosingHashes(trimmed(rest))};
}

bool isRule(QStringView line) {
    QString kept = line.toString();
    kept.remove(u' ');
    // With the spaces gone, "- - -" is judged as "---". The length is tested first, so kept[0]
    // exists.
    if (kept.size() < 3 || !QStringView(u"-*_").contains(kept[0])) return false;
    return std::all_of(kept.begin(), kept.end(), [&](QChar c) { return c == kept[0]; });
}

QStringList cells(QStringView raw) {
    QStringView line = trimmed(raw);
    if (line.startsWith(u'|')) line = line.sliced(1);
    // A closing bar with a backslash before it belongs to the last cell and is no border.
    if (line.endsWith(u'|') && !line.endsWith(u"\\|")) line.chop(1);
    QStringList cells;
    QString cell;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'\\' && i + 1 < line.size()) {
            // The backslash and the character after it are copied as a pair, so an escaped bar
            // does not split the cell. The backslash goes once the cells are cut: "a \| b | c"
            // gives "a | b" and "c".
            cell += line[i];
            cell += line[++i];
        } else if (line[i] == u'|') {
            cells << std::exchange(cell, QString());
        } else {
            cell += line[i];
        }
    }
    cells << cell;
    for (QString& each : cells) each = trimmed(each).toString().replace(QStringLiteral("\\|"), QStringLiteral("|"));
    return cells;
}

std::optional<std::vector<MarkdownAlignment>> separatorRow(QStringView raw) {
    if (!raw.contains(u'-')) return std::nullopt;
    std::vector<MarkdownAlignment> alignments;
    for (const QString& cell : cells(raw)) {
        // ^:?-+:?$
        const qsizetype from = cell.startsWith(u':') ? 1 : 0;
        // In a lone ":" the one colon must not count as both ends: from and to are both 1, so the
        // cell is refused below.
        const qsizetype to = cell.size() > from && cell.endsWith(u':') ? cell.size() - 1 : cell.size();
        if (to <= from || leadingRun(QStringView(cell).sliced(from, to - from), u'-') != to - from) return std::nullopt;
        const bool opens = cell.startsWith(u':'), closes = cell.endsWith(u':');
        alignments.push_back(closes && opens ? MarkdownAlignment::center
                             : closes        ? MarkdownAlignment::trailing
                                             : MarkdownAlignment::leading);
    }
    return alignments;
}

std::optional<MarkdownListItem> listItem(QStringView raw) {
    QString line = raw.toString();
    // Tabs become four spaces before the indent is counted, so an item behind one tab has indent 4
    // and depth 2.
    line.replace(u'\t', QStringLiteral("    "));
    const qsizetype indent = leadingRun(line, u' ');
    const QStringView marker = QStringView(line).sliced(indent);
    MarkdownListItem item;
    qsizetype textFrom = 0;
    if (marker.size() >= 2 && QStringView(u"-*+").contains(marker[0]) && marker[1] == u' ') {
        textFrom = 2;
    } else {
        qsizetype digits = 0;
        while (digits < marker.size() && marker[digits].isDigit()) ++digits;
        // Asking for a character past the delimiter keeps both reads in the next test within the
        // marker.
        if (digits < 1 || digits > 9 || digits + 1 >= marker.size()) return std::nullopt;
        if ((marker[digits] != u'.' && marker[digits] != u')') || marker[digits + 1] != u' ') return std::nullopt;
        item.number = marker.first(digits).toString() + u'.';
        textFrom = digits + 2;
    }
    QStringView text = trimmed(marker.sliced(textFrom));
    // The text is already trimmed, so a box matches only when something follows it: "- [x]" alone
    // keeps "[x]" as its text.
    const std::pair<const char16_t*, bool> boxes[] = {{u"[ ] ", false}, {u"[x] ", true}, {u"[X] ", true}};
    for (const auto& [box, checked] : boxes) {
        if (!text.startsWith(box)) continue;
        text = text.sliced(4);
        item.checked = checked;
    }
    item.text = text.toString();
    item.depth = int(std::min<qsizetype>(indent / 2, 6));
    return item;
}

// The methods share the cursor next_: each block method starts with it on the block's first line
// and leaves it on the first line it did not take.
class Parser {
public:
    explicit Parser(const QString& text)
        : source_(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))) {
        lines_.reserve(source_.count(u'\n') + 1);
        for (QStringView line : QStringView(source_).tokenize(u'\n')) lines_.append(line);
    }

    // The order of the tests decides between forms: "- - -" is a rule because rules come before
    // list items, and a line with a bar is a table header only if a separator row follows. Runs on
    // an rvalue, since it moves the blocks out.
    std::vector<MarkdownBlock> blocks() && {
        while (next_ < lines_.size()) {
            const QStringView line = lines_[next_];
            const QStringView trim = trimmed(line);
            if (trim.isEmpty()) {
                flush();
                ++next_;
            } else if (const auto fence = fenceOpening(trim)) {
                flush();
                code(*fence);
            } else if (auto found = heading(trim)) {
                flush();
                add(std::move(*found));
                ++next_;
            } else if (isRule(trim)) {
                flush();
                add(MarkdownBlock::Rule{});
                ++next_;
            } else if (trim.startsWith(u'>')) {
                flush();
                quote();
            } else if (line.contains(u'|') && next_ + 1 < lines_.size() && separatorRow(lines_[next_ + 1])) {
                flush();
                table();
            } else if (auto item = listItem(line)) {
                flush();
                list(std::move(*item));
            } else {
                paragraph_ << trim.toString();
                ++next_;
            }
        }
        flush();
        return std::move(blocks_);
    }

private:
    // The views in lines_ point into this string, so it must not change once they are made.
    QString source_;
    QList<QStringView> lines_;
    qsizetype next_ = 0;
    QStringList paragraph_;
    std::vector<MarkdownBlock> blocks_;

    template <class Block>
    void add(Block block) {
        blocks_.push_back({std::move(block)});
    }

    void flush() {
        if (paragraph_.isEmpty()) return;
        add(MarkdownBlock::Paragraph{paragraph_.join(u'\n')});
        paragraph_.clear();
    }

    void code(const Fence& fence) {
        // Content lines lose at most as many leading spaces as the opening fence has: under a
        // fence indented by two, a line indented by four keeps two. A fence that is not closed
        // runs to the end of the text.
        const qsizetype indent = leadingRun(lines_[next_], u' ');
        QStringList content;
        for (++next_; next_ < lines_.size(); ++next_) {
            const QStringView line = lines_[next_];
            if (closesFence(trimmed(line), fence)) {
                ++next_;
                break;
            }
            content << line.sliced(std::min(leadingRun(line, u' '), indent)).toString();
        }
        add(MarkdownBlock::Code{fence.language, content.join(u'\n')});
    }

    void quote() {
        QStringList collected;
        for (; next_ < lines_.size(); ++next_) {
            QStringView line = trimmed(lines_[next_]);
            if (!line.startsWith(u'>')) break;
            line = line.sliced(1);
            // Takes off one space only, so further indentation inside the quote survives. Markers
            // of nested quotes stay in the text too.
            if (line.startsWith(u' ')) line = line.sliced(1);
            collected << line.toString();
        }
        add(MarkdownBlock::Quote{collected.join(u'\n')});
    }

    void table() {
        // The separator can be dereferenced because blocks() has just matched this same line. Rows
        // then run on until a line without a bar, which a blank line is too.
        MarkdownBlock::Table table{cells(lines_[next_]), *separatorRow(lines_[next_ + 1]), {}};
        for (next_ += 2; next_ < lines_.size() && lines_[next_].contains(u'|'); ++next_)
            table.rows.push_back(cells(lines_[next_]));
        add(std::move(table));
    }

    bool endsList(QStringView trim) const {
        return fenceOpening(trim) || heading(trim) || isRule(trim) || trim.startsWith(u'>');
    }

    void list(MarkdownListItem first) {
        std::vector<MarkdownListItem> items{std::move(first)};
        for (++next_; next_ < lines_.size(); ++next_) {
            const QStringView line = lines_[next_];
            const QStringView trim = trimmed(line);
            if (trim.isEmpty()) {
                // A single blank line between items does not end the list. At a second blank line,
                // or with other text next, the loop stops here and blocks() skips the blank.
                if (next_ + 1 < lines_.size() && listItem(lines_[next_ + 1])) continue;
                break;
            }
            if (auto item = listItem(line)) {
                items.push_back(std::move(*item));
                continue;
            }
            // Only an unindented line can end the list by starting another block; an indented one,
            // and plain text at any indent, continues the last item. The line is not blank here,
            // so line[0] exists.
            if (!isBlank(line[0]) && endsList(trim)) break;
            items.back().text += u'\n' + trim.toString();
        }
        add(MarkdownBlock::List{std::move(items)});
    }
};

}  // namespace

std::vector<MarkdownBlock> MarkdownBlock::parse(const QString& text) { return Parser(text).blocks(); }
