/*
 * Holds the dialogs that create a branch and a tag. Both follow one path: the constructor builds
 * the fields, a refresh on each change of the name turns the Create button on or off, and create()
 * reads the fields again, hands them to source control and closes. The tag dialog also sizes its
 * message field to the text and catches Return in it.
 */
#include "Files/GitDialogs/NewRefDialogs.h"

#include "Files/GitDialogs/GitDialogStyle.h"
#include "TolvaCore/VisibleName.h"

#include "TolvaUI/Controls/ElidedLine.h"
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

NewBranchDialog::NewBranchDialog(Project project, std::optional<QString> start, const QString& startName,
                                 GitDialogContext context, QWidget* parent)
    : GitDialogFrame(tr("New Branch"), GitDialogStyle::Width::newBranch, std::move(project), std::move(context),
                     parent),
      start_(std::move(start)) {
    if (start_) addContent(secondaryText(tr("Start from %1.").arg(visibleName(startName)), GitDialogStyle::body));
    name_ = new QLineEdit(this);
    name_->setPlaceholderText(tr("Branch name"));
    addContent(name_);
    checksOut_ = new QCheckBox(tr("Checkout branch"), this);
    checksOut_->setChecked(true);
    addContent(checksOut_);
    // The local button pointer hides the method of the same name, hence the explicit this-> inside
    // the lambda.
    QPushButton* create = addButtons(tr("Create"), [this] { this->create(); });
    // Checks the converted name, not the raw text, just as create() does, so the button and the
    // action agree on what is valid.
    const auto refresh = [this, create] {
        create->setEnabled(GitNames::isValidBranchName(GitNames::branchName(name_->text())));
    };
    connect(name_, &QLineEdit::textChanged, this, refresh);
    // textChanged comes only with an edit, so the first state of the button is set by hand.
    refresh();
    name_->setFocus();
}

// Checks the name again, so that an invalid one does nothing and leaves the dialog open however
// this is reached.
void NewBranchDialog::create() {
    const QString name = GitNames::branchName(name_->text());
    if (!GitNames::isValidBranchName(name)) return;
    sourceControl().createBranch(name, start_, checksOut_->isChecked(), project());
    close();
}

NewTagDialog::NewTagDialog(Project project, GitCommit commit, GitDialogContext context, QWidget* parent)
    : GitDialogFrame(tr("New Tag"), GitDialogStyle::Width::newTag, std::move(project), std::move(context), parent),
      commit_(std::move(commit)) {
    QLabel* line = secondaryText({}, GitDialogStyle::body);
    line->setWordWrap(false);
    // The width between the paddings: 420 - 2 * 16 = 388.
    const int room = GitDialogStyle::Width::newTag - 2 * GitDialogStyle::padding;
    // One line: a long subject is cut at its end.
    line->setText(elidedLine(commit_.shortHash() + u' ' + commit_.subject, QFontMetricsF(line->font()), room));
    addContent(line);
    name_ = new QLineEdit(this);
    name_->setPlaceholderText(tr("Tag name"));
    addContent(name_);
    message_ = new QPlainTextEdit(this);
    message_->setPlaceholderText(tr("Message (optional)"));
    // Tab moves on to the next control instead of typing a tab into the message.
    message_->setTabChangesFocus(true);
    // Lets eventFilter see the keys before the editor handles them.
    message_->installEventFilter(this);
    addContent(message_);
    connect(message_, &QPlainTextEdit::textChanged, this, &NewTagDialog::fitMessage);
    fitMessage();
    QPushButton* create = addButtons(tr("Create"), [this] { this->create(); });
    const auto refresh = [this, create] { create->setEnabled(!GitNames::trimmed(name_->text()).isEmpty()); };
    connect(name_, &QLineEdit::textChanged, this, refresh);
    refresh();
    name_->setFocus();
}

bool NewTagDialog::eventFilter(QObject* watched, QEvent* event) {
    // A plain Return in the message submits, as in a one-line field; with a modifier it breaks the line.
    if (watched == message_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the numeric keypad carries KeypadModifier, so that one is masked out and the
        // key still counts as plain. Shift or Control remains after the mask and lets the key
        // through to the editor.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & ~Qt::KeypadModifier)) {
            // Hands the key to the dialog's own handler; returning true then keeps it from the
            // editor, which would insert a line break.
            keyPressEvent(key);
            return true;
        }
    }
    return GitDialogFrame::eventFilter(watched, event);
}

void NewTagDialog::fitMessage() {
    // Grows with its text from two lines to five, then scrolls.
    int lines = 0;
    // Counts lines as wrapped, not just paragraphs: a paragraph wrapped over three lines adds 3,
    // and one that is empty or not laid out yet adds 1.
    for (QTextBlock block = message_->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, GitDialogStyle::messageMinimumLines, GitDialogStyle::messageMaximumLines);
    const QMargins margins = message_->contentsMargins();
    // Adds the frame and the document's margin above and below to the text's height: 3 lines of
    // 15, margins of 1 and 1 and a document margin of 4 give 45 + 2 + 8 = 55.
    message_->setFixedHeight(lines * message_->fontMetrics().lineSpacing() + margins.top() + margins.bottom() +
                             2 * int(message_->document()->documentMargin()));
}

void NewTagDialog::create() {
    const QString name = GitNames::trimmed(name_->text());
    if (name.isEmpty()) return;
    sourceControl().createTag(name, message_->toPlainText().trimmed(), commit_.hash, project());
    close();
}
