/*
 * Runs the real highlighter, first directly and then through code blocks that find it in their
 * chat's environment. Answers come as futures, so the tests wait for them before they look at
 * spans or runs.
 */
#include "Files/Chat/ChatCodeHighlighting.h"
#include "TestSupport/Patience.h"
#include "TolvaUI/Chat/ChatCodeBlock.h"
#include "TolvaUI/Theme/ViewEnvironment.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Blocks until the answer is there. No value means the language is unknown, while an empty list
// means a known language with nothing to colour.
ChatCodeHighlighter::Spans answer(const QString& text, const QString& language) {
    auto future = ChatCodeHighlighting::highlighter().highlight(text, language);
    future.waitForFinished();
    return future.result();
}

TEST(ChatCodeHighlighting, KnownLanguagesGetTheirGrammarsSpans) {
    // The leading space and the capital letter are deliberate input: the language must be found in
    // spite of both.
    const auto spans = answer("func add(_ a: Int) -> Int { a }", " Swift");
    ASSERT_TRUE(spans);
    // Looks for the one span on "func", the four characters from 0, and leaves the grammar free to
    // add others.
    EXPECT_NE(std::find(spans->begin(), spans->end(), ChatCodeHighlighter::Span{0, 4, "keyword.function"}),
              spans->end());
    EXPECT_EQ(answer("plain words", "klingon"), std::nullopt);
    EXPECT_EQ(answer("", "python"), std::vector<ChatCodeHighlighter::Span>{});
}

// Two blocks on a dark chat, coloured by the real highlighter; the picture goes to
// TOLVA_GALLERY_DIR when set.
TEST(ChatCodeHighlighting, BlocksOnAChatAreColouredByTheGrammars) {
    QWidget chat;
    ASSERT_TRUE(applyBuiltInTheme(chat, "Default Dark"));
    ChatCodeEnvironment::setHighlighter(chat, ChatCodeHighlighting::highlighter());
    ChatCodeEnvironment::setColors(
        chat, CodeColors::make(QStringLiteral("Default Dark"), TerminalTheme::builtIn("Default Dark")));
    auto* column = new QVBoxLayout(&chat);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* swift = new ChatCodeBlock(
        "// Adds two numbers.\nfunc add(_ a: Int, _ b: Int) -> Int {\n    return a + b  // \"sum\"\n}", "swift", &chat);
    auto* output = new ChatCodeBlock("$ make\ncc -o main main.c\n", std::nullopt, &chat);
    column->addWidget(swift);
    column->addWidget(output);
    chat.resize(560, 260);
    chat.show();
    ASSERT_TRUE(Testing::eventually([&] { return !swift->shownCode().runs.isEmpty(); }));
    // A block without a language stays uncoloured. It is checked after the other block has its
    // runs, when the highlighter has demonstrably been at work.
    EXPECT_TRUE(output->shownCode().runs.isEmpty());

    snapWidget(chat, "chat code blocks");
}

}  // namespace
