/*
 * Shows a file tree as one of three pages, a spinner, a message or a list of rows, and turns
 * mouse, menu and drop events into model calls. The model's change signal runs refresh, which
 * picks the page, and showList rebuilds the rows from the model plus the view's own statuses, drop
 * target and edit state. Input travels the other way, from the list through click, the event
 * filter or the edit field to the model. The model may go before the view, and a commit may
 * outlast the view, so callbacks hold guarded pointers and check them.
 */
#include "Files/SidePanel/FileTreeView.h"

#include "Files/Documents/WindowDocuments.h"
#include "Files/FileTree/FileTransferBar.h"
#include "Files/FileTree/FileTreeDropDelegate.h"
#include "Files/FileTree/FileTreeModel.h"
#include "Files/SidePanel/FileTreeMenus.h"
#include "Files/SidePanel/FileTreeRows.h"
#include "TolvaUI/Controls/AlertPresenter.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Controls/InkTint.h"
#include "TolvaUI/Controls/PanelButton.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace ControlPainting;

namespace {

// The page starts without a parent and is taken over when the constructor adds it to the stacked
// layout. The ink is therefore read from the owner, not from the page.
QWidget* centredSpinner(QWidget* owner) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* spinner = new SpinningArc(ViewEnvironment::ink(*owner, InkLevel::secondary), 1.5, IndicatorClock::shared());
    spinner->setFixedSize(16, 16);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    return page;
}

}  // namespace

// The rows. A press and release on one row is a click on it; the outline of a drop on the root
// goes around them all.
class FileTreeView::List final : public QListView {
public:
    // Runs while the view is still being constructed, so it may store the owner but not use it:
    // the members declared after list_ don't exist yet.
    explicit List(FileTreeView& owner) : owner_(owner) {
        // Lets the list measure one row and use that height for all, so the delegate has to keep
        // its rows equally high.
        setUniformItemSizes(true);
        InspectorStyle::setUpRowList(*this);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setFocusPolicy(Qt::NoFocus);
    }

    // Written by setDropTarget, which also asks for the repaint that makes a change visible.
    bool isRootTarget = false;

