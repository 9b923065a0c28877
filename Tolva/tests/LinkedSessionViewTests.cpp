/*
 * Shows sessions running on another Mac in a small window and checks the header or tab strip, the
 * terminal, chat or document content, and the upkeep of failures and stale terminals. LinkedStudio
 * supplies the other side and the model; the view gets its state as inputs and reports choices
 * back to the model. Nothing here passes model changes on to the view, so a test must call
 * refresh() after each one before it looks at the view. What comes from the other side arrives
 * later and is waited for with eventually().
 */
#include "Tolva/LinkedSessionView.h"
#include "Tolva/LinkedSessionsUpkeep.h"
#include "Tolva/tests/LinkedStudio.h"

#include "Projects/Panes/WorkspaceTabBar.h"
#include "Projects/ProjectsModel.h"
#include "Terminal/Surface/TerminalView.h"
#include "Tolva/AgentChatTab.h"
#include "Tolva/TerminalChatSwitch.h"
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaCore/Stores/ProjectStore.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/tests/ScriptedAlerts.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

using LinkTesting::eventually;
using Target = WindowLinkedSessions::Target;

namespace {

// A window showing one linked session as the main window's detail does.
struct ShownSession {
    // Held by reference, so the studio must be declared before this object in a test and outlive
    // it.
    LinkedStudio& studio;
    QTemporaryDir home;
    // Uses home, which must therefore stay declared above it. The library is empty: the linked
    // sessions come from the studio, not from local projects.
    ProjectsModel projects{std::make_shared<InMemoryProjectStore>(ProjectLibrary{}),
                           std::make_shared<PlainFolderResolver>(), QUrl::fromLocalFile(home.path())};
    QWidget window;
    // Owned by the window through its layout. The window is declared after projects and home, so
    // the view is gone before they are.
    LinkedSessionView* view = nullptr;
    QList<SidebarItem> documents;

