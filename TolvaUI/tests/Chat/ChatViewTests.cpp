// The chat view off screen over a real conversation and a scripted connection: its layouts,
// scrolling driven with QTest on the fake clock, the question card, reveals, polling and the
// sub-agent sheet.

#include "TestSupport/FakeDesktopSettings.h"
#include "TestSupport/FakeMainExecutor.h"
#include "TestSupport/Waiting.h"
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaCore/Chat/TranscriptWindow.h"
#include "TolvaCore/tests/ScriptedChatConnection.h"
#include "TolvaUI/Chat/ChatComposerArea.h"
#include "TolvaUI/Chat/ChatItemKit.h"
#include "TolvaUI/Chat/ChatPromptCard.h"
#include "TolvaUI/Chat/ChatReveal.h"
#include "TolvaUI/Chat/ChatRichText.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Chat/ChatStepViews.h"
#include "TolvaUI/Chat/ChatTranscriptList.h"
#include "TolvaUI/Chat/ChatTranscriptRows.h"
#include "TolvaUI/Chat/ChatUserBubble.h"
#include "TolvaUI/Chat/ChatView.h"
#include "TolvaUI/Chat/ChatViewRows.h"
#include "TolvaUI/Composer/ChatSuggestionList.h"
#include "TolvaUI/Chat/SubagentChatSheet.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <map>

using namespace std::chrono_literals;

namespace {

const QUuid session("{11111111-2222-3333-4444-555555555555}");
const QString path = QStringLiteral("/home/u/.claude/projects/p/s.jsonl");

TranscriptRow row(quint64 at, const QString& json) { return {at, JSON::decode(json.toUtf8()).value()}; }

// The text goes into the JSON as it stands, so it must already be escaped: a line break has to
// arrive as a backslash and an n, as the long replies below write it. All prompts carry the same
// time, and all answers one a second later, so turns are never far enough apart for a second time
// line.
QString userLine(const QString& text) {
    return QStringLiteral(
               R"({"type":"user","timestamp":"2026-03-01T12:00:00.000Z","message":{"role":"user","content":"%1"}})")
        .arg(text);
}

QString answerLine(const QString& text) {
    return QStringLiteral(
               R"({"type":"assistant","timestamp":"2026-03-01T12:00:01.000Z","message":{"content":[{"type":"text","text":"%1"}]}})")
        .arg(text);
}

// Both places are filled in one pass, so a percent sign in the id is not taken for the command's
// place. The command has to be escaped for JSON like the texts above.
QString toolLine(const QString& id, const QString& command) {
    return QStringLiteral(R"({"type":"assistant","timestamp":"2026-03-01T12:00:02.000Z","message":{"content":[)"
                          R"({"type":"tool_use","id":"%1","name":"Bash","input":{"command":"%2"}}]}})")
        .arg(id, command);
}

// The lightest pixel of the widget as the window shows it: text on the dark theme is light.
int lightestIn(QWidget& window, const QWidget& widget) {
    // The grab is taken from the window and cut to the widget's place, so it includes the
    // background and whatever lies over the widget. A grab of the widget alone could look right
    // where the window does not.
    const QImage shot = window.grab(QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size())).toImage();
    int lightest = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) lightest = std::max(lightest, shot.pixelColor(x, y).lightness());
    return lightest;
}

// Turns from..to, a prompt and an answer each, 100 apart from the position given.
std::vector<TranscriptRow> turns(int from, int to, quint64 at) {
    // The end is not included: turns(0, 2, 100) makes rows at 100, 150, 200 and 250. To go on from
    // there the next call has to start at 300, which is why the tests write 100 + turn * 100 for
    // the position.
    std::vector<TranscriptRow> rows;
    for (int turn = from; turn < to; ++turn) {
        rows.push_back(row(at, userLine(QStringLiteral("Question %1").arg(turn))));
        rows.push_back(
            row(at + 50, answerLine(QStringLiteral("Answer %1, with a sentence long enough to wrap once or twice "
                                                   "in a column of this width.")
                                        .arg(turn))));
        at += 100;
    }
    return rows;
}

AgentActivity activity(AgentStatus status) {
    return AgentActivity(AgentKind::claude, std::nullopt, std::nullopt, status);
}

// Saves a picture of the window where TOLVA_GALLERY_DIR names a folder.
void keep(QWidget& window, const QString& name) {
    const QString folder = qEnvironmentVariable("TOLVA_GALLERY_DIR");
    // Without the variable nothing is rendered or written, so ordinary runs leave no files behind.
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    EXPECT_TRUE(window.grab().save(QDir(folder).filePath(name + ".png")));
}

// The order of the members matters. The clock comes first because the indicators and the
// conversation are built on it. The view comes last and so is destroyed first, while the
// conversation and services it refers to are alive. That also takes it out of the window's
// children before the window goes, which would otherwise delete it a second time.
class ChatViewTest : public ::testing::Test {
protected:
    Platform::FakeMainExecutor clock;
    Platform::FakeDesktopSettings desktop;
    IndicatorClock indicators{clock};
    ScriptedChatConnection connection;
    ChatConversation conversation{session, AgentKind::claude, path, &connection, clock};
    QWidget window;
    std::unique_ptr<ChatView> view;

    // To be called once in a test, as it gives the window its layout, and before deliver(), since
    // the connection has its handler only once the chat follows the transcript. The clock is not
    // moved here, so tests that count milliseconds start from the moment of opening.
    ChatView& open(std::optional<AgentActivity> state = std::nullopt, bool readOnly = false) {
        applyBuiltInTheme(window, QStringLiteral("Default Dark"));
        window.resize(640, 560);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        view = std::make_unique<ChatView>(
            conversation, std::move(state), 0, readOnly, ChatContext{QStringLiteral("tolva"), QStringLiteral("main")},
            [] {}, ChatViewServices{&clock, &desktop, &indicators});
        column->addWidget(view.get());
        window.show();
        QApplication::processEvents();
        return *view;
    }
    // Hands the chat a batch as the connection would. The number 1 is the same for all batches
    // sent this way, so they continue one transcript; a test that replaces it sends 2 itself. A
    // failed assertion leaves only this helper, not the test that called it.
    void deliver(TranscriptBatch::Kind kind, std::vector<TranscriptRow> rows, quint64 start, bool more) {
        ASSERT_TRUE(connection.handler);
        connection.handler(ChatTranscriptEvent::batch({kind, 1, std::move(rows), start, more}));
        // Runs what the batch posted without letting time pass, so a reveal is still at its
        // beginning and no poll has come due when the caller looks.
        settle(0ms);
    }
    // Lets posted work, layouts and the clock run.
    void settle(std::chrono::milliseconds by = 200ms) {
        // Events run first so that posted work can set its timers before the clock moves, and
        // again afterwards for whatever those timers posted.
        QApplication::processEvents();
        clock.advance(by);
        QApplication::processEvents();
    }
    ChatTranscriptList& list() { return view->transcript(); }
    QScrollBar& bar() { return *list().verticalScrollBar(); }
    // A row's top on screen, in the viewport.
    int screenTop(const QString& id) {
        // Only rows that are built have a widget. For others the test is marked as failed and -1
        // returned, as a function with a result cannot use the ASSERT macros.
        QWidget* built = list().builtRow(id);
        EXPECT_NE(built, nullptr) << id.toStdString();
        return built ? built->y() : -1;
    }
};

TEST_F(ChatViewTest, EmptyLoadingAndReadOnlyStates) {
    struct Case {
        const char* name;
        std::optional<AgentStatus> status;
        bool readOnly;
        bool more;
        const char* failure;
        bool emptyLayout;
        ChatStatusRow::State row;
    };
    // The first case is the plain empty chat. Each of the others changes one thing, a working
    // agent, read only, or older rows still to load, and each of these alone is enough to lose the
    // empty layout.
    const Case cases[] = {
        {"empty layout", std::nullopt, false, false, nullptr, true, ChatStatusRow::State::noMessages},
        {"working", AgentStatus::working, false, false, nullptr, false, ChatStatusRow::State::none},
        {"read only", std::nullopt, true, false, nullptr, false, ChatStatusRow::State::noMessages},
        {"older rows", std::nullopt, false, true, nullptr, false, ChatStatusRow::State::loadingOlder},
    };
    for (const Case& c : cases) {
        // Everything is made anew for each case, as a chat remembers what it has shown. The host
        // comes after the conversation so that it goes first and takes the chat view, its child by
        // then, with it.
        ScriptedChatConnection scripted;
        Platform::FakeMainExecutor executor;
        IndicatorClock ticks(executor);
        ChatConversation chat(session, AgentKind::claude, path, &scripted, executor);
        QWidget host;
        applyBuiltInTheme(host, QStringLiteral("Default Dark"));
        host.resize(640, 480);
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        std::optional<AgentActivity> state;
        if (c.status) state = activity(*c.status);
        auto* chatView =
            new ChatView(chat, state, 0, c.readOnly, std::nullopt, {}, ChatViewServices{&executor, &desktop, &ticks});
        column->addWidget(chatView);
        host.show();
        ASSERT_TRUE(scripted.handler) << c.name;
        // No rows in any case; only the last field differs, which says whether older ones exist
        // before position 5000.
        scripted.handler(ChatTranscriptEvent::batch({TranscriptBatch::Kind::backlog, 1, {}, 5000, c.more}));
        QApplication::processEvents();
        executor.advance(200ms);
        QApplication::processEvents();
        EXPECT_EQ(chatView->showsEmptyLayout(), c.emptyLayout) << c.name;
        EXPECT_EQ(chatView->emptyHeader()->isVisible(), c.emptyLayout) << c.name;
        EXPECT_EQ(chatView->statusRow().state(), c.row) << c.name;
        if (c.row == ChatStatusRow::State::noMessages) {
            EXPECT_EQ(chatView->statusRow().text(), "No messages yet.");
        }
        if (c.row == ChatStatusRow::State::loadingOlder) {
            auto* arc = chatView->statusRow().findChild<SpinningArc*>();
            ASSERT_NE(arc, nullptr);
            EXPECT_TRUE(arc->isVisible());
            EXPECT_EQ(arc->accessibleName(), "Loading Earlier Messages…");
        }
        keep(host, QStringLiteral("chat view %1").arg(c.name));
    }
}

