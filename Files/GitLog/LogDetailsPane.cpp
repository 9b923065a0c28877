/*
 * Shows the commit in focus in two areas: its changed files above, its message and other facts in
 * a scroller of fixed height below. The controller's signals lead to rebuild(), which throws the
 * old widgets away and builds new ones from the controller's state, so nothing is updated in
 * place. When another commit comes into focus rebuild() also asks for its details; the file area
 * shows a spinner until they are read, or a message if that failed. A file row turns its file into
 * a document target and passes it to the callback the pane was given.
 */
#include "Files/GitLog/LogDetailsPane.h"

#include "Files/Changes/ChangeTree.h"
#include "Files/GitDialogs/GitFileRow.h"
#include "Files/GitLog/GitLogMenu.h"
#include "Files/GitLog/GitLogStyle.h"
#include "Files/GitLog/LazyRowStack.h"
#include "Files/SidePanel/PanelIconButton.h"
#include "Files/SidePanel/PanelStyle.h"
#include "TolvaCore/LocalizedText.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkTint.h"
#include "TolvaUI/Controls/LinkButton.h"
#include "TolvaUI/Controls/PathLabel.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Controls/SeeThroughScroll.h"
#include "TolvaUI/Fonts/MonoFont.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Theme/ViewEnvironment.h"
#include "TolvaCore/VisibleName.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel* plainLabel(const QString& text, double points, QWidget* parent, bool selectable = false) {
    auto* label = new QLabel(parent);
    // Commit messages and author names are free text. Left to guess the format, QLabel could take
    // something like "<b>" for markup instead of showing it as written.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(ControlPainting::designFont(label->font(), points));
    if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void secondary(QLabel* label) { InkTint::apply(*label, InkLevel::secondary); }

QWidget* spinner(QWidget* parent, int side) {
    auto* arc =
        new SpinningArc(ViewEnvironment::ink(*parent, InkLevel::secondary), 1.5, IndicatorClock::shared(), parent);
    arc->setFixedSize(side, side);
    return arc;
}

// The content may come with another parent: adding it to the layout makes it a child of the new
// area. The equal stretches above and below keep it in the middle.
QWidget* centred(QWidget* content, QWidget* parent) {
    auto* area = new QWidget(parent);
    auto* layout = new QVBoxLayout(area);
    layout->addStretch(1);
    layout->addWidget(content, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return area;
}

// One changed file: icon, name with its folder, line counts and status letter; a click opens
// it as a preview, a double click keeps it.
class LogFileRow final : public InspectorRow {
public:
    LogFileRow(const GitFileChange& file, const QString& prefix, std::function<void(bool)> open, QWidget* parent)
        : InspectorRow(InspectorStyle::rowHeight, parent), path_(file.path), open_(std::move(open)) {
        const QString shown = visibleName(ChangeTree::relativePath(file.path, prefix));
        addFileParts(*content(), shown, folderOf(shown), file.kind, file.lines, GitLogStyle::fileIconGap);
        // The row shows the path relative to the prefix; the tip has the whole path, and for a
        // file with an original path both, as in "a.txt → b.txt".
        const QString tip = file.originalPath ? *file.originalPath + QStringLiteral(" → ") + file.path : file.path;
        setToolTip(plainToolTip(visibleName(tip)));
        connect(this, &InspectorRow::clicked, this, [this] { open_(false); });
        connect(this, &InspectorRow::doubleClicked, this, [this] { open_(true); });
    }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu menu(this);
        menu.addAction(LogDetailsPane::tr("Show Diff"), this, [this] { open_(true); });
        // Copies the path itself, not the visibleName() form the row displays.
        menu.addAction(LogDetailsPane::tr("Copy Path"), this, [path = path_] { GitLogMenu::copy(path); });
        menu.exec(event->globalPos());
    }

private:
    QString path_;
    std::function<void(bool)> open_;
};

}  // namespace

LogDetailsPane::LogDetailsPane(std::shared_ptr<GitLogController> controller, OpenDocument document, QString prefix,
                               std::shared_ptr<WorkspaceHost> host, Open open, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), document_(std::move(document)), prefix_(std::move(prefix)),
      host_(std::move(host)), open_(std::move(open)), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    const QPointer<LogDetailsPane> self(this);
    const auto refresh = [self] {
        if (self) self->rebuild();
    };
    connect(controller_.get(), &GitLogController::selectionChanged, this, refresh);
    connect(controller_.get(), &GitLogController::commitsChanged, this, refresh);
    connect(controller_.get(), &GitLogController::detailsChanged, this, refresh);
    rebuild();
}

