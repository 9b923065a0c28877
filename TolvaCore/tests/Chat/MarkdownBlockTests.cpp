/*
 * Parses Markdown text into blocks and compares them with what is expected. Most checks go through
 * describe, which flattens a block into one short line so that a table of cases stays readable.
 * That form loses some detail, so the last test compares a parsed table as a value.
 */
#include "TolvaCore/Chat/MarkdownBlock.h"

#include <gtest/gtest.h>

namespace {

// Line feeds are spelled out to keep a block on one line. Carriage returns are left as they are,
// which lets the cases tell a lone one from a line end. The copy is needed because replace changes
// the string in place.
QString quoted(const QString& text) { return u'\'' + QString(text).replace(u'\n', QStringLiteral("\\n")) + u'\''; }

// One line per block, for tables.
QString describe(const MarkdownBlock& block) {
    // Needs an overload for each kind of block the variant can hold, or std::visit won't compile.
    struct Describe {
        QString operator()(const MarkdownBlock::Paragraph& p) const { return QStringLiteral("p ") + quoted(p.text); }
        QString operator()(const MarkdownBlock::Heading& h) const {
            return QStringLiteral("h%1 ").arg(h.level) + quoted(h.text);
        }
        QString operator()(const MarkdownBlock::Code& c) const {
            return QStringLiteral("code %1 ").arg(c.language.value_or(QStringLiteral("-"))) + quoted(c.text);
        }
        QString operator()(const MarkdownBlock::List& l) const {
            QStringList items;
            // Writes depth, number, checkbox and text, as in 0 3. 'c' or 0 [x] 'word'. An unset
            // checked means no box, which differs from an open one. The text must be filled in
            // last: every arg call scans the whole string again, so a %1 in the text would
            // otherwise be taken for a placeholder.
            for (const MarkdownListItem& item : l.items)
                items << QStringLiteral("%1%2%3 %4")
                             .arg(item.depth)
                             .arg(item.number ? u' ' + *item.number : QString())
                             .arg(!item.checked   ? QString()
                                  : *item.checked ? QStringLiteral(" [x]")
                                                  : QStringLiteral(" [ ]"))
                             .arg(quoted(item.text));
            return QStringLiteral("list ") + items.join(QStringLiteral(", "));
        }
        QString operator()(const MarkdownBlock::Quote& q) const { return QStringLiteral("quote ") + quoted(q.text); }
        QString operator()(const MarkdownBlock::Table& t) const {
            QStringList alignments, rows;
            for (MarkdownAlignment a : t.alignments)
                alignments << (a == MarkdownAlignment::leading ? "L" : a == MarkdownAlignment::center ? "C" : "R");
            for (const QStringList& row : t.rows) rows << row.join(u'|');
            // Fills all three places in one call, so a percent sign in a cell isn't taken for a
            // placeholder.
            return QStringLiteral("table %1 / %2 / %3")
                .arg(t.header.join(u'|'), alignments.join(QString()), rows.join(u'/'));
        }
        QString operator()(const MarkdownBlock::Rule&) const { return QStringLiteral("rule"); }
    };
    return std::visit(Describe{}, block.value);
}

}  // namespace

