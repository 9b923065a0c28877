#pragma once

#include "Files/SidePanel/FileActions.h"
#include "Files/SidePanel/PanelRequest.h"
#include "Platform/SceneStorage.h"
#include "Projects/Panes/PaneLayout.h"
#include "Projects/Sidebar/SidebarSection.h"
#include "Tolva/Window/RootView/ChangeHandlers.h"
#include "Tolva/Window/RootView/WindowRegion.h"
#include "Tolva/Window/WindowNeighbours.h"
#include "TolvaCore/MenuValues.h"
#include "TolvaCore/ReviewDelivery.h"
#include "TolvaUI/Controls/AlertPresenter.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AgentMonitor;
class AppearanceModel;
class ChatsModel;
class FileTreeModel;
class FilesModel;
class ProjectsModel;
class ReviewNotesModel;
class TerminalSessions;
class VoiceInput;

// Everything one main window knows and decides, without widgets: what is selected, how
// each workspace's panes are laid out, what the sidebar, the detail column, the inspector,
// the alerts and the menus show, and how the other models are kept in step with the
// sessions that still exist. It owns no model. Six values live in the window's scene
// storage; the rest lasts as long as the window. Main thread only.
//
// Model changes reach it as signals, each marking the change handlers whose value it may
// move; one queued pass then runs those whose value changed, in their fixed order, and
// announces `changed()` for the window to redraw.
class RootView : public QObject {
    Q_OBJECT
public:
    struct Models {
        ProjectsModel& projects;
        TerminalSessions& terminals;
        AgentMonitor& agents;
        ChatsModel& chats;
        FilesModel& files;
        WindowNeighbours neighbours;
        // None: the window keeps the system's look.
        AppearanceModel* appearance;
        // The chats' dictation; none: no microphone.
        VoiceInput* voice;
        // Shared by every window; the changes list and the diffs show and send them.
        ReviewNotesModel& reviewNotes;
        // None: the windows offer no way to send notes.
        ReviewDelivery* reviewDelivery;
    };

    // The scene-storage keys.
    static inline const QString selectedWorkspaceKey = QStringLiteral("selectedWorkspaceID");
    static inline const QString legacySelectedSessionKey = QStringLiteral("selectedSessionID");
    static inline const QString paneLayoutsKey = QStringLiteral("paneLayouts");
    static inline const QString legacyTabsKey = QStringLiteral("selectedTabs");
    static inline const QString inspectorShownKey = QStringLiteral("inspectorShown");
    static inline const QString inspectorTabKey = QStringLiteral("inspectorTab");

    // Without a storage, and always in sample-data mode, the window's values stay in
    // memory: nothing is read or written.
    // A sample-data window advances its demonstration every sampleInterval on the executor.
    RootView(Models models, Platform::SceneStorage* storage, bool usesSampleData,
             Platform::MainExecutor& executor = Platform::MainExecutor::main(), QObject* parent = nullptr);
    ~RootView() override;

    const Models& models() const { return models_; }
    bool usesSampleData() const { return usesSampleData_; }

    // MARK: change handling

    // Re-reads every change handler's value now and runs those whose value changed (the
    // window's first display runs those that also take the initial value), then announces
    // the change.
    void update();
    // Called with each handler's number as it runs; for tracing.
    std::function<void(int handler)> onHandlerRun;
    void setAppearsActive(bool active);

    // MARK: scene storage and selection

    std::optional<QString> sceneValue(const QString& key) const;
    std::optional<QUuid> selectedWorkspace() const;
    void setSelectedWorkspace(const std::optional<QUuid>& workspace);
    void restoreSelection();
    const QHash<QUuid, PaneLayout>& layouts() const { return layouts_; }
    const QHash<QUuid, QUuid>& legacyTabs() const { return legacyTabs_; }

    // MARK: sidebar sections and items

    QList<SidebarSection> sections() const;
    // The sections plus the linked computers', under "This Computer" when there are any.
    QList<SidebarSection> sidebarSections() const;
    SidebarSection section(const Project& project) const;
    QList<SidebarSection> addingMachineHeadings(const QList<SidebarSection>& sections) const;
    SidebarTask sidebarTask(const ProjectTask& task) const;
    SidebarItem sessionItem(const Session& session) const;
    QList<SidebarItem> sessionItems(const QUuid& workspace) const;
    SidebarItem documentItem(const OpenDocument& document) const;
    std::optional<SidebarItem> guestItem(const QUuid& tab, const QUuid& workspace) const;
    using NavigationEntries = QList<std::pair<QUuid, WorkspaceNavigation::Entry>>;
    NavigationEntries navigationEntries(const SidebarSection& section) const;
    // The title a session's row shows without a name of the user's; "" for an unknown id.
    QString automaticTitle(const QUuid& session) const;
    // The action "open to the side" offers for a session's row, or none.
    std::function<void()> openToTheSide(const QUuid& session);

