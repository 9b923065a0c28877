#pragma once

// A main window's root view over real models in a temporary folder: the projects model
// on a library in memory, terminals in process, the agent monitor without its socket,
// the chats model, and documents and changes that a test fills in.

#include "Agents/AgentMonitor.h"
#include "Files/Documents/DocumentsModel.h"
#include "Files/FileTree/FilesModel.h"
#include "Files/LocalWorkspaceHost.h"
#include "Files/ReviewNotes/ReviewNotesModel.h"
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/SceneStorage.h"
#include "Projects/ProjectsModel.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Tolva/ChatsModel.h"
#include "Tolva/LinkedSessions.h"
#include "Tolva/Window/Regions/WindowRegions.h"
#include "Tolva/Window/RootView.h"
#include "Tolva/Window/SourceControlNeighbours.h"
#include "TolvaUI/Links/ExternalLink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace root_test {

template <class T>
T waitFor(QFuture<T> future) {
    QDeadlineTimer deadline(60000);
    while (!future.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if constexpr (!std::is_void_v<T>) return future.result();
}

// Open documents a test lists; saving fails for the ids in `failing`.
class FakeDocuments final : public WindowDocuments {
public:
    QList<OpenDocument> list;
    QSet<QUuid> unsavedIDs;
    std::optional<QString> error;
    std::optional<DocumentSelectionRequest> selection;
    std::optional<FolderRequest> folder;
    QSet<QUuid> failing;
    QList<QUuid> saved;
    QList<std::pair<TextLink, LinkContext>> links;
    struct Reveal {
        TextLocation location;
        QUuid document;
        bool focus = false;
        bool operator==(const Reveal&) const = default;
    };
    QList<Reveal> reveals;
    QHash<QUuid, std::shared_ptr<EditorSession>> editors;

    QList<OpenDocument> documents() const override { return list; }
    QSet<QUuid> unsaved() const override { return unsavedIDs; }
    std::optional<QString> saveError() const override { return error; }
    void setSaveError(std::optional<QString> value) override {
        error = std::move(value);
        emit saveErrorChanged();
    }
    std::optional<DocumentSelectionRequest> selectionRequest() const override { return selection; }
    std::optional<FolderRequest> folderRequest() const override { return folder; }
    QList<OpenDocument> closeDocuments(const QSet<QUuid>& workspaces) override {
        QList<OpenDocument> kept;
        for (const OpenDocument& document : QList(list)) {
            if (workspaces.contains(document.workspace)) continue;
            if (unsavedIDs.contains(document.id))
                kept << document;
            else
                close(document.id);
        }
        return kept;
    }
    void close(const QUuid& id) override {
        list.removeIf([&](const OpenDocument& document) { return document.id == id; });
        unsavedIDs.remove(id);
        editors.remove(id);
        emit documentsChanged();
    }
    QFuture<bool> save(QUuid id) override {
        if (failing.contains(id)) {
            setSaveError(QStringLiteral("Couldn't save “%1”.").arg(document(id)->title()));
            return Platform::finished(false);
        }
        saved << id;
        unsavedIDs.remove(id);
        return Platform::finished(true);
    }
    void pin(const QUuid&) override {}
    void select(const OpenDocument& shown) override {
        selection = DocumentSelectionRequest{QUuid::createUuid(), shown};
        emit selectionRequestChanged();
    }
    OpenDocument preview(const DocumentTarget& target, const QUuid& workspace) override {
        return add(target, workspace, true);
    }
    OpenDocument open(const DocumentTarget& target, const QUuid& workspace) override {
        return add(target, workspace, false);
    }
    void reveal(const TextLocation& location, const QUuid& document, bool focus) override {
        reveals << Reveal{location, document, focus};
    }
    void moveDocuments(const std::optional<QUuid>&, const QString&, const QString&, const QString&) override {}
    QFuture<void> openLink(TextLink link, LinkContext context) override {
        links << std::pair(link, context);
        return QtFuture::makeReadyFuture();
    }
    using WindowDocuments::openLink;
    // Nobody answers: a file outside the project stays closed.
    void confirmOutside(const QString&, std::function<void()>) override {}
    // Kept like the real model keeps them: a preview shows the session it handed over here.
    EditorSession* editor(const QUuid& id) const override { return editors.value(id).get(); }
    void setEditor(const QUuid& id, std::shared_ptr<EditorSession> session) override {
        editors.insert(id, std::move(session));
    }
    std::optional<PendingReveal> takePendingReveal(const QUuid&) override { return std::nullopt; }
    void setUnsaved(bool isUnsaved, const QUuid& id) override {
        if (isUnsaved)
            unsavedIDs.insert(id);
        else
            unsavedIDs.remove(id);
    }

    OpenDocument add(const DocumentTarget& target, const QUuid& workspace, bool isPreview) {
        OpenDocument document{QUuid::createUuid(), workspace, target, isPreview};
        list << document;
        emit documentsChanged();
        return document;
    }
    OpenDocument addFile(const QString& name, const QUuid& workspace, bool isUnsaved = false) {
        const OpenDocument document = add(DocumentTarget::file(QStringLiteral("/r"), name), workspace, false);
        if (isUnsaved) unsavedIDs.insert(document.id);
        return document;
    }
};

// The changes a test sets.
class FakeChanges final : public WindowChanges {
public:
    QHash<QUuid, GitChanges> held;
    QList<QList<Project>> watched;

    std::shared_ptr<WorkspaceHost> reachable = std::make_shared<LocalWorkspaceHost>();
    // The hosts of the projects that have their own, by project id; the others reach `reachable`.
    QHash<QUuid, std::shared_ptr<WorkspaceHost>> ownHosts;

    const QHash<QUuid, GitChanges>& changes() const override { return held; }
    std::shared_ptr<WorkspaceHost> host(const Project& project) const override {
        return ownHosts.value(project.id, reachable);
    }
    ChangesState state(const Project& project) const override {
        if (!held.contains(project.id)) return {ChangesState::Kind::loading, std::nullopt};
        return {ChangesState::Kind::ready, held.value(project.id)};
    }
    void watch(const QList<Project>& projects) override { watched << projects; }
};

class RootFixture {
public:
    explicit RootFixture(ProjectLibrary library = {})
        : RootFixture(std::make_shared<InMemoryProjectStore>(std::move(library))) {}
    // Terminals run at the daemon when one is given, else in process.
    explicit RootFixture(std::shared_ptr<ProjectStore> store, std::shared_ptr<TerminalDaemon> daemon = nullptr)
        : store(std::move(store)) {
        projects = std::make_unique<ProjectsModel>(this->store, std::make_shared<PlainFolderResolver>(),
                                                   QUrl::fromLocalFile(directory.path()));
        terminals = std::make_unique<TerminalSessions>(std::move(daemon));
        agents = std::make_unique<AgentMonitor>(std::nullopt, directory.path(), false);
        chats = std::make_unique<ChatsModel>(*terminals);
    }
    ~RootFixture() { close(); }

    QString sceneFolder() const { return directory.filePath(QStringLiteral("Scenes")); }

    RootView& open(bool usesSampleData = false) {
        close();
        storage = std::make_unique<Platform::SceneStorage>(sceneFolder(), window, executor);
        WindowNeighbours neighbours{
            realDocuments ? realDocuments : std::shared_ptr<WindowDocuments>(documents),
            watchesRepositories ? std::shared_ptr<WindowChanges>(std::make_shared<MonitoredChanges>(monitor)) : changes,
            std::make_shared<SourceControlGit>(sourceControl), linkedSessions};
        root = std::make_unique<RootView>(
            RootView::Models{
                *projects, *terminals, *agents, *chats, files, neighbours, appearance, nullptr, reviewNotes, {}},
            storage.get(), usesSampleData, executor);
        regions = std::make_unique<WindowRegions>(*root);
        return *root;
    }
    // The window closes: its values reach the disk.
    void close() {
        regions.reset();
        root.reset();
        storage.reset();
    }
    void load() { waitFor(projects->load()); }

    QTemporaryDir directory;
    const QUuid window = QUuid::createUuid();
    Platform::FakeMainExecutor executor;
    std::shared_ptr<ProjectStore> store;
    std::unique_ptr<ProjectsModel> projects;
    std::unique_ptr<TerminalSessions> terminals;
    std::unique_ptr<AgentMonitor> agents;
    // No Mac is linked: the list lives in the fixture's folder and nothing is loaded.
    LinkedMacs linkedMacs{directory.filePath(QStringLiteral("linked-macs.json")),
                          directory.filePath(QStringLiteral("linked")), QStringLiteral("Mac"),
                          [] { return Platform::finished(std::optional<MachineLink::Identity>()); }};
    std::shared_ptr<LinkedSessions> linkedSessions = std::make_shared<LinkedSessions>(linkedMacs);
    std::unique_ptr<ChatsModel> chats;
    // On the application's own loop: a tree's listing may answer after a test's clock is gone.
    FilesModel files;
    std::shared_ptr<FakeDocuments> documents = std::make_shared<FakeDocuments>();
    // The window lists these documents instead of `documents` when set.
    std::shared_ptr<WindowDocuments> realDocuments;
    std::shared_ptr<FakeChanges> changes = std::make_shared<FakeChanges>();
    // The window reads the real changes monitor, over real repositories, instead of `changes`.
    bool watchesRepositories = false;
    // This computer's host for the real monitor; none leaves local projects unread.
    WorkspaceHosts::LocalHost localHost = LocalWorkspaceHost::withLoginShell;
    WorkspaceHosts hosts{[this]() -> std::shared_ptr<WorkspaceHost> { return localHost ? localHost() : nullptr; }};
    ChangesMonitor monitor{hosts, executor};
    SourceControlModel sourceControl{monitor, executor};
    // The window's look; none keeps the system's.
    AppearanceModel* appearance = nullptr;
    ReviewNotesModel reviewNotes{std::make_shared<InMemoryReviewNoteStore>(), executor};
    std::unique_ptr<Platform::SceneStorage> storage;
    std::unique_ptr<RootView> root;
    // Built beside the root view as a window builds them.
    std::unique_ptr<WindowRegions> regions;
};

// Runs the event loop and the fake clock's posted work, redrawing the window, until the condition holds.
template <class Condition>
bool settleUntil(RootFixture& fixture, Condition condition) {
    QDeadlineTimer bound(std::chrono::minutes(2));
    while (!condition() && !bound.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        fixture.executor.runPosted();
        fixture.root->update();
    }
    return condition();
}

// The window's update after model changes: queued updates run, then one more.
inline void settle(RootView& root) {
    QCoreApplication::processEvents();
    root.update();
}

// Writes a file for a test's documents to open.
inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What the window would publish for its menus now.
inline MenusRegion::Actions menuActions(RootFixture& fixture) {
    MenusRegion& menus = fixture.regions->menus();
    return menus.actions(menus.menus(fixture.root->items().sections()));
}

inline Project makeProject(const QString& name, const QString& path) {
    Project project;
    project.id = QUuid::createUuid();
    project.name = name;
    project.path = path;
    project.kind = Project::Kind::git;
    project.addedAt = QDateTime::currentDateTimeUtc();
    return project;
}

inline Session makeSession(const Project& project, std::optional<QUuid> task = std::nullopt,
                           std::optional<QString> directory = std::nullopt) {
    Session session;
    session.id = QUuid::createUuid();
    session.projectID = project.id;
    session.directory = directory.value_or(project.path);
    session.createdAt = QDateTime::currentDateTimeUtc();
    session.task = task;
    return session;
}

// A project over a folder holding one text file, with one terminal, in a fixture whose
// documents are the real model's, asking the application's question before a file outside opens.
struct FileProject {
    QTemporaryDir folder;
    Project project = makeProject(QStringLiteral("app"), folder.path());
    RootFixture fixture{ProjectLibrary{{project}, {makeSession(project)}, {}}};
    std::shared_ptr<DocumentsModel> documents = std::make_shared<DocumentsModel>(
        DocumentsModel::LinkActions{{}, {}, [](const QString& path, std::function<void()> open) {
                                        ExternalLink::confirmFile(path, std::move(open));
                                    }});

    FileProject(const QString& name, const QByteArray& text) {
        EXPECT_TRUE(writeFile(folder.filePath(name), text));
        fixture.realDocuments = documents;
    }
    DocumentTarget file(const QString& name) const { return DocumentTarget::file(folder.path(), name); }
};

inline ProjectTask makeTask(const Project& project, const QString& name) {
    ProjectTask task;
    task.id = QUuid::createUuid();
    task.projectID = project.id;
    task.name = name;
    task.branch = name;
    task.path = project.path + QStringLiteral("-") + name;
    task.createdAt = QDateTime::currentDateTimeUtc();
    return task;
}

// Two projects: "app" with two sessions and a task with one, "docs" with one session.
struct TwoProjects {
    Project app = makeProject(QStringLiteral("app"), QStringLiteral("/work/app"));
    Project docs = makeProject(QStringLiteral("docs"), QStringLiteral("/work/docs"));
    ProjectTask task = makeTask(app, QStringLiteral("fix"));
    Session first = makeSession(app);
    Session second = makeSession(app);
    Session inTask = makeSession(app, task.id, task.path);
    Session other = makeSession(docs);

    ProjectLibrary library() const { return {{app, docs}, {first, second, inTask, other}, {task}}; }
};

// A window opened on a loaded library, after its first display.
inline RootView& loadedWindow(RootFixture& fixture) {
    fixture.load();
    RootView& root = fixture.open();
    settle(root);
    return root;
}

}  // namespace root_test
