/*
 * Checks which sessions show a chat instead of their terminal, how long their conversations live,
 * and the switch and tab built on them. ChatsModel owns both: a set of chat sessions that setChat
 * changes, and one conversation per session that keepOnly ends. Most tests use a scripted
 * connection whose log tells what was opened and closed; one runs a real daemon and reads what was
 * sent to it.
 */
#include "Tolva/AgentChatTab.h"
#include "Tolva/ChatsModel.h"
#include "Tolva/TerminalChatSwitch.h"

#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaCore/Daemon/DaemonClient.h"
#include "TolvaCore/tests/DaemonTesting.h"
#include "TolvaCore/tests/ScriptedChatConnection.h"
#include "TolvaCore/tests/ScriptedVoiceRecognizer.h"
#include "TolvaUI/Chat/ChatComposerToolbar.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QAbstractButton>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace DaemonTesting;

namespace {

const QUuid one = QUuid::createUuid();
const QUuid two = QUuid::createUuid();

// What a client sends, line by line, on its way to the daemon.
class RecordingStream final : public DaemonStream {
public:
    explicit RecordingStream(std::shared_ptr<DaemonStream> inner) : inner_(std::move(inner)) {}
    std::optional<QByteArray> receive() override { return inner_->receive(); }
    void send(QByteArray bytes) override {
        // Recorded before the bytes are passed on, because the move leaves nothing dependable to
        // record.
        record(bytes);
        inner_->send(std::move(bytes));
    }
    void sendAndWait(QByteArray bytes) override {
        record(bytes);
        inner_->sendAndWait(std::move(bytes));
    }
    void close() override { inner_->close(); }
    // Searches all the bytes sent so far as one text, so a word split over two sends is found too.
    int count(const QByteArray& word) const {
        std::lock_guard lock(mutex_);
        return int(sent_.count(word));
    }

private:
    void record(const QByteArray& bytes) {
        // The client may send from another thread while the test counts, so both take the lock.
        std::lock_guard lock(mutex_);
        sent_ += bytes;
    }
    std::shared_ptr<DaemonStream> inner_;
    mutable std::mutex mutex_;
    QByteArray sent_;
};

}  // namespace

TEST(ChatsModel, SwitchingRaisesTheFocusRequestEachTimeAndKeepsOneEntry) {
    ScriptedChatConnection connection;
    ChatsModel chats(connection);
    QSignalSpy changed(&chats, &ChatsModel::chatSessionsChanged);
    chats.setChat(true, one);
    chats.setChat(true, one);
    EXPECT_EQ(chats.chatSessions(), QSet<QUuid>{one});
    // Choosing the chat again changes nothing in the set and signals nothing, but still asks for
    // the focus: two calls, two requests, one signal.
    EXPECT_EQ(chats.focusRequest(), 2);
    EXPECT_EQ(changed.count(), 1);

    // Leaving the chat for a session that is not in it is no change. Going back to the terminal
    // does not raise the focus request either, which stays at 2.
    chats.setChat(false, two);
    EXPECT_EQ(chats.chatSessions(), QSet<QUuid>{one});
    EXPECT_EQ(changed.count(), 1);
    chats.setChat(false, one);
    EXPECT_TRUE(chats.chatSessions().isEmpty());
    EXPECT_EQ(chats.focusRequest(), 2);
}