    // MARK: layouts and navigation

    PaneLayout layout(const QUuid& workspace, const std::optional<QList<Session>>& sessions = std::nullopt) const;
    // The write side of a workspace's layout binding.
    void setLayout(const QUuid& workspace, const PaneLayout& layout);
    void select(const QUuid& tab, const QUuid& workspace);
    void splitRight(const QUuid& tab, const QUuid& workspace);
    void selectAdjacentTab(int offset, const QList<QUuid>& tabs, const std::optional<QUuid>& workspace);
    void selectAdjacentPane(int offset, const std::optional<QUuid>& workspace);
    QFuture<void> splitWithNewTerminal(PaneLayout::Edge edge, QUuid workspace);
    void dismissGuest(const QUuid& tab, const QUuid& workspace);
    void selectWorkspace(const QUuid& workspace, const NavigationEntries& entries);
    std::optional<Session> firstSession(const QUuid& project) const;

    // MARK: reveal, requests, sidebar selection

    void reveal(const QUuid& tab);
    std::optional<QUuid> focusedSessionID() const;
    void showFolder(const FolderRequest& request);
    // A link clicked in a session's chat; the application never opens it by itself.
    void openChatLink(const QUrl& url, const QUuid& session);
    std::optional<QUuid> sidebarSelection() const;
    void setSidebarSelection(const std::optional<QUuid>& row);
    const std::optional<SelectionRequest>& adoptedRequest() const { return adoptedRequest_; }
    const QSet<QUuid>& collapsedProjects() const { return collapsedProjects_; }
    void setCollapsedProjects(const QSet<QUuid>& projects);

    // MARK: lookups on a workspace

    std::optional<QUuid> workspace(const QUuid& tab) const;
    QUuid contextWorkspace(const QUuid& workspace) const;
    std::optional<Session> selectedSession(const QUuid& workspace) const;
    std::optional<OpenDocument> selectedDocument(const QUuid& workspace) const;
    std::optional<Project> worktreeProject(const Session& session, const Project& project) const;
    Project contextProject(const Project& project, const QUuid& workspace) const;

    // MARK: tab content

    QList<SidebarItem> workspaceItems(const QUuid& workspace) const;
    struct TabContent {
        enum class Kind { nothing, document, chat, terminal };
        Kind kind = Kind::nothing;
        std::optional<Session> session;           // chat, terminal
        std::optional<OpenDocument> document;     // document
        std::optional<AgentActivity> activity;    // chat
        QString transcriptPath;                   // chat
        QString chatFolder;                       // chat: "~" for the home folder, else the folder's name
        std::optional<QString> chatBranch;        // chat
    };
    TabContent tabContent(const QUuid& tab, const Project& project) const;
    // Whether a session's tab carries the terminal/chat switch.
    bool hasChatSwitch(const QUuid& tab) const;
    void closeDocument(const QUuid& document);
    std::optional<QUuid> focusedPaneSession() const;

    // MARK: detail column

    struct Detail {
        enum class Kind { linkedSession, notConnected, sample, workspace, welcome, noTerminal };
        Kind kind = Kind::noTerminal;
        std::optional<Project> project;  // the frame's project
        std::optional<SidebarItem> item;
        std::optional<QUuid> workspace;  // workspace: the panes shown
        std::optional<Project> workspaceProject;
    };
    Detail detail(const QList<SidebarSection>& sections) const;

    // MARK: upkeep

    struct OpenTerminals {
        QSet<QUuid> ids;
        bool isComplete = false;
        bool operator==(const OpenTerminals&) const = default;
    };
    QSet<QUuid> openTerminalIDs(const QList<SidebarSection>& sections) const;
    void followMovedSessions(const QList<Session>& before, const QList<Session>& after);
    QList<Project> watchedProjects() const;
    QSet<QUuid> liveWorkspaceIDs() const;
    const QList<QUuid>& orphanedDocuments() const { return orphanedDocuments_; }

    // MARK: inspector and toolbar

