/*
 * Shows the project's local changes as a checkable tree and rolls back the checked ones. The state
 * lies in two sets, checked file paths and collapsed row ids, plus a stored setting for grouping
 * by folder. A click changes one of these, and refresh() then rebuilds the rows, the count, the
 * warning and the buttons from them and from the latest repository state. Rows are derived data,
 * replaced on each refresh, so nothing should be kept in them.
 */
#include "Files/GitDialogs/RollbackDialog.h"

#include "Files/Changes/ChangeRowsView.h"
#include "Files/Changes/ChangesList.h"
#include "Files/GitDialogs/GitDialogParts.h"
#include "Files/GitDialogs/GitDialogStyle.h"
#include "Files/SidePanel/PanelIconButton.h"
#include "Platform/UserDefaults.h"
#include "TolvaCore/LocalizedText.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Decides whether the checkbox about added files is shown: these kinds leave a file at a path of
// their own, as a rename from a to b leaves b.
bool addsFiles(const LocalChange& change) {
    using Kind = GitFileChange::Kind;
    return change.kind == Kind::added || change.kind == Kind::renamed || change.kind == Kind::copied;
}

}  // namespace

RollbackDialog::RollbackDialog(Project project, std::vector<LocalChange> changes, GitDialogContext context,
                               QWidget* parent)
    : GitDialogFrame(tr("Rollback Changes"), GitDialogStyle::Width::rollback, std::move(project), std::move(context),
                     parent),
      changes_(std::move(changes)) {
    // Exactly the changes it was opened on start checked.
    for (const LocalChange& change : changes_) checked_.insert(change.path);

    auto* box = new GitDialogBox(GitDialogBox::Fill::faintPrimary, this);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    boxLayout->setSpacing(0);
    // toolRow() sets grouping_, which refresh() uses without a null check, so it has to run before
    // the first refresh at the end of the constructor.
    boxLayout->addWidget(toolRow());
    boxLayout->addWidget(makeDivider(Qt::Horizontal, box));
    auto* scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(GitDialogStyle::boxListHeight);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Made inside the dialog, so the rows take its ink as they are built.
    auto* content = new QWidget(scroll->viewport());
    content->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(Style::Spacing::small, Style::Spacing::xSmall, Style::Spacing::small,
                              Style::Spacing::xSmall);
    stack->setSpacing(0);
    rowsView_ = new ChangeRowsView(InterfaceStyle::shared(), ChangeRowsView::Owner::none(), content);
    stack->addWidget(rowsView_);
    // Takes up the spare height, so a few rows stay at the top of the fixed-height list.
    stack->addStretch(1);
    scroll->setWidget(content);
    boxLayout->addWidget(scroll);
    addContent(box);
    connect(rowsView_, &ChangeRowsView::expansionToggled, this, &RollbackDialog::toggleCollapsed);
    // The view reports a row by id only. It is looked up among the rows last shown, and an id no
    // longer there is ignored.
    connect(rowsView_, &ChangeRowsView::checkRequested, this, [this](const QString& id, bool on) {
        const auto row =
            std::find_if(rows_.cbegin(), rows_.cend(), [&](const ChangeTree::Row& each) { return each.id == id; });
        if (row != rows_.cend()) markChecked(on, *row);
    });
    // This is what makes the grouping button work: its handler only stores the setting, and the
    // rows are rebuilt when the change is announced. A change of the same setting made elsewhere
    // arrives the same way.
    connect(&defaults(), &Platform::UserDefaults::changed, this, [this](const QString& key) {
        if (key == ChangesList::groupsByFolderKey) refresh();
    });

    count_ = secondaryText({}, GitDialogStyle::callout);
    addContent(count_);
    deletesAddedFiles_ = new QCheckBox(this->project().isRemote() ? tr("Delete local copies of added files")
                                                                  : tr("Move added files to the Trash"),
                                       this);
    addContent(deletesAddedFiles_);
    warningRow_ = new QWidget(this);
    auto* warningLayout = new QHBoxLayout(warningRow_);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* mark = symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), QColor(Style::SystemColor::orange));
    mark->setParent(warningRow_);
    warningLayout->addWidget(mark, 0, Qt::AlignTop);
    warning_ = secondaryText({}, GitDialogStyle::callout);
    warning_->setParent(warningRow_);
    warningLayout->addWidget(warning_, 1);
    addContent(warningRow_);

    // The selection is worked out at the click, from the changes listed at that moment, not from
    // those the dialog was opened on.
    rollback_ = addButtons(tr("Rollback"), [this] {
        sourceControl().rollback(selectedChanges(), this->project(), deletesAddedFiles_->isChecked());
        close();
    });
    setRole(rollback_, Role::destructive);
    refresh();
}

