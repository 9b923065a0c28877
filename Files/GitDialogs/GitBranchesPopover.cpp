/*
 * Builds a popup whose single list holds fixed action rows at the top and, below them, rows that
 * rebuild() replaces. The constructor places the actions, shows the progress and starts load();
 * when the read ends, load() stores the sorted branches and calls rebuild(), as each edit of the
 * search field does. Branch rows point into local_ and remote_, so those vectors may change only
 * when a rebuild follows at once. Actions leave through perform(), which closes the popover first,
 * so what they need is copied out of it beforehand.
 */
#include "Files/GitDialogs/GitBranchesPopover.h"

#include "Files/GitDialogs/ActionRow.h"
#include "Files/GitDialogs/BranchRows.h"
#include "Files/GitDialogs/GitBranchActions.h"
#include "Files/GitDialogs/GitDialogParts.h"
#include "Files/GitDialogs/GitDialogStyle.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Desktop/KeyEquivalents.h"
#include "TolvaCore/Git/GitHistoryReader.h"
#include "TolvaCore/Git/GitText.h"
#include "TolvaUI/Controls/ChoiceList.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace {

// The current branch first, then by name; names are unique within a list, so the order is total.
std::vector<GitBranchList::Branch> sorted(std::vector<GitBranchList::Branch> branches) {
    // Names compare by code unit, so capitals come before small letters: with main current, the
    // list main, alpha, Zeta is shown as main, Zeta, alpha.
    std::sort(branches.begin(), branches.end(), [](const auto& a, const auto& b) {
        if (a.isCurrent != b.isCurrent) return a.isCurrent;
        return a.name < b.name;
    });
    return branches;
}

}  // namespace