    bool inspectorAvailable() const;
    bool inspectorPresented() const;
    void setInspectorPresented(bool shown);
    bool showsInspector() const;
    void setInspectorReady();
    // The width the inspector's content reports; equal values announce nothing.
    double inspectorWidth() const { return inspectorWidth_; }
    void setInspectorWidth(double width);
    // The invisible toolbar item that keeps the inspector's stretch free: width − 44, at least 0.
    static double titleStopWidth(double inspectorWidth);
    static constexpr int inspectorMinimumWidth = 240;
    static constexpr int inspectorIdealWidth = 360;
    static constexpr int inspectorMaximumWidth = 640;
    // The inspector's tab as the window keeps it; files for none or an unknown value.
    InspectorTab inspectorTab() const;
    void setInspectorTab(InspectorTab tab);
    const std::optional<InspectorRequest>& inspectorRequest() const { return inspectorRequest_; }
    void showInspector(InspectorTab tab);
    struct Inspector {
        // linkedNotConnected: a linked session whose Mac or project can't be reached.
        enum class Kind { notConnected, panel, noProject, linkedNotConnected };
        Kind kind = Kind::noProject;
        QString description;                // notConnected
        std::optional<QUuid> machine;       // notConnected: the one Connect dials
        std::optional<QString> rootFolder;  // panel
        FileTreeModel* tree = nullptr;      // panel: none without a folder or a host
        ChangesState changes;               // panel
        std::optional<Project> project;     // panel: none for the Terminals project
        // panel: what its file actions work on. Documents open in the context workspace (a
        // linked session's project) and come forward there, or beside the linked session.
        QUuid context;
        Project root;
        bool isLinked = false;
        bool offersNewTerminal = false;
        bool operator==(const Inspector&) const = default;
    };
    Inspector inspector() const;
    // The other Mac's files, search and changes for a linked session; documents opened there
    // show beside the session.
    Inspector linkedInspector(const WindowLinkedSessions::Target& target) const;
    Inspector linkedInspector(const WindowLinkedSessions::Presentation& shown) const;
    // The panel's file actions over what it shows.
    FileActions inspectorActions(const Inspector& content);
    // What the inspector column shows: its toggle, the column and its content while presented.
    struct InspectorColumn {
        bool isAvailable = false;
        bool isPresented = false;
        double width = 0;
        std::optional<InspectorRequest> request;
        Inspector content;  // while presented
        bool operator==(const InspectorColumn&) const = default;
    };
    InspectorColumn inspectorColumn() const;
    ValueRegion<InspectorColumn>& inspectorRegion() { return inspectorRegion_; }
    // "Connect <name> to see its files and changes." for a machine (its name empty when unknown).
    QString connectDescription(const std::optional<QUuid>& machine) const;
    std::optional<DocumentTarget> logTarget(const std::optional<QString>& path, bool fileHistory,
                                            const Project& project) const;
    static std::optional<QString> relativePath(const OpenDocument& document, const GitChanges& changes);
    std::optional<OpenDocument> linkedDocument() const;

    // MARK: linked session detail

    // The documents kept open beside a linked session, as tabs in their order.
    QList<SidebarItem> linkedDocumentTabs(const WindowLinkedSessions::Presentation& shown) const;
    // Where a file link clicked in a linked session opens; none while the Mac's files can't be reached.
    std::optional<LinkContext> linkedLinkContext(const WindowLinkedSessions::Presentation& shown) const;
    // Opens it there, or beeps.
    void openLinkedLink(const TextLink& link, const WindowLinkedSessions::Presentation& shown);

    // MARK: sidebar column

    enum class ColumnVisibility { automatic, all, detailOnly };
    ColumnVisibility sidebarVisibility() const { return sidebarVisibility_; }
    void setSidebarVisibility(ColumnVisibility visibility);
    void toggleSidebar();
    struct Sidebar {
        QList<SidebarSection> sections;  // sidebarSections()
        QSet<QUuid> collapsed;
        std::optional<QUuid> selection;
        bool isShown = true;
        bool operator==(const Sidebar&) const = default;
    };
    Sidebar sidebar() const;
    // What the sidebar column shows; it changes with its value alone.
    ValueRegion<Sidebar>& sidebarRegion() { return sidebarRegion_; }

    // MARK: menu values