    // Takes a point in viewport coordinates. It gives null beside the drawn part of a row and also
    // on the row of an entry being created, which has no node to act on.
    const FileTreeShownRow* rowAt(QPoint at) const {
        const QModelIndex index = indexAt(at);
        if (!index.isValid() || !FileTreeRowDelegate::rowRect(visualRect(index)).contains(at)) return nullptr;
        const FileTreeShownRow* shown = owner_.rows_->row(index.row());
        return shown && shown->display.kind == FileTreeDisplayRow::Kind::node ? shown : nullptr;
    }
    // The drag-out learns which entry is under the mouse.
    void hover(const FileTreeShownRow* shown) {
        // Keeps at most one entry hovered: the old one is told it is left before the new one is
        // told it is entered. Moves within the same row stop at the comparison.
        const std::optional<FileNode> node = shown ? std::optional(shown->display.row.node) : std::nullopt;
        if (node == hovered_ || !owner_.model_) return;
        if (hovered_) owner_.dragOut_.hover(*hovered_, *owner_.model_, false);
        hovered_ = node;
        if (hovered_) owner_.dragOut_.hover(*hovered_, *owner_.model_, true);
    }

protected:
    bool event(QEvent* event) override {
        // The rows are drawn in the ink: again whenever it changes.
        if (event->type() == ViewEnvironment::changeEvent()) viewport()->update();
        return QListView::event(event);
    }
    bool viewportEvent(QEvent* event) override {
        // No move event follows once the mouse is outside, so the last hovered row has to be let
        // go here.
        if (event->type() == QEvent::Leave) hover(nullptr);
        return QListView::viewportEvent(event);
    }
    // The base class is not called, so the list view's own selection and dragging don't start. The
    // path is kept instead of the row pointer, because a refresh between press and release can
    // replace the rows.
    void mousePressEvent(QMouseEvent* event) override {
        const FileTreeShownRow* shown = rowAt(event->position().toPoint());
        pressed_ =
            event->button() == Qt::LeftButton && shown ? std::optional(shown->display.row.node.path) : std::nullopt;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Emptied whatever the outcome, so a press counts for one release. The second release of a
        // double-click follows no new press, finds nothing here and doesn't click the row again.
        const std::optional<QString> pressed = std::exchange(pressed_, std::nullopt);
        event->accept();
        const FileTreeShownRow* shown = rowAt(event->position().toPoint());
        if (event->button() != Qt::LeftButton || !shown || pressed != shown->display.row.node.path) return;
        // A copy, because click changes the selection and may toggle a folder, and both can lead
        // to new rows while the node is still in use.
        const FileNode node = shown->display.row.node;
        owner_.click(node, event->modifiers());
    }
    // Acts on files alone. The first press and release have already gone through click, so the
    // file is selected by the time it opens.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        event->accept();
        const FileTreeShownRow* shown = rowAt(event->position().toPoint());
        if (event->button() != Qt::LeftButton || !shown) return;
        const FileNode& node = shown->display.row.node;
        if (!node.isDirectory && owner_.actions_.open) owner_.actions_.open(node);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        QListView::mouseMoveEvent(event);
        hover(rowAt(event->position().toPoint()));
    }
    void paintEvent(QPaintEvent* event) override {
        QListView::paintEvent(event);
        // The rows are painted first, so the outline lies on top of them.
        if (!isRootTarget) return;
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        // The pen is 2 wide and centred on the path, so an inset of 1 keeps the whole stroke
        // inside the viewport: at the top it covers 0 to 2.
        outline.addRoundedRect(
            QRectF(viewport()->rect())
                .adjusted(FileTreeRowDelegate::listPadding + 1, 1, -FileTreeRowDelegate::listPadding - 1, -1),
            6, 6);
        painter.setPen(QPen(InterfaceStyle::platformAccentColor(), 2));
        painter.drawPath(outline);
    }

private:
    FileTreeView& owner_;
    // Path of the row under the last left press; empty when that press missed the rows or has been
    // used up.
    std::optional<QString> pressed_;
    // The entry last reported to the drag-out as hovered, kept so that the same entry can be
    // reported as left.
    std::optional<FileNode> hovered_;
};

// Gathers what the menus need from the view's private state. It dereferences the model, so callers
// must know that the model is alive.
struct FileTreeView::MenuContext {
    static FileTreeMenus::Context of(const FileTreeView& view) {
        // The menu functions are const but deleting is not, hence the cast. The guarded pointer
        // covers a menu entry chosen after the view is gone.
        return {*view.model_, view.actions_, view.selection_, view.listedNodes_,
                [self = QPointer(const_cast<FileTreeView*>(&view))](QList<FileNode> nodes) {
                    if (self) self->confirmDeletion(std::move(nodes));
                }};
    }
};