TEST(ChatsModel, AConversationIsMadeOnceAndLivesUntilItsSessionLeaves) {
    ScriptedChatConnection connection;
    ChatsModel chats(connection);
    ChatConversation& first = chats.conversation(one, AgentKind::claude, "/a.jsonl");
    // The agent and path count only when the conversation is made; later calls get the existing
    // one, whatever they pass.
    EXPECT_EQ(&chats.conversation(one, AgentKind::codex, "/b.jsonl"), &first);
    EXPECT_EQ(first.agent(), AgentKind::claude);
    EXPECT_EQ(first.path(), "/a.jsonl");

    // Back to the terminal and to the chat again: the same conversation.
    chats.setChat(true, one);
    chats.setChat(false, one);
    chats.setChat(true, one);
    EXPECT_EQ(&chats.conversation(one, AgentKind::claude, "/a.jsonl"), &first);
    EXPECT_EQ(chats.focusRequest(), 2);

    // Listing every chat session announces nothing, yet the others' conversations end.
    ChatConversation& other = chats.conversation(two, AgentKind::claude, "/c.jsonl");
    other.start();
    const QPointer<ChatConversation> gone(&other);
    QSignalSpy changed(&chats, &ChatsModel::chatSessionsChanged);
    chats.keepOnly({one});
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(connection.log.count("close"), 1);
    // The conversation is deleted later, by an event. No event loop runs here, so the deletion is
    // carried out by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(&chats.conversation(one, AgentKind::claude, "/a.jsonl"), &first);

    chats.keepOnly({});
    EXPECT_TRUE(chats.chatSessions().isEmpty());
    EXPECT_EQ(changed.count(), 1);
    // Leaving ends the conversation for good: the same session and path now give a new object.
    EXPECT_NE(&chats.conversation(one, AgentKind::claude, "/a.jsonl"), &first) << "a fresh one after it left";
}

TEST(ChatsModel, KeepingNoSessionClosesEveryTranscriptAtTheRealDaemon) {
    QTemporaryDir home;
    QTemporaryDir work;
    RealDaemon daemon(home.path());
    auto stream = std::make_shared<RecordingStream>(daemon.connect());
    DaemonClient client(stream);
    ASSERT_TRUE(eventually([&] { return client.isReady(); }));
    const QUuid project = QUuid::createUuid();
    const auto app = tellLayout(daemon, oneProject(project, work.path()));
    ASSERT_TRUE(eventually([&] { return !client.projects().empty(); }));
    ChatsModel chats(client);
    const QString path = home.filePath(".claude/projects/-work/chat.jsonl");
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // The transcript has to be on disk, and closed so that its line is written out, before a
    // conversation opens it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"type":"user","message":{"role":"user","content":"hello"}})"
               "\n");
    file.close();
    // Two sessions read the same transcript, so the two closes expected below are counted per
    // conversation, not per file.
    for (int i = 0; i < 2; ++i) {
        auto created = client.create(DaemonClient::NewSession::shell(), project, work.path(), 100, 30);
        ASSERT_TRUE(eventually([&] { return created.isFinished(); }));
        const QUuid session = created.result().value_or(QUuid());
        ChatConversation& conversation = chats.conversation(session, AgentKind::claude, path);
        conversation.start();
        // A failure also ends the wait, so the next line can report its text instead of a timeout.
        ASSERT_TRUE(eventually([&] { return conversation.transcript().isLoaded || conversation.failure(); }));
        ASSERT_FALSE(conversation.failure()) << conversation.failure()->toStdString();
    }
    // Makes sure that the closes counted afterwards come from keepOnly.
    ASSERT_EQ(stream->count("transcript_close"), 0);
    chats.keepOnly({});
    EXPECT_TRUE(eventually([&] { return stream->count("transcript_close") == 2; }))
        << stream->count("transcript_close");
}

TEST(TerminalChatSwitch, EachButtonWritesItsOwnValueAndTheHighlightFollowsTheModel) {
    ScriptedChatConnection connection;
    ChatsModel chats(connection);
    TerminalChatSwitch control(chats, one);
    EXPECT_EQ(control.size(), QSize(64, 26));
    EXPECT_EQ(control.terminalButton().size(), QSize(30, 22));
    EXPECT_EQ(control.toolTip(), "Switch between the terminal and chat (Ctrl+Alt+Shift+C)");
    EXPECT_EQ(control.terminalButton().accessibleName(), "Terminal");
    EXPECT_EQ(control.chatButton().accessibleName(), "Chat");
    EXPECT_TRUE(control.terminalButton().isChecked());

    control.terminalButton().click();
    EXPECT_TRUE(chats.chatSessions().isEmpty());
    // The buttons set a value and do not toggle: a second click on Chat keeps the chat and asks
    // for the focus again.
    control.chatButton().click();
    control.chatButton().click();
    EXPECT_EQ(chats.chatSessions(), QSet<QUuid>{one});
    EXPECT_EQ(chats.focusRequest(), 2);
    EXPECT_TRUE(control.chatButton().isChecked());
    EXPECT_FALSE(control.terminalButton().isChecked());

    // The menu command switches it back without a click.
    chats.setChat(false, one);
    EXPECT_TRUE(control.terminalButton().isChecked());
    EXPECT_FALSE(control.chatButton().isChecked());
}

