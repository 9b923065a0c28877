/*
 * Checks the menu groups as plain data, with no window: a test fills in the values a focused
 * window would publish, builds a group, and compares its items or runs their actions. Models
 * stands behind the project commands and writes each request to a list of strings, so an expected
 * call is just text. Groups are snapshots of the state at the moment they are built, so a test
 * that changes state builds a new group. Most tests walk a table of cases and label failures with
 * the case's name.
 */
#include "Tolva/Commands/FilesCommands.h"
#include "Tolva/Commands/GitMenuCommands.h"
#include "Tolva/Commands/ProjectCommands.h"

#include "QtPrinting.h"

#include <gtest/gtest.h>

namespace {

// Returns a pointer into the group passed in, so the group must live as long as the pointer is
// used. A temporary group is good only until the end of the same expression.
const MenuItem* find(const MenuGroup& group, const QString& id) {
    for (const MenuItem& item : group)
        if (item.id == id) return &item;
    return nullptr;
}

// The title, enabled state and key of every item but separators, as "title|on|key".
QStringList shown(const MenuGroup& group) {
    QStringList lines;
    // The check mark is optional: an item without one gets no fourth part, a checked one gets "|✓"
    // and an unchecked one "|-". The first workspace, for example, reads "W1|on|⌘1|✓".
    for (const MenuItem& item : group)
        if (!item.isSeparator())
            lines << item.title + (item.enabled ? "|on|" : "|off|") + item.key +
                         (item.checked ? (*item.checked ? "|✓" : "|-") : "");
    return lines;
}

// Refuses a missing or disabled item, so a test cannot run an action that a person could not
// choose. The ASSERTs return from this helper only; the caller goes on with the failure recorded.
void choose(const MenuGroup& group, const QString& id) {
    const MenuItem* item = find(group, id);
    ASSERT_TRUE(item) << id.toStdString();
    ASSERT_TRUE(item->enabled) << id.toStdString();
    item->action();
}

// The one session that Models knows, and below it the project it belongs to. The ids are random on
// each run, so expected strings have to be put together at run time.
const QUuid session = QUuid::createUuid();
const QUuid project = QUuid::createUuid();

// The models' operations, recording what they were asked.
struct Models final : ProjectCommands::Source {
    // Plain flags that a test sets before building a group, since the commands ask for them
    // through the overrides below.
    bool taskProjects = false;
    bool unsaved = false;
    QStringList calls;

    bool hasTaskProjects() const override { return taskProjects; }
    // Any id other than the known session has no project, which is how the tests present a
    // selection that no longer names a session.
    std::optional<QUuid> projectOfSession(const QUuid& s) const override {
        if (s == session) return project;
        return std::nullopt;
    }
    bool hasUnsaved() const override { return unsaved; }

    // The callbacks capture this object, and the commands are built on it as their source, so
    // Models must stay alive and in place for as long as the result is used.
    ProjectCommands commands() {
        ProjectCommands commands(*this);
        // Each callback records its name and arguments. An absent id is written as "none", and a
        // close request gives the number of sessions and then the confirmed flag, so "close:1:0"
        // is one session, not yet confirmed.
        commands.projects = {
            .presentLauncher = [this] { calls << "launcher"; },
            .presentNewTask = [this](std::optional<QUuid> p) { calls << "newTask:" + (p ? p->toString() : "none"); },
            .newTerminal = [this](std::optional<QUuid> s) { calls << "newTerminal:" + (s ? s->toString() : "none"); },
            .presentAddProject = [this] { calls << "addProject"; },
            .requestSearch = [this] { calls << "search"; },
            .requestRename = [this](const QUuid& s) { calls << "rename:" + s.toString(); },
            .requestClose = [this](const QSet<QUuid>& s,
                                   bool confirmed) { calls << QString("close:%1:%2").arg(s.size()).arg(confirmed); },
        };
        commands.documents = {[this] { calls << "saveAll"; }};
        commands.closeWindow = [this] { calls << "closeWindow"; };
        return commands;
    }
};

// Builds the navigation value a window would publish, with the given numbers of workspaces, tabs
// and panes. The callbacks keep a reference to the list of calls, so the list must outlive the
// value.
WorkspaceNavigation navigation(QStringList& calls, int workspaces, int tabs, int panes, bool splits) {
    WorkspaceNavigation value;
    for (int i = 0; i < workspaces; ++i)
        value.workspaces << WorkspaceNavigation::Entry{QUuid::createUuid(), QString("W%1").arg(i + 1)};
    // The first workspace is the selected one, so W1 is the item expected to be checked.
    if (workspaces > 0) value.selectedWorkspace = value.workspaces.first().id;
    // Captures a copy of the value, so the entries have to be filled in before this line; any
    // added later would not be found. The id is reported as a position counted from 1, so the
    // first entry gives "workspace:1".
    value.selectWorkspace = [&calls, value](const QUuid& id) {
        for (int i = 0; i < value.workspaces.size(); ++i)
            if (value.workspaces[i].id == id) calls << QString("workspace:%1").arg(i + 1);
    };
    value.tabCount = tabs;
    value.selectAdjacentTab = [&calls](int step) { calls << QString("tab:%1").arg(step); };
    value.paneCount = panes;
    value.selectAdjacentPane = [&calls](int step) { calls << QString("pane:%1").arg(step); };
    // Left empty when splits is false, which is how a window says that it cannot split.
    if (splits) value.splitWithNewTerminal = [&calls](PaneEdge edge) { calls << QString("split:%1").arg(int(edge)); };
    return value;
}

}  // namespace

