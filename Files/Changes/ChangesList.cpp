/*
 * Keeps the state behind the changes list: the rows, which of them are collapsed or selected, and
 * the row the keyboard works from. New repository state arrives through setInputs(), which
 * refreshes the path index and rebuilds the rows; clicks, keys and menu actions then work on row
 * ids and look the changes up by path. Git work and check marks are handed to the source control
 * model, and requests to open something leave through the onOpen signal. Views learn of new state
 * through changed(), so code that alters the rows or the selection has to end by emitting it.
 */
#include "Files/Changes/ChangesList.h"

#include "Files/Changes/ChangesMonitor.h"
#include "Files/ReviewNotes/ReviewNotesModel.h"
#include "Files/SourceControl/SourceControlModel.h"
#include "TolvaUI/ShowInFiles.h"
#include "Platform/UserDefaults.h"
#include "TolvaUI/DesktopWords.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

using Kind = GitFileChange::Kind;

namespace {

// Empty parts are skipped, so a path with a trailing slash such as "build/" still yields "build".
QString lastComponent(const QString& path) { return path.section(u'/', -1, -1, QString::SectionSkipEmpty); }

// Qt reports the Command key as ControlModifier on macOS by default, so this one test serves each
// platform.
bool isCommand(Qt::KeyboardModifiers modifiers) { return modifiers.testFlag(Qt::ControlModifier); }

}  // namespace

ChangesList::ChangesList(SourceControlModel& sourceControl, ChangesMonitor& monitor, ReviewNotesModel& notes,
                         Platform::UserDefaults& defaults, QObject* parent)
    : QObject(parent), sourceControl_(sourceControl), monitor_(monitor), notes_(notes), defaults_(defaults) {
    // The grouping lives in the user defaults alone. A change to that key, wherever it was made,
    // rebuilds the rows here, which is why setGroupsByFolder() just stores the value.
    connect(&defaults_, &Platform::UserDefaults::changed, this, [this](const QString& key) {
        if (key == groupsByFolderKey) rebuild();
    });
    connect(&sourceControl_, &SourceControlModel::checksChanged, this, &ChangesList::changed);
    connect(&sourceControl_, &SourceControlModel::runningChanged, this, &ChangesList::changed);
    connect(&notes_, &ReviewNotesModel::notesChanged, this, &ChangesList::changed);
}

void ChangesList::setInputs(const ChangesState& state, const std::optional<Project>& project) {
    // Equal inputs stop here, so repeated updates cause neither a rebuild nor a signal.
    if (state == state_ && project == project_) return;
    const std::vector<LocalChange> previous = local_;
    state_ = state;
    project_ = project;
    local_ = state_.changes ? state_.changes->localChanges() : std::vector<LocalChange>();
    byPath_.clear();
    // The index holds positions in local_, so it has to be refilled whenever local_ is replaced.
    for (qsizetype i = 0; i < qsizetype(local_.size()); ++i) byPath_.insert(local_[i].path, i);
    // Marks of paths that are no longer changed go, but not when the list first shows.
    const bool changedLocal = hasShownChanges_ && previous != local_;
    // Set after changedLocal is worked out; the other way round, the first list to arrive would
    // count as a change and prune the marks.
    if (state_.changes) hasShownChanges_ = true;
    if (changedLocal && project_) sourceControl_.pruneChecks(local_, project_->id);
    rebuild();
}

// The pointer leads into local_ and is valid until setInputs() replaces that vector; null means
// the path isn't among the current changes.
const LocalChange* ChangesList::change(const QString& path) const {
    const auto found = byPath_.constFind(path);
    return found == byPath_.cend() ? nullptr : &local_[*found];
}

bool ChangesList::groupsByFolder() const { return defaults_.boolValue(groupsByFolderKey, true); }

void ChangesList::setGroupsByFolder(bool grouped) { defaults_.setValue(groupsByFolderKey, grouped); }

