#pragma once

#include "Files/SidePanel/PanelRequest.h"
#include "Platform/SceneStorage.h"
#include "Projects/Panes/PaneLayout.h"
#include "Tolva/Window/RootView/ChangeHandlers.h"
#include "Tolva/Window/WindowItems.h"
#include "Tolva/Window/WindowModels.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

class WindowRegion;

// What one main window keeps and decides, without widgets: what is selected, how each
// workspace's panes are laid out, where the user goes, and how the other models are kept in
// step with the sessions that still exist. What the window shows is its regions' (Regions/).
// It owns no model. Six values live in the window's scene storage; the rest lasts as long
// as the window. Main thread only.
//
// Model changes reach it as signals, each marking the change handlers whose value it may
// move; one queued pass then runs those whose value changed, in their fixed order, and has
// the window's regions read their values again, in the window's order.
class RootView : public QObject {
    Q_OBJECT
public:
    using Models = WindowModels;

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
    // The rows the window lists now.
    WindowItems items() const;

    // MARK: change handling

    // Re-reads every change handler's value now and runs those whose value changed (the
    // window's first display runs those that also take the initial value), then has the
    // regions read theirs.
    void update();
    // The regions each pass refreshes after the handlers, in this order; none leaves the window.
    void setRegions(std::vector<WindowRegion*> regions);
    void setAppearsActive(bool active);

    // MARK: scene storage and selection

    std::optional<QString> sceneValue(const QString& key) const;
    std::optional<QUuid> selectedWorkspace() const;
    void setSelectedWorkspace(const std::optional<QUuid>& workspace);
    void restoreSelection();
    const QHash<QUuid, PaneLayout>& layouts() const { return layouts_; }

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
    void selectWorkspace(const QUuid& workspace, const WindowItems::NavigationEntries& entries);

    // MARK: reveal, requests, sidebar rows

    void reveal(const QUuid& tab);
    std::optional<QUuid> focusedSessionID() const;
    void showFolder(const FolderRequest& request);
    // A link clicked in a session's chat; the application never opens it by itself.
    void openChatLink(const QUrl& url, const QUuid& session);
    // Goes where a sidebar row leads: its session, its workspace, or its project opened.
    void selectRow(const std::optional<QUuid>& row);
    const QSet<QUuid>& collapsedProjects() const { return collapsedProjects_; }
    void setCollapsedProjects(const QSet<QUuid>& projects);
    enum class ColumnVisibility { automatic, all, detailOnly };
    ColumnVisibility sidebarVisibility() const { return sidebarVisibility_; }
    void setSidebarVisibility(ColumnVisibility visibility);
    void toggleSidebar();

    // MARK: lookups on a workspace

    QUuid contextWorkspace(const QUuid& workspace) const;
    std::optional<Session> selectedSession(const QUuid& workspace) const;
    std::optional<OpenDocument> selectedDocument(const QUuid& workspace) const;
    Project contextProject(const Project& project, const QUuid& workspace) const;
    // The folder the side panel shows for a root project: a Terminals workspace shows the
    // folder of its front tab; empty when there is none.
    QString rootFolderText(const Project& root, const QUuid& workspace) const;

    // MARK: documents closed and kept

    // Asks first when the document has unsaved changes.
    void closeDocument(const QUuid& document);
    const std::optional<QUuid>& pendingDocumentClose() const { return pendingDocumentClose_; }
    std::optional<QUuid> takePendingDocumentClose();
    // The unsaved documents kept when their project left the sidebar.
    const QList<QUuid>& orphanedDocuments() const { return orphanedDocuments_; }
    QList<QUuid> takeOrphanedDocuments();
    void addOrphanedDocuments(const QList<QUuid>& documents);

    // MARK: upkeep

    // The projects and worktrees whose changes the window has watched.
    QList<Project> watchedProjects() const;

    // MARK: the side panel's layout

    bool showsInspector() const;
    void setInspectorPresented(bool shown);
    // The window has been laid out: the side panel may show.
    bool inspectorReady() const { return inspectorReady_; }
    void setInspectorReady();
    // The width the side panel's content reports; equal values announce nothing.
    double inspectorWidth() const { return inspectorWidth_; }
    void setInspectorWidth(double width);
    // The side panel's tab as the window keeps it; files for none or an unknown value.
    InspectorTab inspectorTab() const;
    void setInspectorTab(InspectorTab tab);
    const std::optional<InspectorRequest>& inspectorRequest() const { return inspectorRequest_; }
    void showInspector(InspectorTab tab);

    // MARK: sample data

    static constexpr std::chrono::seconds sampleInterval{4};
    qsizetype sampleStep() const { return sampleStep_; }

signals:
    // Last in each pass, after the regions: what follows every pass looks again.
    void passEnded();

private:
    struct OpenTerminals {
        QSet<QUuid> ids;
        bool isComplete = false;
        bool operator==(const OpenTerminals&) const = default;
    };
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
    std::optional<QUuid> focusedPaneSession() const;
    std::optional<QUuid> activeFocusedSession() const;
    std::optional<DocumentSelectionRequest> documentSelectionRequest() const;
    std::optional<FolderRequest> folderRequest() const;
    std::optional<SelectionRequest> sessionSelectionRequest() const;
    QList<Session> sessions() const;
    bool installedOnce() const;
    bool isLoaded() const;
    QList<Project> changesWatched() const;
    QSet<QUuid> liveWorkspaceIDs() const;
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
    void followMovedSessions(const QList<Session>& before, const QList<Session>& after);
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
    Platform::Task<> splittingWithNewTerminal(PaneLayout::Edge edge, QUuid workspace);
    void scheduleSampleStep();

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
    std::vector<WindowRegion*> regions_;
    bool passScheduled_ = false;
    bool updating_ = false;
};