GitBranchesPopover::GitBranchesPopover(Project project, GitChanges changes, std::function<void()> showLog,
                                       std::function<void()> close, SourceControlModel& sourceControl, QWidget* parent)
    : QFrame(parent, Qt::Popup), project_(std::move(project)), changes_(std::move(changes)),
      showLog_(std::move(showLog)), close_(std::move(close)), sourceControl_(sourceControl) {
    setFixedSize(GitDialogStyle::popoverWidth, GitDialogStyle::popoverHeight);
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(GitDialogStyle::rowSpacing, GitDialogStyle::rowSpacing, GitDialogStyle::rowSpacing,
                            GitDialogStyle::rowSpacing);
    bar->setSpacing(GitDialogStyle::rowSpacing);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(tr("Search branches"));
    // Opened, the keys go to the field.
    search_->setFocus();
    bar->addWidget(search_, 1);
    auto* fetch = new QuietIconButton(QStringLiteral("arrow.down.circle"), GitDialogStyle::popoverFetch, this);
    fetch->setToolTip(tr("Fetch"));
    fetch->setAccessibleName(tr("Fetch"));
    fetch_ = fetch;
    connect(fetch_, &QAbstractButton::clicked, this, [this] {
        // The action runs after the popover was closed, so it captures the model's address and a
        // copy of the project instead of `this`.
        SourceControlModel* model = &sourceControl_;
        perform([model, project = project_] { model->fetch(project); });
    });
    bar->addWidget(fetch_);
    column->addLayout(bar);
    column->addWidget(makeDivider(Qt::Horizontal, this));

    // One list under the bar: the project actions, then the sections, scrolling together.
    auto* list = new ChoiceList(GitDialogStyle::rowSpacing / 2, this);
    list_ = list;
    rows_ = new BranchRowsModel(list_);
    list_->setModel(rows_);
    list_->setItemDelegate(new BranchRowDelegate(*list_));
    connect(list, &ChoiceList::chosen, this, &GitBranchesPopover::openMenu);
    SourceControlModel* model = &sourceControl_;
    const auto present = [model](const Project& project, GitDialog::Case shown) {
        model->setDialog(GitDialog{project, std::move(shown)});
    };
    struct Entry {
        QString title, symbol;
        std::optional<QString> shortcut;
        std::function<void(GitBranchesPopover&)> action;
    };
    // The order matters beyond the display: refreshActions() enables these rows by position, so an
    // entry added, removed or moved here needs the same change in its array.
    const Entry entries[] = {
        {tr("Update Project\u2026"), "arrow.down.to.line", QStringLiteral("\u21E7\u2318T"),
         [present](GitBranchesPopover& popover) {
             popover.perform([present, project = popover.project_] { present(project, GitDialog::Update{}); });
         }},
        {tr("Commit\u2026"), "checkmark.circle", std::nullopt,
         [model](GitBranchesPopover& popover) {
             popover.perform([model, id = popover.project_.id] { model->requestCommitFocus(id); });
         }},
        {tr("Push\u2026"), "arrow.up.to.line", QStringLiteral("\u21E7\u2318K"),
         [present](GitBranchesPopover& popover) {
             popover.perform([present, project = popover.project_] { present(project, GitDialog::Push{}); });
         }},
        {tr("New Branch\u2026"), "plus", std::nullopt,
         [present](GitBranchesPopover& popover) {
             // Worked out at the click, so it follows the latest setChanges(), and before
             // perform(), after which the popover may no longer be there to ask. Without a current
             // branch the new one starts at HEAD.
             const QString start = popover.changes_.branch.value_or(QStringLiteral("HEAD"));
             popover.perform([present, project = popover.project_, start] {
                 present(project, GitDialog::NewBranch{std::nullopt, start});
             });
         }},
        {tr("Checkout Tag or Revision\u2026"), "tag", std::nullopt,
         [present](GitBranchesPopover& popover) {
             popover.perform(
                 [present, project = popover.project_] { present(project, GitDialog::CheckoutRevision{}); });
         }},
        {tr("Show Git Log"), "clock.arrow.circlepath", QStringLiteral("\u21E7\u2318L"),
         [](GitBranchesPopover& popover) { popover.perform(popover.showLog_); }},
    };
    for (const Entry& entry : entries) {
        // Made without a parent: placeActions() hands the row to the list through
        // setIndexWidget(), which takes ownership of it.
        auto* row = new ActionRow(entry.title, entry.symbol,
                                  entry.shortcut ? std::optional(Platform::KeyEquivalents::hint(*entry.shortcut))
                                                 : std::nullopt);
        // The function is copied into the connection because `entries` lives only as long as the
        // constructor.
        connect(row, &QAbstractButton::clicked, this, [this, action = entry.action] { action(*this); });
        actions_.push_back(row);
    }
    column->addWidget(list_, 1);

    connect(search_, &QLineEdit::textChanged, this, &GitBranchesPopover::rebuild);
    connect(&sourceControl_, &SourceControlModel::runningChanged, this, &GitBranchesPopover::refreshActions);
    // The order of these calls counts. placeActions() needs the finished actions_, rebuild() needs
    // the rows that placeActions() puts in the model, and load() comes last because without a host
    // it calls rebuild() itself before returning.
    refreshActions();
    placeActions();
    // Tab goes down the popover as it reads: the field, the actions, the branches.
    QWidget* previous = search_;
    // exchange() hands back the previous widget while storing this row for the next turn, which
    // links the field to the first action, the first action to the second, and so on; the last one
    // is then linked to the list.
    for (ActionRow* row : actions_) setTabOrder(std::exchange(previous, row), row);
    setTabOrder(previous, list_);
    rebuild();
    load();
}

void GitBranchesPopover::setChanges(GitChanges changes) {
    changes_ = std::move(changes);
    refreshActions();
}

void GitBranchesPopover::refreshActions() {
    const bool busy = sourceControl_.isRunning(project_.id);
    // One value per action, in the order of the constructor's entries: update, commit, push, new
    // branch, checkout of a revision, log. Commit and the log stay available during a running
    // operation; an update also needs an upstream to take changes from.
    const bool enabled[] = {!busy && changes_.tracking.upstream.has_value(), true, !busy, !busy, !busy, true};
    for (size_t index = 0; index < actions_.size(); ++index) actions_[index]->setEnabled(enabled[index]);
}