QWidget* RollbackDialog::toolRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(Style::Spacing::xSmall, GitDialogStyle::toolRowVertical, Style::Spacing::xSmall,
                               GitDialogStyle::toolRowVertical);
    layout->setSpacing(0);
    grouping_ = InspectorIconButton::make(
        {}, {}, [this] { defaults().setValue(ChangesList::groupsByFolderKey, !groupsByFolder()); }, row);
    layout->addWidget(grouping_);
    layout->addStretch(1);
    expandAll_ = InspectorIconButton::make(
        tr("Expand All"), QStringLiteral("arrow.up.and.down"),
        [this] {
            collapsed_.clear();
            refresh();
        },
        row);
    layout->addWidget(expandAll_);
    collapseAll_ = InspectorIconButton::make(
        tr("Collapse All"), QStringLiteral("arrow.down.right.and.arrow.up.left"),
        [this] {
            // Starts over from the folder rows last shown. File rows are left out, since they have
            // nothing to collapse.
            collapsed_.clear();
            for (const ChangeTree::Row& shown : rows_)
                if (!shown.isFile()) collapsed_.insert(shown.id);
            refresh();
        },
        row);
    layout->addWidget(collapseAll_);
    return row;
}

// Folders are the default as long as nothing has been stored.
bool RollbackDialog::groupsByFolder() const { return defaults().boolValue(ChangesList::groupsByFolderKey, true); }

// The live state wins once there is one; the changes given to the constructor serve only until
// then. Conflicted files are dropped here, so they can't reach the count, the selection or the
// rollback.
std::vector<LocalChange> RollbackDialog::listedChanges() const {
    const auto state = changes();
    std::vector<LocalChange> listed;
    for (const LocalChange& change : state ? state->localChanges() : changes_)
        if (!change.isConflicted()) listed.push_back(change);
    return listed;
}

// checked_ may still hold paths that have left the list, and filtering the list by it leaves them
// out. A path that comes back is checked again, while a change that appears later starts
// unchecked.
std::vector<LocalChange> RollbackDialog::selectedChanges() const {
    std::vector<LocalChange> selected;
    for (const LocalChange& change : listedChanges())
        if (checked_.contains(change.path)) selected.push_back(change);
    return selected;
}

CheckState RollbackDialog::checkState(const ChangeTree::Row& row) const {
    const auto checked = std::count_if(row.files.cbegin(), row.files.cend(),
                                       [this](const QString& path) { return checked_.contains(path); });
    // Tested first because a row without files would otherwise compare 0 with 0 and come out on.
    // With three files, two of them checked give mixed and three give on.
    if (checked == 0) return CheckState::off;
    return checked == row.files.size() ? CheckState::on : CheckState::mixed;
}

// The row may be an element of rows_, which refresh() replaces, so it must not be used after that
// call.
void RollbackDialog::markChecked(bool checked, const ChangeTree::Row& row) {
    for (const QString& path : row.files) {
        if (checked)
            checked_.insert(path);
        else
            checked_.remove(path);
    }
    refresh();
}

void RollbackDialog::toggleCollapsed(const QString& id) {
    // remove() returns true when the id was in the set, which expands the row; otherwise the id is
    // added and the row collapses.
    if (!collapsed_.remove(id)) collapsed_.insert(id);
    refresh();
}

void RollbackDialog::changesChanged() { refresh(); }

void RollbackDialog::refresh() {
    const bool grouped = groupsByFolder();
    // The symbol shows the current layout, while the title names the one a click switches to.
    grouping_->setSymbol(grouped ? QStringLiteral("folder") : QStringLiteral("list.bullet"));
    const QString groupingTitle = grouped ? tr("Show as List") : tr("Group by Folder");
    grouping_->setToolTip(groupingTitle);
    grouping_->setAccessibleName(groupingTitle);

    const std::vector<LocalChange> listed = listedChanges();
    const auto state = changes();
    const QString prefix = state ? state->prefix : QString();
    // Stored before the view is filled, because the check and Collapse All handlers look rows up
    // here.
    rows_ = ChangeTree::rows(listed, grouped, collapsed_, prefix);
    std::vector<TreeRow> shown;
    shown.reserve(rows_.size());
    // A file row gets no expansion value at all; a folder row gets true unless its id is in
    // collapsed_.
    for (const ChangeTree::Row& row : rows_)
        shown.push_back({row, row.isFile() ? std::nullopt : std::optional(!collapsed_.contains(row.id)),
                         checkState(row), false, 0});
    rowsView_->rows().show(std::move(shown), {prefix, grouped, false});

    const std::vector<LocalChange> selected = selectedChanges();
    // Both numbers count files, not tree rows: two checked among five changes in one folder read
    // "2 of 5 selected".
    count_->setText(tr("%1 of %2 selected").arg(selected.size()).arg(listed.size()));
    deletesAddedFiles_->setVisible(std::any_of(selected.begin(), selected.end(), addsFiles));
    // Only checked files count, so the warning goes away when the last untracked one is unchecked.
    const auto untracked =
        std::count_if(selected.begin(), selected.end(), [](const LocalChange& change) { return change.isUntracked(); });
    warningRow_->setVisible(untracked > 0);
    warning_->setText(
        project().isRemote()
            ? LocalizedText::counted(untracked, tr("1 file not added to Git will be deleted. This can't be undone."),
                                     tr("%1 files not added to Git will be deleted. This can't be undone."))
            : LocalizedText::counted(untracked, tr("1 file not added to Git will be moved to the Trash."),
                                     tr("%1 files not added to Git will be moved to the Trash.")));
    rollback_->setEnabled(!selected.empty());
}
