/*
 * Drives the window's linked-session model against a second daemon, reached through the client a
 * LinkedStudio provides. Starting a session gives a target, a machine id with a session id, and
 * that target is then the key for the presentation, terminal, chat, tab rows and selection.
 * Session lists and starts settle asynchronously, so the tests wait with eventually before they
 * judge a result. Objects held for ended sessions or absent Macs go when prune runs, so a test
 * first waits for the loss and then prunes. The tests that need a Mac build their own studio and
 * share no state.
 */
#include "Tolva/tests/LinkedStudio.h"

#include "Terminal/Surface/TerminalView.h"
#include "TolvaCore/Chat/ChatConversation.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using LinkTesting::eventually;
using Target = WindowLinkedSessions::Target;

TEST(LinkedSessionsGuest, AShellStartedThereOpensAsAGuestTerminalThatEchoesKeys) {
    LinkedStudio studio;
    // The client is a pointer that is null while the Mac is not connected, and the lines below
    // dereference it, so the test stops here without one.
    ASSERT_TRUE(studio.client());
    const auto target = studio.start();
    ASSERT_TRUE(target);
    EXPECT_EQ(studio.linked->failure(), std::nullopt);
    EXPECT_EQ(target->machine, studio.mac.id);
    EXPECT_TRUE(studio.client()->sessions().contains(target->session));

    const auto shown = studio.linked->presentation(*target);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->project.id, studio.projectRow());
    EXPECT_EQ(shown->project.name, "Atlas");
    EXPECT_EQ(shown->machineName, studio.mac.name);
    EXPECT_EQ(shown->client, studio.client());
    EXPECT_FALSE(shown->isTerminalsGroup);
    EXPECT_EQ(studio.linked->tabItems(*target).size(), 1);
    EXPECT_EQ(studio.linked->tabItems(*target).first().id, target->rowID());

    TerminalSession* terminal = studio.linked->terminal(*target);
    ASSERT_TRUE(terminal);
    EXPECT_EQ(studio.linked->terminal(*target), terminal) << "asked again, the same terminal";
    EXPECT_EQ(terminal->id(), target->rowID());
    // The command is optional and belongs to guest terminals. The directory is looked up by the
    // Mac's id, which ties the command to this machine and not just to guest mode in general.
    ASSERT_TRUE(terminal->guestCommand());
    EXPECT_TRUE(terminal->guestCommand()->contains("--guest"));
    EXPECT_TRUE(terminal->guestCommand()->contains(studio.macs->bridgeDirectory(studio.mac.id)));

    // The guest terminal reaches the session on the other daemon through the bridge and the link.
    QWidget window;
    window.resize(800, 480);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new TerminalView(*terminal));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The terminal gets its view and surface some time after the window is exposed. The key events
    // need both, so sending them earlier would have no widget to go to.
    ASSERT_TRUE(eventually([&] { return terminal->view() && terminal->view()->surface(); }));
    // The shell has to work out 6*7, so linked-42 cannot come from the echo of the typed text,
    // which reads linked-$((6*7)). Finding it shows that the keys arrived there and that the
    // output came back.
    QTest::keyClicks(terminal->view(), QStringLiteral("echo linked-$((6*7))"));
    QTest::keyClick(terminal->view(), Qt::Key_Return);
    EXPECT_TRUE(eventually([&] { return screen(*terminal).contains("linked-42"); })) << screen(*terminal).toStdString();
}

TEST(LinkedSessionsGuest, StartsThatFailShowTheirSentence) {
    LinkedStudio studio;
    ASSERT_TRUE(studio.client());
    // The first two ids lead to no project on a linked Mac: one is random, the other is the row
    // made from the Mac's id taken twice. The third case has a real project, and its sentence is
    // the one startFailureMessage gives for bad-directory.
    const struct {
        const char* what;
        QUuid project;
        std::optional<QString> folder;
        QString failure;
    } cases[] = {
        {"a project no linked Mac lists", QUuid::createUuid(), std::nullopt, LinkedSessions::notConnectedFailure()},
        {"the Mac's own project", LinkedSessions::rowID(studio.mac.id, studio.mac.id), std::nullopt,
         LinkedSessions::notConnectedFailure()},
        {"a folder that is none there", studio.projectRow(), QStringLiteral("/no/such/folder"),
         "That folder isn't in a project of Tolva on that computer."},
    };
    for (const auto& c : cases) {
        // The second case expects the same sentence as the first. Without clearing, it would pass
        // on the failure left by the case before it.
        studio.linked->clearFailure();
        studio.linked->start(c.project, std::nullopt, c.folder);
        EXPECT_TRUE(eventually([&] { return studio.linked->failure() == c.failure; })) << c.what;
        EXPECT_EQ(studio.linked->selection(), std::nullopt) << c.what;
    }
    EXPECT_EQ(studio.client()->sessions().size(), 0) << "nothing was started";
}