// Has to run after any change to the inputs, the grouping or the collapsed ids. The selection
// loses ids that are no longer listed, including rows hidden by collapsing their folder. The
// anchor and the cursor are left alone; range() and cursorIndex() return nothing while their row
// is not listed.
void ChangesList::rebuild() {
    rows_ = ChangeTree::rows(local_, groupsByFolder(), collapsed_, state_.changes ? state_.changes->prefix : QString());
    QSet<QString> listed;
    for (const auto& row : rows_) listed.insert(row.id);
    selection_.intersect(listed);
    emit changed();
}

std::vector<LocalChange> ChangesList::changes(const ChangeTree::Row& row) const {
    std::vector<LocalChange> found;
    for (const QString& path : row.files)
        if (const LocalChange* each = change(path)) found.push_back(*each);
    return found;
}

// Selecting a folder and a file inside it yields that file once, since paths already seen are
// skipped. The result follows the order of the rows, not the order of selection.
std::vector<LocalChange> ChangesList::selectedChanges() const {
    std::vector<LocalChange> found;
    QSet<QString> seen;
    for (const auto& row : rows_) {
        if (!selection_.contains(row.id)) continue;
        for (const QString& path : row.files) {
            if (seen.contains(path)) continue;
            seen.insert(path);
            if (const LocalChange* each = change(path)) found.push_back(*each);
        }
    }
    return found;
}

// A menu opened on a selected row acts on the whole selection; on a row outside it, just on that
// row.
std::vector<LocalChange> ChangesList::menuChanges(const ChangeTree::Row& row) const {
    return selection_.contains(row.id) ? selectedChanges() : changes(row);
}

// Conflicted files don't count: of three changes with one in conflict, one checked gives mixed and
// two give on. With nothing checkable, checked stays 0 and the result is off.
CheckState ChangesList::checkState(const std::vector<LocalChange>& changes) const {
    if (!project_) return CheckState::off;
    int checkable = 0;
    int checked = 0;
    for (const LocalChange& each : changes) {
        if (each.kind == Kind::conflicted) continue;
        ++checkable;
        if (sourceControl_.isChecked(each, project_->id)) ++checked;
    }
    if (checked == 0) return CheckState::off;
    return checked == checkable ? CheckState::on : CheckState::mixed;
}

// No value means the row has no checkbox. A single conflicted file among a row's changes is enough
// for that.
std::optional<CheckState> ChangesList::rowCheck(const ChangeTree::Row& row) const {
    if (const auto* group = std::get_if<ChangeTree::Group>(&row.kind); group && *group == ChangeTree::Group::conflicts)
        return std::nullopt;
    const std::vector<LocalChange> members = changes(row);
    if (std::any_of(members.cbegin(), members.cend(),
                    [](const LocalChange& each) { return each.kind == Kind::conflicted; }))
        return std::nullopt;
    return checkState(members);
}

void ChangesList::setChecked(const ChangeTree::Row& row, bool checked) {
    if (project_) sourceControl_.setChecked(changes(row), checked, project_->id);
}

int ChangesList::noteCount(const LocalChange& change) const {
    return project_ ? int(notes_.notes(project_->id, change.path).size()) : 0;
}

std::vector<TreeRow> ChangesList::treeRows() const {
    std::vector<TreeRow> shown;
    shown.reserve(rows_.size());
    for (const ChangeTree::Row& row : rows_) {
        const LocalChange* file = row.change();
        // The second value is the expansion state: none for a file, which can't be expanded,
        // otherwise true unless the row's id is in collapsed_.
        shown.push_back({row, file ? std::nullopt : std::optional(!collapsed_.contains(row.id)), rowCheck(row),
                         selection_.contains(row.id), file ? noteCount(*file) : 0});
    }
    return shown;
}

TreeRowLabels ChangesList::labels() const {
    return {state_.changes ? state_.changes->prefix : QString(), groupsByFolder(), true};
}