// The list is created last, after the rows model it will show. The pages get their parent from the
// stacked layout further down, and refresh comes at the very end because it touches all of them.
FileTreeView::FileTreeView(FileTreeModel& model, WindowDocuments* documents, QWidget* parent)
    : QWidget(parent), model_(&model), documents_(documents), pages_(new QStackedLayout(this)),
      spinnerPage_(centredSpinner(this)), emptyPage_(new QWidget), listPage_(new QWidget), truncation_(new QLabel),
      leftOut_(new QLabel), watchLimit_(new QLabel), rows_(new FileTreeRowsModel(this)), list_(new List(*this)) {
    new QVBoxLayout(emptyPage_);
    emptyPage_->layout()->setContentsMargins(0, 0, 0, 0);
    auto* listLayout = new QVBoxLayout(listPage_);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    // The three notices sit above the list and share one look. Plain text keeps Qt from reading
    // any markup into them.
    for (QLabel* notice : {truncation_, leftOut_, watchLimit_}) {
        notice->setTextFormat(Qt::PlainText);
        notice->setWordWrap(true);
        notice->setFont(designFont(notice->font(), 10));
        notice->setContentsMargins(14, 0, 14, 4);
        InkTint::apply(*notice, InkLevel::tertiary);
        listLayout->addWidget(notice);
    }
    truncation_->setText(tr("Showing the first ") + QString::number(FileTreeModel::matchLimit) + tr(" files"));
    watchLimit_->setText(tr("This computer's limit of watched folders is reached: changes in some open folders "
                            "show only after Refresh."));
    watchLimit_->hide();
    // One argument fills both places marked %1, so the two numbers in the sentence can't differ.
    leftOut_->setText(tr("Folders of more than %1 entries show the first %1.").arg(FileTreeModel::listingLimit));
    leftOut_->hide();
    // The stretch gives the list all the height that the visible notices leave.
    listLayout->addWidget(list_, 1);
    list_->setModel(rows_);
    list_->setItemDelegate(new FileTreeRowDelegate(*rows_, *list_));
    // Menus and drops reach a scroll area at its viewport, so eventFilter watches that widget and
    // not the list itself.
    list_->viewport()->installEventFilter(this);
    list_->viewport()->setAcceptDrops(true);
    pages_->addWidget(spinnerPage_);
    pages_->addWidget(emptyPage_);
    pages_->addWidget(listPage_);
    connect(&model, &FileTreeModel::changed, this, &FileTreeView::refresh);
    dragOut_.selectedPaths = selection_;
    // The model may already hold a loaded tree and send no signal for it, so the first page is
    // chosen here.
    refresh();
}

// The clock is shared and outlives this view, so the viewport is taken off it first. The list
// still exists at this point, as child widgets are deleted later, in the base destructor.
FileTreeView::~FileTreeView() {
    IndicatorClock::shared().detach(list_->viewport());
    if (model_ && pollKey_ && model_->pollsForChanges()) model_->stopPolling();
}

void FileTreeView::setStatuses(FileStatusIndex statuses) {
    // Equal statuses would give the same rows, so the rebuild is skipped.
    if (statuses_ == statuses) return;
    statuses_ = std::move(statuses);
    refresh();
}

// Needs no refresh: the actions are looked up when a click, a commit or a menu asks for them.
void FileTreeView::setActions(FileActions actions) { actions_ = std::move(actions); }

// The selection is held in three places, here, in the drag-out and in the rows model, and this
// keeps them equal. The anchor is left as it is.
void FileTreeView::setSelection(QSet<QString> selection) {
    if (selection_ == selection) return;
    selection_ = std::move(selection);
    dragOut_.selectedPaths = selection_;
    rows_->select(selection_);
}

// The route for changes made in the view itself. The anchor is stored even if the set stays the
// same, since it decides the next range click. The signal comes after the state is updated, so a
// listener that hands the set back to setSelection ends at its equality check.
void FileTreeView::editSelection(QSet<QString> selection, std::optional<QString> anchor) {
    anchor_ = std::move(anchor);
    if (selection_ == selection) return;
    setSelection(std::move(selection));
    emit selectionEdited(selection_);
}

void FileTreeView::setTabVisible(bool isVisible) {
    isVisible_ = isVisible;
    updatePolling();
}

void FileTreeView::setScrollTarget(const std::optional<FileTreeScroll>& target) {
    // The same target scrolls once, so setting it again doesn't undo the user's own scrolling.
    // Clearing it in between makes it count as new.
    if (scrollTarget_ == target) return;
    scrollTarget_ = target;
    if (target) scrollTo(target->path, true);
}

const FileTreeShownRow* FileTreeView::row(const QString& identity) const {
    return rows_->row(rows_->indexOf(identity));
}

// In the coordinates of the list's viewport, and an empty rectangle for an entry that isn't
// listed.
QRect FileTreeView::rowRect(const QString& identity) const {
    const int index = rows_->indexOf(identity);
    return index < 0 ? QRect() : FileTreeRowDelegate::rowRect(list_->visualRect(rows_->index(index)));
}