TEST(TerminalChatSwitch, LooksLikeATwoButtonCapsule) {
    ScriptedChatConnection connection;
    ChatsModel chats(connection);
    // The chat is chosen before the switch is made, so it must take its highlight from the model
    // at the start.
    chats.setChat(true, one);
    QWidget window;
    window.resize(120, 60);
    const auto theme = applyBuiltInTheme(window, "Default Dark");
    ASSERT_TRUE(theme);
    ViewEnvironment::setInk(window, theme->foreground, InkSurface::chrome, theme->isDark);
    auto* control = new TerminalChatSwitch(chats, one, &window);
    control->move(28, 17);
    window.show();
    const QImage shot = window.grab().toImage();
    shot.save(QDir::temp().filePath("tolva-terminal-chat-switch.png"));
    // The selected chat button's capsule is lighter than the switch's own backdrop.
    const QPoint chat = control->geometry().topLeft() + control->chatButton().geometry().topLeft() + QPoint(4, 11);
    const QPoint terminal =
        control->geometry().topLeft() + control->terminalButton().geometry().topLeft() + QPoint(4, 11);
    EXPECT_GT(shot.pixelColor(chat).lightness(), shot.pixelColor(terminal).lightness());
    // From dark to light the order is window, switch, selected button; a corner of the window
    // gives the first value.
    EXPECT_GT(shot.pixelColor(terminal).lightness(), shot.pixelColor(5, 5).lightness());
}

TEST(AgentChatTab, EveryShowingOpensTheConversationOnTheTranscriptAgain) {
    ScriptedChatConnection connection;
    ChatsModel chats(connection);
    chats.setChat(true, one);
    // The conversation begins on another transcript, so the path checked below can only come from
    // the tab.
    ChatConversation& conversation = chats.conversation(one, AgentKind::claude, "/old.jsonl");
    bool backToTerminal = false;
    AgentChatTab tab(conversation, AgentActivity(AgentKind::claude), AgentKind::claude, "/t.jsonl",
                     chats.focusRequest(), ChatContext{"app", "main"}, [&] { backToTerminal = true; });
    EXPECT_EQ(connection.log.count("open /t.jsonl"), 0) << "nothing before it is shown";
    tab.show();
    EXPECT_EQ(connection.log.count("open /t.jsonl"), 1);
    EXPECT_EQ(conversation.path(), "/t.jsonl");
    // Hiding and showing again must open the transcript a second time, even though its path has
    // not changed.
    tab.hide();
    tab.show();
    EXPECT_EQ(connection.log.count("open /t.jsonl"), 2);
    // Showing and hiding are not a wish to go back, so the callback must not have run.
    EXPECT_FALSE(backToTerminal);
}

TEST(AgentChatTab, OffersDictationOnlyWithTheWindowsVoiceInput) {
    ScriptedChatConnection connection;
    ChatsModel chats(connection);
    ChatConversation& conversation = chats.conversation(one, AgentKind::claude, "/t.jsonl");
    Platform::FakeMainExecutor clock;
    ScriptedVoiceRecognizer recognizer;
    VoiceInput voice(recognizer, clock);
    // The cast gives both elements one type; a bare nullptr would keep the list's type from being
    // deduced.
    for (VoiceInput* given : {&voice, static_cast<VoiceInput*>(nullptr)}) {
        AgentChatTab tab(
            conversation, AgentActivity(AgentKind::claude), AgentKind::claude, "/t.jsonl", chats.focusRequest(),
            ChatContext{"app", "main"}, [] {}, given);
        // The toolbar itself must exist in both passes; the dictation button is there only when
        // voice input was handed in.
        const auto* toolbar = tab.findChild<ChatComposerToolbar*>();
        ASSERT_NE(toolbar, nullptr);
        EXPECT_EQ(toolbar->dictateButton() != nullptr, given != nullptr);
    }
}
