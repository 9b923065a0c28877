// Markdown nested deeper than its grammar's scanner saves, and pictures, links and emphasis
// nested as deep as their brackets go, through every door that hands text to a grammar or to
// the Markdown parser: the editor's colours, the preview, a diff, a chat's code block and
// a chat's text.

#include "Files/Chat/ChatCodeHighlighting.h"
#include "Files/Diff/DiffPresentation.h"
#include "Files/Editor/EditorHighlighter.h"
#include "Files/Editor/MarkdownPreview.h"
#include "Files/tests/Editor/EditorTesting.h"
#include "Files/tests/Editor/MarkdownTesting.h"
#include "Grammars/tests/DeepNesting.h"
#include "TestSupport/Patience.h"
#include "TolvaUI/Chat/ChatInlineMarkdown.h"
#include "TolvaUI/Chat/ChatMarkdownView.h"

#include <QTextDocument>

namespace {

std::vector<deep_nesting::Markdown> everyShape() {
    std::vector<deep_nesting::Markdown> shapes = deep_nesting::markdown();
    for (deep_nesting::Markdown& shape : deep_nesting::inlineMarkdown()) shapes.push_back(std::move(shape));
    return shapes;
}

TEST(DeepMarkdown, TheEditorColoursIt) {
    for (const auto& [name, text] : everyShape()) {
        SCOPED_TRACE(name);
        const EditedFile file("deep.md", text.toUtf8());
        const auto session = file.open();
        session->textView().resize(600, 300);
        session->textView().show();
        EXPECT_TRUE(Testing::eventually(
            [&] { return session->highlighter().passes() > 0 && !session->highlighter().isComputing(); }));
    }
}

TEST(DeepMarkdown, ThePreviewShowsItAndAFenceOfIt) {
    for (const auto& [name, text] : everyShape()) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(RenderedMarkdown::render(text, markdown_test::theme()).text->toPlainText().isEmpty());
        const RenderedMarkdown fenced =
            RenderedMarkdown::render("```markdown\n" + text + "```\n", markdown_test::theme());
        EXPECT_TRUE(fenced.text->toPlainText().contains(text.left(40)));
    }
}

TEST(DeepMarkdown, ADiffOfItHighlights) {
    const auto diffOf = [](const QString& text) {
        DiffLines lines;
        int number = 0;
        for (const QString& line : text.split(u'\n'))
            lines.push_back({DiffLine::Kind::added, std::nullopt, ++number, line});
        return lines;
    };
    for (const auto& [name, text] : deep_nesting::markdown()) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Testing::resultOf(DiffPresentation::highlights(diffOf(text), "deep.md")).isEmpty());
    }
    // Nested inline nodes: whatever the grammar colours falls on the lines.
    for (const auto& [name, text] : deep_nesting::inlineMarkdown()) {
        SCOPED_TRACE(name);
        const DiffLines lines = diffOf(text);
        const auto highlights = Testing::resultOf(DiffPresentation::highlights(lines, "deep.md"));
        for (auto line = highlights.cbegin(); line != highlights.cend(); ++line)
            for (const Highlight& highlight : line.value())
                EXPECT_LE(highlight.location + highlight.length, lines.at(size_t(line.key())).text.size());
    }
}

TEST(DeepMarkdown, AChatCodeBlockOfItHighlights) {
    for (const auto& [name, text] : everyShape()) {
        SCOPED_TRACE(name);
        auto future = ChatCodeHighlighting::highlighter().highlight(text, "markdown");
        future.waitForFinished();
        EXPECT_TRUE(future.result());
    }
}

// The innermost text keeps what the nodes around it mean: the outermost picture shows as a
// placeholder of its source with the text inside as its alternative, links and emphasis as
// the text's format, in the preview and in a chat.
TEST(DeepMarkdown, NestedInlineNodesKeepTheirMeaning) {
    using ChatInlineMarkdown::emphasis;
    using ChatInlineMarkdown::strong;
    struct Case {
        QString text;
        QStringList pictures;  // the sources of the placeholders
        QString link;
        bool bold;
        int marks;
    };
    const std::vector<deep_nesting::Markdown> shapes = deep_nesting::inlineMarkdown();
    const Case cases[] = {
        {shapes[0].text, {"u"}, {}, false, 0},
        {shapes[1].text, {"u"}, "v", false, 0},
        {shapes[2].text, {}, {}, true, strong},
        {shapes[3].text, {"u"}, {}, false, emphasis},
    };
    for (size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(shapes[index].name);
        const RenderedMarkdown rendered = RenderedMarkdown::render(c.text, markdown_test::theme());
        const auto& document = rendered.text;
        EXPECT_EQ(markdown_test::pictures(rendered), c.pictures);
        const markdown_test::Piece inner = markdown_test::run(*document, "x");
        ASSERT_TRUE(inner.block.isValid());
        EXPECT_EQ(inner.format.anchorHref(), c.link);
        EXPECT_EQ(inner.format.font().bold(), c.bold);
        if (!c.pictures.isEmpty()) {
            EXPECT_TRUE(inner.text.startsWith(u'[')) << "an alternative text";
        }

        const std::vector<ChatInlineMarkdown::Run> runs = ChatInlineMarkdown::parse(c.text);
        const auto chatInner =
            std::find_if(runs.begin(), runs.end(), [](const auto& run) { return run.text.contains(u'x'); });
        ASSERT_NE(chatInner, runs.end());
        EXPECT_EQ(chatInner->link, c.link);
        EXPECT_EQ(chatInner->marks, c.marks);
    }
}

// A README of nested pictures opens in the preview and in a chat beside an ordinary one.
TEST(DeepMarkdown, NestedPicturesOpenInTheViewsBesideAnOrdinaryText) {
    const QString hostile = deep_nesting::inlineMarkdown().front().text;
    const QString ordinary = QStringLiteral("# Read me\n\nAn *ordinary* file with a ![logo](logo.png).\n");
    MarkdownPreview deep;
    MarkdownPreview plain;
    deep.update({hostile, markdown_test::theme(), QStringLiteral("/p"), nullptr, {}});
    plain.update({ordinary, markdown_test::theme(), QStringLiteral("/p"), nullptr, {}});
    ASSERT_TRUE(Testing::eventually([&] { return deep.renderings() > 0 && plain.renderings() > 0; }));
    EXPECT_TRUE(plain.document()->toPlainText().contains("An ordinary file"));
    EXPECT_TRUE(deep.document()->toPlainText().contains(u'x'));
    for (const QString& text : {hostile, ordinary}) {
        ChatMarkdownView chat(text);
        EXPECT_FALSE(chat.runs().empty());
    }
}

}  // namespace