TEST(ProjectCommands, WithNoMainWindowFocused) {
    // One round has working models behind the commands, the other has none. Items that need only
    // the models switch with the round, while those that need a focused window stay off in both.
    for (const bool withModels : {true, false}) {
        Models models;
        // Both flags are on, so New Task… and Save All are not held back by the models in the
        // first round.
        models.taskProjects = true;
        models.unsaved = true;
        const ProjectCommands commands = withModels ? models.commands() : ProjectCommands{};
        const ProjectCommands::Focused none;
        const QString state = withModels ? "on" : "off";
        EXPECT_EQ(shown(commands.newGroup(none)),
                  (QStringList{"New…|" + state + "|⌘N", "New Task…|" + state + "|⇧⌘N", "New Terminal|" + state + "|⌘T",
                               "New Terminal on the Right|off|⌘D", "New Terminal Below|off|⇧⌘D",
                               "Add Project…|" + state + "|⌘O", "Search Sidebar|" + state + "|⌘J"}));
        // Rename Terminal… has no key, so its line ends right after the second bar.
        EXPECT_EQ(shown(commands.saveGroup(none)),
                  (QStringList{"Save|off|⌘S", "Save All|" + state + "|⌥⌘S", "Rename Terminal…|off|",
                               "Close Terminal|off|⌘W", "Close Window|" + state + "|⇧⌘W"}));
        EXPECT_EQ(shown(commands.windowGroup(none)),
                  (QStringList{"Show Previous Tab|off|⇧⌘[", "Show Next Tab|off|⇧⌘]", "Select Previous Pane|off|⌘[",
                               "Select Next Pane|off|⌘]"}));
    }
}

TEST(ProjectCommands, ActionsReadTheFocusedValues) {
    // SESSION and PROJECT in the call column are replaced by the real ids before comparing,
    // because the ids are made anew on each run.
    struct Case {
        const char* name;
        std::optional<QUuid> selected;
        bool taskProjects;
        const char* group;
        const char* item;
        const char* call;
    };
    const QString selectedText = session.toString();
    const Case cases[] = {
        {"New Terminal without a selection", std::nullopt, false, "new", "newTerminal", "newTerminal:none"},
        {"New Terminal beside the selection", session, false, "new", "newTerminal", "newTerminal:SESSION"},
        {"New Task proposes the selection's project", session, true, "new", "newTask", "newTask:PROJECT"},
        {"New Task without a selection", std::nullopt, true, "new", "newTask", "newTask:none"},
        {"Rename", session, false, "save", "rename", "rename:SESSION"},
        {"Close Terminal asks for confirmation", session, false, "save", "close", "close:1:0"},
        {"Close Window", std::nullopt, false, "save", "closeWindow", "closeWindow"},
    };
    for (const Case& c : cases) {
        Models models;
        models.taskProjects = c.taskProjects;
        const ProjectCommands commands = models.commands();
        ProjectCommands::Focused focused;
        focused.selectedSessionID = c.selected;
        // Only "new" picks the first group; any other text in the column means the save group.
        const MenuGroup group = QString(c.group) == "new" ? commands.newGroup(focused) : commands.saveGroup(focused);
        choose(group, c.item);
        QString call = QString::fromUtf8(c.call);
        // For New Task, "newTask:PROJECT" becomes the id that projectOfSession gives for the
        // selected session, although the focused value names only the session.
        call.replace("SESSION", selectedText).replace("PROJECT", project.toString());
        // The whole list is compared, so a second, unwanted call fails the case as well.
        EXPECT_EQ(models.calls, QStringList{call}) << c.name;
    }
}