// The folder and branch the chat shows follow its session: the composer's context line and the
// empty layout's title take the new ones in place.
TEST_F(ChatViewTest, TheFolderAndBranchShownFollowTheSession) {
    open();
    deliver(TranscriptBatch::Kind::backlog, {}, 0, false);
    ASSERT_TRUE(view->showsEmptyLayout());
    // A label that does not exist reads as an empty string, so the check for no branch at the end
    // holds when the label has been removed.
    const auto shown = [&](const char* name) {
        auto* label = view->composer()->findChild<QWidget*>(QLatin1String(name));
        auto* text = label ? label->findChild<ChatLineText*>() : nullptr;
        return text ? text->text() : QString();
    };
    const auto title = [&] {
        return view->emptyHeader()->findChild<ChatLineText*>(QStringLiteral("emptyTitle"))->text();
    };
    EXPECT_EQ(shown("contextFolder"), "tolva");
    EXPECT_EQ(shown("contextBranch"), "main");
    EXPECT_EQ(title(), "What should we work on in tolva?");

    view->setContext(ChatContext{QStringLiteral("notes"), QStringLiteral("feature/search")});
    EXPECT_EQ(shown("contextFolder"), "notes");
    EXPECT_EQ(shown("contextBranch"), "feature/search");
    EXPECT_EQ(title(), "What should we work on in notes?");
    // Counted before the event loop runs again, so an old label that was only marked for deletion
    // and left in place would still be found here.
    EXPECT_EQ(view->composer()->findChildren<QWidget*>(QStringLiteral("contextBranch")).size(), 1)
        << "the old one went";

    view->setContext(ChatContext{QStringLiteral("notes"), std::nullopt});
    EXPECT_EQ(shown("contextBranch"), QString()) << "no branch outside a repository";
    // The row itself stays for the sake of the folder, even with no branch to show.
    EXPECT_TRUE(view->composer()->showsContextRow());
}

TEST_F(ChatViewTest, TheFirstRowsLeaveTheEmptyLayoutForGood) {
    open();
    deliver(TranscriptBatch::Kind::backlog, {}, 0, false);
    EXPECT_TRUE(view->showsEmptyLayout());
    deliver(TranscriptBatch::Kind::append, turns(0, 1, 100), 0, false);
    EXPECT_FALSE(view->showsEmptyLayout());
    // A rewritten, empty transcript keeps the normal arrangement.
    connection.handler(ChatTranscriptEvent::batch({TranscriptBatch::Kind::backlog, 2, {}, 0, false}));
    settle();
    // The batch before was a backlog with the number 2, not 1, so it replaces the rows held
    // instead of adding to them. This makes sure the chat really is empty again; otherwise the
    // next check would prove nothing.
    EXPECT_TRUE(conversation.transcript().items.empty());
    EXPECT_FALSE(view->showsEmptyLayout());
    EXPECT_EQ(view->statusRow().text(), "No messages yet.");
}

TEST_F(ChatViewTest, AFailureShowsAtTheTopAndSettlesAtOnce) {
    open();
    connection.handler(ChatTranscriptEvent::failed(QStringLiteral("not-allowed")));
    settle(0ms);
    ASSERT_TRUE(conversation.failure());
    EXPECT_FALSE(view->showsEmptyLayout());
    EXPECT_EQ(view->statusRow().state(), ChatStatusRow::State::failure);
    EXPECT_EQ(view->statusRow().text(), *conversation.failure());
    // The transcript stays hidden behind the loading arc until the scrolling settles. After a
    // failure no rows may ever come, so it has to settle without them, and here without any time
    // passing.
    EXPECT_TRUE(list().scrolling().isSettled());
}

TEST_F(ChatViewTest, OpensAtTheBottomReleasesOnScrollingUpAndScrollToBottomReturns) {
    open();
    EXPECT_NE(view->loadingArc(), nullptr) << "hidden until it settles";
    deliver(TranscriptBatch::Kind::backlog, turns(0, 40, 100), 100, false);
    settle();
    ASSERT_TRUE(list().scrolling().isSettled());
    EXPECT_EQ(view->loadingArc(), nullptr);
    // Without something to scroll, value and maximum would both be 0 and the next check would hold
    // for any view.
    ASSERT_GT(bar().maximum(), 0);
    EXPECT_EQ(bar().value(), bar().maximum()) << "opens at the newest row";
    // 40 turns are 80 rows. At least ten are built because the list keeps its last ten built
    // wherever the view is.
    EXPECT_LT(list().builtCount(), 80u) << "only rows near the viewport are built";
    EXPECT_GE(list().builtCount(), 10u);
    EXPECT_EQ(view->bottomButton(), nullptr);

    // Up by one point: still within the last 40, still at the bottom.
    bar().setValue(bar().maximum() - 1);
    settle(0ms);
    EXPECT_TRUE(list().scrolling().isAtBottom());
    // Well up: released; new rows no longer move the view.
    bar().setValue(bar().maximum() - 300);
    settle(0ms);
    EXPECT_FALSE(list().scrolling().isAtBottom());
    ASSERT_NE(view->bottomButton(), nullptr);
    // The place in the content is noted after the release. The new turn makes the content longer
    // at its end, so an unchanged value means the text being read did not move.
    const int readingAt = bar().value();
    deliver(TranscriptBatch::Kind::append, turns(40, 41, 100 + 40 * 100), 100, false);
    settle();
    EXPECT_EQ(bar().value(), readingAt);

    QWidget* button = view->bottomButton();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    settle();
    EXPECT_TRUE(list().scrolling().isAtBottom());
    EXPECT_EQ(bar().value(), bar().maximum());
    EXPECT_EQ(view->bottomButton(), nullptr);
    deliver(TranscriptBatch::Kind::append, turns(41, 42, 100 + 41 * 100), 100, false);
    // The answer is uncovered with the view at the end of what it shows.
    auto* reveal = list().builtRow(view->decorations().back().id())->findChild<ChatReveal*>();
    // While the answer is uncovered the row grows into view over many frames, so the end is
    // compared only after the reveal has finished. Each round of waiting moves the clock by 200
    // ms.
    ASSERT_TRUE(Testing::until([&] { return reveal->isFinished(); }, [&] { settle(); }));
    EXPECT_EQ(bar().value(), bar().maximum()) << "following the bottom again";
    keep(window, QStringLiteral("chat view transcript"));
}

// The button has a room of its own under the rows: while it shows, the transcript ends above
// it, so no text is drawn under it.
TEST_F(ChatViewTest, TheScrollToBottomButtonSitsUnderTheRowsNotOverThem) {
    open();
    deliver(TranscriptBatch::Kind::backlog, turns(0, 40, 100), 100, false);
    settle();
    ASSERT_TRUE(list().scrolling().isSettled());
    // Taken while no button shows; it is the height the rows must give up for the button and get
    // back at the end.
    const int fullHeight = list().viewport()->height();
    bar().setValue(bar().maximum() - 300);
    settle(0ms);
    QWidget* button = view->bottomButton();
    ASSERT_NE(button, nullptr);
    // Rows, button and surrounding area have different parents, so they can be compared only once
    // all are in the window's coordinates.
    const auto inWindow = [&](const QWidget& widget) {
        return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    };
    const QRect rows = inWindow(*list().viewport());
    const QRect area = inWindow(*list().parentWidget());
    EXPECT_FALSE(rows.intersects(inWindow(*button))) << "the rows end above the button";
    EXPECT_LT(rows.height(), fullHeight);
    // The button's room is at the very bottom of the area that holds the list, so the rows lose
    // height there and not at the top.
    EXPECT_EQ(inWindow(*button).bottom(), area.bottom());
    for (const QString& theme : {QStringLiteral("Default Dark"), QStringLiteral("Default Light")}) {
        applyBuiltInTheme(window, theme);
        settle(0ms);
        keep(window, QStringLiteral("chat scroll to bottom ") + theme);
    }

    // Back at the bottom the rows take the whole height again.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    settle();
    EXPECT_EQ(view->bottomButton(), nullptr);
    EXPECT_EQ(list().viewport()->height(), fullHeight);
    EXPECT_EQ(bar().value(), bar().maximum());
}