// Neither moves the cursor nor emits changed(); callers do both afterwards.
void ChangesList::select(const QString& id) {
    selection_ = {id};
    anchor_ = id;
}

// With Control the row is toggled and becomes the anchor. With Shift the selection becomes the
// span from the anchor, which stays put so that the next Shift click can grow or shrink the span.
// A Shift click without an anchor, or with one that is no longer listed, counts as a plain click.
void ChangesList::click(const QString& id, Qt::KeyboardModifiers modifiers) {
    const auto row = std::find_if(rows_.cbegin(), rows_.cend(), [&](const auto& each) { return each.id == id; });
    if (isCommand(modifiers)) {
        // remove() tells whether the id was present, so this one line toggles it.
        if (!selection_.remove(id)) selection_.insert(id);
        anchor_ = id;
    } else if (const auto span =
                   modifiers.testFlag(Qt::ShiftModifier) && anchor_ ? range(*anchor_, id, rows_) : std::nullopt) {
        selection_ = QSet<QString>(span->cbegin(), span->cend());
    } else {
        select(id);
        // Just a plain click on a file previews it; extending or toggling the selection opens
        // nothing.
        if (row != rows_.cend() && row->change()) preview(*row->change());
    }
    cursor_ = id;
    emit changed();
}

void ChangesList::doubleClick(const QString& id) {
    const auto row = std::find_if(rows_.cbegin(), rows_.cend(), [&](const auto& each) { return each.id == id; });
    if (row == rows_.cend()) return;
    if (const LocalChange* file = row->change())
        open(*file);
    else
        toggleExpansion(id);
}

// The cursor is stored as an id because row positions shift with each rebuild; it is turned into a
// position when needed.
std::optional<qsizetype> ChangesList::cursorIndex() const {
    if (!cursor_) return std::nullopt;
    for (qsizetype i = 0; i < qsizetype(rows_.size()); ++i)
        if (rows_[i].id == *cursor_) return i;
    return std::nullopt;
}

// Returns whether the key was taken. Keys that find nothing to work on, such as Space without a
// checkable selection, return false.
bool ChangesList::handleKey(int key, Qt::KeyboardModifiers modifiers) {
    const std::optional<qsizetype> index = cursorIndex();
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (rows_.empty()) return false;
        const qsizetype last = qsizetype(rows_.size()) - 1;
        // The target stays within the list: with five rows, Down on row 4 stays at 4 and Up on row
        // 0 stays at 0. Without a listed cursor both keys start at row 0.
        const qsizetype target = !index              ? 0
                                 : key == Qt::Key_Up ? std::max<qsizetype>(*index - 1, 0)
                                                     : std::min(*index + 1, last);
        const QString& id = rows_[target].id;
        if (const auto span =
                modifiers.testFlag(Qt::ShiftModifier) && anchor_ ? range(*anchor_, id, rows_) : std::nullopt)
            selection_ = QSet<QString>(span->cbegin(), span->cend());
        else
            select(id);
        cursor_ = id;
        emit changed();
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (!index) return false;
        const ChangeTree::Row& row = rows_[*index];
        const bool isCollapsed = collapsed_.contains(row.id);
        // Right opens a collapsed row and Left closes an open one. Left on a file or an already
        // collapsed row falls through to the search for its parent.
        if (!row.isFile() && (key == Qt::Key_Right ? isCollapsed : !isCollapsed)) {
            toggleExpansion(row.id);
        } else if (key == Qt::Key_Left) {
            // The parent is the nearest earlier row with a smaller depth. For depths 0, 1, 2, 2,
            // Left on the last row skips its sibling and selects the row at index 1.
            for (qsizetype i = *index - 1; i >= 0; --i) {
                if (rows_[i].depth >= row.depth) continue;
                select(rows_[i].id);
                cursor_ = rows_[i].id;
                emit changed();
                break;
            }
        }
        return true;
    }
    case Qt::Key_Space: {
        std::vector<LocalChange> targets;
        for (const LocalChange& each : selectedChanges())
            if (each.kind != Kind::conflicted) targets.push_back(each);
        if (targets.empty() || !project_) return false;
        // One unchecked file is enough for Space to check all targets; they are unchecked when
        // every one was checked already.
        const bool allChecked = std::all_of(targets.cbegin(), targets.cend(), [&](const LocalChange& each) {
            return sourceControl_.isChecked(each, project_->id);
        });
        sourceControl_.setChecked(targets, !allChecked, project_->id);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!index) return false;
        // Return acts as a double click: a file opens, any other row expands or collapses.
        doubleClick(rows_[*index].id);
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
        if (!isCommand(modifiers)) return false;
        std::vector<LocalChange> untracked, tracked;
        for (const LocalChange& each : selectedChanges()) {
            if (each.kind == Kind::untracked)
                untracked.push_back(each);
            else if (each.kind != Kind::conflicted)
                tracked.push_back(each);
        }
        // Rollback takes precedence: with both kinds selected, just the tracked files are offered,
        // and deletion comes up when the selection has no tracked ones. Either way this asks first
        // and changes no file yet.
        if (!tracked.empty())
            presentRollback(tracked);
        else if (!untracked.empty())
            setDeletion(untracked);
        return true;
    }
    default: return false;
    }
}

