/*
 * Builds the tab views on demand, keeps them in a stack and feeds them the host's inputs. setTab()
 * leads to ensureLayer(), which makes a missing view through makeLayer() and brings it to the
 * front. setInputs() compares the new inputs with the old, rebuilds the views bound to a replaced
 * tree, hands the rest on and then applies a new request, which may switch the tab and start an
 * asynchronous reveal. The raw view pointers are null while their view doesn't exist.
 */
#include "Files/SidePanel/SidePanel.h"

#include "Files/Changes/ChangesListView.h"
#include "Files/FileTree/FileTransferBar.h"
#include "Files/Documents/WindowDocuments.h"
#include "Files/FileTree/FileTreeModel.h"
#include "Files/SidePanel/FileTreeView.h"
#include "Files/SidePanel/PanelIconButton.h"
#include "Files/SidePanel/PanelTabBar.h"
#include "Files/SidePanel/PanelTextField.h"
#include "Files/SidePanel/SearchPanel.h"
#include "Files/SourceControl/LoginShellEnvironment.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Controls/QuietIconButton.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

QWidget* noFolder() {
    return new EmptyState(QStringLiteral("folder"), QObject::tr("No Folder"),
                          QObject::tr("Choose a project in the sidebar."));
}

}  // namespace

bool InspectorPanel::Inputs::isSameAs(const Inputs& other) const {
    // A request counts by its id alone: the same id with another path or tab is no change, and two
    // absent requests are equal.
    const auto id = [](const std::optional<InspectorRequest>& request) {
        return request ? std::optional(request->id) : std::nullopt;
    };
    return id(request) == id(other.request) && tree == other.tree && changes == other.changes &&
           project == other.project;
}

InspectorPanel::InspectorPanel(Inputs inputs, InspectorTab tab, WindowDocuments* documents, ChangesEnvironment changes,
                               QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), tab_(tab), documents_(documents), changesEnvironment_(changes),
      tabBar_(new InspectorTabBar(tab, this)), stack_(new QStackedLayout) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabBar_);
    layout->addLayout(stack_, 1);
    connect(tabBar_, &InspectorTabBar::tabChosen, this, [this](InspectorTab tab) {
        // This has to come first, since on the first visit it is what creates searchPanel_;
        // without a tree that stays null and nothing is focused.
        setTab(tab);
        // Choosing Search is asking to type a query.
        if (tab == InspectorTab::search && searchPanel_) searchPanel_->focusQuery();
    });
    ensureLayer(tab_);
}

InspectorPanel::~InspectorPanel() {
    // The window may have put the tab bar into its title band.
    delete tabBar_;
}

void InspectorPanel::setInputs(Inputs inputs) {
    // The comparisons have to be made before the move below replaces inputs_.
    const bool same = inputs.isSameAs(inputs_);
    const bool newRequest = (inputs.request ? std::optional(inputs.request->id) : std::nullopt) !=
                            (inputs_.request ? std::optional(inputs_.request->id) : std::nullopt);
    const bool newTree = inputs.tree != inputs_.tree;
    inputs_ = std::move(inputs);
    if (same) {
        // New callbacks only.
        if (fileTree_) fileTree_->setActions(inputs_.actions);
        if (searchPanel_) searchPanel_->setActions(inputs_.actions);
        if (changesList_) changesList_->setInputs(inputs_.project, inputs_.actions);
        return;
    }
    ++applications_;
    // Selection and scroll target name paths of the old tree, so they go with it. The rebuild
    // comes before handOnInputs() so that the fresh views get their statuses and focus request
    // there.
    if (newTree) {
        selection_.clear();
        scrollTarget_.reset();
        rebuildTreeLayers();
    }
    handOnInputs();
    if (newRequest) applyRequest();
}

void InspectorPanel::handOnInputs() {
    if (fileTree_) {
        fileTree_->setActions(inputs_.actions);
        fileTree_->setStatuses(FileStatusIndex::make(
            inputs_.changes.kind == ChangesState::Kind::ready ? inputs_.changes.changes : std::nullopt));
    }
    if (searchPanel_) {
        searchPanel_->setActions(inputs_.actions);
        const bool asksForSearch = inputs_.request && inputs_.request->tab == InspectorTab::search;
        searchPanel_->setFocusRequest(asksForSearch ? std::optional(inputs_.request->id) : std::nullopt);
    }
    if (changesList_) changesList_->setInputs(inputs_.project, inputs_.actions);
}

void InspectorPanel::setTab(InspectorTab tab) {
    const bool changed = tab != tab_;
    tab_ = tab;
    tabBar_->setTab(tab);
    ensureLayer(tab);
    if (changed) emit tabChanged(tab);
}

void InspectorPanel::ensureLayer(InspectorTab tab) {
    visited_.insert(tab);
    if (!layers_.contains(tab)) {
        QWidget* layer = makeLayer(tab);
        layers_.insert(tab, layer);
        stack_->addWidget(layer);
        // A new view has only what its constructor took; statuses and the focus request reach it
        // here.
        handOnInputs();
    }
    stack_->setCurrentWidget(layers_.value(tab));
    if (fileTree_) fileTree_->setTabVisible(tab_ == InspectorTab::files);
}

// Without a tree, Files and Search get a placeholder and their view pointers stay null;
// rebuildTreeLayers() swaps it once a tree arrives. Changes needs no tree.
QWidget* InspectorPanel::makeLayer(InspectorTab tab) {
    switch (tab) {
    case InspectorTab::files: return inputs_.tree ? makeFilesLayer() : noFolder();
    case InspectorTab::search:
        if (!inputs_.tree) return noFolder();
        searchPanel_ = new SearchPanel(inputs_.tree->search(), inputs_.actions);
        return searchPanel_;
    case InspectorTab::changes:
        changesList_ =
            new ChangesListView(changesEnvironment_, LoginShellEnvironment::shared(), inputs_.project, inputs_.actions);
        return changesList_;
    }
    return new QWidget;
}