TEST_F(ChatViewTest, OlderRowsInsertedAboveLeaveTheAnchoredRowWhereItWas) {
    open();
    deliver(TranscriptBatch::Kind::backlog, turns(100, 130, 10000), 10000, true);
    settle();
    // Read somewhere in the middle, away from the top, so no page is asked for yet.
    bar().setValue(bar().maximum() / 2);
    settle();
    ASSERT_FALSE(list().scrolling().isAtBottom());
    // Finds the first row in sight: of all rows whose bottom lies below the top of the viewport,
    // the one with the smallest bottom. The half point leaves out a row that ends exactly at the
    // top. This is the row a reader's eye is on, so it must not move.
    const RowSpots spots = list().scrolling().spots();
    QString anchored;
    double best = 1e9;
    for (auto it = spots.bottoms.cbegin(); it != spots.bottoms.cend(); ++it)
        if (it->y > spots.offset + 0.5 && it->y < best) {
            best = it->y;
            anchored = it->segment;
        }
    ASSERT_FALSE(anchored.isEmpty());
    const int before = screenTop(anchored);

    // Asked for by hand, because the view is too far from the top to ask by itself. The page holds
    // turns 60 to 99, 80 rows, all at positions before the 10000 the chat starts from.
    conversation.loadOlder();
    deliver(TranscriptBatch::Kind::older, turns(60, 100, 6000), 6000, true);
    settle(50ms);
    EXPECT_EQ(screenTop(anchored), before) << anchored.toStdString();
    // Rows above that were never built stand with an estimated height. Once measured, the content
    // above grows or shrinks, and the offset has to change by the same amount for the row to stay
    // put.
    settle(600ms);
    EXPECT_EQ(screenTop(anchored), before) << "also once the rows above were measured";
}

TEST_F(ChatViewTest, NearTheTopPagesLoadAThirdOfASecondApart) {
    open();
    deliver(TranscriptBatch::Kind::backlog, turns(100, 120, 10000), 10000, true);
    settle();
    bar().setValue(0);
    settle(0ms);
    clock.advance(100ms);
    // Reaching the top asks for the first page at once or nearly so; the wait of 300 ms applies
    // between pages.
    ASSERT_EQ(connection.calls("older").size(), 1);
    // Pages of one short prompt each keep the view within 300 points of the top.
    quint64 start = 10000;
    for (int page = 2; page <= 4; ++page) {
        start -= 100;
        deliver(TranscriptBatch::Kind::older, {row(start, userLine(QStringLiteral("Earlier %1").arg(page)))}, start,
                true);
        ASSERT_TRUE(list().scrolling().isNearTop()) << page;
        // The clock stands still while a page is delivered, so the wait can be checked to the
        // millisecond. For page 2 there is still one request after 299 ms and a second one after
        // 300.
        clock.advance(299ms);
        QApplication::processEvents();
        EXPECT_EQ(connection.calls("older").size(), page - 1) << page;
        clock.advance(1ms);
        EXPECT_EQ(connection.calls("older").size(), page) << page;
    }
    deliver(TranscriptBatch::Kind::older, {row(start - 100, userLine(QStringLiteral("First")))}, start - 100, false);
    clock.advance(1s);
    // The last batch says that nothing older exists. A whole second near the top would otherwise
    // have been time for three more requests.
    EXPECT_EQ(connection.calls("older").size(), 4) << "the start was reached";
}

TEST_F(ChatViewTest, TheQuestionCardAnswersTheMenuOnTheAgentsScreen) {
    // What the chat reads when it looks at the agent's screen. The two numbered lines become the
    // two options of the card.
    connection.screen = QStringLiteral("Proceed?\n❯ 1. Yes\n  2. No");
    open(activity(AgentStatus::needsInput));
    deliver(TranscriptBatch::Kind::backlog, turns(0, 2, 100), 100, false);
    // More than a second, so that at least one reading of the menu by the clock has happened as
    // well as the one made at once.
    settle(1100ms);
    ASSERT_TRUE(conversation.menu());
    ChatPromptCard* card = view->promptCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(view->workingLine(), nullptr);
    ASSERT_EQ(card->options().size(), 2u);
    keep(window, QStringLiteral("chat view question card"));
    PromptOption* no = card->options()[1];
    QTest::mouseClick(no, Qt::LeftButton, {}, no->rect().center());
    settle(0ms);
    ASSERT_FALSE(connection.calls("keys").isEmpty());
    // The key sent is the number shown in the menu, not the index: options()[1] is "2. No" and
    // sends 2.
    EXPECT_TRUE(connection.calls("keys").last().startsWith("keys 2")) << connection.calls("keys").last().toStdString();

    // Working again: the card goes, the working line comes.
    view->setActivity(activity(AgentStatus::working));
    settle();
    EXPECT_EQ(view->promptCard(), nullptr);
    // The card and the working line take turns: while the card was shown the line was absent, and
    // now it is the reverse.
    ASSERT_NE(view->workingLine(), nullptr);
    EXPECT_EQ(view->workingLine()->phrase(), "Working…");
}