    std::optional<QUuid> currentDocumentID() const;
    // What the menus offer for the window: the ids and values their actions work on.
    struct Menus {
        struct Guest {
            QUuid tab;
            QString origin;  // the name of the project the window returns to
            bool operator==(const Guest&) const = default;
        };
        struct Navigation {
            NavigationEntries entries;
            std::optional<QUuid> workspace;
            QList<QUuid> tabs;  // the active pane's
            int paneCount = 1;
            bool splits = false;
            std::optional<Guest> guest;  // the guest tab in front
            bool operator==(const Navigation&) const = default;
        };
        struct Git {
            Project project;
            QUuid documentsWorkspace;
            bool hasUpstream = false;
            std::vector<LocalChange> rollback;  // what Rollback offers; none: it is off
            QString branch;                     // where a new branch starts
            std::optional<QString> history;     // the current document's path in the repository
            bool operator==(const Git&) const = default;
        };
        struct Chat {
            std::optional<WindowLinkedSessions::Target> linked;  // else the focused session's
            QUuid session;
            bool isChat = false;
            bool operator==(const Chat&) const = default;
        };
        std::optional<QUuid> selectedSession;
        std::optional<QUuid> currentDocument;
        bool savesCurrentDocument = false;
        Navigation navigation;
        std::optional<Git> git;  // none: the git menu is off
        std::optional<Chat> chat;
        bool showsInspector = false;
        bool operator==(const Menus&) const = default;
    };
    Menus menus(const QList<SidebarSection>& sections) const;
    // The menus as a region of the window; it changes with their value alone.
    ValueRegion<Menus>& menusRegion() { return menusRegion_; }
    // What the window publishes for the menu bar: the actions over a value of the menus.
    struct MenuActions {
        std::optional<QUuid> selectedSessionID;
        std::optional<DocumentAction> closeCurrentDocument;
        std::optional<DocumentAction> saveCurrentDocument;
        WorkspaceNavigation workspaceNavigation;
        std::optional<GitMenuActions> gitMenu;
        std::optional<ChatModeToggle> chatMode;
        InspectorNavigation inspectorNavigation;
    };
    MenuActions menuActions(const Menus& menus);

    // MARK: alerts

    struct Alert {
        enum class Kind { unsavedChanges, orphanedDocuments, saveFailed, earlierLoginTerminals };
        Kind kind = Kind::unsavedChanges;
        QString title;
        QString message;
        QList<AlertButton> buttons;
        bool operator==(const Alert&) const = default;
    };
    // Every alert whose state is set, in the window's order.
    QList<Alert> alerts() const;
    // The alerts as a region of the window; it changes with their list alone.
    ValueRegion<QList<Alert>>& alertsRegion() { return alertsRegion_; }
    // A button of an alert, by its index; closing the alert by other means is `dismiss`.
    void answer(Alert::Kind kind, int button);
    void dismiss(Alert::Kind kind);
    const std::optional<QUuid>& pendingDocumentClose() const { return pendingDocumentClose_; }

    // MARK: sample data

