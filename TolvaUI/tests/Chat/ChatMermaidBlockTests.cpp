/*
 * Tests the path of a Mermaid diagram from its source text to a drawn widget, with a scripted page
 * doing the rendering. The renderer asks the page for an outcome, keeps outcomes by source and
 * kind within a byte limit, and serves the block, which shows a loading box, the drawing or the
 * source with a warning. Requests stay open until a test answers them, so the test decides when
 * and in what order outcomes arrive. Answers travel through futures, which is why the tests wait
 * for them with Testing::eventually.
 */
#include "Platform/Async/FutureWatch.h"
#include "TestSupport/Patience.h"
#include "TolvaUI/Chat/ChatCodeBlock.h"
#include "TolvaUI/Chat/ChatMermaidBlock.h"
#include "TolvaUI/Chat/MermaidRenderer.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Outcome = MermaidRenderer::Outcome;
using Failure = MermaidRenderer::Failure;
using Diagram = MermaidRenderer::Diagram;
using Kind = MermaidRenderer::Kind;

// One leading "Error:" goes, then the blanks at the ends of the first line that has text, and last
// one colon. Nothing is trimmed after that, so a blank before the colon stays. The limit of 200
// counts characters as read, not QChars: an e with a combining accent is two QChars, and 201 of
// them are cut to 200, which is 400 QChars.
TEST(MermaidRenderer, ShortensExceptionMessages) {
    const std::pair<QString, QString> cases[] = {
        {"Error: Parse error on line 2:\n...A-->\n-----^", "Parse error on line 2"},
        // Blanks go before the colon does: those before it stay.
        {"\n\nError: \t reason \u00a0:\nmore", "reason \u00a0"},
        {"Error:  reason : ", "reason "},
        {"Error: ", ""},
        {"", ""},
        {"no prefix", "no prefix"},
        {"Error: Error: twice", "Error: twice"},
        {QString(250, u'x'), QString(200, u'x')},
        {QString("e\u0301").repeated(201), QString("e\u0301").repeated(200)},
    };
    for (const auto& [message, shortened] : cases)
        EXPECT_EQ(MermaidRenderer::failureMessage(message), shortened) << message.left(40).toStdString();
}

// A page the test answers by hand, in the order asked.
struct ScriptedPage {
    struct Call {
        QString source;
        bool dark;
        std::function<void(Outcome)> answer;
    };
    // back() is the latest request, and the size tells how often the page was needed, which is how
    // the tests see that a stored outcome was used.
    std::vector<Call> calls;
    // The lambda holds this, so a ScriptedPage has to stay where it was made.
    MermaidRenderer renderer{[this](const QString& source, bool dark) {
        // The future goes to the renderer still open; calling answer is what finishes it.
        auto [future, answer] = Platform::promised<Outcome>();
        calls.push_back({source, dark, std::move(answer)});
        return future;
    }};
};

// The image has two pixels per unit of the diagram's size in both directions, at four bytes a
// pixel: 1024 by 1024 makes 2048 * 2048 * 4 bytes, the 16 MiB used below.
Diagram diagramOf(int width, int height, QColor color) {
    QImage image(width * 2, height * 2, QImage::Format_ARGB32);
    image.fill(color);
    return {image, QSizeF(width, height)};
}

TEST(MermaidRenderer, StoresEveryOutcomeButUnavailable) {
    ScriptedPage page;
    const Outcome outcomes[] = {diagramOf(10, 5, Qt::red), Failure{Failure::Reason::invalid, "why"}, Failure{}};
    for (std::size_t n = 0; n < std::size(outcomes); ++n) {
        const QString source = QString::number(n);
        const QFuture<Outcome> render = page.renderer.render(source, Kind::light);
        page.calls.back().answer(outcomes[n]);
        ASSERT_TRUE(Testing::eventually([&] { return render.isFinished(); }));
        // n < 2 covers the drawing and the invalid failure, which is kept just like a drawing. The
        // default Failure{} leaves no entry.
        EXPECT_EQ(page.renderer.cachedDiagram(source, Kind::light).has_value(), n < 2);
    }
    // The kind is part of the key, so a light drawing is no answer for dark.
    EXPECT_FALSE(page.renderer.cachedDiagram("0", Kind::dark));
    EXPECT_EQ(page.renderer.order().size(), 2u);
}