// The commit is returned as a copy, so it stays usable when the controller's list changes. None
// comes back for an empty selection, or when the last selected commit isn't among the loaded ones.
std::optional<GitCommit> LogDetailsPane::focusedCommit(const GitLogController& controller) {
    if (controller.selection().isEmpty()) return std::nullopt;
    const GitCommit* commit = controller.commit(controller.selection().back());
    return commit ? std::optional(*commit) : std::nullopt;
}

// Takes "\nFix crash\n\nMore text\n" apart like this: the first part that isn't empty is "Fix
// crash", found at 1 and 9 long, so the rest starts at 10 and is trimmed to "More text". A message
// that is empty or holds only line breaks comes back whole as the title, with no body.
std::pair<QString, QString> LogDetailsPane::titleAndBody(const QString& message) {
    const QStringList parts = message.split(u'\n', Qt::SkipEmptyParts);
    if (parts.isEmpty()) return {message, QString()};
    const QString title = parts.front();
    const qsizetype end = message.indexOf(title) + title.size();
    return {title, message.mid(end).trimmed()};
}

QString LogDetailsPane::shownPart(const QString& part) {
    if (part.size() <= messageShown) return part;
    qsizetype kept = messageShown;
    // A character outside the basic plane takes two units. If the cut at 5000 fell between them,
    // half a character would be left, so the first half goes too and 4999 units are kept.
    if (part[kept - 1].isHighSurrogate()) --kept;
    return part.left(kept) + u'\u2026';
}

QString LogDetailsPane::fileCountText(std::size_t count) {
    return LocalizedText::counted(count, tr("1 file changed"), tr("%1 files changed"));
}

// The number counts all names, though only the first eight are listed: ten names give "In 10
// branches: ", eight names and an ellipsis.
QString LogDetailsPane::containingText(const QStringList& names) {
    if (names.isEmpty()) return tr("Not on any branch");
    return tr("In ") + QString::number(names.size()) + tr(" branches: ") +
           visibleName(names.mid(0, containingShown).join(", ")) +
           (names.size() > containingShown ? QStringLiteral("…") : QString());
}