// Wherever the chat stands in its window and however narrow it is, the completion list shows
// whole and on top: above the composer, or below it where there is more room there.
TEST_F(ChatViewTest, TheCompletionListShowsWholeOverTheWindowWhereverTheChatStands) {
    // In the first two cases the composer is at the bottom of the window and the room is above it.
    // In the third the chat is 150 high in a window of 570, with 420 free below it, so the list
    // has to open downwards and outside the chat.
    const struct {
        const char* what;
        int width;
        int chatHeight;
        int below;  // the window's height under the chat
        bool above;
    } cases[] = {
        {"a wide chat", 900, 560, 0, true},
        {"a narrow chat", 150, 560, 0, true},
        {"a chat at the window's top", 640, 150, 420, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget shownWindow;
        applyBuiltInTheme(shownWindow, QStringLiteral("Default Light"));
        auto* column = new QVBoxLayout(&shownWindow);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // Frames around the chat, as panes hold it.
        auto* pane = new QWidget;
        auto* inPane = new QVBoxLayout(pane);
        inPane->setContentsMargins(0, 0, 0, 0);
        auto* chat = new ChatView(
            conversation, std::nullopt, 0, false, ChatContext{QStringLiteral("tolva"), {}}, [] {},
            ChatViewServices{&clock, &desktop, &indicators});
        inPane->addWidget(chat);
        // Holds the chat at its height; without it the layout would stretch the chat over the free
        // space that the third case needs.
        pane->setFixedHeight(c.chatHeight);
        column->addWidget(pane);
        if (c.below) column->addSpacing(c.below);
        shownWindow.resize(c.width, c.chatHeight + c.below);
        shownWindow.show();
        settle();
        // A slash as the draft is what brings up the completions. The draft belongs to the
        // conversation, which all three cases share.
        conversation.setDraft(QStringLiteral("/"));
        settle();
        ChatSuggestionList* list = chat->composer()->suggestionList();
        ASSERT_NE(list, nullptr);
        ASSERT_FALSE(list->rows().empty());
        const QRect shown(list->mapTo(&shownWindow, QPoint(0, 0)), list->size());
        const QRect box(chat->composer()->box().mapTo(&shownWindow, QPoint(0, 0)), chat->composer()->box().size());
        EXPECT_TRUE(shownWindow.rect().contains(shown)) << "inside the window";
        EXPECT_GE(shown.height(), list->rows().front()->height()) << "at least a row";
        // childAt gives the topmost widget at a point. Anything lying over the list, or a parent
        // cutting it off, would give another widget at the centre or near one of the two corners.
        for (const QPoint& at : {shown.center(), shown.topLeft() + QPoint(6, 6), shown.bottomRight() - QPoint(6, 6)}) {
            QWidget* found = shownWindow.childAt(at);
            EXPECT_TRUE(found == list || list->isAncestorOf(found)) << "on top at " << at.x() << "," << at.y();
        }
        if (c.above) {
            EXPECT_LT(shown.bottom(), box.top()) << "above the box";
        } else {
            EXPECT_GT(shown.top(), box.bottom()) << "below the box";
        }
        keep(shownWindow, QStringLiteral("chat completions ") + QString::fromLatin1(c.what));

        // It follows the box when the chat moves, and goes with it when the chat is hidden.
        shownWindow.resize(c.width + 40, shownWindow.height());
        settle();
        // The window became 40 wider and the box with it. The list must take over the box's new
        // left edge and width, although it may lie outside the chat.
        const QRect moved(chat->composer()->box().mapTo(&shownWindow, QPoint(0, 0)), chat->composer()->box().size());
        EXPECT_EQ(list->mapTo(&shownWindow, QPoint(0, 0)).x(), moved.left());
        EXPECT_EQ(list->width(), moved.width());
        pane->hide();
        // Checked without running the event loop: hiding the pane must take the list away at once.
        // The draft is still a slash, so showing the pane brings it back.
        EXPECT_EQ(chat->composer()->suggestionList(), nullptr);
        pane->show();
        settle();
        EXPECT_NE(chat->composer()->suggestionList(), nullptr);
        // Clears the draft for the next case, then deletes the view while its window and the
        // conversation still exist.
        conversation.setDraft(QString());
        delete chat;
    }
}

// In a chat about 150 points wide the user's message still reads in words, not a letter a line.
TEST_F(ChatViewTest, ANarrowChatKeepsTheUsersBubbleReadable) {
    open();
    deliver(TranscriptBatch::Kind::backlog, {row(100, userLine(QStringLiteral("Please look at the failing test")))},
            100, false);
    for (int width : {150, 200, 640}) {
        SCOPED_TRACE(testing::Message() << "at " << width);
        // As a narrow pane holds it, whatever it would ask for.
        view->setFixedWidth(width);
        // The window is kept 40 wider than the chat, so the chat's fixed width decides and not the
        // window's edge.
        window.resize(width + 40, 560);
        settle();
        auto* bubble = view->findChild<ChatUserBubble*>();
        ASSERT_NE(bubble, nullptr);
        // The average width in the bubble's own font, as a number of points would say little about
        // how many letters fit on a line.
        const int letter = QFontMetrics(ChatItemKit::systemFont(ChatStyle::Items::Bubble::textSize)).averageCharWidth();
        // Where the bubble's widget itself is narrower than eight letters, its whole width is
        // asked for instead.
        EXPECT_GE(bubble->bubbleRect().width(), std::min(bubble->width(), 8 * letter))
            << "eight letters a line at least";
        EXPECT_LE(bubble->bubbleRect().right(), bubble->rect().right());
    }
}

// Files dropped anywhere on the chat, its rows too, go with the next prompt.
TEST_F(ChatViewTest, FilesDroppedOnTheTranscriptAreAttached) {
    open();
    deliver(TranscriptBatch::Kind::backlog, turns(0, 3, 100), 100, false);
    settle();
    // Deletes the folder and the file at the end of the test. The file is written and closed
    // first, so that the drop finds it complete.
    QTemporaryDir files;
    QFile file(files.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("notes");
    file.close();
    // The two events below keep only a pointer to this data, so it has to live until both have
    // been sent.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file.fileName())});
    const QPoint at = list().viewport()->mapTo(&window, list().viewport()->rect().center());
    // The widget a drop there reaches: the one under the pointer, or the nearest above it that takes drops.
    QWidget* target = window.childAt(at);
    while (target && !target->acceptDrops()) target = target->parentWidget();
    ASSERT_NE(target, nullptr) << "something on the transcript takes drops";
    // Drag events carry positions in the coordinates of the widget that gets them.
    const QPoint local = target->mapFrom(&window, at);
    // A drop comes only after an accepted enter, so the enter is sent and checked first, as in a
    // real drag.
    QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(local), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
    ASSERT_EQ(conversation.attachments().size(), 1u);
    EXPECT_EQ(conversation.attachments().front().name, "notes.txt");
}

TEST_F(ChatViewTest, PollsTheMenuEverySecondWhileWaitingAndTheScreenEveryThreeOtherwise) {
    open(activity(AgentStatus::working));
    deliver(TranscriptBatch::Kind::backlog, turns(0, 2, 100), 100, false);
    // One reading has come already, at opening, and neither open() nor deliver() moved the clock.
    // The three seconds therefore count from here: nothing new at 2999 ms, the second reading at
    // 3000.
    const qsizetype first = connection.calls("screen").size();
    EXPECT_EQ(first, 1);
    clock.advance(2999ms);
    EXPECT_EQ(connection.calls("screen").size(), 1);
    clock.advance(1ms);
    EXPECT_EQ(connection.calls("screen").size(), 2);
    view->setActivity(activity(AgentStatus::needsInput));
    clock.advance(3000ms);
    // The change of status reads the menu at once instead of waiting for the old rhythm, and the
    // following 3 seconds bring three more, so 2 becomes 6.
    EXPECT_EQ(connection.calls("screen").size(), 2 + 4) << "one menu read at once and one each second";
    // Hidden: no more reads, and the transcript is let go.
    window.hide();
    clock.advance(10s);
    // Ten seconds would have meant ten more readings for a shown chat that waits for input.
    EXPECT_EQ(connection.calls("screen").size(), 6);
    EXPECT_EQ(connection.log.last(), "close");
}

TEST_F(ChatViewTest, RowsOfTheFirstSettleShowAtOnceLaterAnswersAreRevealedUserMessagesNot) {
    open(activity(AgentStatus::working));
    deliver(TranscriptBatch::Kind::backlog, turns(0, 20, 100), 100, false);
    settle();
    ASSERT_TRUE(list().scrolling().isSettled());
    EXPECT_TRUE(view->revealSet().isEmpty());
    // All rows of the first backlog count as seen, although none was revealed. That is what keeps
    // them from being uncovered later, when the list builds them on scrolling up.
    EXPECT_EQ(view->seenEntries().size(), qsizetype(view->decorations().size()));

    std::vector<TranscriptRow> next = turns(20, 21, 100 + 20 * 100);
    deliver(TranscriptBatch::Kind::append, next, 100, false);
    // The new turn is the last two rows: the prompt, then its answer.
    const QString question = view->decorations()[view->decorations().size() - 2].id();
    const QString answer = view->decorations().back().id();
    QWidget* answerRow = list().builtRow(answer);
    ASSERT_NE(answerRow, nullptr);
    auto* reveal = answerRow->findChild<ChatReveal*>();
    ASSERT_NE(reveal, nullptr);
    EXPECT_TRUE(reveal->isMasked());
    // The prompt's row has a ChatReveal as well, but one that covers nothing.
    EXPECT_FALSE(list().builtRow(question)->findChild<ChatReveal*>()->isMasked());
    EXPECT_TRUE(view->seenEntries().contains(answer)) << "seen as its reveal starts";
    // The time depends on the height of the row as built, so it is asked for and not written down
    // as a number.
    const double seconds = ChatReveal::duration(answerRow->height());
    // About two fifths of the duration, then three fifths further on. Together the two steps are
    // 36 ms over the whole, which makes up for rounding both down, so progress is surely between 0
    // and 1 at the first stop and at its end at the second.
    settle(std::chrono::milliseconds(16 + int(seconds * 400)));
    EXPECT_GT(reveal->progress(), 0);
    EXPECT_LT(reveal->progress(), 1);
    keep(window, QStringLiteral("chat answer being revealed"));
    settle(std::chrono::milliseconds(int(seconds * 600) + 20));
    EXPECT_EQ(reveal->progress(), 1);
    EXPECT_TRUE(reveal->isMasked()) << "unmasked 0.2 s later";
    settle(200ms);
    EXPECT_FALSE(reveal->isMasked());

    desktop.setReducesMotion(true);
    deliver(TranscriptBatch::Kind::append, turns(21, 22, 100 + 21 * 100), 100, false);
    // With reduced motion the new answer is not entered for a reveal at all. The last one has
    // finished by now, so the set must be empty.
    EXPECT_TRUE(view->revealSet().isEmpty());
}

// A tool call that comes while the chat is open shows once revealed, and opening its row
// keeps it shown in the theme's ink.
TEST_F(ChatViewTest, AToolCallArrivingWhileOpenShowsAndOpensReadably) {
    open(activity(AgentStatus::working));
    deliver(TranscriptBatch::Kind::backlog, turns(0, 2, 100), 100, false);
    settle();
    ASSERT_TRUE(list().scrolling().isSettled());
    deliver(TranscriptBatch::Kind::append, {row(300, toolLine(QStringLiteral("t1"), QStringLiteral("ls -la")))}, 100,
            false);
    // Two seconds in small steps. A reveal takes at most one second and its mask goes 0.2 s later;
    // the steps let layouts and paints run between frames, as they would on a screen.
    for (int step = 0; step < 20; ++step) settle(100ms);
    const QString id = view->decorations().back().id();
    QWidget* built = list().builtRow(id);
    ASSERT_NE(built, nullptr);
    auto* line = built->findChild<StepLine*>();
    ASSERT_NE(line, nullptr);
    keep(window, QStringLiteral("chat-tool-arrived"));
    EXPECT_TRUE(line->isVisible());
    // If a row was measured before its content was complete, its height would differ from what its
    // width asks for now, and the end of the line would be cut off.
    EXPECT_EQ(built->height(), built->heightForWidth(built->width())) << "the row is as tall as what it shows";
    // Lightness goes from 0 to 255. The dark ground stays well below 150, so one lighter pixel
    // means that text was drawn.
    EXPECT_GT(lightestIn(window, *line), 150) << "the tool's line shows";

    QTest::mouseClick(line, Qt::LeftButton);
    for (int step = 0; step < 20; ++step) settle(100ms);
    // Opening may build the row again, so the pointers from before the click are not used any more
    // and both are looked up anew.
    built = list().builtRow(id);
    ASSERT_NE(built, nullptr);
    line = built->findChild<StepLine*>();
    ASSERT_NE(line, nullptr);
    keep(window, QStringLiteral("chat-tool-opened"));
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(built->height(), built->heightForWidth(built->width())) << "measured again as its content came";
    EXPECT_GT(lightestIn(window, *line), 150) << "the opened tool's line shows in the theme's ink";
    QWidget* answer = list().builtRow(view->decorations()[view->decorations().size() - 2].id());
    ASSERT_NE(answer, nullptr);
    EXPECT_GT(lightestIn(window, *answer), 150) << "the rest of the chat keeps the theme's ink";
}

// Pixels of the viewport that differ from the ground: the rows' text and ink.
int inkIn(QWidget& viewport, const QColor& ground) {
    // Compares grey levels and counts differences of more than 40 in either direction, so the same
    // count works for light text on dark and dark text on light. Faint differences, as at the
    // edges of letters, are left out.
    const QImage shot = viewport.grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    const int level = qGray(ground.rgb());
    int ink = 0;
    for (int y = 0; y < shot.height(); ++y) {
        const uchar* line = shot.constScanLine(y);
        for (int x = 0; x < shot.width(); ++x) ink += std::abs(line[x] - level) > 40;
    }
    return ink;
}

// A reply taller than the viewport arriving at the bottom of an open chat: the rows above
// stay in sight while it uncovers from its top, so the chat never shows bare ground, and the
// view ends at the reply's end.
TEST(ChatViewReveal, ALongReplyUncoversUnderTheRowsAboveWithoutBlankingTheChat) {
    // The doubled backslashes leave a backslash and an n in the string, which the JSON decoder
    // then turns into line breaks. Two of them in a row separate the paragraphs.
    QString reply;
    for (int paragraph = 0; paragraph < 30; ++paragraph)
        reply += QStringLiteral("Paragraph %1 of the long reply, with words enough to wrap over a line or two.\\n\\n")
                     .arg(paragraph);
    for (const QString& theme : {QStringLiteral("Default Dark"), QStringLiteral("Default Light")}) {
        SCOPED_TRACE(theme.toStdString());
        Platform::FakeMainExecutor clock;
        Platform::FakeDesktopSettings desktop;
        IndicatorClock indicators(clock);
        ScriptedChatConnection connection;
        ChatConversation conversation(session, AgentKind::claude, path, &connection, clock);
        // Declared after the conversation and the services, so that it is destroyed before them
        // together with the view inside it.
        QWidget window;
        const auto colours = applyBuiltInTheme(window, theme);
        ASSERT_TRUE(colours);
        window.resize(640, 560);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* view = new ChatView(conversation, std::nullopt, 0, false, std::nullopt, {},
                                  ChatViewServices{&clock, &desktop, &indicators});
        column->addWidget(view);
        window.show();
        const auto step = [&](std::chrono::milliseconds by) {
            QApplication::processEvents();
            clock.advance(by);
            QApplication::processEvents();
        };
        ASSERT_TRUE(connection.handler);
        connection.handler(
            ChatTranscriptEvent::batch({TranscriptBatch::Kind::backlog, 1, turns(0, 6, 100), 100, false}));
        // The first rows have to be settled before the reply comes, since rows that belong to the
        // first settling are shown at once without a reveal.
        ASSERT_TRUE(Testing::until([&] { return view->transcript().scrolling().isSettled(); }, [&] { step(50ms); }));
        QWidget& viewport = *view->transcript().viewport();
        EXPECT_GT(inkIn(viewport, colours->background), 2000) << "the conversation shows";

        connection.handler(
            ChatTranscriptEvent::batch({TranscriptBatch::Kind::append, 1, {row(900, answerLine(reply))}, 100, false}));
        QApplication::processEvents();  // the view takes the batch in when the loop is back
        const QString id = view->decorations().back().id();
        // Handled: the reply's row is built and its reveal has begun.
        ASSERT_TRUE(Testing::until([&] { return view->seenEntries().contains(id); }, [&] { step(0ms); }));
        QWidget* built = view->transcript().builtRow(id);
        ASSERT_NE(built, nullptr);
        auto* reveal = built->findChild<ChatReveal*>();
        ASSERT_NE(reveal, nullptr);
        ASSERT_TRUE(reveal->isMasked());
        // A shorter reply would leave older rows in sight anyway, and the blank frames this test
        // looks for could not occur.
        ASSERT_GT(built->height(), viewport.height()) << "taller than the viewport";
        EXPECT_GT(inkIn(viewport, colours->background), 2000) << "right after the reply came, the rows still show";

        // Frame by frame: never only ground, and the view stays with the bottom.
        int frames = 0;
        int blank = 0;
        // 200 frames of 16 ms are 3.2 s, far more than the second a reveal takes at most. The
        // limit ends the loop if the reveal gets stuck, and the check after it then reports that.
        while (!reveal->isFinished() && frames < 200) {
            step(16ms);
            ++frames;
            // Counts a frame as blank when it has fewer than the 2000 inked pixels that the
            // conversation had before the reply came.
            blank += inkIn(viewport, colours->background) < 2000;
            EXPECT_TRUE(view->transcript().scrolling().isAtBottom());
            if (frames == 12) keep(window, QStringLiteral("chat long reply uncovering ") + theme);
        }
        EXPECT_TRUE(reveal->isFinished());
        EXPECT_EQ(blank, 0) << "frames of bare ground out of " << frames;
        step(200ms);
        QScrollBar& bar = *view->transcript().verticalScrollBar();
        EXPECT_EQ(bar.value(), bar.maximum()) << "at the reply's end once it is uncovered";
        keep(window, QStringLiteral("chat long reply uncovered ") + theme);
    }
}

// The window as it is put on the screen: what its backing store holds once the pending paints
// ran, not a new rendering of the whole.
QImage onScreen(QWidget& window) {
    // Qt paints a window when it handles this event, so sending it runs the waiting paints now. A
    // grab() would draw every widget afresh and so hide a line that the ordinary, partial painting
    // had left out.
    QEvent paintPending(QEvent::UpdateRequest);
    QApplication::sendEvent(&window, &paintPending);
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_Grayscale8);
}

int inkInRect(const QImage& shot, const QRect& rect, const QColor& ground) {
    const int level = qGray(ground.rgb());
    int ink = 0;
    // A rectangle partly outside the picture is cut to it, and one wholly outside gives an empty
    // area and a count of 0, so no pixel beyond the picture is read.
    const QRect inside = rect.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const uchar* line = shot.constScanLine(y);
        for (int x = inside.left(); x <= inside.right(); ++x) ink += std::abs(line[x] - level) > 40;
    }
    return ink;
}