QListView& FileTreeView::list() const { return *list_; }

// A cut folder counts when it and all its ancestors are expanded. For "a/b" the loop checks "a/b",
// then "a", then stops at the empty path of the root. If the root itself is cut, the loop has
// nothing to check and the answer is true.
bool FileTreeView::showsCutFolder() const {
    const QHash<QString, qsizetype>& cut = model_->leftOut();
    return std::any_of(cut.keyBegin(), cut.keyEnd(), [&](const QString& folder) {
        for (QString at = folder; !at.isEmpty(); at = TreePath::parent(at))
            if (!model_->expanded().contains(at)) return false;
        return true;
    });
}

// Asks isHidden instead of isVisible, so the answer doesn't depend on whether the window is on
// screen.
bool FileTreeView::showsWatchLimit() const { return content_ == Content::list && !watchLimit_->isHidden(); }

// Runs at every refresh, so an unchanged key has to return early, or each model change would
// restart the polling. When the retries run out the key changes and polling stops; when the model
// has retries again it changes back and polling starts.
void FileTreeView::updatePolling() {
    if (!model_) return;
    const FileTreePollKey key{model_->root(), isVisible_, model_->retriesExhausted()};
    if (pollKey_ == key) return;
    pollKey_ = key;
    if (!model_->pollsForChanges()) return;
    if (key.isVisible && !key.exhausted)
        model_->startPolling(FileTreeModel::pollInterval, FileTreeModel::rootRetryDelays());
    else
        model_->stopPolling();
}

// Takes ownership of the new state and deletes the previous one, so the page holds one at a time.
// With no rows on show there is nothing left to drag, hence the cancel.
void FileTreeView::showEmptyState(QWidget* state) {
    delete emptyState_;
    emptyState_ = state;
    emptyPage_->layout()->addWidget(state);
    pages_->setCurrentWidget(emptyPage_);
    dragOut_.cancel();
}

// The order of the cases matters: filter results come first, then a root not yet loaded, an
// unreadable root, an empty one, and last the plain rows. Each case but the last returns.
void FileTreeView::refresh() {
    if (!model_) return;
    updatePolling();
    FileTreeModel& model = *model_;
    const bool isRemote = model.pollsForChanges();
    auto show = [this](Content content, QWidget* state) {
        content_ = content;
        showEmptyState(state);
    };
    if (model.hasFilterTerms()) {
        const FileTreeModel::FilteredRows filtered = model.filteredRows();
        // While a long list is matched, the rows of the last terms stay; with none, it spins.
        if (!model.fileList() || (filtered.rows.isEmpty() && model.isMatching())) {
            content_ = Content::loading;
            pages_->setCurrentWidget(spinnerPage_);
            return;
        }
        if (filtered.rows.isEmpty()) {
            // This message has no changing parts, so it is built once and stays while further
            // terms also match nothing.
            if (content_ != Content::noMatches)
                show(Content::noMatches,
                     new EmptyState(QStringLiteral("magnifyingglass"), tr("No Matching Files"), std::nullopt));
            return;
        }
        showList(filtered.rows, true, filtered.truncated);
        return;
    }
    if (!model.hasLoadedRoot()) {
        content_ = Content::loading;
        pages_->setCurrentWidget(spinnerPage_);
        return;
    }
    // The empty path stands for the root. Subfolders that can't be read don't replace the list.
    if (model.unreadable().contains(QString())) {
        const bool exhausted = model.retriesExhausted();
        // A polled tree with retries left says that it is retrying and offers no button. With none
        // left it offers "Retry Connection"; a tree that isn't polled offers "Try Again" straight
        // away.
        const std::optional<QString> description =
            isRemote && !exhausted ? std::optional(tr("Retrying…")) : std::nullopt;
        QList<QWidget*> buttons;
        if (!isRemote || exhausted) {
            auto* retry = new PanelButton(isRemote ? tr("Retry Connection") : tr("Try Again"),
                                          PanelButton::Kind::secondary, false, InterfaceStyle::shared());
            connect(retry, &QAbstractButton::clicked, this, [this] {
                if (model_) model_->retryAfterFailure();
            });
            buttons.append(retry);
        }
        show(Content::unreadable, new EmptyState(QStringLiteral("folder.badge.questionmark"),
                                                 tr("Can't Read This Folder"), description, buttons));
        return;
    }
    QList<FileTreeRow> rows;
    model.appendRows(QString(), 0, false, rows);
    // An entry being created in an empty folder needs the list, because its name field sits in a
    // row.
    if (rows.isEmpty() && !model.editing()) {
        auto button = [this](const QString& title, std::function<void()> action) {
            auto* made = new PanelButton(title, PanelButton::Kind::secondary, false, InterfaceStyle::shared());
            connect(made, &QAbstractButton::clicked, this, std::move(action));
            return made;
        };
        // The buttons capture this guarded pointer, not the model reference, because they can be
        // clicked much later.
        QPointer<FileTreeModel> tree = model_;
        PanelButton* upload = button(tr("Upload Files…"), [tree] {
            if (tree) FileTransferBar::chooseUpload(QString(), *tree);
        });
        upload->setEnabled(!model.isTransferring());
        // Built anew at each refresh, unlike the message for no matches, so that the upload button
        // follows the state of the transfers.
        show(Content::empty,
             new EmptyState(QStringLiteral("folder"), tr("Empty Folder"),
                            tr("Files you or an agent create show up here. You can also drop files in."),
                            {new EmptyStateButtons({button(tr("New File"),
                                                           [tree] {
                                                               if (tree) tree->beginCreate(QString(), false);
                                                           }),
                                                    button(tr("New Folder"),
                                                           [tree] {
                                                               if (tree) tree->beginCreate(QString(), true);
                                                           }),
                                                    upload})}));
        return;
    }
    showList(rows, false, false);
}