// A fence closes on a bare run of the same mark at least as long as its opening: four backticks
// hold a line of three and end at five. Without one it runs to the end of the text. Code loses at
// most the indent of its opening fence, so after two spaces a line indented by three keeps one.
TEST(MarkdownBlock, ParsesItsLineGrammar) {
    // List depth is one level per two spaces, with a tab as four, and stops at 6: twenty spaces
    // give 6, not 10. Numbers have up to nine digits and are shown with a dot even if written with
    // a bracket. A plain line after an item joins it, while an unindented heading, quote, fence or
    // rule ends the list.
    const struct {
        const char* text;
        // A table's separator may have fewer cells than its header, and its own cells set the
        // alignments, so a|b over --- gives a single L. Short rows aren't padded.
        QStringList blocks;
    } cases[] = {
        {"", {}},
        {"\n\n\n", {}},
        {"one\n  two  \n\nthree", {"p 'one\\ntwo'", "p 'three'"}},
        {"a\r\nb", {"p 'a\\nb'"}},
        {"a\rb", {"p 'a\rb'"}},
        {"prose\n- item", {"p 'prose'", "list 0 'item'"}},
        {"prose\n---", {"p 'prose'", "rule"}},
        // Fences.
        {"````\n```\ncode\n`````\nafter", {"code - '```\\ncode'", "p 'after'"}},
        {"~~~ sh `x`\necho\n~~~", {"code sh 'echo'"}},
        {"``` sh `x`\necho", {"p '``` sh `x`\\necho'"}},
        {"```  swift  extra\nlet a\n```", {"code swift 'let a'"}},
        {"  ```\n   deep\n one\nnone\n  ```", {"code - ' deep\\none\\nnone'"}},
        {"```\nopen\n\nstill  ", {"code - 'open\\n\\nstill  '"}},
        {"```\n```x\n```", {"code - '```x'"}},
        // Headings.
        {"####### seven", {"p '####### seven'"}},
        {"#word", {"p '#word'"}},
        {"#\tword", {"p '#\tword'"}},
        {"## word ##", {"h2 'word'"}},
        {"### a # b ###", {"h3 'a # b'"}},
        {"#", {"h1 ''"}},
        {"###### six", {"h6 'six'"}},
        // Thematic breaks.
        {"- - -", {"rule"}},
        {"* * *", {"rule"}},
        {"___", {"rule"}},
        {"--", {"p '--'"}},
        {"-", {"p '-'"}},
        {"-\t-\t-", {"list 0 '-    -'"}},
        {"-*-", {"p '-*-'"}},
        // Quotes.
        {">a\n> b\n>> c\nafter", {"quote 'a\\nb\\n> c'", "p 'after'"}},
        {"> a\n\n> b", {"quote 'a'", "quote 'b'"}},
        // Lists.
        {"2) word", {"list 0 2. 'word'"}},
        {"1.", {"p '1.'"}},
        {"1.x", {"p '1.x'"}},
        {"1234567890. ten", {"p '1234567890. ten'"}},
        {"123456789. nine", {"list 0 123456789. 'nine'"}},
        {"- [x] word", {"list 0 [x] 'word'"}},
        {"- [X] word\n- [ ] open", {"list 0 [x] 'word', 0 [ ] 'open'"}},
        {"- [ ]", {"list 0 '[ ]'"}},
        {"- [ ] [x] both", {"list 0 [x] 'both'"}},
        {"    - four\n\t- tab\n                    - twenty", {"list 2 'four', 2 'tab', 6 'twenty'"}},
        {"- a\n\n- b", {"list 0 'a', 0 'b'"}},
        {"- a\n\nprose", {"list 0 'a'", "p 'prose'"}},
        {"- a\njoins\n  indented", {"list 0 'a\\njoins\\nindented'"}},
        {"- a\n# head", {"list 0 'a'", "h1 'head'"}},
        {"- a\n  # nested head", {"list 0 'a\\n# nested head'"}},
        {"- a\n> quoted", {"list 0 'a'", "quote 'quoted'"}},
        {"- a\n```\ncode\n```", {"list 0 'a'", "code - 'code'"}},
        {"- a\n---", {"list 0 'a'", "rule"}},
        {"* a\n+ b\n3. c", {"list 0 'a', 0 'b', 0 3. 'c'"}},
        {"- a\n\n", {"list 0 'a'"}},
        // Tables.
        {"a|b\n---", {"table a|b / L / "}},
        {"| a | b |\n|:--|--:|\n| 1 | 2 |\n|3\nafter", {"table a|b / LR / 1|2/3", "p 'after'"}},
        {"|a|b|c|\n|:-:|-|:--:|", {"table a|b|c / CLC / "}},
        {"a|b\n|-||", {"p 'a|b\\n|-||'"}},
        {"a|b\n| : |", {"p 'a|b\\n| : |'"}},
        {"a \\| b | c\n--|--\nx \\| y | z \\|", {"table a | b|c / LL / x | y|z |"}},
        {"a|b\n- -", {"p 'a|b'", "list 0 '-'"}},
    };
    for (const auto& c : cases) {
        QStringList found;
        // Blocks are compared as a whole list, so an extra or missing block fails the case too.
        for (const MarkdownBlock& block : MarkdownBlock::parse(QString::fromUtf8(c.text))) found << describe(block);
        EXPECT_EQ(found, c.blocks) << c.text;
    }
}

// Joined by describe, the cells "1|2" and "3" would look just like three cells. Comparing the
// table itself shows that an escaped pipe stays inside its cell.
TEST(MarkdownBlock, TablesKeepTheirCellsAsWritten) {
    const auto blocks = MarkdownBlock::parse(QStringLiteral("x|y\n-|-\n1\\|2|3"));
    ASSERT_EQ(blocks.size(), 1u);
    // Gives null for another kind of block, so the check below has to stop the test before the
    // pointer is used.
    const auto* table = std::get_if<MarkdownBlock::Table>(&blocks[0].value);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(*table, (MarkdownBlock::Table{
                          {"x", "y"}, {MarkdownAlignment::leading, MarkdownAlignment::leading}, {{"1|2", "3"}}}));
}
