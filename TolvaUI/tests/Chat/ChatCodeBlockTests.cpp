#include "TestSupport/FakeMainExecutor.h"
#include "Platform/Async/FutureWatch.h"
#include "TestSupport/Patience.h"
#include "TolvaUI/Chat/ChatCodeBlock.h"
#include "TolvaUI/Chat/ChatPalette.h"
#include "TolvaUI/Chat/ChatRichText.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

using Span = ChatCodeHighlighter::Span;
using namespace std::chrono_literals;

const CodeColors& darkColors() {
    static const CodeColors colors =
        CodeColors::make(QStringLiteral("Default Dark"), TerminalTheme::builtIn("Default Dark"));
    return colors;
}

QColor colorOf(const QString& capture) {
    const ThemeColor color = *darkColors().color(capture);
    return QColor(color.red, color.green, color.blue);
}

// (start, length, colour) of each coloured run.
std::vector<std::tuple<int, int, QColor>> runsOf(const AttributedCode& code) {
    std::vector<std::tuple<int, int, QColor>> runs;
    for (const auto& run : code.runs) runs.emplace_back(run.start, run.length, run.format.foreground().color());
    return runs;
}

TEST(ChatCodeColouring, LaterSpansWinAndSpansAreClippedToTheText) {
    const QString text = QStringLiteral("0123456789ab");
    const QString uncoloured = CodeColors::ignoredCaptures().front();
    ASSERT_NE(colorOf("keyword"), colorOf("string"));
    struct Case {
        std::vector<Span> spans;
        std::vector<std::tuple<int, int, QColor>> runs;
    };
    const Case cases[] = {
        {{{0, 10, "keyword"}, {5, 3, "string"}},
         {{0, 5, colorOf("keyword")}, {5, 3, colorOf("string")}, {8, 2, colorOf("keyword")}}},
        {{{0, 10, "keyword"}, {5, 3, uncoloured}}, {{0, 10, colorOf("keyword")}}},
        {{{10, 50, "string"}}, {{10, 2, colorOf("string")}}},
        {{{-3, 5, "string"}}, {{0, 2, colorOf("string")}}},
        {{{4, 0, "string"}, {20, 2, "string"}}, {}},
        {{}, {}},
    };
    for (const auto& [spans, runs] : cases) {
        const AttributedCode code = attributedCode(text, spans, darkColors());
        EXPECT_EQ(code.text, text);
        EXPECT_EQ(runsOf(code), runs);
    }
    EXPECT_TRUE(attributedCode("", {{0, 1, "string"}}, darkColors()).runs.isEmpty());
}

TEST(ChatSpanCache, KeepsTheTwoHundredFirstStoredAndReplacesInPlace) {
    const QString prefix = QStringLiteral("cache-test-%1");
    for (int i = 0; i < ChatStyle::CodeBlock::cachedTexts; ++i) ChatSpanCache::store({{i, 1, "k"}}, prefix.arg(i));
    ASSERT_TRUE(ChatSpanCache::lookup(prefix.arg(0)));
    ChatSpanCache::store({{9, 9, "again"}}, prefix.arg(1));
    ChatSpanCache::store({}, prefix.arg("new"));
    EXPECT_FALSE(ChatSpanCache::lookup(prefix.arg(0)));
    EXPECT_EQ(ChatSpanCache::lookup(prefix.arg(1)), (std::vector<Span>{{9, 9, "again"}}));
    EXPECT_EQ(ChatSpanCache::lookup(prefix.arg("new")), std::vector<Span>{});
    // Replacing kept the key's place: it is the next to go.
    ChatSpanCache::store({}, prefix.arg("newer"));
    EXPECT_FALSE(ChatSpanCache::lookup(prefix.arg(1)));
}

TEST(ChatCodeBlock, DisplayLanguageIsTheInfoStringsFirstWord) {
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {std::nullopt, std::nullopt}, {"", std::nullopt},    {"   ", std::nullopt},
        {"Swift", "Swift"},           {"  py  title", "py"}, {"c++\tx", "c++\tx"},
    };
    for (const auto& [info, shown] : cases) EXPECT_EQ(ChatCodeBlock::displayLanguage(info), shown);
}

// A highlighter the test answers: it records what it was asked and hands back futures.
struct ScriptedHighlighter {
    std::vector<std::pair<QString, QString>> asked;
    std::vector<std::function<void(ChatCodeHighlighter::Spans)>> answers;

    ChatCodeHighlighter make() {
        return {[this](const QString& text, const QString& language) {
            asked.emplace_back(text, language);
            auto [future, fulfil] = Platform::promised<ChatCodeHighlighter::Spans>();
            answers.push_back(std::move(fulfil));
            return future;
        }};
    }
};

struct ShownBlock {
    QWidget window;
    ChatCodeBlock* block;
    ShownBlock(const QString& text, std::optional<QString> language, ScriptedHighlighter* highlighter,
               Platform::MainExecutor& executor = Platform::MainExecutor::main()) {
        if (highlighter) ChatCodeEnvironment::setHighlighter(window, highlighter->make());
        ChatCodeEnvironment::setColors(window, darkColors());
        block = new ChatCodeBlock(text, std::move(language), &window, executor);
        block->resize(400, block->sizeHint().height());
        window.resize(400, 200);
        window.show();
    }
};

