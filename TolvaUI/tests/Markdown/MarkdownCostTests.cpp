#include "TolvaUI/Markdown/MarkdownTree.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <functional>

namespace {

QByteArray lines(int count, const std::function<QByteArray(int)>& line) {
    QByteArray text;
    for (int index = 0; index < count; ++index) text += line(index);
    return text;
}

// The shapes the parser takes the square of their runs over, each past the bound, and text
// as long that it reads in a pass: the preview's dialect has tables, the chat's autolinks.
TEST(MarkdownCost, TextTheParserWouldTakeTheSquareOfIsToldApart) {
    const QByteArray number = "12345";
    const struct {
        const char* name;
        QByteArray text;
        bool boundedInThePreview;
        bool boundedInTheChat;
    } cases[] = {
        {"pictures left open before links", QByteArray("![").repeated(5000) + QByteArray("[a](u)").repeated(5000),
         false, false},
        {"emphasis marks before links", QByteArray("a*[a](u)").repeated(7000), false, false},
        {"a table row of 5,000 cells", "|a|\n|-|\n|" + QByteArray("a|").repeated(5000) + "\n", false, true},
        {"autolinks tried over one long word", QByteArray("www.a_").repeated(3000), true, false},
        {"the same parted by blank lines",
         QByteArray("![").repeated(1000) + "\n\n" + QByteArray("[a](u)").repeated(1000) + "\n\n" +
             QByteArray("www.a_ ").repeated(3000),
         true, true},
        {"a list of 20,000 emphasised links",
         lines(20'000,
               [](int i) {
                   return "- **[tool " + QByteArray::number(i) + "](https://x.org/" + QByteArray::number(i) +
                          ")**, a *tool*\n";
               }),
         true, true},
        // Without tables, one paragraph.
        {"a table of 5,000 rows of links and emphasis",
         "| name | link | note |\n|---|---|---|\n" +
             lines(5000, [](int i) { return "| *a" + QByteArray::number(i) + "* | [b](u) | ~~c~~ |\n"; }),
         true, false},
        {"escaped brackets", QByteArray("\\[").repeated(5000) + QByteArray("[a](u)").repeated(5000), true, true},
        // Each short row filled out to the header's cells, as a generated table can be.
        {"a header of 1,000 cells over 2,000 rows of one",
         "|" + QByteArray("h|").repeated(1000) + "\n|" + QByteArray("-|").repeated(1000) + "\n" +
             QByteArray("|x|\n").repeated(2000),
         false, true},
        {"a header of 1,000 cells over 500 rows of one",
         "|" + QByteArray("h|").repeated(1000) + "\n|" + QByteArray("-|").repeated(1000) + "\n" +
             QByteArray("|x|\n").repeated(500),
         true, true},
        {"a wide table",
         "|" + QByteArray("h|").repeated(200) + "\n|" + QByteArray("-|").repeated(200) + "\n" +
             lines(2000, [&](int) { return "|" + (number + "|").repeated(200) + "\n"; }),
         true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MarkdownTree::isBounded(c.text, CMARK_OPT_SMART, {"table", "strikethrough", "tasklist"}),
                  c.boundedInThePreview)
            << c.name;
        EXPECT_EQ(MarkdownTree::isBounded(c.text, CMARK_OPT_DEFAULT, {"strikethrough", "autolink"}), c.boundedInTheChat)
            << c.name;
        // What is bounded is parsed; what is not is not given to the parser.
        EXPECT_EQ(MarkdownTree::parse(c.text, CMARK_OPT_DEFAULT, {"strikethrough", "autolink"}) != nullptr,
                  c.boundedInTheChat)
            << c.name;
    }
}

}  // namespace