// Paint failures Qt reports while a test runs: a painter that could not begin leaves what it
// was to paint undrawn.
class PaintFailures {
public:
    // The handler that was there before is kept, still called for each message, and put back at
    // the end. Only one object may exist at a time: a second would store handle as its own
    // previous handler, and the first message would then call it without end.
    PaintFailures() { previous_ = qInstallMessageHandler(&PaintFailures::handle); }
    ~PaintFailures() { qInstallMessageHandler(previous_); }
    // The list belongs to the class because Qt takes a plain function as handler, with no object
    // behind it. It is not emptied between cases, so one failure also shows in the cases after it.
    static QStringList& seen() {
        static QStringList messages;
        return messages;
    }

private:
    static inline QtMessageHandler previous_ = nullptr;
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.contains(QLatin1String("QPainter")) || message.contains(QLatin1String("EffectSource")))
            seen() << message;
        if (previous_) previous_(type, context, message);
    }
};

// A long Markdown reply coming while the agent works, in a narrow and in a wide chat pane: on
// the screen, every line the reveal has uncovered is drawn in every frame, down to the reply's
// last line, and nothing of it stays covered once the reveal is over.
TEST(ChatViewReveal, ALongReplyIsDrawnToItsLastLineInANarrowAndAWideChat) {
    QString reply = QStringLiteral("# A long answer\\n\\n");
    for (int line = 1; line <= 60; ++line) {
        if (line % 15 == 0) reply += QStringLiteral("## Part %1\\n\\n").arg(line / 15);
        reply +=
            line % 10 == 5
                ? QStringLiteral("- Paragraph line %1, an item of a list\\n\\n").arg(line)
                : QStringLiteral("Paragraph line %1 with **words** enough to wrap in a narrow pane.\\n\\n").arg(line);
    }
    // No other line starts this way, as 60 is the highest number. The line is searched for by this
    // text in the document as shown, where the Markdown marks are gone.
    const QString lastLine = QStringLiteral("Paragraph line 60");
    const PaintFailures failures;
    for (const int width : {300, 900}) {
        for (const QString& theme : {QStringLiteral("Default Dark"), QStringLiteral("Default Light")}) {
            SCOPED_TRACE(theme.toStdString() + " " + std::to_string(width));
            Platform::FakeMainExecutor clock;
            Platform::FakeDesktopSettings desktop;
            IndicatorClock indicators(clock);
            ScriptedChatConnection connection;
            ChatConversation conversation(session, AgentKind::claude, path, &connection, clock);
            QWidget window;
            const auto colours = applyBuiltInTheme(window, theme);
            ASSERT_TRUE(colours);
            window.resize(width, 760);
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(0, 0, 0, 0);
            auto* view = new ChatView(conversation, activity(AgentStatus::idle), 0, false,
                                      ChatContext{QStringLiteral("notes"), QStringLiteral("main")}, {},
                                      ChatViewServices{&clock, &desktop, &indicators});
            column->addWidget(view);
            window.show();
            const auto step = [&](std::chrono::milliseconds by) {
                QApplication::processEvents();
                clock.advance(by);
                QApplication::processEvents();
            };
            ASSERT_TRUE(connection.handler);
            // One turn: the chat fits, and the reply brings the scroll bar, which narrows a narrow column.
            connection.handler(
                ChatTranscriptEvent::batch({TranscriptBatch::Kind::backlog, 1, turns(0, 1, 100), 100, false}));
            ASSERT_TRUE(
                Testing::until([&] { return view->transcript().scrolling().isSettled(); }, [&] { step(50ms); }));

            view->setActivity(activity(AgentStatus::working));
            connection.handler(
                ChatTranscriptEvent::batch({TranscriptBatch::Kind::append,
                                            1,
                                            {row(500, userLine(QStringLiteral("Write me a long answer")))},
                                            100,
                                            false}));
            // One frame between prompt and reply, so they arrive as two separate changes and not
            // as one.
            step(16ms);
            connection.handler(ChatTranscriptEvent::batch(
                {TranscriptBatch::Kind::append, 1, {row(600, answerLine(reply))}, 100, false}));
            QApplication::processEvents();  // the view takes the batch in when the loop is back
            const QString id = view->decorations().back().id();
            ASSERT_TRUE(Testing::until([&] { return view->seenEntries().contains(id); }, [&] { step(0ms); }));
            QWidget* built = view->transcript().builtRow(id);
            ASSERT_NE(built, nullptr);
            auto* reveal = built->findChild<ChatReveal*>();
            ASSERT_NE(reveal, nullptr);
            ASSERT_TRUE(reveal->isMasked());
            ChatRichText* text = nullptr;
            // A reply can be made up of several texts; the one that holds the last line is the one
            // to watch.
            for (auto* each : built->findChildren<ChatRichText*>())
                if (each->document()->toPlainText().contains(lastLine)) text = each;
            ASSERT_NE(text, nullptr);
            QWidget& viewport = *view->transcript().viewport();

            // Each frame as the screen shows it: the last line, once the reveal has passed it and
            // while it is in sight, is drawn.
            int frames = 0, due = 0, missing = 0;
            const auto look = [&] {
                // Worked out anew for each frame, since scrolling and a changed width move the
                // line.
                const QRectF character = text->characterRect(text->document()->toPlainText().indexOf(lastLine));
                const QRect line(text->mapTo(&window, QPoint(0, int(character.top()))),
                                 QSize(text->width(), int(character.height())));
                const QRect shown(viewport.mapTo(&window, QPoint(0, 0)), viewport.size());
                // Where the covered part begins is given in the row's own coordinates, so the
                // line's bottom is mapped into the row for this comparison, while the check
                // against the viewport uses the window's.
                const double lineBottom = text->mapTo(built, QPointF(0, character.bottom())).y();
                const auto covered = reveal->coveredFrom();
                // A frame counts only if the whole line is in sight and lies above the soft edge,
                // where the reveal draws at full strength. Once nothing is covered, coveredFrom()
                // is empty and only the place in the viewport decides.
                if (!shown.contains(line) || (covered && lineBottom > *covered - ChatStyle::Reveal::edge)) return;
                ++due;
                // Under 20 inked pixels in the whole width of the line means that its text was not
                // drawn.
                if (inkInRect(onScreen(window), line, colours->background) < 20) ++missing;
            };
            while (!reveal->isFinished() && frames < 200) {
                step(16ms);
                ++frames;
                look();
            }
            ASSERT_TRUE(reveal->isFinished());
            // The turn ends after the reveal: one more row arrives and the agent becomes idle. The
            // line is watched for another 3 s, so a late layout or paint that loses it is noticed
            // as well.
            connection.handler(ChatTranscriptEvent::batch(
                {TranscriptBatch::Kind::append,
                 1,
                 {row(700, R"({"type":"system","subtype":"turn_duration","durationMs":3000})")},
                 100,
                 false}));
            view->setActivity(activity(AgentStatus::idle));
            for (int settle = 0; settle < 30; ++settle) {
                step(100ms);
                look();
            }
            QScrollBar& bar = *view->transcript().verticalScrollBar();
            EXPECT_EQ(bar.value(), bar.maximum()) << "at the end";
            // Without this the test would also pass if the line had never come into sight and so
            // was never checked.
            EXPECT_GT(due, 0) << "the last line came into sight";
            EXPECT_EQ(missing, 0) << "frames without the last line, of " << due << " it was due in";
            EXPECT_EQ(PaintFailures::seen(), QStringList());
            keep(window, QStringLiteral("chat long reply %1 ").arg(width) + theme);
        }
    }
}

