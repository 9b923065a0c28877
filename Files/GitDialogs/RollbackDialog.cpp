#include "Files/GitDialogs/RollbackDialog.h"

#include "Files/Changes/ChangeTree.h"
#include "Files/GitDialogs/GitDialogParts.h"
#include "Files/GitDialogs/GitDialogStyle.h"
#include "Files/GitDialogs/GitFileRow.h"
#include "TolvaUI/Controls/QuietCheckbox.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

bool addsFiles(const LocalChange& change) {
    using Kind = GitFileChange::Kind;
    return change.kind == Kind::added || change.kind == Kind::renamed || change.kind == Kind::copied;
}

}  // namespace

RollbackDialog::RollbackDialog(Project project, std::vector<LocalChange> changes, GitDialogContext context,
                               QWidget* parent)
    : GitDialogFrame(tr("Rollback Changes"), GitDialogStyle::Width::rollback, std::move(project),
                     std::move(context), parent),
      changes_(std::move(changes)) {
    // Exactly the changes it was opened on start checked.
    for (const LocalChange& change : changes_) checked_.insert(change.path);

    auto* box = new GitDialogBox(GitDialogBox::Fill::faintPrimary, this);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    auto* scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(GitDialogStyle::boxListHeight);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    rows_ = new QWidget;
    rows_->setAutoFillBackground(false);
    rowLayout_ = new QVBoxLayout(rows_);
    rowLayout_->setContentsMargins(Style::Spacing::small, Style::Spacing::xSmall, Style::Spacing::small,
                                   Style::Spacing::xSmall);
    rowLayout_->setSpacing(0);
    scroll->setWidget(rows_);
    boxLayout->addWidget(scroll);
    addContent(box);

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

    rollback_ = addButtons(tr("Rollback"), [this] {
        sourceControl().rollback(selectedChanges(), this->project(), deletesAddedFiles_->isChecked());
        close();
    });
    setRole(rollback_, Role::destructive);
    rebuildRows();
    refresh();
}

std::vector<LocalChange> RollbackDialog::listedChanges() const {
    const auto state = changes();
    std::vector<LocalChange> listed;
    for (const LocalChange& change : state ? state->localChanges() : changes_)
        if (!change.isConflicted()) listed.push_back(change);
    return listed;
}

std::vector<LocalChange> RollbackDialog::selectedChanges() const {
    std::vector<LocalChange> selected;
    for (const LocalChange& change : listedChanges())
        if (checked_.contains(change.path)) selected.push_back(change);
    return selected;
}

void RollbackDialog::setChecked(const QString& path, bool on) {
    if (on)
        checked_.insert(path);
    else
        checked_.remove(path);
    refresh();
}

void RollbackDialog::changesChanged() {
    if (listedChanges() != shownChanges_) rebuildRows();
    refresh();
}

void RollbackDialog::rebuildRows() {
    while (QLayoutItem* item = rowLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    boxes_.clear();
    shownChanges_ = listedChanges();
    const auto state = changes();
    const QString prefix = state ? state->prefix : QString();
    for (const LocalChange& change : shownChanges_) {
        auto* row = new QWidget(rows_);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* box = new QuietCheckbox(CheckboxState::off, InterfaceStyle::shared(), row);
        connect(box, &QuietCheckbox::toggleRequested, this,
                [this, path = change.path](bool on) { setChecked(path, on); });
        boxes_.insert(change.path, box);
        layout->addWidget(box);
        const QString shown = ChangeTree::relativePath(change.path, prefix);
        layout->addWidget(makeFileRow(shown, folderOf(shown), change.kind, std::nullopt, row), 1);
        rowLayout_->addWidget(row);
        row->show();
    }
    rowLayout_->addStretch(1);
}

void RollbackDialog::refresh() {
    for (auto box = boxes_.begin(); box != boxes_.end(); ++box)
        box.value()->setState(checked_.contains(box.key()) ? CheckboxState::on : CheckboxState::off);
    const std::vector<LocalChange> selected = selectedChanges();
    count_->setText(tr("%1 of %2 selected").arg(selected.size()).arg(listedChanges().size()));
    deletesAddedFiles_->setVisible(std::any_of(selected.begin(), selected.end(), addsFiles));
    const auto untracked = std::count_if(selected.begin(), selected.end(),
                                         [](const LocalChange& change) { return change.isUntracked(); });
    warningRow_->setVisible(untracked > 0);
    warning_->setText(project().isRemote()
                          ? tr("%1 files not added to Git will be deleted. This can't be undone.").arg(untracked)
                          : tr("%1 files not added to Git will be moved to the Trash.").arg(untracked));
    rollback_->setEnabled(!selected.empty());
}