// The id may be a reference into rows_, as it is when handleKey() calls this, and rebuild()
// replaces those rows. It must not be used after the rebuild.
void ChangesList::toggleExpansion(const QString& id) {
    if (!collapsed_.remove(id)) collapsed_.insert(id);
    rebuild();
}

void ChangesList::expandAll() {
    collapsed_.clear();
    rebuild();
}

// Collapses folders and leaves the groups open. A flat list has no folder rows, so there nothing
// ends up collapsed.
void ChangesList::collapseAll() {
    const auto current = project_ ? monitor_.changes().constFind(project_->id) : monitor_.changes().cend();
    const QString prefix = current != monitor_.changes().cend() ? current->prefix : QString();
    std::vector<LocalChange> sorted = local_;
    std::sort(sorted.begin(), sorted.end(), [](const LocalChange& a, const LocalChange& b) { return a.path < b.path; });
    collapsed_.clear();
    // The rows are computed with nothing collapsed, because folders below a collapsed one get no
    // row and their ids would be missed.
    for (const auto& row : ChangeTree::rows(sorted, groupsByFolder(), {}, prefix))
        if (std::holds_alternative<ChangeTree::Folder>(row.kind)) collapsed_.insert(row.id);
    rebuild();
}

// One selected change opens on its own; none or several ask for the view of all changes.
void ChangesList::showDiff() {
    const std::vector<LocalChange> selected = selectedChanges();
    if (selected.size() == 1)
        open(selected.front());
    else
        ask({OpeningKind::openAllChanges, std::nullopt, {}, false});
}

// Without a selection, all changes except conflicted and untracked ones are taken. Untracked files
// are included if they were selected explicitly; conflicted ones are left out in both cases.
std::vector<LocalChange> ChangesList::rollbackTargets() const {
    std::vector<LocalChange> targets;
    const std::vector<LocalChange> selected = selectedChanges();
    for (const LocalChange& each : selected.empty() ? local_ : selected)
        if (each.kind != Kind::conflicted && (!selected.empty() || each.kind != Kind::untracked))
            targets.push_back(each);
    return targets;
}

// False while the source control model is running something for this project, so a rollback can't
// be started on top of it.
bool ChangesList::canRollback() const {
    const bool anyCheckable = std::any_of(local_.cbegin(), local_.cend(),
                                          [](const LocalChange& each) { return each.kind != Kind::conflicted; });
    return project_ && anyCheckable && !sourceControl_.isRunning(project_->id);
}