// Rebuilds everything from the given rows. The listed paths serve range selection in click, and
// the listed nodes serve the menus, so both must match what is on screen.
void FileTreeView::showList(const QList<FileTreeRow>& rows, bool filtering, bool truncated) {
    const std::optional<FileTreeEdit>& editing = model_->editing();
    // Compared before lastEditing_ is updated at the end; the edit field and the scrolling both
    // depend on the difference.
    const bool editChanged = editing != lastEditing_;
    filtering_ = filtering;
    listedPaths_.clear();
    listedNodes_.clear();
    listedPaths_.reserve(rows.size());
    listedNodes_.reserve(rows.size());
    bool isLoading = false;
    for (const FileTreeRow& row : rows) {
        listedPaths_.append(row.node.path);
        listedNodes_.append(row.node);
        isLoading = isLoading || row.contents == FileTreeRow::Contents::loading;
    }
    QList<FileTreeShownRow> shown;
    // One more than the entries, for the row of a new entry.
    shown.reserve(rows.size() + 1);
    for (FileTreeDisplayRow& row : FileTreeDisplay::rows(rows, editing)) {
        const FileNode& node = row.row.node;
        const auto& statuses = node.isDirectory ? statuses_.folders : statuses_.files;
        // The row of a new entry has no status, so it gets the end iterator, which becomes an
        // empty status below.
        const auto found = row.kind == FileTreeDisplayRow::Kind::node ? statuses.constFind(node.path) : statuses.cend();
        const bool isDropTarget =
            row.kind == FileTreeDisplayRow::Kind::node && node.isDirectory && dropTarget_ == node.path;
        const bool isEditing = row.kind == FileTreeDisplayRow::Kind::node && editing &&
                               editing->kind == FileTreeEdit::Kind::rename && editing->node.path == node.path;
        // The row is moved here, and node refers into it, so the status and both flags are worked
        // out beforehand.
        shown.append(
            {std::move(row), found == statuses.cend() ? std::nullopt : std::optional(*found), isDropTarget, isEditing});
    }
    rows_->show(std::move(shown), filtering ? model_->filterTerms() : QStringList());
    // Has to follow the new rows, as the field is placed by looking up its row in them.
    showEditField(editing, editChanged);
    // Loading folders spin with the shared clock.
    if (isLoading)
        IndicatorClock::shared().attach(list_->viewport());
    else
        IndicatorClock::shared().detach(list_->viewport());
    // The first notice belongs to filter results and the second to the plain tree, so these two
    // never show together. The watch limit can show with either.
    truncation_->setVisible(filtering && truncated);
    leftOut_->setVisible(!filtering && showsCutFolder());
    watchLimit_->setVisible(model_->watchLimitReached());
    content_ = Content::list;
    if (pages_->currentWidget() != listPage_) {
        pages_->setCurrentWidget(listPage_);
        // A hidden view leaves this to showEvent, so the monitor isn't installed while nothing can
        // be dragged.
        if (isVisible()) dragOut_.installMonitor();
    }
    lastEditing_ = editing;
    // Scrolls when the creation begins and not at later refreshes, which would otherwise pull the
    // list back to the new row.
    if (editChanged && editing && editing->kind == FileTreeEdit::Kind::create)
        scrollTo(FileTreeDisplayRow::creatingIdentity, false);
}

