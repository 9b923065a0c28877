// Markdown nested deeper than its grammar's scanner saves, through every door that hands text
// to that grammar: the editor's colours, the preview, a diff and a chat's code block.

#include "Files/Chat/ChatCodeHighlighting.h"
#include "Files/Diff/DiffPresentation.h"
#include "Files/Editor/EditorHighlighter.h"
#include "Files/tests/Editor/EditorTesting.h"
#include "Files/tests/Editor/MarkdownTesting.h"
#include "Grammars/tests/DeepNesting.h"

#include <QTextDocument>

namespace {

TEST(DeepMarkdown, TheEditorColoursIt) {
    for (const auto& [name, text] : deep_nesting::markdown()) {
        SCOPED_TRACE(name);
        const EditedFile file("deep.md", text.toUtf8());
        const auto session = file.open();
        session->textView().resize(600, 300);
        session->textView().show();
        EXPECT_TRUE(Testing::eventually([&] { return session->highlighter().passes() > 0 && !session->highlighter().isComputing(); }));
    }
}

TEST(DeepMarkdown, ThePreviewShowsItAndAFenceOfIt) {
    for (const auto& [name, text] : deep_nesting::markdown()) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(RenderedMarkdown::render(text, markdown_test::theme()).text->toPlainText().isEmpty());
        const RenderedMarkdown fenced = RenderedMarkdown::render("```markdown\n" + text + "```\n", markdown_test::theme());
        EXPECT_TRUE(fenced.text->toPlainText().contains(text.left(40)));
    }
}

TEST(DeepMarkdown, ADiffOfItHighlights) {
    for (const auto& [name, text] : deep_nesting::markdown()) {
        SCOPED_TRACE(name);
        std::vector<DiffLine> lines;
        int number = 0;
        for (const QString& line : text.split(u'\n')) lines.push_back({DiffLine::Kind::added, std::nullopt, ++number, line});
        EXPECT_FALSE(Testing::resultOf(DiffPresentation::highlights(lines, "deep.md")).isEmpty());
    }
}

TEST(DeepMarkdown, AChatCodeBlockOfItHighlights) {
    for (const auto& [name, text] : deep_nesting::markdown()) {
        SCOPED_TRACE(name);
        auto future = ChatCodeHighlighting::highlighter().highlight(text, "markdown");
        future.waitForFinished();
        EXPECT_TRUE(future.result());
    }
}

}  // namespace
