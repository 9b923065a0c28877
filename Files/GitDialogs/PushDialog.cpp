/*
 * Shows the commits a push would send and the files of the selected one, and starts the push,
 * forced or not. The constructor builds every widget first and then starts reading: the remote if
 * there is no upstream, then the commits, then the details of the first commits one by one. Each
 * result is stored in a member and the matching show method redraws from those members. Details,
 * failures and running reads are kept by commit hash, so a late result finds its commit whatever
 * is selected by then.
 */
#include "Files/GitDialogs/PushDialog.h"

#include "Files/GitDialogs/GitDialogStyle.h"
#include "Files/GitDialogs/GitDialogParts.h"
#include "Files/GitDialogs/GitFileRow.h"
#include "Files/GitLog/LazyRowStack.h"
#include "Platform/Async/FutureWatch.h"
#include "TolvaCore/Git/GitOperations.h"
#include "TolvaCore/Git/GitText.h"
#include "TolvaCore/VisibleName.h"
#include "TolvaUI/Controls/AlertPresenter.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/ElidedLine.h"
#include "TolvaUI/Controls/SeeThroughScroll.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QListWidget* plainList(QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setFrameShape(QFrame::NoFrame);
    // Lets the fill of the panel behind show through the list.
    list->viewport()->setAutoFillBackground(false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

// Returns the label it was given, so it can wrap a label where that is created.
QLabel* centred(QLabel* label) {
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

PushDialog::PushDialog(Project project, GitDialogContext context, QWidget* parent)
    : GitDialogFrame(tr("Push Commits"), GitDialogStyle::Width::push, std::move(project), std::move(context), parent),
      opened_(changes()), host_(monitor().hosts().host(this->project())) {
    setFixedHeight(GitDialogStyle::pushHeight);
    auto* header = new QHBoxLayout;
    header->setSpacing(GitDialogStyle::headerSpacing);
    header->addWidget(symbolLabel(QStringLiteral("arrow.triangle.branch"), ink(InkLevel::secondary)));
    // Branch and remote names are shown as plain text, so characters such as < in them aren't
    // taken for markup.
    const auto medium = [this](QLabel* label) {
        label->setTextFormat(Qt::PlainText);
        label->setFont(ControlPainting::designFont(font(), GitDialogStyle::callout, QFont::Medium));
        return label;
    };
    branch_ = medium(new QLabel(this));
    header->addWidget(branch_);
    header->addWidget(symbolLabel(QStringLiteral("arrow.right"), ink(InkLevel::secondary)));
    target_ = medium(new QLabel(this));
    header->addWidget(target_);
    badge_ = new QLabel(tr("new"), this);
    badge_->setFont(ControlPainting::designFont(font(), GitDialogStyle::caption, QFont::DemiBold));
    badge_->setContentsMargins(GitDialogStyle::badgePaddingH, GitDialogStyle::badgePaddingV,
                               GitDialogStyle::badgePaddingH, GitDialogStyle::badgePaddingV);
    header->addWidget(new CapsuleBadge(badge_, this));
    header->addStretch(1);
    addContent(header);

    auto* panel = new GitDialogBox(GitDialogBox::Fill::textBackground, this);
    auto* columns = new QHBoxLayout(panel);
    // Keeps the columns off the box's border, which is 1 wide.
    columns->setContentsMargins(1, 1, 1, 1);
    columns->setSpacing(0);
    listStack_ = new QStackedWidget(panel);
    listStack_->setFixedWidth(GitDialogStyle::pushListWidth);
    listText_ = centred(secondaryText({}, GitDialogStyle::body));
    list_ = plainList(listStack_);
    // This page must stay first: showCommits() reaches it by index 0, and its layout is attached
    // below through widget(0). The other two pages are reached by pointer.
    listStack_->addWidget(centred(new QLabel));  // loading: the indicator sits in the middle
    listStack_->addWidget(listText_);
    listStack_->addWidget(list_);
    auto* loading = new QVBoxLayout(listStack_->widget(0));
    loading->addWidget(progressIndicator(), 0, Qt::AlignCenter);
    columns->addWidget(listStack_);
    columns->addWidget(makeDivider(Qt::Vertical, panel));
    filesStack_ = new QStackedWidget(panel);
    filesText_ = centred(secondaryText({}, GitDialogStyle::body));
    files_ = new QScrollArea(filesStack_);
    files_->setFrameShape(QFrame::NoFrame);
    files_->setWidgetResizable(true);
    files_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The waiting page, again at index 0, where showFiles() looks for it.
    filesStack_->addWidget(new QWidget);
    filesStack_->addWidget(filesText_);
    filesStack_->addWidget(files_);
    auto* waiting = new QVBoxLayout(filesStack_->widget(0));
    waiting->addWidget(progressIndicator(), 0, Qt::AlignCenter);
    columns->addWidget(filesStack_, 1);
    addContent(panel);
    // The dialog's height is fixed, so the panel takes what the header and the buttons leave.
    static_cast<QBoxLayout*>(layout())->setStretchFactor(panel, 1);

    // Made before addButtons(), which takes it as an extra button.
    force_ = makeButton(tr("Force Push\u2026"));
    connect(force_, &QPushButton::clicked, this, &PushDialog::confirmForce);
    push_ = addButtons(tr("Push"), [this] { push(false); }, {force_});
    // Connected once both columns exist, since showFiles() uses widgets from each.
    connect(list_, &QListWidget::currentRowChanged, this, &PushDialog::showFiles);
    // These calls need all the widgets above, the buttons included. read() comes last because it
    // can deliver an empty list at once, without waiting for git.
    changesChanged();
    showCommits();
    read();
}

// Redraws the header and the buttons from the current changes, not from the state kept at opening.
// It also runs when the remote or the commits arrive, as both affect what it shows.
void PushDialog::changesChanged() {
    const auto state = changes();
    const std::optional<QString> branch = state ? state->branch : std::nullopt;
    const std::optional<QString> upstream = state ? state->tracking.upstream : std::nullopt;
    branch_->setText(visibleName(branch.value_or(QStringLiteral("HEAD"))));
    if (upstream && upstream->contains(u'/')) {
        // Splits at the first slash, because a branch name may hold more of them:
        // "origin/feature/x" shows as "origin : feature/x".
        const qsizetype slash = upstream->indexOf(u'/');
        target_->setText(visibleName(upstream->left(slash)) + QStringLiteral(" : ") +
                         visibleName(upstream->mid(slash + 1)));
    } else {
        // Without a usable upstream this names the remote found by read(), or "origin" until there
        // is one, and the local branch.
        target_->setText(visibleName(remote_.value_or(QStringLiteral("origin"))) + QStringLiteral(" : ") +
                         visibleName(branch.value_or(QString())));
    }
    // Hides the whole capsule; hiding the label alone would leave its parent in the header.
    badge_->parentWidget()->setVisible(!upstream);
    // A forced push needs only a branch, even when the list of commits is empty.
    force_->setEnabled(branch.has_value());
    // Without an upstream a push publishes the branch, so it needs no commit of its own.
    push_->setEnabled(branch && !(upstream && commits_ && commits_->empty()));
}

// Git runs in the project's own folder, all a machine serving only that folder lets it reach.
QString PushDialog::folder() const { return GitText::projectFolder(opened_->root, opened_->prefix); }

// The guard comes first because folder() and the lines below dereference opened_. Without a
// repository state or a host the list counts as read and empty, so the dialog says there is
// nothing to push instead of waiting.
void PushDialog::read() {
    if (!opened_ || !host_) return listCommits(std::vector<GitCommit>());
    const bool hasUpstream = opened_->tracking.upstream.has_value();
    // Captures by value, since without an upstream it runs from a callback after read() has
    // returned.
    const auto listing = [this, hasUpstream] {
        Platform::whenFinished(
            Platform::launch(this, GitHistoryReader::unpushedCommits(commitLimit, hasUpstream, folder(), host_)), this,
            [this](const std::optional<std::vector<GitCommit>>& commits) { listCommits(commits); });
    };
    if (hasUpstream) return listing();
    // The remote is looked up before the commits are listed, so the header can name the real
    // target early. The listing follows whether or not a remote was found.
    Platform::whenFinished(Platform::launch(this, GitOperations::pushRemote(folder(), host_)), this,
                           [this, listing](const std::optional<QString>& remote) {
                               remote_ = remote;
                               changesChanged();
                               listing();
                           });
}

// An empty optional means that reading failed, an empty vector that there are no commits. The
// order matters: showCommits() selects the first row, which shows the waiting page, and
// readDetails(0) then fetches what that page waits for.
void PushDialog::listCommits(const std::optional<std::vector<GitCommit>>& commits) {
    // Failure is kept apart in a flag because commits_ becomes an empty list in that case too.
    commitsFailed_ = !commits;
    commits_ = commits.value_or(std::vector<GitCommit>());
    showCommits();
    changesChanged();
    readDetails(0);
}

// Ends at the list's end or at detailsLimit, whichever comes first: with two commits and a larger
// limit, indexes 0 and 1 are read and index 2 stops the chain.
void PushDialog::readDetails(size_t index) {
    // One commit after the other, the first ones only; closing the dialog ends the chain.
    if (!commits_ || index >= std::min<size_t>(commits_->size(), detailsLimit)) return;
    readDetailsOf((*commits_)[index], [this, index] { readDetails(index + 1); });
}

void PushDialog::readDetailsOf(const GitCommit& commit, std::function<void()> then) {
    // Marks the read as running, so that selecting the commit again doesn't start a second one.
    readingDetails_.insert(commit.hash);
    const QString path = GitText::inProject(opened_->prefix, opened_->prefix).value_or(QString());
    // The callback holds its own copy of the hash, as it runs after this method has returned.
    Platform::whenFinished(Platform::launch(this, GitHistoryReader::details(commit, path, folder(), host_)), this,
                           [this, hash = commit.hash, then](const std::optional<GitCommitDetails>& details) {
                               readingDetails_.remove(hash);
                               if (details)
                                   details_.insert(hash, *details);
                               else
                                   failedDetails_.insert(hash);
                               // Redraws only for the commit on show; other results just wait in
                               // the sets until their row is selected.
                               if (selected() == hash) showFiles();
                               // Runs after a failure as well, so one unreadable commit doesn't
                               // stop the ones behind it.
                               then();
                           });
}

// Picks one of four states, and the order of the tests counts: failure goes first because the list
// is empty then too, and an unset list means still loading. Rows are appended to list_, so it is
// expected to be empty when commits arrive.
void PushDialog::showCommits() {
    if (commitsFailed_) {
        listText_->setText(tr("Can't read the commits to push."));
        listStack_->setCurrentWidget(listText_);
    } else if (!commits_) {
        listStack_->setCurrentIndex(0);
    } else if (commits_->empty()) {
        listText_->setText(tr("Nothing to push"));
        listStack_->setCurrentWidget(listText_);
    } else {
        const QDateTime now = QDateTime::currentDateTime();
        // The text's width inside the column: 300 - 2 * 8 = 284.
        const int room = GitDialogStyle::pushListWidth - 2 * GitDialogStyle::rowSpacing;
        for (const GitCommit& commit : *commits_) {
            auto* row = new QWidget;
            auto* lines = new QVBoxLayout(row);
            lines->setContentsMargins(GitDialogStyle::optionBottom, GitDialogStyle::optionLineGap,
                                      GitDialogStyle::optionBottom, GitDialogStyle::optionLineGap);
            lines->setSpacing(1);
            auto* subject = new QLabel(row);
            subject->setTextFormat(Qt::PlainText);
            subject->setText(elidedLine(commit.subject, QFontMetricsF(subject->font()), room));
            lines->addWidget(subject);
            QLabel* caption = secondaryText({}, GitDialogStyle::caption);
            caption->setParent(row);
            caption->setWordWrap(false);
            caption->setText(caption->fontMetrics().elidedText(commit.shortHash() + QStringLiteral(" · ") +
                                                                   commit.author + QStringLiteral(" · ") +
                                                                   GitDialogs::relativeDate(commit.date, now),
                                                               Qt::ElideRight, room));
            lines->addWidget(caption);
            auto* item = new QListWidgetItem(list_);
            // The hash ties the row to its commit; selected() reads it back.
            item->setData(Qt::UserRole, commit.hash);
            // A list item doesn't take its size from the widget set on it, so the row's height is
            // given here.
            item->setSizeHint(row->sizeHint());
            list_->setItemWidget(item, row);
        }
        listStack_->setCurrentWidget(list_);
        list_->setCurrentRow(0);
    }
    // The states without rows change no selection and so send no signal; this call updates the
    // files column for them.
    showFiles();
}

std::optional<QString> PushDialog::selected() const {
    const QListWidgetItem* item = list_->currentItem();
    if (!item) return std::nullopt;
    return item->data(Qt::UserRole).toString();
}

// Shows the files of the selected commit, or a message or the waiting page. A known failure is
// tested before the missing details, so a commit that failed once shows its message and isn't read
// again.
void PushDialog::showFiles() {
    const std::optional<QString> hash = selected();
    // The rows live in the content replaced on the next line, so the pointer to them is dropped
    // first.
    fileRows_ = nullptr;
    SeeThroughScroll::setContent(*files_, new QWidget);
    if (!hash) {
        filesText_->setText(tr("Select a commit to see its files"));
        filesStack_->setCurrentWidget(filesText_);
        return;
    }
    if (failedDetails_.contains(*hash)) {
        filesText_->setText(tr("Can't read this commit's files."));
        filesStack_->setCurrentWidget(filesText_);
        return;
    }
    const auto found = details_.constFind(*hash);
    if (found == details_.constEnd()) {
        filesStack_->setCurrentIndex(0);
        // Past the first commits nothing is read unless the user asks for it by selecting one.
        const auto commit = std::find_if(commits_->begin(), commits_->end(),
                                         [&](const GitCommit& listed) { return listed.hash == *hash; });
        // The distance from the start is the row's index. Rows below detailsLimit are left to the
        // chain in readDetails(): with a limit of 3, row 2 just waits, while selecting row 3
        // starts its own read, unless one is running.
        if (commit - commits_->begin() >= detailsLimit && !readingDetails_.contains(*hash))
            readDetailsOf(*commit, [] {});
        return;
    }
    const std::vector<GitFileChange>& files = found->files;
    // Copies the files, because the stack builds rows later, when new entries in details_ may have
    // moved the originals.
    const auto make = [files](int index, QWidget* parent) {
        const GitFileChange& file = files[std::size_t(index)];
        return makeFileRow(file.path, folderOf(file.path), file.kind, file.lines, parent);
    };
    // Every row is one line of the same parts: the first tells the height of all.
    std::unique_ptr<QWidget> sample(files.empty() ? nullptr : make(0, files_));
    // The sample is only measured and is deleted when this method ends. Without files the stack
    // gets no rows and a height of 0.
    fileRows_ = new LazyRowStack(int(files.size()), sample ? sample->sizeHint().height() : 0, make);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(fileRows_);
    // Keeps a short list at the top of the area.
    column->addStretch(1);
    SeeThroughScroll::setContent(*files_, content);
    filesStack_->setCurrentWidget(files_);
}

// Empty while the commits or the loading indicator are on show.
QString PushDialog::listMessage() const {
    return listStack_->currentWidget() == listText_ ? listText_->text() : QString();
}

QString PushDialog::filesMessage() const {
    return filesStack_->currentWidget() == filesText_ ? filesText_->text() : QString();
}

// Asks first and pushes only on the confirming answer; cancelling leaves the dialog open.
void PushDialog::confirmForce() {
    const auto state = changes();
    const QString branch = state && state->branch ? *state->branch : QStringLiteral("HEAD");
    AlertPresenter::current().present(
        window(),
        Alert{tr("Force push %1?").arg(visibleName(branch)),
              tr("Commits on the remote that aren't here are replaced. The push stops if someone else pushed since "
                 "your last fetch (--force-with-lease)."),
              {{tr("Force Push"), AlertButton::Role::destructive}, {tr("Cancel"), AlertButton::Role::cancel}}},
        [self = QPointer(this)](const AlertAnswer& answer) {
            // The dialog may be gone by the time the answer comes, so the guarded pointer is
            // tested first. Button 0 is the first in the list above, so reordering the buttons
            // would change what confirms.
            if (self && answer.button == 0) self->push(true);
        });
}

// Closes right after the call, whatever becomes of the push.
void PushDialog::push(bool force) {
    sourceControl().pushCurrentBranch(force, project());
    close();
}

namespace GitDialogs {

// Mixes elapsed seconds with calendar dates. Under an hour only the seconds count, so 23:30 to
// 00:10 is "40 minutes ago"; beyond that the date decides, so 23:00 to 01:00 is "yesterday". A
// date in the future gives negative seconds and reads "now".
QString relativeDate(const QDateTime& date, const QDateTime& now) {
    const qint64 seconds = date.secsTo(now);
    const qint64 days = date.date().daysTo(now.date());
    const auto ago = [](const char* unit, qint64 count) {
        return QCoreApplication::translate("GitDialogs", unit, nullptr, int(count)).arg(count);
    };
    if (seconds < 60) return QCoreApplication::translate("GitDialogs", "now");
    // The singular covers just the span where the division gives 1: 119 seconds / 60 = 1, 120 / 60
    // = 2. The hours below work the same way.
    if (seconds < 3600) return ago(seconds < 120 ? "%1 minute ago" : "%1 minutes ago", seconds / 60);
    if (days == 0) return ago(seconds < 7200 ? "%1 hour ago" : "%1 hours ago", seconds / 3600);
    if (days == 1) return QCoreApplication::translate("GitDialogs", "yesterday");
    if (days < 7) return ago("%1 days ago", days);
    if (days < 14) return QCoreApplication::translate("GitDialogs", "last week");
    // Counts month boundaries crossed, not spans of 30 days: 20 May to 5 June is 16 days but 1
    // month, so "last month".
    const int months = (now.date().year() - date.date().year()) * 12 + now.date().month() - date.date().month();
    // At least 14 days have passed here, so the count is 2 or more and needs no singular: 3 to 25
    // June is 22 / 7 = 3 weeks.
    if (months < 1) return ago("%1 weeks ago", days / 7);
    if (months == 1) return QCoreApplication::translate("GitDialogs", "last month");
    if (months < 12) return ago("%1 months ago", months);
    // Whole years only: November 2022 to January 2024 is 14 months, 14 / 12 = 1, so "last year".
    const int years = months / 12;
    if (years == 1) return QCoreApplication::translate("GitDialogs", "last year");
    return ago("%1 years ago", years);
}

}  // namespace GitDialogs