void ChangesList::rollback() {
    if (canRollback()) presentRollback(rollbackTargets());
}

// Just opens the rollback dialog with these changes.
void ChangesList::presentRollback(const std::vector<LocalChange>& changes) {
    if (project_) sourceControl_.setDialog(GitDialog{*project_, GitDialog::Rollback{changes}});
}

void ChangesList::refresh() {
    if (project_) monitor_.refresh(project_->id);
}

void ChangesList::ask(const Opening& opening) { emit onOpen(opening); }

// The conflict case needs the monitor's current entry for the project, whose prefix turns the
// repository path into one relative to the project. Without that entry the request goes out as an
// ordinary change.
void ChangesList::opening(const LocalChange& change, bool asPreview) {
    // A file in conflict opens as itself, with its markers, not as a diff.
    const auto current = project_ ? monitor_.changes().constFind(project_->id) : monitor_.changes().cend();
    if (change.kind == Kind::conflicted && current != monitor_.changes().cend()) {
        ask({asPreview ? OpeningKind::previewFile : OpeningKind::openFile, std::nullopt,
             ChangeTree::relativePath(change.path, current->prefix), false});
        return;
    }
    ask({asPreview ? OpeningKind::previewChange : OpeningKind::openChange, change, {}, false});
}

void ChangesList::preview(const LocalChange& change) { opening(change, true); }

void ChangesList::open(const LocalChange& change) { opening(change, false); }

// The span includes both ends and works in either direction: from row 5 to row 2, mid(2, 4) gives
// rows 2 to 5. There is none when either id is not listed, for instance inside a collapsed folder.
std::optional<QStringList> ChangesList::range(const QString& from, const QString& to,
                                              const std::vector<ChangeTree::Row>& rows) {
    QStringList ids;
    for (const auto& row : rows) ids << row.id;
    const qsizetype start = ids.indexOf(from);
    const qsizetype end = ids.indexOf(to);
    if (start < 0 || end < 0) return std::nullopt;
    return ids.mid(std::min(start, end), std::abs(end - start) + 1);
}

void ChangesList::copy(const QString& text) const {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}