TEST(ProjectCommands, AnUnknownSelectionIsNoSession) {
    Models models;
    ProjectCommands::Focused focused;
    // A fresh id that Models does not know, so the selection is set but leads to no project.
    focused.selectedSessionID = QUuid::createUuid();
    const MenuGroup group = models.commands().saveGroup(focused);
    EXPECT_FALSE(find(group, "rename")->enabled);
    EXPECT_FALSE(find(group, "close")->enabled);
}

TEST(ProjectCommands, TheCloseItem) {
    // A null call marks the case where the item is disabled and its action is not run. The cases
    // go from the strongest claim on the item to none, each dropping one, which shows the order:
    // document, guest, selected terminal.
    struct Case {
        const char* name;
        bool document;
        bool guest;
        bool selected;
        const char* title;
        bool enabled;
        const char* call;
    };
    const Case cases[] = {
        {"a document tab wins over a guest and a selection", true, true, true, "Close Tab", true, "closeDocument"},
        {"a guest", false, true, true, "Return to Studio Mac", true, "dismiss"},
        {"a selected terminal", false, false, true, "Close Terminal", true, "close:1:0"},
        {"nothing", false, false, false, "Close Terminal", false, nullptr},
    };
    for (const Case& c : cases) {
        Models models;
        const ProjectCommands commands = models.commands();
        ProjectCommands::Focused focused;
        if (c.selected) focused.selectedSessionID = session;
        if (c.document) focused.closeCurrentDocument = DocumentAction{[&models] { models.calls << "closeDocument"; }};
        // Navigation is set in each case, so the guest alone makes the difference, and it has to
        // be set first because the guest is a member of it.
        focused.navigation = navigation(models.calls, 0, 1, 1, false);
        if (c.guest) focused.navigation->guest = {"Studio Mac", [&models] { models.calls << "dismiss"; }};
        const MenuGroup group = commands.saveGroup(focused);
        const MenuItem* item = find(group, "close");
        EXPECT_EQ(item->title, c.title) << c.name;
        // The key is the same whatever the item currently closes; only the title, state and action
        // change.
        EXPECT_EQ(item->key, "⌘W") << c.name;
        EXPECT_EQ(item->enabled, c.enabled) << c.name;
        if (!c.call) continue;
        item->action();
        EXPECT_EQ(models.calls, QStringList{c.call}) << c.name;
    }
}

TEST(ProjectCommands, SavingFollowsItsOwnValues) {
    Models models;
    models.unsaved = true;
    ProjectCommands::Focused focused;
    focused.saveCurrentDocument = DocumentAction{[&models] { models.calls << "save"; }};
    const MenuGroup group = models.commands().saveGroup(focused);
    choose(group, "save");
    choose(group, "saveAll");
    EXPECT_EQ(models.calls, (QStringList{"save", "saveAll"}));
    // Whether an item is enabled is fixed when its group is built, so the flag is changed first
    // and a new group is asked for. The document can still be saved here; Save All alone depends
    // on the models' unsaved state.
    models.unsaved = false;
    EXPECT_FALSE(find(models.commands().saveGroup(focused), "saveAll")->enabled);
}