TEST(LinkedSessionsGuest, ErrorWordsBecomeSentences) {
    // The last three words share the general sentence: a word without its own entry, even an empty
    // one, still gives the user something readable.
    const std::pair<const char*, const char*> words[] = {
        {"unknown-project", "That project isn't open in Tolva on that computer anymore."},
        {"unknown-agent", "Tolva on that computer doesn't know how to start this agent."},
        {"bad-directory", "That folder isn't in a project of Tolva on that computer."},
        {"unknown", "Couldn't start it on that computer."},
        {"disk-full", "Couldn't start it on that computer."},
        {"", "Couldn't start it on that computer."},
    };
    for (const auto& [word, sentence] : words)
        EXPECT_EQ(LinkedSessions::startFailureMessage(QString::fromLatin1(word)), sentence) << word;
}

TEST(LinkedSessionsGuest, PickingRowsSelectsTheLastViewedOrTheFirstSession) {
    LinkedStudio studio;
    ASSERT_TRUE(studio.client());
    using Answer = std::optional<std::optional<Target>>;
    // The outer optional is empty when an id is no linked row at all, the inner one when the row
    // is linked but has no session to show. The in_place form is needed because a plain
    // std::nullopt would empty the outer layer.
    const Answer nothingShown(std::in_place, std::nullopt);
    const QUuid own = LinkedSessions::rowID(studio.mac.id, studio.mac.id);
    EXPECT_EQ(studio.linked->selectItem(studio.projectRow()), nothingShown) << "a project without sessions";
    EXPECT_EQ(studio.linked->selectItem(own), nothingShown);
    EXPECT_EQ(studio.linked->selectItem(QUuid::createUuid()), std::nullopt);
    EXPECT_TRUE(studio.linked->sectionIDs().contains(own));
    EXPECT_TRUE(studio.linked->sectionIDs().contains(studio.projectRow()));

    const auto first = studio.start();
    const auto second = studio.start();
    ASSERT_TRUE(first && second);
    ASSERT_NE(first, second);
    // The row order is asked for and not taken from the order of the starts, so the tab checks
    // below hold whichever session is listed first.
    const std::vector<QUuid> order = LinkedSessions::sessionIDs(studio.client()->projects().front(), *studio.client());
    ASSERT_EQ(order.size(), 2u);
    // The second is selected now, so it is the project's last viewed.
    EXPECT_EQ(studio.linked->selectItem(studio.projectRow()), Answer(std::in_place, second));
    // Selecting the first session makes it the last viewed, so the project row now leads to it
    // although the second was started later.
    studio.linked->setSelection(first);
    EXPECT_EQ(studio.linked->selectItem(studio.projectRow()), Answer(std::in_place, first));

    const QList<SidebarItem> tabs = studio.linked->tabItems(*first);
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[0].id, LinkedSessions::rowID(studio.mac.id, order[0]));
    EXPECT_EQ(tabs[1].id, LinkedSessions::rowID(studio.mac.id, order[1]));
    // A row id is a hash of the machine and session ids and cannot be turned back by calculation,
    // so target() has to match it against sessions it knows.
    EXPECT_EQ(studio.linked->target(tabs[1].id), (Target{studio.mac.id, order[1]}));
    EXPECT_TRUE(studio.linked->canCreateDirectories(studio.mac.id));
    EXPECT_FALSE(studio.linked->canCreateDirectories(QUuid::createUuid()));

    // The last viewed session ended: the project's first one that is left.
    studio.client()->closeSession(first->session);
    ASSERT_TRUE(eventually([&] { return !studio.client()->sessions().contains(first->session); }));
    EXPECT_EQ(studio.linked->selectItem(studio.projectRow()), Answer(std::in_place, second));
}

