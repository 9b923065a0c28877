/*
 * Keeps one detail widget in the column's layout and decides at each refresh whether it may stay.
 * refresh() reads the region's detail and announces the titles; workspaces and linked sessions
 * then feed a kept view where they can, and the other kinds are rebuilt through setDetail() when
 * their identity differs. identity_ says what the current widget stands for, so the two must
 * change together. Document views for a linked session are made through content().
 */
#include "Tolva/Window/DetailColumn.h"

#include "Files/Documents/DocumentView.h"
#include "Platform/Desktop/KeyEquivalents.h"
#include "Preferences/AppearanceModel.h"
#include "Projects/Creation/WelcomeView.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Terminal/Surface/TerminalSurfaceView.h"
#include "Terminal/Surface/TerminalView.h"
#include "Tolva/Window/Regions/DetailRegion.h"
#include "Tolva/Window/RootView.h"
#include "Tolva/Window/WorkspaceDetail.h"
#include "TolvaUI/Controls/EmptyState.h"

#include <QLayout>

DetailColumn::DetailColumn(RootView& root, DetailRegion& region, Platform::UserDefaults& defaults, QLayout& column,
                           QObject* parent)
    : QObject(parent), root_(root), region_(region), column_(column), documents_(root, defaults) {
    // Connecting shows nothing by itself: detail_ stays null until the first refresh.
    connect(&region_, &WindowRegion::changed, this, &DetailColumn::refresh);
    if (AppearanceModel* appearance = root_.models().appearance) {
        // Open documents take a new code theme or font.
        connect(appearance, &AppearanceModel::settingsChanged, this, &DetailColumn::refresh);
        connect(appearance, &AppearanceModel::appliedColorsChanged, this, &DetailColumn::refresh);
    }
}

// Takes a widget already built and deletes the old one, which also removes it from the layout. On
// the first call detail_ is null and the delete does nothing. The layout gives the new widget its
// parent.
void DetailColumn::setDetail(QWidget* widget, const QString& identity) {
    identity_ = identity;
    delete detail_;
    detail_ = widget;
    column_.addWidget(widget);
}

void DetailColumn::refresh() {
    using Kind = DetailRegion::Detail::Kind;
    const DetailRegion::Detail shown = region_.detail();
    // Sent before any return below, since the titles can change while the view stays. The subtitle
    // is the item's directory, else the project's name, else none.
    emit titled(shown.item ? shown.item->title : QString(),
                shown.item && shown.item->directory
                    ? shown.item->directory
                    : (shown.project ? std::optional(shown.project->name) : std::nullopt));

    if (shown.kind == Kind::workspace) {
        showWorkspace(*shown.workspace, *shown.workspaceProject);
        return;
    }
    if (shown.kind == Kind::linkedSession) {
        showLinkedSession();
        return;
    }
    // The kind alone identifies a detail without an item; an item adds its id, as in "3:{id}"
    // against plain "3", so another item gets a view of its own.
    QString identity = QString::number(int(shown.kind));
    if (shown.item) identity += u':' + shown.item->id.toString();
    // An unchanged detail is left alone, so a repeated announcement does not replace a running
    // terminal view.
    if (identity == identity_) return;

    TerminalSessions& terminals = root_.models().terminals;
    switch (shown.kind) {
    // This kind and the workspace returned above and do not get here.
    case Kind::linkedSession: return;
    case Kind::notConnected:
        setDetail(new EmptyState(QStringLiteral("desktopcomputer"), tr("Not Connected"),
                                 tr("This session is on another computer that isn't connected right now, or it was "
                                    "closed there.")),
                  identity);
        return;
    case Kind::sample:
        setDetail(new TerminalView(*terminals.openSession(shown.item->id, folderURL(shown.project->path))), identity);
        return;
    case Kind::workspace: return;
    case Kind::welcome: setDetail(new WelcomeView(root_.models().projects), identity); return;
    case Kind::noTerminal:
        setDetail(new EmptyState(QStringLiteral("sidebar.left"), tr("No Terminal Selected"),
                                 Platform::KeyEquivalents::hint(
                                     tr("Choose a project in the sidebar, or start a new terminal with ⌘N."))),
                  identity);
        return;
    }
}

// One view for the linked sessions; another target changes its content, not the view.
void DetailColumn::showLinkedSession() {
    WindowLinkedSessions& linked = *root_.models().neighbours.linked;
    const auto shown = linked.selectedPresentation();
    // Without a presentation the widget already there stays, and so does its identity.
    if (!shown) return;
    const std::optional<OpenDocument> document = root_.items().linkedDocument();
    LinkedSessionView::Inputs inputs{*linked.selection(), *shown, region_.linkedDocumentTabs(*shown),
                                     document ? documents_.key(*document, shown->project) : QString()};
    const QString identity = QStringLiteral("linked");
    // The pointer is tested as well as the identity, because it turns null when the view is
    // deleted.
    if (identity == identity_ && linkedView_) {
        linkedView_->setInputs(std::move(inputs));
        // Read after setInputs(), so this is the content for the new inputs. A document view also
        // needs the current theme and changes, which are not part of its key; other content fails
        // the cast and is left alone.
        if (auto* view = qobject_cast<DocumentView*>(linkedView_->content()); view && document)
            documents_.update(*view, *document, shown->project);
        return;
    }
    LinkedSessionView::Actions actions;
    actions.closeDocument = [this](const QUuid& document) { root_.closeDocument(document); };
    actions.pinDocument = [this](const QUuid& document) { root_.models().neighbours.documents->pin(document); };
    actions.openLink = [this](const TextLink& link) {
        // Looked up when the link is opened, not captured, because the selection can move on while
        // this view is kept.
        if (const auto presented = root_.models().neighbours.linked->selectedPresentation())
            region_.openLinkedLink(link, *presented);
    };
    auto* view = new LinkedSessionView(linked, root_.models().projects, std::move(inputs), this, std::move(actions),
                                       root_.models().voice);
    linkedView_ = view;
    setDetail(view, identity);
}

// The document picked beside the linked session, over the session's project there.
QWidget* DetailColumn::content(const QUuid& document) {
    // Both are looked up at the call. If either is gone, an empty widget stands in, so the caller
    // still gets one.
    const auto presented = root_.models().neighbours.linked->selectedPresentation();
    const auto open = root_.models().neighbours.documents->document(document);
    if (!presented || !open) return new QWidget;
    return documents_.make(*open, presented->project);
}

// One panes view per shown workspace; later changes reach it as layouts and items.
void DetailColumn::showWorkspace(const QUuid& workspace, const Project& project) {
    const QString identity = QStringLiteral("workspace:") + workspace.toString();
    if (identity == identity_ && workspace_) {
        workspace_->update(project);
        return;
    }
    // The column shows the panes widget, not this object, so workspace_ keeps the way back to it
    // for later updates.
    auto* shown = new WorkspaceDetail(root_, region_, documents_, workspace, project);
    workspace_ = shown;
    setDetail(&shown->panes(), identity);
}