// An agent writing a million rows while the chat is shown, batches coming faster than the loop
// comes back: the chat holds a window of the newest rows, its view's rows follow that window, and
// the loop serves what was posted between batches.
TEST_F(ChatViewTest, AMillionAppendedRowsKeepTheChatToAWindow) {
    open();
    deliver(TranscriptBatch::Kind::backlog, turns(0, 1, 100), 100, false);
    const std::size_t most = TranscriptWindow::mostHeld;
    constexpr std::size_t batchRows = 500;
    // Three batches of 500 come before the event loop runs once. The loop below therefore writes
    // 1500 rows a round and stops after 667 rounds, at 1,000,500 rows.
    constexpr std::size_t batchesPerTurn = 3;
    std::size_t written = 0;
    quint64 at = 1000;
    const auto nextBatch = [&] {
        std::vector<TranscriptRow> rows;
        rows.reserve(batchRows);
        // The rows are built as objects and not from text, so no time goes into decoding a million
        // lines of JSON.
        for (std::size_t i = 0; i < batchRows; ++i, at += 100)
            rows.push_back(
                {at,
                 JSON::object({{"type", "user"},
                               {"message", JSON::object({{"content", QStringLiteral("Row %1").arg(written++)}})}})});
        return ChatTranscriptEvent::batch({TranscriptBatch::Kind::append, 1, std::move(rows), 100, false});
    };
    while (written < 1'000'000) {
        const std::size_t made = view->rowsMade();
        for (std::size_t batch = 0; batch < batchesPerTurn; ++batch) connection.handler(nextBatch());
        bool served = false;
        // Posted after the three batches, and it must have run when one pass of the loop is over.
        // If the chat's own work kept the loop busy, input and paints would wait in the same way.
        QMetaObject::invokeMethod(&window, [&served] { served = true; }, Qt::QueuedConnection);
        QApplication::processEvents();
        ASSERT_TRUE(served) << written;
        // At most 1500 for a round. Making the rows of the whole window again each time would show
        // here as a larger number.
        ASSERT_LE(view->rowsMade() - made, batchesPerTurn * batchRows) << written << ": only the rows added are made";
        ASSERT_LE(conversation.transcript().rows.size(), most) << written;
        ASSERT_LE(view->decorations().size(), most) << written;
        ASSERT_LE(list().rows().size(), most) << written;
        // The widgets have to stay bounded too, both the built ones and those kept for reuse,
        // whatever the number of rows written.
        ASSERT_LE(list().builtCount(), 2 * ChatTranscriptList::recentCount + 100) << written;
        ASSERT_LE(list().keptCount(), ChatTranscriptList::keptLimit) << written;
        ASSERT_TRUE(list().scrolling().isAtBottom())
            << written << ": rows leaving from the top are no scroll of the user's";
    }
    settle();
    const ChatTranscript& held = conversation.transcript();
    // No batch claimed older rows, so this comes from the window itself: rows that left it can
    // still be read. The start has moved to the first row held, where the next page of older rows
    // has to end.
    EXPECT_TRUE(held.hasOlder) << "the rows left out are paged in again from the file";
    EXPECT_EQ(held.start, held.rows.front().at);
    ASSERT_FALSE(view->decorations().empty());
    EXPECT_NE(list().builtRow(view->decorations().back().id()), nullptr) << "the newest row is there";
    keep(window, QStringLiteral("chat view after a million rows"));
}

// Turns appended to a shown chat make the rows of what they add, not of every row held, also
// while rows leave from the window's old end; the rows stay those of the items read whole, and
// the list's rows and places follow them.
TEST_F(ChatViewTest, AppendedTurnsMakeOnlyTheRowsTheyAdd) {
    open();
    deliver(TranscriptBatch::Kind::backlog, turns(0, 300, 100), 100, false);
    constexpr int turnsPerBatch = 5;
    // 240 batches of five turns follow the first 300, so 3000 rows are written in all, and the
    // positions go on without a gap.
    for (int turn = 300; turn < 1500; turn += turnsPerBatch) {
        const std::size_t made = view->rowsMade();
        connection.handler(
            ChatTranscriptEvent::batch({TranscriptBatch::Kind::append, 1,
                                        turns(turn, turn + turnsPerBatch, 100 + quint64(turn) * 100), 100, false}));
        QApplication::processEvents();
        // A prompt and an answer a turn; after a front that went, the first row kept may take new marks.
        ASSERT_LE(view->rowsMade() - made, std::size_t(2 * turnsPerBatch + 1)) << turn;
    }
    settle();
    const ChatTranscript& held = conversation.transcript();
    // If no row had left the front, the more difficult half of the test would not have run.
    ASSERT_TRUE(held.hasOlder) << "rows left from the window's old end";
    // Made from the held items alone, with no history, as the measure for the rows that went
    // through 240 small changes.
    ChatTranscriptRows whole;
    whole.update(held.items, {});
    ASSERT_EQ(view->decorations(), whole.decorations());
    const auto& rows = list().rows();
    ASSERT_EQ(rows.size(), whole.decorations().size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].id, whole.decorations()[i].id()) << i;
        ASSERT_EQ(rows[i].lastItemID, whole.decorations()[i].segment.lastItemID()) << i;
        if (i > 0) {
            // Tops that rise from row to row show that no row was left at a place from before a
            // change.
            ASSERT_GT(list().rowTop(i), list().rowTop(i - 1)) << i;
        }
    }
    const QString newest = rows.back().id;
    // The widget has to stand where the list's own figures put it: its top in the content less the
    // scroll offset, rounded to a whole pixel.
    EXPECT_EQ(screenTop(newest), int(std::lround(list().rowTop(rows.size() - 1) - list().offset())));
    EXPECT_TRUE(list().scrolling().isAtBottom());
    keep(window, QStringLiteral("chat view after turns appended fast"));
}