    ShownSession(LinkedStudio& studio, const Target& target, QList<SidebarItem> documentTabs = {},
                 LinkedSessionView::Actions actions = {}, LinkedSessionView::Documents* documentViews = nullptr)
        : studio(studio), documents(std::move(documentTabs)) {
        window.resize(720, 300);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new LinkedSessionView(*studio.linked, projects, inputs(target), documentViews, std::move(actions));
        layout->addWidget(view);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Pairs the target with the model's presentation of it at this moment, so inputs made earlier
    // go stale when the model changes. The target must be one the model can present.
    LinkedSessionView::Inputs inputs(const Target& target) const {
        return {target, studio.linked->presentation(target).value(), documents};
    }
    // What the window does on every change of the model.
    void refresh() { view->setInputs(inputs(*studio.linked->selection())); }
};

// The id is new on each call, so two tabs with the same title are still different documents.
SidebarItem documentTab(const QString& title) {
    SidebarItem tab;
    tab.id = QUuid::createUuid();
    tab.title = title;
    tab.kind = SidebarItem::Kind::document;
    return tab;
}

}  // namespace

TEST(LinkedSessionView, OneSessionShowsTheGuestHeaderAndSeveralTheTabStrip) {
    LinkedStudio studio;
    ASSERT_TRUE(studio.client());
    const auto first = studio.start();
    ASSERT_TRUE(first);
    ShownSession shown(studio, *first);
    LinkedSessionView& view = *shown.view;
    ASSERT_TRUE(view.guestHeader());
    EXPECT_EQ(view.tabStrip(), nullptr);
    EXPECT_EQ(view.guestHeader()->height(), 36);
    EXPECT_EQ(view.guestHeader()->toolTip(), "This session runs in Tolva on " + studio.mac.name +
                                                 ". You're a guest here: closing this view leaves it running there.");
    EXPECT_TRUE(qobject_cast<TerminalView*>(view.content())) << "a shell cannot chat: its terminal shows";
    // Becomes null if the widget is deleted, so the comparison after the refresh fails for a
    // rebuilt terminal instead of reading a dangling pointer.
    QPointer<QWidget> terminalView = view.content();
    TerminalSession* terminal = studio.linked->terminal(*first);
    ASSERT_TRUE(eventually([&] { return !screen(*terminal).trimmed().isEmpty(); })) << "the prompt of the shell there";
    shown.refresh();
    EXPECT_EQ(view.content(), terminalView.data()) << "the same session keeps its content";
    for (const char* theme : {"Default Dark", "Gruvbox Light"}) {
        ASSERT_TRUE(applyBuiltInTheme(shown.window, theme));
        snapWidget(shown.window, QStringLiteral("linked-session-header-") + theme);
    }

    // A second session in the project: the strip, with both sessions' tabs fixed.
    const auto second = studio.start();
    // Starting a session also selects it, so the next refresh shows the second one although the
    // window was built for the first.
    ASSERT_TRUE(second);
    shown.refresh();
    EXPECT_EQ(view.guestHeader(), nullptr);
    ASSERT_TRUE(view.tabStrip());
    ASSERT_EQ(view.tabStrip()->tabs().size(), 2);
    // With two session tabs the first carries no origin; a lone session tab beside a document does
    // carry its Mac's name.
    EXPECT_EQ(view.tabStrip()->tabs()[0].origin, std::nullopt);
    EXPECT_EQ(view.tabStrip()->selection(), second->rowID());
    EXPECT_EQ(view.tabStrip()->tabMenu(view.tabStrip()->tabs()[0]), nullptr) << "session tabs are fixed";
    EXPECT_NE(view.content(), terminalView.data()) << "another target, another content";
    TerminalSession* secondTerminal = studio.linked->terminal(*second);
    // Both the strip and the shell's prompt have to be there before the pictures are taken.
    ASSERT_TRUE(
        eventually([&] { return view.tabStrip()->isVisible() && !screen(*secondTerminal).trimmed().isEmpty(); }));
    for (const char* theme : {"Default Dark", "Gruvbox Light"}) {
        ASSERT_TRUE(applyBuiltInTheme(shown.window, theme));
        snapWidget(shown.window, QStringLiteral("linked-session-tabs-") + theme);
    }

    // Picking the other session's tab selects it; a document id the window has no tab for
    // leaves the session shown.
    studio.linked->setDocument(QUuid::createUuid());
    // Emitted as if the tab had been clicked. It does two things in the model: it selects the
    // first session and clears the document id set just before.
    emit view.tabStrip()->selectionChosen(first->rowID());
    EXPECT_EQ(studio.linked->selection(), first);
    EXPECT_EQ(studio.linked->document(), std::nullopt);
    // Set again because the pick cleared it. No tab has this id, so the strip falls back to the
    // selected session.
    studio.linked->setDocument(QUuid::createUuid());
    shown.refresh();
    EXPECT_EQ(view.tabStrip()->selection(), first->rowID());
    EXPECT_TRUE(qobject_cast<TerminalView*>(view.content()));
}

TEST(LinkedSessionView, DocumentsBesideTheSessionJoinItsTabsAndShowWhenPicked) {
    LinkedStudio studio(std::nullopt);
    ASSERT_TRUE(studio.client());
    const auto target = studio.start();
    ASSERT_TRUE(target);
    const SidebarItem notes = documentTab("notes.md");
    // Each document shows a label; the ids asked for are kept.
    struct Documents final : LinkedSessionView::Documents {
        QList<QUuid> asked;
        // Called when a document is to be shown. Recording each call lets the test check both
        // which document was asked for and how often.
        QWidget* content(const QUuid& id) override {
            asked << id;
            return new QLabel(QStringLiteral("the document"));
        }
    } documents;
    QList<QUuid>& asked = documents.asked;
    QList<QUuid> closed;
    LinkedSessionView::Actions actions;
    // Records the id and leaves the tab list alone, so the test sees that closing is passed on to
    // the window.
    actions.closeDocument = [&closed](const QUuid& id) { closed << id; };
    ShownSession shown(studio, *target, {notes}, std::move(actions), &documents);
    LinkedSessionView& view = *shown.view;

    EXPECT_EQ(view.guestHeader(), nullptr);
    ASSERT_TRUE(view.tabStrip());
    ASSERT_EQ(view.tabStrip()->tabs().size(), 2);
    EXPECT_EQ(view.tabStrip()->tabs()[0].origin, studio.mac.name) << "a single session tab names its Mac";
    EXPECT_EQ(view.tabStrip()->tabs()[1].id, notes.id);
    auto* unavailable = qobject_cast<EmptyState*>(view.content());
    ASSERT_TRUE(unavailable) << "without the daemon no guest terminal";
    const QList<QLabel*> texts = unavailable->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](QLabel* l) { return l->text() == "Terminal Unavailable"; }));

    emit view.tabStrip()->selectionChosen(notes.id);
    EXPECT_EQ(studio.linked->document(), notes.id);
    EXPECT_EQ(studio.linked->selection(), target) << "the session stays selected";
    shown.refresh();
    EXPECT_EQ(view.tabStrip()->selection(), notes.id);
    // One entry means that the document was not asked for while the session was showing, and just
    // once after it was picked.
    EXPECT_EQ(asked, QList<QUuid>{notes.id});
    EXPECT_EQ(view.tabStrip()->accessory(), nullptr);
    view.tabStrip()->closeTab(view.tabStrip()->tabs()[1]);
    EXPECT_EQ(closed, QList<QUuid>{notes.id});
}