// Large drawings: the cache holds what fits in its bytes, oldest out first, the newest always.
TEST(MermaidRenderer, KeepsTheOutcomesWithinItsBytes) {
    ScriptedPage page;
    const auto store = [&](const QString& source, const Outcome& outcome) {
        const QFuture<Outcome> render = page.renderer.render(source, Kind::light);
        page.calls.back().answer(outcome);
        ASSERT_TRUE(Testing::eventually([&] { return render.isFinished(); }));
    };
    const Diagram large = diagramOf(1024, 1024, Qt::red);  // 16 MiB of pixels
    for (const char* source : {"a", "b", "c", "d", "e"}) store(source, large);
    // Four drawings are 64 MiB of pixels plus their source texts and don't fit, while three do: a
    // and b are gone, and c, d and e remain.
    EXPECT_EQ(page.renderer.order().size(), 3u);
    EXPECT_FALSE(page.renderer.cachedDiagram("b", Kind::light));
    EXPECT_TRUE(page.renderer.cachedDiagram("c", Kind::light));
    EXPECT_LE(page.renderer.storedBytes(), MermaidRenderer::cachedBytes);
    store("huge", diagramOf(2048, 2048, Qt::blue));  // 64 MiB of pixels, over the bytes with its name
    EXPECT_EQ(page.renderer.order().size(), 1u);
    EXPECT_TRUE(page.renderer.cachedDiagram("huge", Kind::light));
    store("small", Failure{Failure::Reason::invalid, "why"});
    // The huge drawing is now the oldest and still over the limit, so it leaves even for an entry
    // of a few bytes.
    EXPECT_EQ(page.renderer.order(), (std::deque<MermaidRenderer::Key>{{"small", Kind::light}}));
    // An entry without pixels counts its texts: five characters of "small" and three of "why" at
    // two bytes each make 16.
    EXPECT_EQ(page.renderer.storedBytes(), qint64(sizeof(QChar)) * (5 + 3));
}

// Members are destroyed in reverse order, so the window and the block it owns go before the page
// whose renderer they were given.
struct BlockWindow {
    explicit BlockWindow(QString code, const char* theme = "Default Light") {
        // Theme and renderer are set before the block is made, because the block takes both from
        // its window: the theme decides the kind it asks for.
        applyBuiltInTheme(window, theme);
        ChatDiagramEnvironment::setRenderer(window, &page.renderer);
        block = new ChatMermaidBlock(std::move(code), &window);
        window.resize(400, 300);
        block->setGeometry(0, 0, 400, 200);
        window.show();
    }
    void answer(Outcome outcome) {
        page.calls.back().answer(std::move(outcome));
        // Waits for any outcome, so it has to be called while the block shows none; otherwise it
        // returns at once with the old one still there.
        EXPECT_TRUE(Testing::eventually([&] { return block->shownOutcome().has_value(); }));
    }
    ScriptedPage page;
    QWidget window;
    ChatMermaidBlock* block;
};

TEST(ChatMermaidBlock, ShowsALoadingBoxThenTheDiagramOrTheSourceWithItsWarning) {
    struct Case {
        Outcome outcome;
        QString note;  // empty for a diagram
    };
    // The reason picks the wording, not the message: an invalid failure with an empty message
    // still gets the colon and the blank.
    const Case cases[] = {
        {diagramOf(100, 50, Qt::blue), {}},
        {Failure{Failure::Reason::invalid, "Parse error on line 2"},
         "Couldn't draw this diagram: Parse error on line 2"},
        {Failure{Failure::Reason::invalid, ""}, "Couldn't draw this diagram: "},
        {Failure{}, "Couldn't draw this diagram."},
    };
    for (const auto& [outcome, note] : cases) {
        // A new window per case brings a new renderer with nothing stored. The source is the same
        // throughout, so a shared store would answer later cases without asking the page.
        BlockWindow shown("graph TD; A-->B");
        ASSERT_EQ(shown.page.calls.size(), 1u);
        EXPECT_FALSE(shown.page.calls[0].dark);
        EXPECT_FALSE(shown.block->shownOutcome());
        EXPECT_EQ(shown.block->heightForWidth(400), 96);
        shown.answer(outcome);
        const auto codeBlocks = shown.block->findChildren<ChatCodeBlock*>();
        if (note.isEmpty()) {
            EXPECT_EQ(shown.block->accessibleName(), "Mermaid Diagram");
            EXPECT_TRUE(codeBlocks.isEmpty() || !codeBlocks.front()->isVisible());
            continue;
        }
        ASSERT_EQ(codeBlocks.size(), 1);
        EXPECT_TRUE(codeBlocks.front()->isVisible());
        EXPECT_EQ(codeBlocks.front()->text(), "graph TD; A-->B");
        QStringList texts;
        for (const QLabel* label : shown.block->findChildren<QLabel*>()) texts << label->text();
        EXPECT_TRUE(texts.contains(note)) << texts.join('|').toStdString();
    }
}