TEST(LinkedSessionsGuest, PruningDropsWhatBelongsToEndedSessionsAndRemovedMacs) {
    LinkedStudio studio;
    ASSERT_TRUE(studio.client());
    const auto ending = studio.start();
    const auto staying = studio.start();
    ASSERT_TRUE(ending && staying);
    QSignalSpy releasing(studio.linked.get(), &WindowLinkedSessions::releasing);
    QSignalSpy chatRows(studio.linked.get(), &WindowLinkedSessions::chatRowsChanged);

    // A QPointer becomes null when its object is deleted, so the test can watch for the deletion
    // without touching freed memory.
    QPointer<TerminalSession> endingTerminal = studio.linked->terminal(*ending);
    QPointer<TerminalSession> stayingTerminal = studio.linked->terminal(*staying);
    QPointer<ChatConversation> endingChat =
        &studio.linked->conversation(*ending, AgentKind::claude, QString(), *studio.client());
    studio.linked->setShowsChat(true, *ending);
    studio.linked->setShowsChat(true, *staying);
    // The counter rises with each switch to chat, also for a chat that is already shown, which
    // makes it 3 below. The chatRowsChanged signal follows the set of rows instead, so repeating a
    // switch leaves its count at 2.
    EXPECT_EQ(studio.linked->focusRequest(), 2);
    ASSERT_EQ(chatRows.count(), 2);
    studio.linked->setShowsChat(true, *staying);
    EXPECT_EQ(studio.linked->focusRequest(), 3) << "switched again, the composer is asked again";
    EXPECT_EQ(chatRows.count(), 2);

    // Nothing gone yet: a prune leaves everything and announces nothing.
    studio.linked->prune();
    EXPECT_EQ(releasing.count(), 0);
    EXPECT_EQ(chatRows.count(), 2);

    studio.client()->closeSession(ending->session);
    // Pruning goes by the sessions the client lists at that moment. Called before the ended one
    // has left the list, it would find nothing to drop.
    ASSERT_TRUE(eventually([&] { return !studio.client()->sessions().contains(ending->session); }));
    studio.linked->prune();
    EXPECT_TRUE(eventually([&] { return !endingTerminal && !endingChat; })) << "released and deleted";
    EXPECT_EQ(releasing.count(), 2) << "its terminal and its chat";
    EXPECT_EQ(releasing.first().first().toUuid(), ending->rowID());
    EXPECT_EQ(studio.linked->chatRows(), QSet<QUuid>{staying->rowID()});
    EXPECT_EQ(studio.linked->terminal(*staying), stayingTerminal.data());

    // The Mac away: its terminals wait for it, its chats go.
    QPointer<ChatConversation> stayingChat =
        &studio.linked->conversation(*staying, AgentKind::claude, QString(), *studio.client());
    studio.macs->disconnectMac(studio.mac.id);
    studio.linked->prune();
    EXPECT_TRUE(eventually([&] { return !stayingChat; }));
    EXPECT_TRUE(stayingTerminal) << "kept while its Mac has no client";
    EXPECT_EQ(studio.linked->selection(), staying) << "the Mac is still linked";

    // The Mac removed: everything of it goes, the selection too.
    studio.macs->remove(studio.mac.id);
    studio.linked->prune();
    EXPECT_TRUE(eventually([&] { return !stayingTerminal; }));
    EXPECT_EQ(studio.linked->selection(), std::nullopt);
    EXPECT_TRUE(studio.linked->chatRows().isEmpty());
    EXPECT_EQ(studio.linked->selectItem(studio.projectRow()), std::nullopt) << "its last sections are gone";
}

TEST(LinkedSessionsGuest, AReconnectedMacGetsANewChatAndNoTerminalWithoutTheDaemon) {
    // Without a daemon executable a session can still be started, since that goes through the
    // client. Only the local guest terminal is missing, so callers of terminal() must be ready for
    // null.
    LinkedStudio studio(std::nullopt);
    ASSERT_TRUE(studio.client());
    const auto target = studio.start();
    ASSERT_TRUE(target);
    EXPECT_EQ(studio.linked->terminal(*target), nullptr) << "no daemon executable, no guest terminal";

    // The same target, agent, path and client give the same conversation. A new client gives a new
    // one, even where the other three are unchanged.
    ChatConversation& chat = studio.linked->conversation(*target, AgentKind::codex, "/t.jsonl", *studio.client());
    EXPECT_EQ(&studio.linked->conversation(*target, AgentKind::codex, "/t.jsonl", *studio.client()), &chat);
    EXPECT_EQ(chat.session(), target->session);
    QPointer<ChatConversation> before = &chat;
    // The new client object may well take the old one's address: it is still another client.
    studio.macs->disconnectMac(studio.mac.id);
    ASSERT_EQ(studio.client(), nullptr);
    studio.macs->connectMac(studio.mac.id);
    ASSERT_TRUE(eventually([&] { return studio.client() && studio.client()->isReady(); }));
    ChatConversation& again = studio.linked->conversation(*target, AgentKind::codex, "/t.jsonl", *studio.client());
    // The old chat may be deleted by now, which makes this pointer null. The address of a live
    // object is never null, so the comparison holds in both cases.
    EXPECT_NE(&again, before.data());
    EXPECT_TRUE(eventually([&] { return !before; })) << "the old chat is stopped and goes";
}