    static constexpr std::chrono::seconds sampleInterval{4};
    qsizetype sampleStep() const { return sampleStep_; }
    std::optional<std::pair<Project, SidebarItem>> sampleSelection(const QList<SidebarSection>& sections) const;

signals:
    // After each pass, between the sidebar's region and the menus': the rest of the window may
    // have changed.
    void changed();
    // Last in each pass, after the alerts: what follows every pass looks again.
    void passEnded();

private:
    // The change handlers, numbered by their place in the window's order.
    enum class Handler {
        revealSidebarOnSearch = 0,
        storeLayouts = 1,
        focusPaneSession = 2,
        openTerminals = 3,
        focusedSession = 4,
        requestedDocument = 5,
        requestedFolder = 6,
        requestedSession = 7,
        followMovedSessions = 8,
        refreshLinkedSessions = 9,
        restoreSelection = 10,
        watchedProjects = 11,
        closeOrphanedDocuments = 12,
        pruneGitLogs = 13,
    };
    template <class Sender, class Signal>
    void follow(Sender* sender, Signal signal, std::initializer_list<Handler> handlers);
    template <class T>
    void add(Handler handler, bool initial, T (RootView::*read)() const, void (RootView::*act)(const T&, const T&));
    void installHandlers();
    // What the handlers watch.
    QHash<QUuid, PaneLayout> watchedLayouts() const;
    OpenTerminals openTerminals() const;
    std::optional<QUuid> activeFocusedSession() const;
    std::optional<DocumentSelectionRequest> documentSelectionRequest() const;
    std::optional<FolderRequest> folderRequest() const;
    std::optional<SelectionRequest> sessionSelectionRequest() const;
    QList<Session> sessions() const;
    bool installedOnce() const;
    bool isLoaded() const;
    QList<Project> changesWatched() const;
    QList<QUuid> documentIDs() const;
    std::optional<QUuid> searchRequest() const;
    // What they do.
    void storeLayouts(const QHash<QUuid, PaneLayout>& old, const QHash<QUuid, PaneLayout>& now);
    void focusPaneTerminal(const std::optional<QUuid>& old, const std::optional<QUuid>& now);
    void keepOpenTerminals(const OpenTerminals& old, const OpenTerminals& now);
    void followFocusedSession(const std::optional<QUuid>& old, const std::optional<QUuid>& now);
    void revealRequestedDocument(const std::optional<DocumentSelectionRequest>& old,
                                 const std::optional<DocumentSelectionRequest>& now);
    void showRequestedFolder(const std::optional<FolderRequest>& old, const std::optional<FolderRequest>& now);
    void selectRequestedSession(const std::optional<SelectionRequest>& old, const std::optional<SelectionRequest>& now);
    void refreshLinkedSessions(const bool& old, const bool& now);
    void restoreLoadedSelection(const bool& old, const bool& now);
    void watchChanges(const QList<Project>& old, const QList<Project>& now);
    void closeOrphanedDocuments(const QSet<QUuid>& old, const QSet<QUuid>& now);
    void pruneGitLogs(const QList<QUuid>& old, const QList<QUuid>& now);
    void revealSidebarOnSearch(const std::optional<QUuid>& old, const std::optional<QUuid>& now);
    void runPass();
    // The window's own state changed: the handlers that read it look again.
    void scheduleUpdate();
    void schedulePass();
    void setSceneValue(const QString& key, const std::optional<QString>& value);
    void storeLayout(const QUuid& workspace, PaneLayout layout);
    std::optional<Project> project(const std::optional<QUuid>& id) const;
    QString rootFolderText(const Project& root, const QUuid& workspace) const;
    Platform::Task<> splittingWithNewTerminal(PaneLayout::Edge edge, QUuid workspace);
    Platform::Task<> saveOrphans(QList<QUuid> documents);
    void scheduleSampleStep();
    Menus::Navigation navigationMenu(const QList<SidebarSection>& sections) const;
    std::optional<Menus::Guest> guest(const PaneLayout& layout) const;
    std::optional<Menus::Git> gitMenu() const;
    std::optional<Menus::Chat> chatMenu() const;
    WorkspaceNavigation workspaceNavigation(const Menus::Navigation& menu);
    GitMenuActions gitMenuActions(const Menus::Git& menu);
    ChatModeToggle chatModeToggle(const Menus::Chat& chat);
    // Documents open in the context workspace, then `bringForward` shows them.
    FileActions fileActions(const QUuid& contextWorkspace, const Project& root, const std::optional<QString>& folder,
                            std::function<void(const OpenDocument&)> bringForward,
                            std::function<void(const QString& folder)> newTerminal);

    Models models_;
    Platform::SceneStorage* const storage_;
    const bool usesSampleData_;
    // The scene values of a window without storage.
    QHash<QString, QString> memoryScene_;

    QHash<QUuid, PaneLayout> layouts_;
    QHash<QUuid, QUuid> legacyTabs_;
    std::optional<SelectionRequest> adoptedRequest_;
    qsizetype sampleStep_ = 0;
    QSet<QUuid> collapsedProjects_;
    std::optional<QUuid> pendingDocumentClose_;
    QList<QUuid> orphanedDocuments_;
    bool inspectorReady_ = false;
    double inspectorWidth_ = 0;
    std::optional<InspectorRequest> inspectorRequest_;
    ColumnVisibility sidebarVisibility_ = ColumnVisibility::automatic;
    bool appearsActive_ = true;

    Platform::MainExecutor& executor_;
    Platform::ScheduledAction sampleStepTimer_;
    ChangeHandlers handlers_;
    ValueRegion<Sidebar> sidebarRegion_{[this] { return sidebar(); }};
    ValueRegion<Menus> menusRegion_{[this] { return menus(sidebarRegion_.value().sections); }};
    ValueRegion<InspectorColumn> inspectorRegion_{[this] { return inspectorColumn(); }};
    ValueRegion<QList<Alert>> alertsRegion_{[this] { return alerts(); }};
    bool passScheduled_ = false;
    bool updating_ = false;
};