TEST(ProjectCommands, TabsPanesSplitsAndWorkspaces) {
    // Lists the expected ids in the order the groups give them: splits from the new group, then
    // tabs and panes from the window group.
    struct Case {
        const char* name;
        int workspaces;
        int tabs;
        int panes;
        bool splits;
        QStringList enabled;
        int workspaceItems;
    };
    const Case cases[] = {
        {"one tab, two panes", 2, 1, 2, false, {"previousPane", "nextPane"}, 2},
        {"two tabs, one pane, splits", 0, 2, 1, true, {"splitRight", "splitBelow", "previousTab", "nextTab"}, 0},
        {"twelve workspaces show nine", 12, 1, 1, false, {}, 9},
    };
    for (const Case& c : cases) {
        Models models;
        const ProjectCommands commands = models.commands();
        ProjectCommands::Focused focused;
        focused.navigation = navigation(models.calls, c.workspaces, c.tabs, c.panes, c.splits);
        // The split items and the tab and pane items come from different groups, so the two are
        // joined and checked in one pass.
        MenuGroup all = commands.newGroup(focused) + commands.windowGroup(focused);
        QStringList enabled;
        int workspaceItems = 0;
        for (const MenuItem& item : all) {
            // Workspace items are counted apart from the rest. With twelve workspaces only nine
            // appear, matching the nine keys ⌘1 to ⌘9.
            if (item.id.startsWith("workspace:")) {
                ++workspaceItems;
                continue;
            }
            // Models also enables items such as New Terminal, so the check is limited to the six
            // ids that depend on tabs, panes and splits.
            if (item.enabled &&
                QStringList{"previousTab", "nextTab", "previousPane", "nextPane", "splitRight", "splitBelow"}.contains(
                    item.id))
                enabled << item.id;
        }
        EXPECT_EQ(enabled, c.enabled) << c.name;
        EXPECT_EQ(workspaceItems, c.workspaceItems) << c.name;
        // Running each one confirms that an enabled item has an action that can be called.
        for (const QString& id : enabled) choose(all, id);
    }
}

TEST(ProjectCommands, WorkspaceItemsAreNumberedAndCheckedAndAlwaysSelect) {
    Models models;
    ProjectCommands::Focused focused;
    // Ten workspaces, one more than the menu lists, so the last item must be W9 and not W10.
    focused.navigation = navigation(models.calls, 10, 1, 1, false);
    const MenuGroup group = models.commands().windowGroup(focused);
    QStringList workspaces;
    for (const MenuItem& item : group)
        if (item.id.startsWith("workspace:")) workspaces << shown({item});
    // Asserted before first() and last(), which need a list that is not empty.
    ASSERT_EQ(workspaces.size(), 9);
    EXPECT_EQ(workspaces.first(), "W1|on|⌘1|✓");
    EXPECT_EQ(workspaces.last(), "W9|on|⌘9|-");
    // The workspace shown already is selected again.
    for (const MenuItem& item : group)
        if (item.checked.value_or(false)) item.action();
    // Choosing the checked item still makes the call; being current already does not turn it into
    // a no-op.
    EXPECT_EQ(models.calls, QStringList{"workspace:1"});
}

TEST(FilesCommands, TitlesAndStatesFollowTheFocusedValues) {
    // An empty optional means the window publishes no such value, which is different from
    // publishing false: the item is then disabled and shows its default title.
    struct Case {
        const char* name;
        std::optional<bool> inspectorShown;
        std::optional<bool> showsSource;
        std::optional<bool> isChat;
        bool reviewNote;
        QStringList view;
        QStringList edit;
    };
    const Case cases[] = {
        {"no main window",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         false,
         {"Show Files and Changes|off|⌘L", "Show Files|off|⇧⌘E", "Search in Files|off|⇧⌘F", "Show Changes|off|⇧⌘G",
          "Show Markdown Preview|off|⇧⌘V", "Show Chat|off|⇧⌘C"},
         {"Add Note for the AI|off|⇧⌘A"}},
        {"inspector shown, source, chat",
         true,
         true,
         true,
         true,
         {"Hide Files and Changes|on|⌘L", "Show Files|on|⇧⌘E", "Search in Files|on|⇧⌘F", "Show Changes|on|⇧⌘G",
          "Show Markdown Preview|on|⇧⌘V", "Show Terminal|on|⇧⌘C"},
         {"Add Note for the AI|on|⇧⌘A"}},
        {"inspector hidden, preview, terminal",
         false,
         false,
         false,
         false,
         {"Show Files and Changes|on|⌘L", "Show Files|on|⇧⌘E", "Search in Files|on|⇧⌘F", "Show Changes|on|⇧⌘G",
          "Show Markdown Source|on|⇧⌘V", "Show Chat|on|⇧⌘C"},
         {"Add Note for the AI|off|⇧⌘A"}},
    };
    for (const Case& c : cases) {
        FilesCommands::Focused focused;
        if (c.inspectorShown) focused.navigation = InspectorNavigation{*c.inspectorShown, [](InspectorTab) {}, [] {}};
        // The title names what choosing the item would switch to, so with the source showing it
        // offers the preview. Chat works the same way: with the chat showing, the item reads Show
        // Terminal.
        if (c.showsSource) focused.markdownMode = MarkdownModeAction{*c.showsSource, [] {}};
        if (c.isChat) focused.chatMode = ChatModeToggle{*c.isChat, [] {}};
        if (c.reviewNote) focused.addReviewNote = ReviewNoteAction{[] {}};
        EXPECT_EQ(shown(FilesCommands::viewGroup(focused)), c.view) << c.name;
        EXPECT_EQ(shown(FilesCommands::editGroup(focused)), c.edit) << c.name;
    }
}

