/*
 * Lets the user choose between merge and rebase and starts the project update with that method.
 * The choice lives in the user defaults, not in the dialog: a radio button writes it there when
 * turned on, and method() reads it back for the initial check and again when Update is pressed.
 * changesChanged() keeps the sentence about upstream and branch current.
 */
#include "Files/GitDialogs/UpdateDialog.h"

#include "Files/GitDialogs/GitDialogStyle.h"
#include "Platform/UserDefaults.h"
#include "TolvaCore/VisibleName.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>

UpdateDialog::UpdateDialog(Project project, GitDialogContext context, QWidget* parent)
    : GitDialogFrame(tr("Update Project"), GitDialogStyle::Width::update, std::move(project), std::move(context),
                     parent) {
    sentence_ = secondaryText({}, GitDialogStyle::body);
    addContent(sentence_);
    merge_ = new QRadioButton(tr("Merge incoming changes into the current branch"), this);
    rebase_ = new QRadioButton(tr("Rebase the current branch on top of incoming changes"), this);
    auto* group = new QButtonGroup(this);
    group->addButton(merge_);
    group->addButton(rebase_);
    // Done before the toggled signals are connected, so opening the dialog doesn't write the
    // setting.
    option(method())->setChecked(true);
    addContent(merge_);
    addContent(rebase_);
    // Stored the moment it is chosen, also when the dialog is then cancelled.
    for (const GitUpdateMethod method : {GitUpdateMethod::merge, GitUpdateMethod::rebase})
        connect(option(method), &QRadioButton::toggled, this, [this, method](bool on) {
            // toggled also fires for the button being turned off, whose method must not be stored.
            if (on) defaults().setValue(GitOperations::updateMethodStorageKey, GitOperations::rawValue(method));
        });
    addContent(secondaryText(tr("Local changes are put aside during the update and restored after it."),
                             GitDialogStyle::caption));
    addButtons(tr("Update"), [this] {
        sourceControl().updateProject(this->project(), method());
        close();
    });
    changesChanged();
}

QRadioButton* UpdateDialog::option(GitUpdateMethod method) const {
    return method == GitUpdateMethod::rebase ? rebase_ : merge_;
}

// A missing or unrecognised stored value gives merge.
GitUpdateMethod UpdateDialog::method() const {
    return GitOperations::updateMethod(defaults().value(GitOperations::updateMethodStorageKey).toString())
        .value_or(GitUpdateMethod::merge);
}

void UpdateDialog::changesChanged() {
    const auto state = changes();
    // True only when there is a state with an upstream, which the dereferences below rely on.
    // Without an upstream the sentence is hidden; with one but no branch name it says HEAD.
    const bool named = state && state->tracking.upstream;
    sentence_->setVisible(named);
    if (named)
        sentence_->setText(tr("Pull the commits from %1 into %2.")
                               .arg(visibleName(*state->tracking.upstream),
                                    visibleName(state->branch.value_or(QStringLiteral("HEAD")))));
}