TEST(ChatMermaidBlock, AnImageIsAtMostItsOwnWidthAndOtherwiseScaledToFit) {
    // For a width of 752 offered 400, the insets leave 376, which is half, so the height of 200
    // becomes 100 and 24 is added. A width of 100 fits into 376 and isn't enlarged.
    const std::tuple<int, int, int, int> cases[] = {
        // diagram width and height, offered width → expected height with the two 12-point insets
        {100, 50, 400, 50 + 24},
        {752, 200, 400, 100 + 24},
    };
    for (const auto& [width, height, offered, expected] : cases) {
        BlockWindow shown("graph TD; A-->B");
        shown.answer(diagramOf(width, height, Qt::green));
        EXPECT_EQ(shown.block->heightForWidth(offered), expected);
    }
    BlockWindow narrow("graph TD; A-->B");
    narrow.answer(diagramOf(100, 50, QColor(255, 0, 0)));
    // The height is 50 + 24 = 74, so row 37 runs through the middle of the drawing.
    narrow.block->setGeometry(0, 0, 400, narrow.block->heightForWidth(400));
    const QImage picture = narrow.block->grab().toImage();
    // Centred at its own width: red from 150 to 250.
    EXPECT_EQ(picture.pixelColor(200, 37), QColor(255, 0, 0));
    EXPECT_NE(picture.pixelColor(140, 37), QColor(255, 0, 0));
    EXPECT_NE(picture.pixelColor(260, 37), QColor(255, 0, 0));
}

TEST(ChatMermaidBlock, ADarkWindowShowsTheDarkKindsStoredOutcomeOrTheLoadingBoxNeverTheLightOne) {
    BlockWindow shown("graph TD; A-->B");
    shown.answer(diagramOf(100, 50, Qt::white));
    applyBuiltInTheme(shown.window, "Default Dark");
    // Checked without waiting: the light drawing has to go with the theme change, not when the
    // dark one arrives.
    EXPECT_FALSE(shown.block->shownOutcome());
    ASSERT_EQ(shown.page.calls.size(), 2u);
    EXPECT_TRUE(shown.page.calls[1].dark);
    shown.answer(diagramOf(100, 50, Qt::black));
    // Back to light: the stored drawing at once, without asking the page.
    applyBuiltInTheme(shown.window, "Default Light");
    ASSERT_TRUE(shown.block->shownOutcome());
    EXPECT_EQ(std::get<Diagram>(*shown.block->shownOutcome()).image.pixelColor(0, 0), QColor(Qt::white));
    // A new view of a drawn text shows it without a loading box.
    ChatMermaidBlock again("graph TD; A-->B", &shown.window);
    // This block is a local child of the window. It's declared after the window's holder and so
    // destroyed first, which keeps the window from deleting it a second time.
    EXPECT_TRUE(again.shownOutcome());
    EXPECT_EQ(shown.page.calls.size(), 2u);
}

TEST(ChatMermaidBlock, AnAnswerForAnOldKeyIsNeverShown) {
    BlockWindow shown("graph TD; A-->B");
    applyBuiltInTheme(shown.window, "Default Dark");
    ASSERT_EQ(shown.page.calls.size(), 2u);
    shown.page.calls[0].answer(diagramOf(100, 50, Qt::white));
    // Nothing should happen, so there is no condition to wait for. Running the event loop for a
    // moment gives the late answer its chance to show up wrongly.
    QTest::qWait(10);
    EXPECT_FALSE(shown.block->shownOutcome());
    shown.answer(diagramOf(100, 50, Qt::black));
    EXPECT_EQ(std::get<Diagram>(*shown.block->shownOutcome()).image.pixelColor(0, 0), QColor(Qt::black));
}

TEST(ChatMermaidBlock, CopySourceCopiesTheTextAsHeldInEveryState) {
    // The blanks at the line's end and the last line feed matter: a trimmed copy would fail.
    const QString code = "graph TD\n  A --> B  \n";
    for (const std::optional<Outcome>& outcome :
         {std::optional<Outcome>(), std::optional<Outcome>(diagramOf(10, 10, Qt::red)),
          std::optional<Outcome>(Failure{})}) {
        BlockWindow shown(code);
        if (outcome) shown.answer(*outcome);
        // A known text goes in first, so what an earlier state copied can't pass for this one's
        // copy.
        QApplication::clipboard()->setText("before");
        shown.block->copySource();
        EXPECT_EQ(QApplication::clipboard()->text(), code);
    }
}

TEST(ChatMermaidBlock, WithoutARendererShowsTheSource) {
    QWidget window;
    auto* block = new ChatMermaidBlock("graph TD; A-->B", &window);
    window.show();
    // No waiting here: without a renderer there is no request, and the block already holds its
    // outcome.
    ASSERT_TRUE(block->shownOutcome());
    EXPECT_EQ(std::get<Failure>(*block->shownOutcome()).reason, Failure::Reason::unavailable);
}

}  // namespace