// The rows that stay: the actions and the divider below them, each its own widget.
void GitBranchesPopover::placeActions() {
    QList<BranchListRow> rows;
    for (const ActionRow* action : actions_) rows.append({BranchListRow::Kind::action, action->text()});
    rows.append({BranchListRow::Kind::actionsEnd, {}});
    // The model must hold the rows before the widgets are set, since setIndexWidget() ignores an
    // invalid index.
    rows_->show(rows);
    for (size_t index = 0; index < actions_.size(); ++index)
        list_->setIndexWidget(rows_->index(int(index)), actions_[index]);
    auto* end = new QWidget;
    // In the list's viewport the divider would take the Base role, not the colour it sets.
    end->setBackgroundRole(QPalette::Window);
    auto* line = new QVBoxLayout(end);
    line->setContentsMargins(0, GitDialogStyle::rowSpacing / 2, 0, GitDialogStyle::rowSpacing / 2);
    line->addWidget(makeDivider(Qt::Horizontal, end));
    // The divider's row follows the last action: with six actions in rows 0 to 5 it is row 6.
    list_->setIndexWidget(rows_->index(int(actions_.size())), end);
}

void GitBranchesPopover::load() {
    // Without a host there is nothing to read from, so the popover goes straight to its error
    // message and counts as loaded.
    const std::shared_ptr<WorkspaceHost> host = sourceControl_.monitor().hosts().host(project_);
    if (!host) {
        failed_ = true;
        return rebuild();
    }
    // In the project's own folder: a machine serving only that folder refuses git elsewhere.
    const QString folder = GitText::projectFolder(changes_.root, changes_.prefix);
    Platform::whenFinished(Platform::launch(this, GitHistoryReader::branches(folder, host)), this,
                           [this](const std::optional<GitBranchList>& branches) {
                               // An empty result means the read failed, which is different from a
                               // list without branches: that one is kept, and rebuild() then says
                               // that nothing matches.
                               branches_ = branches;
                               failed_ = !branches;
                               if (branches_) {
                                   local_ = sorted(branches_->local);
                                   remote_ = sorted(branches_->remote);
                               }
                               rebuild();
                           });
}

// The pointers lead into the vector passed in, so it has to outlive the rows made from them;
// rebuild() passes the members, not temporaries. Blanks around the query are dropped, so " fix "
// finds "bugfix", and a query of blanks alone matches every branch.
std::vector<const GitBranchList::Branch*>
GitBranchesPopover::filtered(const std::vector<GitBranchList::Branch>& sorted) const {
    QString query = search_->text();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!query.isEmpty() && blank(query.front())) query.remove(0, 1);
    while (!query.isEmpty() && blank(query.back())) query.chop(1);
    std::vector<const GitBranchList::Branch*> rows;
    for (const GitBranchList::Branch& branch : sorted)
        if (query.isEmpty() || branch.name.contains(query, Qt::CaseInsensitive)) rows.push_back(&branch);
    return rows;
}

