/*
 * Lists the reset modes as radio buttons with a description under each and, on Reset, hands the
 * commit's hash and the chosen mode to source control. The checked radio button is the one record
 * of the choice: mode() reads it back both to style the Reset button and to run the reset. The
 * sentence on top is rewritten by changesChanged(), which the constructor calls once itself to
 * fill it.
 */
#include "Files/GitDialogs/ResetDialog.h"

#include "Files/GitDialogs/GitDialogStyle.h"
#include "TolvaCore/VisibleName.h"
#include <QStyle>

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

struct ModeText {
    const char* title;
    const char* description;
};

// The strings are only marked for translation here and translated by tr() in the constructor, so
// the "ResetDialog" context has to stay equal to the class name. The empty pair covers a value
// outside the four cases.
ModeText text(GitResetMode mode) {
    switch (mode) {
    case GitResetMode::soft:
        return {QT_TRANSLATE_NOOP("ResetDialog", "Soft"),
                QT_TRANSLATE_NOOP("ResetDialog", "Files don't change. The differences are staged for commit.")};
    case GitResetMode::mixed:
        return {QT_TRANSLATE_NOOP("ResetDialog", "Mixed"),
                QT_TRANSLATE_NOOP("ResetDialog", "Files don't change. The differences aren't staged.")};
    case GitResetMode::hard:
        return {QT_TRANSLATE_NOOP("ResetDialog", "Hard"),
                QT_TRANSLATE_NOOP("ResetDialog", "Files go back to the selected commit. Local changes are lost.")};
    case GitResetMode::keep:
        return {QT_TRANSLATE_NOOP("ResetDialog", "Keep"),
                QT_TRANSLATE_NOOP("ResetDialog", "Files go back to the selected commit, but local changes are kept.")};
    }
    return {"", ""};
}

}  // namespace

ResetDialog::ResetDialog(Project project, GitCommit commit, GitDialogContext context, QWidget* parent)
    : GitDialogFrame(tr("Reset Current Branch"), GitDialogStyle::Width::reset, std::move(project), std::move(context),
                     parent),
      commit_(std::move(commit)) {
    summary_ = secondaryText({}, GitDialogStyle::body);
    addContent(summary_);
    auto* group = new QButtonGroup(this);
    for (const GitResetMode mode : allGitResetModes()) {
        auto* choice = new QVBoxLayout;
        choice->setSpacing(GitDialogStyle::optionLineGap);
        choice->setContentsMargins(0, 0, 0, GitDialogStyle::optionBottom);
        auto* button = new QRadioButton(tr(text(mode).title), this);
        group->addButton(button);
        options_.insert(mode, button);
        choice->addWidget(button);
        QLabel* description = secondaryText(tr(text(mode).description), GitDialogStyle::caption);
        // Under the title, past the radio mark.
        description->setIndent(button->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                               button->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing));
        choice->addWidget(description);
        addContent(choice);
    }
    // Checked before buttonToggled is connected, so no signal reports it; the direct refreshRole()
    // call below sets the first role instead.
    options_.value(GitResetMode::mixed)->setChecked(true);
    QPushButton* reset = addButtons(tr("Reset"), [this] {
        sourceControl().reset(commit_.hash, mode(), this->project());
        close();
    });
    // Hard is the mode whose description says local changes are lost, so it alone makes the button
    // destructive.
    const auto refreshRole = [this, reset] {
        setRole(reset, mode() == GitResetMode::hard ? Role::destructive : Role::none);
    };
    connect(group, &QButtonGroup::buttonToggled, this, refreshRole);
    refreshRole();
    changesChanged();
}

GitResetMode ResetDialog::mode() const {
    // The hash has no fixed order, which doesn't matter: the exclusive group keeps one button
    // checked.
    for (auto it = options_.begin(); it != options_.end(); ++it)
        if (it.value()->isChecked()) return it.key();
    return GitResetMode::mixed;
}

void ResetDialog::changesChanged() {
    const auto state = changes();
    const QString branch = state && state->branch ? *state->branch : QStringLiteral("HEAD");
    // One arg() call with all three values fills them in a single pass, so a "%1" inside a commit
    // subject stays plain text.
    summary_->setText(
        tr("Move %1 to %2 \u201C%3\u201D.").arg(visibleName(branch), commit_.shortHash(), commit_.subject));
}