// The time is converted to the reader's own time zone first. The order of day, month and year is
// fixed, while the month's name and the form of the time follow the locale.
QString LogDetailsPane::dateText(const QDateTime& date) {
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

void LogDetailsPane::rebuild() {
    const std::optional<GitCommit> commit = focusedCommit(*controller_);
    // takeAt() hands over the layout item, which is deleted here, but not its widget. The widget
    // is deleted later because this can run from a click on one of these very widgets, such as
    // "Try Again"; it is hidden now because it stays a child of the pane until then.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (!commit) {
        // Forgotten so that the same commit, selected again after this, has its details asked for
        // again.
        shownHash_.clear();
        auto* label = plainLabel(tr("Select a commit"), GitLogStyle::calloutPoints, this);
        secondary(label);
        layout_->addWidget(centred(label, this));
        return;
    }
    // The details are asked for when another commit comes into focus.
    if (commit->hash != shownHash_) {
        // Noted before the request: if a signal during loading leads back here, the hash already
        // matches and no second request goes out. Later signals for the same commit don't load
        // again either.
        shownHash_ = commit->hash;
        if (host_) controller_->loadDetails(*commit, prefix_, host_);
    }
    // The files get the height that is left over, since the information below has a fixed height.
    layout_->addWidget(fileArea(*commit), 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    InkTint::apply(*line, InkLevel::tertiary);
    layout_->addWidget(line);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SeeThroughScroll::setContent(*scroll, information(*commit));
    scroll->setFixedHeight(informationHeight);
    layout_->addWidget(scroll);
}

// Details that were read come first, even if the commit is also among the failed ones. With
// neither details nor a failure the area shows the spinner.
QWidget* LogDetailsPane::fileArea(const GitCommit& commit) {
    const auto details = controller_->details().constFind(commit.hash);
    if (details != controller_->details().cend()) {
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* list = new QWidget(scroll);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(8, 4, 8, 4);
        rows->setSpacing(0);
        auto* count = plainLabel(fileCountText(details->files.size()), GitLogStyle::captionPoints, list);
        secondary(count);
        count->setContentsMargins(6, 4, 6, 4);
        rows->addWidget(count);
        // A reference only up to the lambda, which captures the details by value. A row can thus
        // be made long after this call, whatever has become of the controller's entry.
        const GitCommitDetails& read = *details;
        rows->addWidget(new LazyRowStack(
            int(read.files.size()), InspectorStyle::rowHeight,
            [this, commit, read](int index, QWidget* parent) {
                const GitFileChange& file = read.files[std::size_t(index)];
                const DocumentTarget target = fileTarget(commit, read, file);
                // Each row's callback carries its own copies of the target and of the open
                // function, so a click needs nothing from the pane.
                return new LogFileRow(
                    file, prefix_, [open = open_, target](bool pinned) { open(target, pinned); }, parent);
            },
            list));
        rows->addStretch(1);
        SeeThroughScroll::setContent(*scroll, list);
        return scroll;
    }
    if (controller_->failedDetails().contains(commit.hash)) {
        auto* box = new QWidget(this);
        auto* layout = new QVBoxLayout(box);
        layout->setSpacing(8);
        auto* text = plainLabel(tr("Can't read this commit."), GitLogStyle::calloutPoints, box);
        secondary(text);
        layout->addWidget(text, 0, Qt::AlignHCenter);
        // Reading needs the host, so without one there is only the text. The button calls the
        // controller itself because rebuild() won't ask again for a hash it has already noted.
        if (host_) {
            auto* retry = new QPushButton(tr("Try Again"), box);
            connect(retry, &QPushButton::clicked, this,
                    [this, commit] { controller_->loadDetails(commit, prefix_, host_); });
            layout->addWidget(retry, 0, Qt::AlignHCenter);
        }
        return centred(box, this);
    }
    return centred(spinner(this, 16), this);
}

QWidget* LogDetailsPane::information(const GitCommit& commit) {
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    const auto details = controller_->details().constFind(commit.hash);
    // Until the details are read the subject stands in for the message; the rebuild on
    // detailsChanged then brings the whole text.
    const QString message = details != controller_->details().cend() ? details->message : commit.subject;
    const auto [title, body] = titleAndBody(message);
    // A one-line message of 200 KB would be laid out whole, word by word, at every width.
    auto* heading = plainLabel(shownPart(title), GitLogStyle::headlinePoints, box, true);
    QFont bold = heading->font();
    bold.setWeight(QFont::DemiBold);
    heading->setFont(bold);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    if (!body.isEmpty()) {
        auto* text = plainLabel(shownPart(body), GitLogStyle::calloutPoints, box, true);
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    // The same limit as in shownPart(), so the link appears exactly when one of the two parts was
    // cut. A title of 60 and a body of 6000 characters show it, and it copies the uncut message.
    if (title.size() > messageShown || body.size() > messageShown) {
        QPushButton* copy = makeLinkButton(tr("Copy Full Message"), GitLogStyle::captionPoints, box);
        connect(copy, &QPushButton::clicked, this, [message] { GitLogMenu::copy(message); });
        layout->addWidget(copy, 0, Qt::AlignLeft);
    }
    auto* hashRow = new QHBoxLayout;
    hashRow->setSpacing(4);
    // Cut in the middle when the pane is narrow: both ends of a hash are what people compare.
    auto* hash = new PathLabel(commit.hash, box);
    hash->setFont(MonoFont::font(10, QFont::Normal));
    hash->setTextInteractionFlags(Qt::TextSelectableByMouse);
    secondary(hash);
    hashRow->addWidget(hash, 1);
    hashRow->addWidget(InspectorIconButton::make(
        tr("Copy Revision Number"), QStringLiteral("doc.on.doc"), [full = commit.hash] { GitLogMenu::copy(full); },
        box));
    layout->addLayout(hashRow);
    layout->addWidget(
        plainLabel(commit.author + QStringLiteral(" <") + commit.email + u'>', GitLogStyle::calloutPoints, box, true));
    auto* date = plainLabel(dateText(commit.date), GitLogStyle::calloutPoints, box);
    secondary(date);
    layout->addWidget(date);
    // A search that is running comes first, then a known answer, even an empty one. With neither
    // there is a link, and the pane starts the search only when it is clicked.
    if (controller_->findingContaining().contains(commit.hash)) {
        layout->addWidget(spinner(box, 10));
    } else if (const auto names = controller_->containing().constFind(commit.hash);
               names != controller_->containing().cend()) {
        // The names can be selected for copying; the sentence shown when there are none can't.
        auto* text = plainLabel(containingText(*names), GitLogStyle::captionPoints, box, !names->isEmpty());
        text->setWordWrap(true);
        secondary(text);
        layout->addWidget(text);
    } else {
        QPushButton* find = makeLinkButton(tr("Show Branches Containing This Commit"), GitLogStyle::captionPoints, box);
        connect(find, &QPushButton::clicked, this, [this, hash = commit.hash] {
            if (host_) controller_->findContaining(hash, host_);
        });
        layout->addWidget(find, 0, Qt::AlignLeft);
    }
    layout->addStretch(1);
    return box;
}

// The parent and the full message come from the details, so a target can be made only once those
// are read. The machine is that of the document the pane was opened with.
DocumentTarget LogDetailsPane::fileTarget(const GitCommit& commit, const GitCommitDetails& details,
                                          const GitFileChange& file) const {
    const CommitReference reference{commit.hash, details.parent, details.message, commit.author, commit.date};
    return DocumentTarget::commitFile(controller_->root(), file.path, reference, file.originalPath,
                                      document_.target.machine);
}