QWidget* InspectorPanel::makeFilesLayer() {
    FileTreeModel& tree = *inputs_.tree;
    auto* layer = new QWidget;
    auto* column = new QVBoxLayout(layer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(14, 0, 14, 6);
    toolbar->setSpacing(4);
    // The callbacks hold a guarded pointer because the panel doesn't own the model, which can go
    // away while the buttons are still there.
    const QPointer<FileTreeModel> model = &tree;
    filter_ = new InspectorTextField(tr("Filter Files"));
    connect(filter_, &InspectorTextField::edited, this, [model](const QString& text) {
        if (model) model->setNameFilter(text);
    });
    toolbar->addWidget(filter_, 1);
    toolbar->addWidget(InspectorIconButton::make(tr("New File…"), QStringLiteral("doc.badge.plus"), [model] {
        if (model) model->beginCreate(QString(), false);
    }));
    toolbar->addWidget(InspectorIconButton::make(tr("New Folder…"), QStringLiteral("folder.badge.plus"), [model] {
        if (model) model->beginCreate(QString(), true);
    }));
    upload_ = InspectorIconButton::make(tr("Upload Files…"), QStringLiteral("tray.and.arrow.up"), [model] {
        if (model) FileTransferBar::chooseUpload(QString(), *model);
    });
    toolbar->addWidget(upload_);
    column->addLayout(toolbar);
    fileTree_ = new FileTreeView(tree, documents_);
    connect(fileTree_, &FileTreeView::selectionEdited, this,
            [this](const QSet<QString>& selection) { selection_ = selection; });
    column->addWidget(fileTree_, 1);
    transferBar_ = new FileTransferBar([model] {
        if (model) model->dismissTransfer();
    });
    column->addWidget(transferBar_);
    // The connection ends with the layer, when another tree takes its place.
    connect(&tree, &FileTreeModel::changed, layer, [this] { refreshFilesToolbar(); });
    // The signal tells only of later changes, so the present state is read once here.
    refreshFilesToolbar();
    return layer;
}

void InspectorPanel::refreshFilesToolbar() {
    FileTreeModel* tree = inputs_.tree;
    // The check on filter_ covers all three widgets, as makeFilesLayer() makes them together and
    // rebuildTreeLayers() clears them together.
    if (!tree || !filter_) return;
    filter_->showText(tree->nameFilter());
    upload_->setEnabled(!tree->isTransferring());
    transferBar_->setVisible(tree->transfer().has_value());
    if (tree->transfer()) transferBar_->setTransfer(*tree->transfer());
}

void InspectorPanel::rebuildTreeLayers() {
    for (const InspectorTab tab : {InspectorTab::files, InspectorTab::search}) {
        QWidget* old = layers_.take(tab);
        if (!old) continue;
        if (tab == InspectorTab::files) {
            // Cleared before the delete, so that nothing running during the destruction reaches a
            // half-destroyed view through them.
            fileTree_ = nullptr;
            filter_ = nullptr;
            upload_ = nullptr;
            transferBar_ = nullptr;
        } else {
            searchPanel_ = nullptr;
        }
        stack_->removeWidget(old);
        delete old;
    }
    // Only visited tabs are made again: with Files and Changes visited, Files is rebuilt, Search
    // waits for its first visit and the Changes view is kept.
    for (const InspectorTab tab : {InspectorTab::files, InspectorTab::search})
        if (visited_.contains(tab)) {
            QWidget* layer = makeLayer(tab);
            layers_.insert(tab, layer);
            stack_->addWidget(layer);
        }
    stack_->setCurrentWidget(layers_.value(tab_));
    if (fileTree_) fileTree_->setTabVisible(tab_ == InspectorTab::files);
}

void InspectorPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The constructor only stores its request, so the first show is what applies it; later shows
    // return to the request's tab but don't repeat a reveal.
    applyRequest();
}

void InspectorPanel::applyRequest() {
    if (!inputs_.request) return;
    // A copy, because setTab() emits tabChanged and a handler may replace inputs_ meanwhile.
    const InspectorRequest request = *inputs_.request;
    if (request.tab != tab_) setTab(request.tab);
    if (!request.reveal || revealedRequest_ == request.id || !inputs_.tree) return;
    // Marked before the launch, so that a second call during the reveal doesn't start another;
    // without a tree the request stays unmarked and can still be revealed later.
    revealedRequest_ = request.id;
    Platform::launch(this, revealing(inputs_.tree, *request.reveal));
}

// The parameters are taken by value since they have to outlive the suspension, and fileTree_ is
// checked after it because the view may be gone by then. An empty path clears the selection and
// the scroll target. Any other path gets a new id each time, so revealing the same one twice still
// makes a different target.
Platform::Task<> InspectorPanel::revealing(QPointer<FileTreeModel> tree, QString path) {
    co_await tree->reveal(path);
    applySelection(path.isEmpty() ? QSet<QString>() : QSet<QString>{path});
    scrollTarget_ = path.isEmpty() ? std::nullopt : std::optional(FileTreeScroll{path, QUuid::createUuid()});
    if (fileTree_) fileTree_->setScrollTarget(scrollTarget_);
}

void InspectorPanel::applySelection(QSet<QString> selection) {
    selection_ = std::move(selection);
    if (fileTree_) fileTree_->setSelection(selection_);
}