TEST_F(ChatViewTest, ASettledEmptyChatRevealsItsFirstAnswer) {
    open();
    deliver(TranscriptBatch::Kind::backlog, {}, 0, false);
    // The marker records that this chat settled while empty. Without it the first rows to come
    // would be taken for those of the opening and shown without a reveal.
    EXPECT_TRUE(view->seenEntries().contains(ChatView::emptyMarker));
    deliver(TranscriptBatch::Kind::append, turns(0, 1, 100), 0, false);
    ASSERT_EQ(view->decorations().size(), 2u);
    // Only the answer, the second row, is uncovered; the prompt before it is shown at once.
    EXPECT_EQ(view->revealSet(), QSet<QString>{view->decorations()[1].id()});
}

TEST_F(ChatViewTest, QueuedAndPendingMessagesShowFadedUnderTheRows) {
    open(activity(AgentStatus::working));
    deliver(TranscriptBatch::Kind::backlog, turns(0, 2, 100), 100, false);
    conversation.setDraft(QStringLiteral("Also run the linter"));
    // Sending is asynchronous; it is started here, and the settling after it lets it run as far as
    // it can without time passing.
    Platform::launch(&conversation, conversation.send(false));
    settle(0ms);
    ASSERT_TRUE(conversation.pendingMessage());
    EXPECT_EQ(view->fadedBubbles().size(), 1u);
    view->setActivity(activity(AgentStatus::idle));
    EXPECT_EQ(view->fadedBubbles().size(), 1u) << "a pending message shows whatever the status";
}

TEST_F(ChatViewTest, ASubagentOpensInAReadOnlySheetThatStopsFollowingWhenDone) {
    ChatTool tool;
    tool.id = QStringLiteral("toolu_9");
    tool.subject = QStringLiteral("Explore the tree");
    // Without a detail the title is the subject alone, with one it is detail, dot, subject.
    EXPECT_EQ(ChatView::subagentTitle(tool), "Explore the tree");
    tool.detail = QStringLiteral("Explore");
    EXPECT_EQ(ChatView::subagentTitle(tool), "Explore · Explore the tree");

    open();
    deliver(TranscriptBatch::Kind::backlog, turns(0, 1, 100), 100, false);
    view->openSubagent(tool);
    // Opening needs the agent's id, not only the tool's; without it the call does nothing.
    EXPECT_EQ(view->subagentSheet(), nullptr) << "no agent id: no sub-agent conversation";
    tool.agentID = QStringLiteral("a1b2");
    view->openSubagent(tool);
    settle(0ms);
    auto* sheet = qobject_cast<SubagentChatSheet*>(view->subagentSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->windowTitle(), "Explore · Explore the tree");
    EXPECT_TRUE(sheet->chatView().isReadOnly());
    EXPECT_TRUE(connection.log.last().startsWith("open ")) << "the sub-agent's transcript is followed";
    auto* done = sheet->findChild<QPushButton*>();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), "Done");
    QTest::mouseClick(done, Qt::LeftButton);
    settle(0ms);
    EXPECT_EQ(connection.log.last(), "close");
    // processEvents() leaves objects marked with deleteLater() alone, so their deletion is asked
    // for here. Then the view must no longer point to the sheet.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->subagentSheet(), nullptr);
}

}  // namespace

namespace {

TEST(ChatTimeLine, ReadsTodayYesterdayOrTheDate) {
    // The present is passed in, so the result does not depend on the day the test runs. The cases
    // go by calendar day and not by hours: 23:59 on the 9th is only about 15 hours before, yet
    // reads "Yesterday".
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 0));
    struct Case {
        QDateTime time;
        QString starts;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 3, 10), QTime(0, 5)), "Today "},
        {QDateTime(QDate(2026, 3, 9), QTime(23, 59)), "Yesterday "},
        {QDateTime(QDate(2026, 3, 8), QTime(9, 30)), "Mar 8, "},
        {QDateTime(QDate(2025, 12, 31), QTime(9, 30)), "Dec 31, "},
    };
    for (const Case& c : cases) {
        const QString text = ChatTimeLine::text(c.time, now);
        // Only the beginning is compared; the time of day after it is left open.
        EXPECT_TRUE(text.startsWith(c.starts)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral(":00:"))) << "no seconds: " << text.toStdString();
    }
}

}  // namespace