void FileTreeView::showEditField(const std::optional<FileTreeEdit>& editing, bool editChanged) {
    QString identity;
    if (editing)
        identity =
            editing->kind == FileTreeEdit::Kind::create ? FileTreeDisplayRow::creatingIdentity : editing->node.path;
    const int index = identity.isEmpty() ? -1 : rows_->indexOf(identity);
    // The field stays through a refresh if the edit is the same and it still sits in the same row;
    // otherwise a model change would throw away a half-typed name.
    const bool keeps = editField_ && !editChanged && index >= 0 && editIndex_ == rows_->index(index) &&
                       list_->indexWidget(editIndex_) == editField_;
    if (editField_ && !keeps) {
        // The view lets go of its widget later; out of the tree at once.
        QWidget* field = editField_;
        // The index is invalid when its row was removed, and then the view can't be asked to drop
        // the widget.
        if (editIndex_.isValid() && list_->indexWidget(editIndex_) == field)
            list_->setIndexWidget(editIndex_, nullptr);
        else
            field->deleteLater();
        field->hide();
        field->setParent(nullptr);
        // Deletion comes later, so the guarded pointer wouldn't be empty yet, and the check below
        // would take the old field for a kept one.
        editField_ = nullptr;
    }
    if (index < 0 || editField_) return;
    editIndex_ = rows_->index(index);
    editField_ = makeEditField(rows_->rows()[index].display);
    list_->setIndexWidget(editIndex_, editField_);
}

// A new entry starts with an empty name, a rename with the present one. Both callbacks do nothing
// if the model or the view has gone by the time the field calls them.
QWidget* FileTreeView::makeEditField(const FileTreeDisplayRow& row) {
    QPointer<FileTreeModel> tree = model_;
    const auto cancel = [tree] {
        if (tree) tree->cancelEdit();
    };
    const auto commit = [self = QPointer(this)](const QString& name) {
        if (self) self->commit(name);
    };
    if (row.kind == FileTreeDisplayRow::Kind::creating)
        return new FileTreeEditRow(row.depth,
                                   row.isDirectory ? FileIconView::Kind::folder({}) : FileIconView::Kind::file({}),
                                   QString(), false, commit, cancel);
    const FileNode& node = row.row.node;
    return new FileTreeEditRow(
        row.row.depth, node.isDirectory ? FileIconView::Kind::folder(node.name) : FileIconView::Kind::file(node.name),
        node.name, !node.isDirectory, commit, cancel);
}