TEST(ChatCodeBlock, AsksTheHighlighterOnceAndColoursFromTheCache) {
    ScriptedHighlighter highlighter;
    const QString code = QStringLiteral("let x = 1 // chat-code-once");
    {
        ShownBlock shown(code, "Swift  extra words", &highlighter);
        ASSERT_EQ(highlighter.asked.size(), 1u);
        EXPECT_EQ(highlighter.asked[0], (std::pair<QString, QString>{code, "Swift"}));
        EXPECT_TRUE(shown.block->shownCode().runs.isEmpty());  // plain until the answer
        highlighter.answers[0](std::vector<Span>{{0, 3, "keyword"}});
        ASSERT_TRUE(Testing::eventually([&] { return !shown.block->shownCode().runs.isEmpty(); }));
        EXPECT_EQ(runsOf(shown.block->shownCode()),
                  (std::vector<std::tuple<int, int, QColor>>{{0, 3, colorOf("keyword")}}));
    }
    // The same code again, under a new theme: coloured from the cache.
    ShownBlock again(code, "Swift", &highlighter);
    ChatCodeEnvironment::setColors(
        again.window, CodeColors::make(QStringLiteral("Default Light"), TerminalTheme::builtIn("Default Light")));
    EXPECT_EQ(highlighter.asked.size(), 1u);
    EXPECT_FALSE(again.block->shownCode().runs.isEmpty());
}

TEST(ChatCodeBlock, AnUnknownLanguageIsAskedAgainAndNothingColoursLongOrBareCode) {
    ScriptedHighlighter highlighter;
    const QString code = QStringLiteral("unknown-language-code");
    {
        ShownBlock shown(code, "klingon", &highlighter);
        highlighter.answers.at(0)(std::nullopt);
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown.block->shownCode().runs.isEmpty());
    }
    ShownBlock again(code, "klingon", &highlighter);
    EXPECT_EQ(highlighter.asked.size(), 2u);

    ShownBlock limit(QString(ChatStyle::CodeBlock::highlightLimit, u'x'), "swift", &highlighter);
    EXPECT_EQ(highlighter.asked.size(), 3u);
    ShownBlock tooLong(QString(ChatStyle::CodeBlock::highlightLimit + 1, u'y'), "swift", &highlighter);
    ShownBlock bare(QStringLiteral("no fence language"), std::nullopt, &highlighter);
    EXPECT_EQ(highlighter.asked.size(), 3u);
}

TEST(ChatCodeBlock, AGrowingMessageKeepsItsColoursUntilTheNewAnswer) {
    ScriptedHighlighter highlighter;
    ShownBlock shown("fn a() {} // growing", "rust", &highlighter);
    highlighter.answers.at(0)(std::vector<Span>{{0, 2, "keyword"}});
    ASSERT_TRUE(Testing::eventually([&] { return !shown.block->shownCode().runs.isEmpty(); }));
    shown.block->setText("fn a() {} // growing\nfn b() {}");
    ASSERT_EQ(highlighter.asked.size(), 2u);
    EXPECT_EQ(shown.block->shownCode().text, "fn a() {} // growing");
    highlighter.answers.at(1)(std::vector<Span>{{21, 2, "keyword"}});
    ASSERT_TRUE(Testing::eventually([&] { return shown.block->shownCode().text.endsWith("fn b() {}"); }));
}

TEST(ChatCodeBlock, CopiesTheCodeAloneAndSaysSoForTwoSecondsFromTheFirstClick) {
    Platform::FakeMainExecutor executor;
    ShownBlock shown("echo hi\n", "sh", nullptr, executor);
    auto* copy = shown.block->findChild<QAbstractButton*>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->toolTip(), "Copy");
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "echo hi\n");
    EXPECT_TRUE(shown.block->isCopied());
    EXPECT_EQ(copy->accessibleName(), "Copied");
    executor.advance(1s);
    copy->click();
    executor.advance(1s);
    EXPECT_FALSE(shown.block->isCopied());
    EXPECT_EQ(copy->accessibleName(), "Copy");
}

TEST(ChatCodeBlock, WithoutALanguageTheCopySymbolFloatsInTheCorner) {
    ShownBlock bare("plain output", std::nullopt, nullptr);
    EXPECT_EQ(bare.block->findChild<QLabel*>(), nullptr);
    auto* copy = bare.block->findChild<QAbstractButton*>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->geometry().top(), ChatStyle::CodeBlock::floatingInset);
    EXPECT_EQ(copy->geometry().right(), bare.block->width() - 1 - ChatStyle::CodeBlock::floatingInset);

    ShownBlock labelled("let x", "Swift", nullptr);
    auto* label = labelled.block->findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Swift");
    EXPECT_EQ(label->parentWidget()->height(), ChatStyle::CodeBlock::headerHeight);
}

}  // namespace

TEST(ChatCodeBlock, ShownAgainTheSameCodeKeepsItsTextAndANewThemeColoursIt) {
    QWidget window;
    applyBuiltInTheme(window, "Default Dark");
    auto* block = new ChatCodeBlock("plain words", std::nullopt, &window);
    const auto* text = block->findChild<ChatRichText*>();
    ASSERT_TRUE(text);
    const QTextDocument* built = text->document();
    const auto plainColor = [&] {
        return QTextCursor(text->document()->findBlock(0)).charFormat().foreground().color();
    };
    // Shown, hidden and shown again without a highlighter: the same plain code, not built again.
    window.show();
    block->setVisible(false);
    block->setVisible(true);
    EXPECT_EQ(text->document(), built);
    EXPECT_EQ(plainColor(), ChatPalette::of(*block).text);
    applyBuiltInTheme(window, "Gruvbox Light");
    EXPECT_NE(text->document(), built);
    EXPECT_EQ(plainColor(), ChatPalette::of(*block).text);
    EXPECT_EQ(text->document()->toPlainText(), "plain words");
}