void GitBranchesPopover::rebuild() {
    // Only an empty field shows the project's actions; a field of spaces is not empty.
    const bool searching = !search_->text().isEmpty();
    // Runs up to and including actions_.size(), so the divider is hidden along with the actions.
    // Both the row and its widget are switched, as the widget is a child of its own in the
    // viewport.
    for (int index = 0; index <= int(actions_.size()); ++index) {
        list_->setRowHidden(index, searching);
        list_->indexWidget(rows_->index(index))->setVisible(!searching);
    }
    // Starts from the rows placeActions() made, which stay in the model even while hidden. Taking
    // them over unchanged lets the model match them by identity and keep their widgets.
    QList<BranchListRow> rows = rows_->rows().mid(0, qsizetype(actions_.size()) + 1);
    if (!branches_) {
        rows.append({failed_ ? BranchListRow::Kind::message : BranchListRow::Kind::progress,
                     failed_ ? tr("Can't read the branches.") : QString()});
    } else {
        const std::vector<const GitBranchList::Branch*> local = filtered(local_), remote = filtered(remote_);
        // Reached by a search without a hit and by a repository without branches alike; the loop
        // below then adds no section, which leaves the message as the last row.
        if (local.empty() && remote.empty()) rows.append({BranchListRow::Kind::message, tr("No matching branches")});
        for (const auto& [title, shown] : {std::pair{tr("Local"), &local}, std::pair{tr("Remote"), &remote}}) {
            if (shown->empty()) continue;
            rows.append({BranchListRow::Kind::header, title});
            // Makes room for the whole section at once, so a very long one doesn't regrow the list
            // as it is filled.
            rows.reserve(rows.size() + qsizetype(shown->size()));
            for (const GitBranchList::Branch* branch : *shown) rows.append({BranchListRow::Kind::branch, {}, branch});
        }
    }
    // Has to be read before show() replaces the rows. A progress row that was there already keeps
    // its spinning arc, so only a newly added one gets a cell.
    const bool progressWas = rows_->rows().back().kind == BranchListRow::Kind::progress;
    rows_->show(rows);
    if (rows.back().kind == BranchListRow::Kind::progress && !progressWas) {
        auto* cell = new QWidget;
        auto* centre = new QHBoxLayout(cell);
        centre->setContentsMargins(0, 0, 0, 0);
        auto* arc = new SpinningArc(ViewEnvironment::ink(*list_, InkLevel::secondary), GitDialogStyle::progressLine,
                                    IndicatorClock::shared());
        arc->setFixedSize(GitDialogStyle::iconSize, GitDialogStyle::iconSize);
        centre->addWidget(arc, 0, Qt::AlignHCenter);
        list_->setIndexWidget(rows_->index(int(rows.size()) - 1), cell);
    }
}

void GitBranchesPopover::openMenu(const QModelIndex& index) {
    // Null for a header, an action, the message or the progress, none of which has a menu.
    const GitBranchList::Branch* branch = rows_->branch(index);
    if (!branch) return;
    // Ownership passes from the pointer to the menu itself: popup() returns at once, and
    // WA_DeleteOnClose deletes the menu when it closes. As a child of the popover it also goes if
    // the popover is destroyed first.
    QMenu* shown = menu(*branch).release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(list_->viewport()->mapToGlobal(list_->visualRect(index).topRight() + QPoint(1, 0)));
}

// Call it only once the branches are read, because branches_ is dereferenced unchecked; rows with
// a branch exist only from then on. The menu's actions reach the popover through a QPointer and
// are dropped if it is gone.
std::unique_ptr<QMenu> GitBranchesPopover::menu(const GitBranchList::Branch& branch) {
    auto shown = std::make_unique<QMenu>(this);
    GitBranchActions::addItems(*shown, branch, *branches_, project_, sourceControl_,
                               [self = QPointer(this)](std::function<void()> action) {
                                   if (self) self->perform(std::move(action));
                               });
    return shown;
}

QString GitBranchesPopover::message() const {
    // back() is valid because placeActions() has filled the model before anyone can ask, and the
    // message, when there is one, is the last row.
    const QList<BranchListRow>& rows = rows_->rows();
    return rows.back().kind == BranchListRow::Kind::message ? rows.back().text : QString();
}

QStringList GitBranchesPopover::shownRows() const {
    QStringList shown;
    // The action rows and the divider match neither test, so they are left out whether or not a
    // search hides them.
    for (const BranchListRow& row : rows_->rows()) {
        if (row.kind == BranchListRow::Kind::header) shown << row.text;
        if (row.branch) shown << row.branch->name;
    }
    return shown;
}

// The action is taken by value and posted to the application object, not to the popover: Qt drops
// queued calls whose receiver is deleted, and close_() may lead to that. Once close_() has
// returned, no member is used any more.
void GitBranchesPopover::perform(std::function<void()> action) {
    close_();
    // After the popover is gone: a dialog then opens in the window's sheet.
    QMetaObject::invokeMethod(qApp, std::move(action), Qt::QueuedConnection);
}

// Also runs when close_() itself hides the popover, so the owner's callback can be entered a
// second time during one closing and has to bear that.
void GitBranchesPopover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // Dismissed by a click elsewhere: the owner takes it down too.
    close_();
}
