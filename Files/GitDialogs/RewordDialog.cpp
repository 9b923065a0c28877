/*
 * Reads the full message of a commit with git log, lets the user edit it and passes the new text
 * to source control. The editor starts disabled under a progress indicator; load() ends in
 * loaded(), at once or when git answers, and that opens the editor. refresh() decides whether Save
 * can be pressed, from isLoaded_ and the text.
 */
#include "Files/GitDialogs/RewordDialog.h"

#include "Files/GitDialogs/GitDialogParts.h"
#include "Files/GitDialogs/GitDialogStyle.h"
#include "Platform/Async/FutureWatch.h"
#include "TolvaUI/Controls/ControlPainting.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

RewordDialog::RewordDialog(Project project, GitCommit commit, GitDialogContext context, QWidget* parent)
    : GitDialogFrame(tr("Edit Commit Message"), GitDialogStyle::Width::reword, std::move(project), std::move(context),
                     parent),
      commit_(std::move(commit)) {
    // The box and the progress indicator share cell (0, 0), so the indicator lies centred over the
    // editor.
    auto* stack = new QGridLayout;
    auto* box = new GitDialogBox(GitDialogBox::Fill::editor, this);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(GitDialogStyle::editorPadding, GitDialogStyle::editorPadding,
                                  GitDialogStyle::editorPadding, GitDialogStyle::editorPadding);
    editor_ = new QPlainTextEdit(box);
    editor_->setFrameShape(QFrame::NoFrame);
    // The box behind is the editor's background.
    editor_->viewport()->setAutoFillBackground(false);
    editor_->setFont(ControlPainting::designFont(editor_->font(), GitDialogStyle::body));
    editor_->setFixedHeight(GitDialogStyle::editorHeight);
    editor_->setEnabled(false);
    boxLayout->addWidget(editor_);
    stack->addWidget(box, 0, 0);
    progress_ = progressIndicator();
    stack->addWidget(progress_, 0, 0, Qt::AlignCenter);
    addContent(stack);
    save_ = addButtons(tr("Save"), [this] {
        sourceControl().reword(commit_, editor_->toPlainText(), this->project());
        close();
    });
    // Connected after addButtons(), because refresh() uses save_.
    connect(editor_, &QPlainTextEdit::textChanged, this, &RewordDialog::refresh);
    refresh();
    load();
}

void RewordDialog::load() {
    const std::shared_ptr<WorkspaceHost> host = monitor().hosts().host(project());
    const auto state = changes();
    // With no host or no repository state git can't be asked, so the subject already at hand is
    // shown right away, still inside the constructor.
    if (!host || !state) return loaded(commit_.subject);
    // %B is the raw message, subject and body. The two --no- options keep colour codes and
    // signature text, which git's configuration can turn on, out of the editor.
    const QStringList arguments{"log", "-1", "--no-color", "--no-show-signature", "--format=%B", commit_.hash};
    // The answer is dropped when the dialog has closed by then.
    Platform::whenFinished(host->runGit(arguments, state->root, 10), this,
                           [this](const std::optional<QByteArray>& output) {
                               loaded(output ? QString::fromUtf8(*output).trimmed() : commit_.subject);
                           });
}

void RewordDialog::loaded(const QString& message) {
    // This emits textChanged while isLoaded_ is still false, so that refresh() leaves Save off;
    // the call at the end turns it on. The focus has to come after enabling, as a disabled widget
    // doesn't take it.
    editor_->setPlainText(message);
    isLoaded_ = true;
    editor_->setEnabled(true);
    progress_->hide();
    editor_->setFocus();
    refresh();
}

// A message of nothing but whitespace counts as empty.
void RewordDialog::refresh() { save_->setEnabled(isLoaded_ && !editor_->toPlainText().trimmed().isEmpty()); }