TEST(LinkedSessionView, AnAgentThereIsMarkedReadAndItsChatReadsItsTranscriptThere) {
    LinkedStudio studio;
    ASSERT_TRUE(studio.client());
    const auto target = studio.start();
    ASSERT_TRUE(target);
    // The agent's transcript lies on the other Mac; its hook reports it there.
    const QString transcript = studio.projectFolder.filePath("transcript.jsonl");
    QFile file(transcript);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One JSON object to a line: a question from the user and the agent's answer, enough for a
    // chat with items.
    file.write(
        R"({"type":"user","timestamp":"2026-03-01T12:00:00.000Z","message":{"role":"user","content":"List the files"}})"
        "\n"
        R"({"type":"assistant","timestamp":"2026-03-01T12:00:01.000Z","message":{"content":[{"type":"text","text":"Two files."}]}})"
        "\n");
    // Closed before the hook names the file, so the text is on disk when the other side comes to
    // read it.
    file.close();
    // The path is pasted into the JSON as it is, so it must not contain quotes or backslashes.
    ASSERT_TRUE(studio.hook(target->session, "claude",
                            R"({"hook_event_name":"Stop","session_id":"c1","transcript_path":")" + transcript.toUtf8() +
                                "\"}"));
    // A reference to the client's live table, so the later checks see changes made after this
    // line.
    const auto& activities = studio.client()->activities();
    ASSERT_TRUE(eventually([&] {
        // Looked up again in each round, as the table may change between them, and compared with
        // the end before it is used.
        const auto found = activities.constFind(target->session);
        return found != activities.cend() && found->transcriptPath == transcript && found->isUnread;
    })) << "the Mac reports the agent, done and unread";

    ShownSession shown(studio, *target);
    LinkedSessionView& view = *shown.view;
    // Building the view is enough to mark the session read; there is no refresh in between.
    EXPECT_FALSE(activities.constFind(target->session)->isUnread) << "shown, so read";
    ASSERT_TRUE(view.guestHeader());
    auto* toggle = view.guestHeader()->findChild<TerminalChatSwitch*>();
    ASSERT_TRUE(toggle) << "a Claude session can chat";
    EXPECT_TRUE(qobject_cast<TerminalView*>(view.content()));

    // The click changes the choice in the model, and the content follows at the refresh.
    toggle->chatButton().click();
    EXPECT_TRUE(studio.linked->showsChat(*target));
    shown.refresh();
    ASSERT_TRUE(qobject_cast<AgentChatTab*>(view.content()));
    ChatConversation& chat = studio.linked->conversation(*target, AgentKind::claude, transcript, *studio.client());
    EXPECT_TRUE(eventually([&] { return chat.transcript().isLoaded && !chat.transcript().items.empty(); }))
        << "read over the link from the other Mac";
    // For the pictures only: the switch's slide and the rows' first layout have run.
    QTest::qWait(400);
    for (const char* theme : {"Default Dark", "Gruvbox Light"}) {
        ASSERT_TRUE(applyBuiltInTheme(shown.window, theme));
        snapWidget(shown.window, QStringLiteral("linked-session-chat-") + theme);
    }

    // The same switch still works here because the header stays while the content changes between
    // chat and terminal.
    toggle->terminalButton().click();
    shown.refresh();
    EXPECT_TRUE(qobject_cast<TerminalView*>(view.content()));

    // A second agent in the project: the strip's switch speaks for the session shown.
    const auto second = studio.start();
    ASSERT_TRUE(second);
    ASSERT_TRUE(studio.hook(second->session, "claude",
                            R"({"hook_event_name":"Stop","session_id":"c2","transcript_path":")" + transcript.toUtf8() +
                                "\"}"));
    ASSERT_TRUE(eventually([&] { return activities.contains(second->session); }));
    shown.refresh();
    ASSERT_TRUE(view.tabStrip());
    // The strip has taken the header's place, so its switch is fetched from the strip and the
    // earlier pointer is no longer used.
    auto* secondToggle = qobject_cast<TerminalChatSwitch*>(view.tabStrip()->accessory());
    ASSERT_TRUE(secondToggle);
    secondToggle->chatButton().click();
    EXPECT_TRUE(studio.linked->showsChat(*second));
    // The choice between chat and terminal is kept for each session: turning the second to chat
    // leaves the first on its terminal.
    EXPECT_FALSE(studio.linked->showsChat(*target));
    emit view.tabStrip()->selectionChosen(target->rowID());
    shown.refresh();
    // Fetched again after the selection changed, since the accessory may be another widget for
    // another session.
    auto* firstToggle = qobject_cast<TerminalChatSwitch*>(view.tabStrip()->accessory());
    ASSERT_TRUE(firstToggle);
    EXPECT_TRUE(firstToggle->terminalButton().isChecked()) << "the first session still shows its terminal";
    firstToggle->chatButton().click();
    EXPECT_TRUE(studio.linked->showsChat(*target));
}