TEST(FilesCommands, InspectorItemsShowTheirTabAndTheToggleTurnsTheTitleBack) {
    bool shownNow = true;
    QList<InspectorTab> tabs;
    // Built anew on each call because the value holds a copy of shownNow; one kept from before
    // would go on reporting the old state after a toggle.
    const auto focused = [&] {
        FilesCommands::Focused value;
        value.navigation = InspectorNavigation{shownNow, [&tabs](InspectorTab tab) { tabs << tab; },
                                               [&shownNow] { shownNow = !shownNow; }};
        return value;
    };
    choose(FilesCommands::viewGroup(focused()), "showFiles");
    choose(FilesCommands::viewGroup(focused()), "searchFiles");
    choose(FilesCommands::viewGroup(focused()), "showChanges");
    EXPECT_EQ(tabs, (QList<InspectorTab>{InspectorTab::files, InspectorTab::search, InspectorTab::changes}));
    QStringList titles;
    // The inspector starts shown, so the title is read as Hide, Show and Hide, each read before
    // the press that flips it.
    for (int press = 0; press < 3; ++press) {
        const MenuGroup group = FilesCommands::viewGroup(focused());
        titles << find(group, "inspector")->title;
        choose(group, "inspector");
    }
    EXPECT_EQ(titles, (QStringList{"Hide Files and Changes", "Show Files and Changes", "Hide Files and Changes"}));
}

TEST(GitMenuCommands, ItemsFollowThePublishedActions) {
    // The three flags matter only when published is true; in the first case they are on, yet no
    // actions are built and nothing may be enabled.
    struct Case {
        const char* name;
        bool published;
        bool update;
        bool rollback;
        bool history;
        QStringList enabled;
    };
    // Written in menu order, since the enabled ids are collected in that order and compared as a
    // list.
    const QStringList always{"commit", "push", "fetch", "newBranch", "checkoutRevision", "showLog"};
    const Case cases[] = {
        {"nothing published", false, true, true, true, {}},
        {"no upstream, no changes, no file", true, false, false, false, always},
        {"everything",
         true,
         true,
         true,
         true,
         {"commit", "push", "update", "fetch", "rollback", "newBranch", "checkoutRevision", "showLog", "showHistory"}},
    };
    for (const Case& c : cases) {
        QStringList calls;
        std::optional<GitMenuActions> actions;
        if (c.published) {
            // The return type is spelled out so that the conditional expressions below can mix a
            // recorder with nullptr; a bare lambda type would not convert. The names are string
            // literals, so keeping only the pointer is enough.
            const auto record = [&calls](const char* name) -> std::function<void()> {
                return [&calls, name] { calls << name; };
            };
            // Filled by position, and the order of the fields is not the order of the menu:
            // showLog and showHistory come before newBranch here. A null function means that the
            // action is not available.
            actions = GitMenuActions{record("commit"),
                                     record("push"),
                                     c.update ? record("update") : nullptr,
                                     record("fetch"),
                                     c.rollback ? record("rollback") : nullptr,
                                     record("showLog"),
                                     c.history ? record("showHistory") : nullptr,
                                     record("newBranch"),
                                     record("checkoutRevision")};
        }
        const MenuGroup group = GitMenuCommands::items(actions);
        QStringList enabled;
        for (const MenuItem& item : group)
            if (item.enabled && !item.isSeparator()) enabled << item.id;
        EXPECT_EQ(enabled, c.enabled) << c.name;
        // Each recorder writes the id of its own item, so the calls must equal the enabled ids.
        // Two functions swapped by position would show up here.
        for (const QString& id : enabled) choose(group, id);
        EXPECT_EQ(calls, c.enabled) << c.name;
    }
    // Built with nothing published, which shows that the keys are still on the items when they are
    // disabled, and that only these four have one.
    QStringList keyed;
    for (const MenuItem& item : GitMenuCommands::items(std::nullopt))
        if (!item.key.isEmpty()) keyed << item.title + " " + item.key;
    EXPECT_EQ(keyed, (QStringList{"Push… ⇧⌘K", "Update Project… ⇧⌘T", "Rollback… ⌥⌘Z", "Show Git Log ⇧⌘L"}));
}