// The selection is edited first and the click acts afterwards, if the selection rules say so. The
// model is checked in between because listeners to the selection signal run there. While
// filtering, folders open and close through a separate call.
void FileTreeView::click(const FileNode& node, Qt::KeyboardModifiers modifiers) {
    const FileTreeDisplay::Selection chosen =
        FileTreeDisplay::click(selection_, anchor_, node.path, modifiers, listedPaths_);
    editSelection(chosen.paths, chosen.anchor);
    if (!chosen.acts || !model_) return;
    if (!node.isDirectory) {
        if (actions_.preview) actions_.preview(node);
    } else if (filtering_) {
        model_->toggleFilterFolder(node.path);
    } else {
        model_->toggle(node.path);
    }
}

// A path that is no longer listed gives an empty menu.
QList<MenuEntry> FileTreeView::rowMenu(const QString& path) const {
    for (const FileNode& node : listedNodes_)
        if (node.path == path) return FileTreeMenus::rowMenu(node, MenuContext::of(*this));
    return {};
}

QList<MenuEntry> FileTreeView::emptyAreaMenu() const { return FileTreeMenus::emptyAreaMenu(MenuContext::of(*this)); }

void FileTreeView::confirmDeletion(QList<FileNode> nodes) {
    const Alert alert{FileTreeMenus::deletionTitle(nodes),
                      FileTreeMenus::deletionMessage(nodes),
                      {{tr("Delete"), AlertButton::Role::destructive}, {tr("Cancel"), AlertButton::Role::cancel}}};
    // The answer comes through a callback, so the nodes are copied and the model is guarded.
    // Button 0 is Delete, by the order of the list above; changing that order means changing this
    // test.
    AlertPresenter::current().present(window(), alert, [tree = model_, nodes](const AlertAnswer& answer) {
        if (answer.button == 0 && tree) tree->remove(nodes);
    });
}

void FileTreeView::commit(const QString& name) {
    if (!model_) return;
    // A new file's first keys are often typed before its editor shows.
    const std::optional<FileTreeEdit> edit = model_->editing();
    // Stays empty for renames, new folders and views without an open action, since no editor
    // follows those.
    QPointer<TypedAhead> typed;
    if (edit && edit->kind == FileTreeEdit::Kind::create && !edit->isDirectory && actions_.open)
        typed = new TypedAhead(*window());
    // Not tied to the view: a commit goes on when the view is gone.
    Platform::launch(model_.data(), committing(name, typed));
}

// The parameters are taken by value because the coroutine keeps them across the wait, when the
// caller's own are gone.
Platform::Task<> FileTreeView::committing(QString name, QPointer<TypedAhead> typed) {
    QPointer<FileTreeModel> tree = model_;
    QPointer<FileTreeView> self = this;
    // Copied before the wait: the model's edit may have ended or changed by the time the commit
    // returns.
    const std::optional<FileTreeEdit> edit = tree->editing();
    const std::optional<FileNode> made = co_await tree->commitEdit(name);
    // After the wait this object may no longer exist, so members are reached through self. If no
    // entry was made or the view is gone, no editor will come for the typed keys.
    if (typed && (!made || !self)) typed->release();
    if (!made || !edit) co_return;
    if (self) self->editSelection({made->path}, made->path);
    if (edit->kind == FileTreeEdit::Kind::rename) {
        // Open documents follow the entry to its new path. The pointers are tested again because
        // the selection signal has just run.
        if (self && self->documents_ && tree)
            self->documents_->moveDocuments(tree->machine(), tree->root(), edit->node.path, made->path);
    } else if (!edit->isDirectory && self && self->actions_.open) {
        // Comes before open, so that the hand-over is arranged by the time the new file's editor
        // appears.
        if (typed) typed->handToNextEditor();
        self->actions_.open(*made);
    }
}