TEST(LinkedSessionsUpkeep, ShowsAFailedStartUntilDismissedAndPrunesOnlyOnChanges) {
    ScriptedAlerts alerts;
    LinkedStudio studio;
    ASSERT_TRUE(studio.client());
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A guest terminal of a session the Mac does not list: the next prune drops it, the first
    // showing does not.
    QPointer<TerminalSession> stale = studio.linked->terminal(Target{studio.mac.id, QUuid::createUuid()});
    ASSERT_TRUE(stale);
    auto* upkeep = new LinkedSessionsUpkeep(*studio.linked, window);
    EXPECT_TRUE(stale);

    // The second round shows that a dismissed failure does not keep the next one, with the same
    // text, from being shown.
    for (int round = 0; round < 2; ++round) {
        studio.linked->start(studio.projectRow(), std::nullopt, QStringLiteral("/no/such/folder"));
        ASSERT_TRUE(eventually([&] { return alerts.up(); })) << round;
        EXPECT_EQ(alerts.up()->title, "Couldn't Start It");
        EXPECT_EQ(alerts.up()->message, "That folder isn't in a project of Tolva on that computer.");
        EXPECT_EQ(buttonTitles(*alerts.up()), QStringList{"OK"});
        // Asks again while the alert is still up; the number of pending alerts must stay at one.
        upkeep->presentFailure();
        EXPECT_EQ(alerts.pending.size(), 1u) << "shown once";
        // The answer also clears the failure in the model, so the next round starts without one.
        alerts.answer("OK");
        EXPECT_EQ(studio.linked->failure(), std::nullopt);
    }
    EXPECT_TRUE(stale) << "a failed start changes no session list";

    // A start that succeeds changes the session list, unlike the failed ones above. The listing
    // comes from the other side, so the prune is waited for.
    ASSERT_TRUE(studio.start());
    EXPECT_TRUE(eventually([&] { return !stale; })) << "the new session's listing pruned it";
}