// Git actions cover menuChanges(), which may be the whole selection, while the diff, path and
// history entries concern the clicked row alone. The actions capture copies of the changes and the
// project, because the list may be rebuilt between showing the menu and choosing an entry.
std::vector<ChangesList::MenuItem> ChangesList::menu(const ChangeTree::Row& row) {
    std::vector<MenuItem> items;
    if (!project_ || !state_.changes) return items;
    const Project project = *project_;
    const GitChanges read = *state_.changes;
    // Read once while the menu is built; the Git entries below are disabled if work is running at
    // that moment.
    const bool busy = sourceControl_.isRunning(project.id);
    std::vector<LocalChange> tracked, conflicted, untracked;
    for (const LocalChange& each : menuChanges(row)) {
        if (each.kind == Kind::conflicted)
            conflicted.push_back(each);
        else if (each.kind == Kind::untracked)
            untracked.push_back(each);
        else
            tracked.push_back(each);
    }
    const LocalChange* file = row.change();
    if (file) {
        const LocalChange own = *file;
        items.push_back({tr("Show Diff"), true, [this, own] { open(own); }});
        // A deleted file has no source left to jump to.
        if (own.kind != Kind::deleted) {
            items.push_back(
                {tr("Jump to Source"), true, [this, own, prefix = read.prefix] {
                     ask({OpeningKind::openFile, std::nullopt, ChangeTree::relativePath(own.path, prefix), false});
                 }});
        }
    } else {
        const std::vector<LocalChange> members = changes(row);
        items.push_back({tr("Show Diff"), true, [this, members] {
                             if (members.size() == 1)
                                 open(members.front());
                             else
                                 ask({OpeningKind::openAllChanges, std::nullopt, {}, false});
                         }});
    }
    // An item with neither a title nor an action separates groups of entries.
    items.push_back({{}, true, {}});
    if (!tracked.empty()) items.push_back({tr("Rollback…"), !busy, [this, tracked] { presentRollback(tracked); }});
    if (!conflicted.empty())
        items.push_back({tr("Mark as Resolved"), !busy,
                         [this, conflicted, project] { sourceControl_.resolve(conflicted, project); }});
    if (!untracked.empty()) {
        items.push_back(
            {tr("Add to Git"), !busy, [this, untracked, project] { sourceControl_.add(untracked, project); }});
        items.push_back({tr("Add to .gitignore"), !busy,
                         [this, untracked, project] { sourceControl_.ignore(untracked, project); }});
        items.push_back({project.isRemote() ? tr("Delete…") : tr("Move to Trash…"), !busy,
                         [this, untracked] { setDeletion(untracked); }});
    }
    if (file) {
        const LocalChange own = *file;
        // Change paths are relative to the repository root. The relative path drops the project's
        // prefix, while the absolute one joins the full path to the root: with prefix "app",
        // "app/a.cpp" becomes "a.cpp" and "<root>/app/a.cpp".
        const QString relative = ChangeTree::relativePath(own.path, read.prefix);
        const QString absolute = QDir(read.root).filePath(own.path);
        items.push_back({{}, true, {}});
        items.push_back({tr("Copy Path"), true, [this, absolute] { copy(absolute); }});
        items.push_back({tr("Copy Relative Path"), true, [this, relative] { copy(relative); }});
        // Showing a file in the desktop's file manager needs it to exist on this machine, which
        // rules out remote projects and deleted files.
        if (!project.isRemote() && own.kind != Kind::deleted)
            items.push_back({DesktopWords::showInFiles(), true, [absolute] { ShowInFiles::reveal(absolute); }});
        // An untracked file has no commits, so there is no history to show.
        if (offersHistory && own.kind != Kind::untracked) {
            items.push_back({{}, true, {}});
            items.push_back({tr("Show History"), true,
                             [this, relative] { ask({OpeningKind::showHistory, std::nullopt, relative, false}); }});
        }
    }
    return items;
}

// Holds the files awaiting confirmation and deletes nothing itself; an empty optional withdraws
// the question.
void ChangesList::setDeletion(std::optional<std::vector<LocalChange>> deletion) {
    deletion_ = std::move(deletion);
    emit changed();
}

// The files are handed over before the pending list is cleared, as clearing it first would leave
// nothing to delete.
void ChangesList::confirmDeletion() {
    if (deletion_ && project_) sourceControl_.deleteFiles(*deletion_, *project_);
    setDeletion(std::nullopt);
}

void ChangesList::cancelDeletion() { setDeletion(std::nullopt); }

// Empty while no deletion is pending. A single file is named without its folders; more are
// counted, as in "Delete 3 untracked files?" for a remote project.
QString ChangesList::deletionTitle() const {
    if (!deletion_) return {};
    const bool remote = project_ && project_->isRemote();
    if (deletion_->size() == 1) {
        const QString name = lastComponent(deletion_->front().path);
        return remote ? tr("Delete “%1”?").arg(name) : tr("Move “%1” to the Trash?").arg(name);
    }
    const auto count = qlonglong(deletion_->size());
    return remote ? tr("Delete %1 untracked files?").arg(count)
                  : tr("Move %1 untracked files to the Trash?").arg(count);
}

QString ChangesList::deletionButton() const {
    return project_ && project_->isRemote() ? tr("Delete") : tr("Move to Trash");
}

// The warning that it can't be undone is given for remote projects, where files are deleted
// instead of moved to the Trash.
QString ChangesList::deletionMessage() const {
    return project_ && project_->isRemote() ? tr("They haven't been added to Git yet. This can't be undone.")
                                            : tr("They haven't been added to Git yet.");
}