// An entry that isn't listed is ignored. Without centring, a row already in full view doesn't
// move.
void FileTreeView::scrollTo(const QString& identity, bool centred) {
    const int index = rows_->indexOf(identity);
    if (index < 0) return;
    list_->scrollTo(rows_->index(index),
                    centred ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
}

// A drop on a file goes to the folder around it: over "src/main.cpp" the answer is "src". Over the
// empty area it is the empty path, the root.
QString FileTreeView::dropFolder(QPoint listPosition) const {
    const FileTreeShownRow* shown = list_->rowAt(listPosition);
    if (!shown) return QString();
    const FileNode& node = shown->display.row.node;
    return node.isDirectory ? node.path : TreePath::parent(node.path);
}

// Each call replaces the delegate, so the returned reference holds until the next call. Leaving
// the old folder is up to the caller and must happen before this.
FileTreeDropDelegate& FileTreeView::dropDelegate(const QString& folder) {
    dropDelegate_ = std::make_unique<FileTreeDropDelegate>(
        folder, *model_, dragOut_,
        [self = QPointer(this)](const QString& target, bool isTarget) {
            if (self) self->setDropTarget(target, isTarget);
        },
        [self = QPointer(this)](const FileNode& before, const FileNode& after) {
            if (self) self->moved(before, after);
        });
    return *dropDelegate_;
}

void FileTreeView::setDropTarget(const QString& folder, bool isTarget) {
    // Leaving clears the target only if it is still that folder. If "b" was entered before "a"
    // reports its exit, "b" stays the target.
    if (isTarget)
        dropTarget_ = folder;
    else if (dropTarget_ == folder)
        dropTarget_.reset();
    // True for a target that is set and empty, the root, and false when there is no target. The
    // root has no row to mark, so it gets the outline.
    list_->isRootTarget = dropTarget_ == QString();
    list_->viewport()->update();
    refresh();
}

// Puts the new path in place of the old one in the selection, keeps the anchor, and lets open
// documents follow.
void FileTreeView::moved(const FileNode& before, const FileNode& after) {
    QSet<QString> selection = selection_;
    selection.remove(before.path);
    selection.insert(after.path);
    editSelection(std::move(selection), anchor_);
    if (documents_ && model_) documents_->moveDocuments(model_->machine(), model_->root(), before.path, after.path);
}

// Returning true keeps the list view from handling the event as well. The model is checked once
// here, since the menu and drop helpers below dereference it.
bool FileTreeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != list_->viewport() || !model_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ContextMenu: {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        const FileTreeShownRow* shown = list_->rowAt(menuEvent->pos());
        const QList<MenuEntry> entries = shown ? rowMenu(shown->display.row.node.path) : emptyAreaMenu();
        // The menu opens without blocking, so this handler returns while it is still up.
        FileTreeMenus::makeMenu(entries, this)->popup(menuEvent->globalPos());
        return true;
    }
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        // Validation depends on the folder, so the delegate for the one under the pointer is made
        // first.
        FileTreeDropDelegate& delegate = dropDelegate(dropFolder(drag->position().toPoint()));
        if (!delegate.validateDrop(*drag->mimeData())) return false;
        delegate.dropEntered(*drag->mimeData());
        // The action must be set before accept, which accepts the drag with the action set at that
        // moment.
        drag->setDropAction(delegate.dropUpdated(*drag->mimeData()));
        drag->accept();
        return true;
    }
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const QString folder = dropFolder(drag->position().toPoint());
        // Crossing into another folder exits the old delegate before a new one enters; moves
        // within the same folder keep the delegate.
        if (!dropDelegate_ || dropTarget_ != folder) {
            if (dropDelegate_) dropDelegate_->dropExited();
            dropDelegate(folder).dropEntered(*drag->mimeData());
        }
        drag->setDropAction(dropDelegate_->dropUpdated(*drag->mimeData()));
        drag->accept();
        return true;
    }
    case QEvent::DragLeave:
        if (dropDelegate_) dropDelegate_->dropExited();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // The drop is accepted only when the delegate says it was performed.
        if (dropDelegate_ && dropDelegate_->performDrop(*drop->mimeData())) drop->acceptProposedAction();
        return true;
    }
    default: return QWidget::eventFilter(watched, event);
    }
}

void FileTreeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Covers a list that was put on show while the view was hidden, and one that comes back after
    // hideEvent cancelled the drag-out.
    if (content_ == Content::list) dragOut_.installMonitor();
}

void FileTreeView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    dragOut_.cancel();
}