namespace {

TEST(ChatReveal, TallerRowsTakeLongerUpToASecond) {
    // 0.3 s and a share of 0.7 s that grows with the height up to 900, so 90 gives 0.3 + 0.07 =
    // 0.37. Heights under 1 count as 1, and above 900 it stays at one second.
    const struct {
        double height;
        double seconds;
    } cases[] = {{0.5, 0.3 + 0.7 / 900}, {1, 0.3 + 0.7 / 900}, {90, 0.37}, {900, 1.0}, {2000, 1.0}};
    for (const auto& c : cases) EXPECT_NEAR(ChatReveal::duration(c.height), c.seconds, 1e-9) << c.height;
    EXPECT_EQ(ChatReveal::uncovered(0, 100), 0);
    // The soft edge of 28 travels along with the reveal, so the way is 128 for a row of 100.
    // Halfway that is 64 less 28, so 36 are fully uncovered. At the start it would be -28, which
    // is held at 0.
    EXPECT_EQ(ChatReveal::uncovered(0.5, 100), 0.5 * 128 - 28);
    EXPECT_EQ(ChatReveal::uncovered(1, 100), 100);
}

// An answer many screens tall, scrolled to its soft edge while it is revealed: the row draws
// only what is in sight, whole above the edge, faded down it and not at all below it.
TEST(ChatReveal, ATallRowIsDrawnOnlyWhereItIsInSightAndUncovered) {
    class TallRow final : public QWidget {
    public:
        // The areas Qt asks the row to paint, which show how much was drawn and not only how it
        // looks.
        std::vector<QRect> painted;

    protected:
        void paintEvent(QPaintEvent* event) override {
            painted.push_back(event->rect());
            QPainter(this).fillRect(event->rect(), Qt::red);
        }
    };
    QScrollArea area;
    area.resize(300, 400);
    auto* row = new TallRow;
    row->setFixedSize(280, 100'000);
    area.setWidget(row);
    Platform::FakeMainExecutor clock;
    auto* reveal = new ChatReveal(*row, true, {}, clock);
    area.show();
    // A window that is not yet exposed gets no paints, and the checks on the painted areas would
    // have nothing to look at.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    // A row this tall takes the full second, so 400 ms after the first wait the reveal is well
    // under way and far from its end.
    clock.advance(std::chrono::milliseconds(ChatStyle::Reveal::firstWait + 400));
    ASSERT_TRUE(reveal->coveredFrom());
    const int edge = int(*reveal->coveredFrom() - ChatStyle::Reveal::edge);
    ASSERT_GT(edge, 20'000);
    area.verticalScrollBar()->setValue(edge - 100);
    // Forgets the paints from showing and scrolling, so that only those of the grab are looked at.
    row->painted.clear();
    const QImage shown = area.viewport()->grab().toImage();

    ASSERT_FALSE(row->painted.empty());
    for (const QRect& rect : row->painted) EXPECT_LE(rect.height(), area.viewport()->height());
    const QColor ground = area.viewport()->palette().color(area.viewport()->backgroundRole());
    EXPECT_EQ(shown.pixelColor(100, 50), QColor(Qt::red)) << "above the edge";
    const QColor faded = shown.pixelColor(100, 100 + int(ChatStyle::Reveal::edge) / 2);
    // Pure red has no green and the ground has some, so a green value between the two means a mix
    // of both.
    EXPECT_LT(faded.green(), ground.green()) << "down the edge";
    EXPECT_GT(faded.green(), 0) << "down the edge";
    EXPECT_EQ(shown.pixelColor(100, 300), ground) << "below the edge";
}

// Rows of fixed heights in a list: the last ten stay built wherever the view is.
TEST(ChatTranscriptList, KeepsTheLastTenBuiltAndOnlyRowsNearTheViewportBesides) {
    Platform::FakeMainExecutor clock;
    int builds = 0;
    // The list asks the first function for a row's widget and the second to bring an existing one
    // up to date. The heights of 100, 110 and 120 take turns, so a row put at an estimated place
    // would not fit by chance.
    ChatTranscriptList list(
        [&](std::size_t index, QWidget* parent) {
            ++builds;
            auto* row = new QWidget(parent);
            row->setMinimumHeight(100 + int(index % 3) * 10);
            return row;
        },
        [](std::size_t, QWidget*) { return false; }, clock);
    list.resize(500, 400);
    list.show();
    for (const std::size_t count : {std::size_t(7), std::size_t(25), std::size_t(200)}) {
        std::vector<ChatTranscriptList::Row> rows;
        for (std::size_t i = 0; i < count; ++i)
            rows.push_back({QStringLiteral("r%1").arg(i), QStringLiteral("r%1").arg(i)});
        // Nothing is kept from the rows before and all are given as new, so each count starts from
        // a full replacement.
        list.setRows({0, {}, 0, rows});
        // At the top the last ten rows are as far away as they can be, so they are built by the
        // rule for recent rows and not for being near.
        list.verticalScrollBar()->setValue(0);
        QApplication::processEvents();
        // With fewer than ten rows, as in the case of 7, all of them are recent; the test for
        // count keeps the unsigned subtraction from wrapping.
        for (std::size_t i = count >= 10 ? count - 10 : 0; i < count; ++i)
            EXPECT_NE(list.builtRow(rows[i].id), nullptr) << count << " rows: row " << i;
        if (count == 200) {
            EXPECT_EQ(list.builtRow(QStringLiteral("r100")), nullptr) << "far from the viewport";
            EXPECT_LT(list.builtCount(), 30u);
            // The end of the content is known exactly: every recent row was measured.
            const double end = list.rowTop(199) + 100 + (199 % 3) * 10;
            EXPECT_NEAR(list.contentHeight(), end, 0.5);
        }
    }
}

// Rows scrolled out of reach are kept, up to a limit, and come back without being built again.
TEST(ChatTranscriptList, RowsScrolledAwayComeBackAsTheSameWidgetsBroughtUpToDate) {
    Platform::FakeMainExecutor clock;
    std::map<std::size_t, int> builds;
    std::map<std::size_t, int> refreshes;
    ChatTranscriptList list(
        [&](std::size_t index, QWidget* parent) {
            ++builds[index];
            auto* row = new QWidget(parent);
            row->setMinimumHeight(100);
            return row;
        },
        [&](std::size_t index, QWidget*) {
            ++refreshes[index];
            return false;
        },
        clock);
    list.resize(500, 400);
    list.show();
    std::vector<ChatTranscriptList::Row> rows;
    for (std::size_t i = 0; i < 300; ++i) rows.push_back({QStringLiteral("r%1").arg(i), QStringLiteral("r%1").arg(i)});
    list.setRows({0, {}, 0, rows});
    const auto scrollTo = [&](std::size_t row) {
        list.verticalScrollBar()->setValue(int(list.rowTop(row)));
        // After the layout has run, widgets the list gave up with deleteLater() are really
        // deleted, so that the pointers below can tell kept from deleted.
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    scrollTo(0);
    // A QPointer turns null when its widget is deleted, which lets the test ask about a widget the
    // list no longer gives out.
    const QPointer<QWidget> first = list.builtRow("r0");
    ASSERT_TRUE(first);
    scrollTo(30);
    EXPECT_EQ(list.builtRow("r0"), nullptr);
    EXPECT_TRUE(first) << "kept";
    EXPECT_TRUE(first->isHidden());
    // Noted while the row is out of reach. Coming back must add exactly one refresh and no build,
    // so the widget shows current content without being made again.
    const int refreshed = refreshes[0];
    scrollTo(0);
    EXPECT_EQ(list.builtRow("r0"), first.data());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(builds[0], 1);
    EXPECT_EQ(refreshes[0], refreshed + 1);

    // Scrolled through everything: no more than the limit is kept, the longest kept going first.
    for (std::size_t row = 0; row < rows.size(); row += 2) scrollTo(row);
    EXPECT_EQ(list.keptCount(), ChatTranscriptList::keptLimit);
    EXPECT_FALSE(first) << "kept longest, deleted first";
    // Each row widget is a direct child of the viewport. If their number is more than the built
    // and kept ones together, the list has lost track of a widget without deleting it.
    const auto children = list.viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    EXPECT_EQ(std::size_t(children.size()), list.builtCount() + list.keptCount());

    // A kept row whose row is gone goes with it.
    const std::size_t keptRow = 150;
    scrollTo(keptRow);
    const QPointer<QWidget> kept = list.builtRow(rows[keptRow].id);
    ASSERT_TRUE(kept);
    scrollTo(0);
    ASSERT_TRUE(kept && kept->isHidden());
    // Keeps rows 0 to 149 and gives those from 151 on again, so only row 150 disappears. Its
    // hidden widget must not wait for a row that will not return.
    list.setRows({0, {}, keptRow, {rows.begin() + std::ptrdiff_t(keptRow) + 1, rows.end()}});
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(kept);
    EXPECT_EQ(list.rows().size(), rows.size() - 1);
}

// Rows changed by what came: rows added at the end, rows gone from the front with a new one in
// their place, the last row made again. Rows kept keep their widgets and heights, and every row
// stands where its height above puts it.
TEST(ChatTranscriptList, ChangedRowsKeepTheirWidgetsAndStandWhereTheirHeightsPutThem) {
    Platform::FakeMainExecutor clock;
    using Row = ChatTranscriptList::Row;
    std::vector<Row> rows;
    QSet<QString> built;
    // The height follows from the id and not from the index, since a row's index changes when rows
    // leave the front while its height must not.
    const auto heightOf = [](const QString& id) { return 100 + int(qHash(id) % 3) * 10; };
    // The builder looks up ids in the local rows by the index it is given, so the local copy must
    // be changed before setRows() is called.
    ChatTranscriptList list(
        [&](std::size_t index, QWidget* parent) {
            built.insert(rows[index].id);
            auto* row = new QWidget(parent);
            row->setMinimumHeight(heightOf(rows[index].id));
            return row;
        },
        [](std::size_t, QWidget*) { return false; }, clock);
    list.resize(500, 400);
    list.show();
    const auto named = [](int from, int to) {
        std::vector<Row> made;
        for (int i = from; i < to; ++i) made.push_back({QStringLiteral("r%1").arg(i), QStringLiteral("r%1").arg(i)});
        return made;
    };
    struct Step {
        const char* name;
        std::size_t dropped;
        std::vector<Row> front;
        std::size_t kept;
        std::vector<Row> back;
    };
    // After the second step there are 320 rows. The third drops 120, keeps 200 and puts f in
    // front, which makes 201. The last keeps 200 of these, f to r318, and gives r319 anew.
    const Step steps[] = {
        {"the first rows", 0, {}, 0, named(0, 300)},
        {"rows added", 0, {}, 300, named(300, 320)},
        {"the front gone, a new row in its place", 120, {{"f", "f"}}, 200, {}},
        {"the last row made again", 0, {}, 200, {{"r319", "r319"}}},
    };
    for (const Step& step : steps) {
        // Builds the expected rows by the same rule the list follows: the new front, the kept rows
        // after the dropped ones, then the new end. The limits keep the first step, where there
        // are no rows yet, inside the vector.
        std::vector<Row> next = step.front;
        next.insert(next.end(), rows.begin() + std::ptrdiff_t(std::min(step.dropped, rows.size())),
                    rows.begin() + std::ptrdiff_t(std::min(step.dropped + step.kept, rows.size())));
        next.insert(next.end(), step.back.begin(), step.back.end());
        // The widgets built before the change, held by pointers that turn null if one is deleted.
        std::map<QString, QPointer<QWidget>> recent;
        for (const Row& row : rows)
            if (QWidget* widget = list.builtRow(row.id)) recent[row.id] = widget;
        rows = next;
        list.setRows({step.dropped, step.front, step.kept, step.back});
        list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
        QApplication::processEvents();
        ASSERT_EQ(list.rows().size(), rows.size()) << step.name;
        EXPECT_EQ(list.rowTop(0), ChatStyle::Transcript::topPadding) << step.name;
        for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
            ASSERT_EQ(list.rows()[i].id, rows[i].id) << step.name << ' ' << i;
            // A row that was built at some time has its measured height, also when it has no
            // widget now. One never built still stands with the estimate.
            const double height =
                built.contains(rows[i].id) ? heightOf(rows[i].id) : ChatStyle::Transcript::estimatedRowHeight;
            ASSERT_EQ(list.rowTop(i + 1) - list.rowTop(i), height + ChatStyle::Transcript::rowSpacing)
                << step.name << ' ' << i;
        }
        for (const Row& row : rows) {
            // Compared only where a row had a widget before and has one now. This includes r319 in
            // the last step: it is given as a new row, but its id is the same, so its widget is
            // used again.
            if (const auto kept = recent.find(row.id); kept != recent.end() && list.builtRow(row.id)) {
                EXPECT_EQ(list.builtRow(row.id), kept->second.data())
                    << step.name << ": " << row.id.toStdString() << " built again";
            }
        }
    }
    EXPECT_NE(list.builtRow(QStringLiteral("r319")), nullptr);
}

}  // namespace
