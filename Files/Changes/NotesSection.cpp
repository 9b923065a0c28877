/*
 * Shows one project's review notes under a collapsible header and carries out the actions on them.
 * The notes stay in the environment's model: a change there, a toggle of the header or new input
 * through setNotes() leads to rebuild(), which reads them afresh and replaces the list's rows.
 * Deleting and clearing go to that model, and its signal brings the result back to the list. The
 * project and prefix come from setNotes(), so that has to be called before the section can show a
 * project's notes.
 */
#include "Files/Changes/NotesSection.h"

#include "Files/Changes/ChangeTree.h"
#include "Files/Changes/NoteRows.h"
#include "Files/SidePanel/PanelIconButton.h"
#include "Files/SidePanel/PanelStyle.h"
#include "Files/ReviewNotes/ReviewNotesModel.h"
#include "Files/ReviewNotes/ReviewSendMenu.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace {

constexpr int controlSide = InspectorIconButton::side;
constexpr int spinnerSide = 10;

void copyText(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}

// A button that opens its menu below itself.
QuietIconButton* menuButton(const QString& title, const QString& symbol, std::function<void(QMenu&)> fill,
                            QWidget* parent) {
    // Made without an action, because the click handler needs the button itself to place the menu.
    auto* button = InspectorIconButton::make(title, symbol, {}, parent);
    QObject::connect(button, &QAbstractButton::clicked, button, [button, fill = std::move(fill)] {
        // The menu is built and filled at each click, so its entries match the state of that
        // moment. It can live on the stack because exec() returns only once it has closed.
        QMenu menu(button);
        fill(menu);
        menu.exec(button->mapToGlobal(QPoint(0, button->height())));
    });
    return button;
}

}  // namespace

NotesSection::NotesSection(ChangesEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, Style::Spacing::xSmall);
    column->setSpacing(0);

    auto* controls = new QWidget(this);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* spinner = new QWidget(controls);
    // The spinner's holder is as large as the button it stands in for, so swapping them does not
    // shift the other controls; the 10 px arc is centred in it.
    spinner->setFixedSize(controlSide, controlSide);
    auto* spinning = new QHBoxLayout(spinner);
    spinning->setContentsMargins(0, 0, 0, 0);
    auto* arc =
        new SpinningArc(ViewEnvironment::ink(*this, InkLevel::secondary), 1.5, IndicatorClock::shared(), spinner);
    arc->setFixedSize(spinnerSide, spinnerSide);
    spinning->addWidget(arc, 0, Qt::AlignCenter);
    spinner_ = spinner;
    row->addWidget(spinner_);
    sendButton_ = menuButton(
        tr("Send notes to an agent"), QStringLiteral("paperplane"),
        [this](QMenu& menu) {
            // The environment may come without a delivery, and then there are no targets to list.
            if (!environment_.delivery) return;
            ReviewSendMenu::fill(menu, environment_.delivery->targets(project_),
                                 [this](const ReviewDestination& destination) { send(destination); });
        },
        controls);
    row->addWidget(sendButton_);
    row->addWidget(
        InspectorIconButton::make(tr("Copy All Notes"), QStringLiteral("doc.on.doc"), [this] { copyAll(); }, controls));
    row->addWidget(menuButton(
        QString(), QStringLiteral("ellipsis"),
        [this](QMenu& menu) {
            QAction* clear = menu.addAction(tr("Clear All Notes…"));
            connect(clear, &QAction::triggered, this, &NotesSection::confirmClear);
        },
        controls));
    header_ = new InspectorSectionHeader(tr("Notes"), 0, QString(), false, controls, this);
    connect(header_, &InspectorSectionHeader::expandedChanged, this, &NotesSection::rebuild);
    column->addWidget(header_);
    list_ = new NoteRowsView(this);
    list_->hide();
    column->addWidget(list_);
    connect(list_, &NoteRowsView::noteClicked, this, &NotesSection::openNote);
    connect(list_, &NoteRowsView::copyRequested, this,
            [this](const ReviewNote& note) { copyText(ReviewNote::prompt({note}, prefix_)); });
    connect(list_, &NoteRowsView::deleteRequested, this,
            [this](const ReviewNote& note) { environment_.notes.remove(note.id, project_); });
    connect(list_, &NoteRowsView::fileMenuRequested, this, &NotesSection::showFileMenu);
    connect(&environment_.notes, &ReviewNotesModel::notesChanged, this, &NotesSection::rebuild);
    connect(&environment_.notes, &ReviewNotesModel::sendingChanged, this, &NotesSection::rebuild);
}

void NotesSection::setNotes(const QUuid& project, const GitChanges& changes, const std::vector<LocalChange>& local,
                            FileActions actions) {
    // Stored before the early return, so new callbacks take effect even when the project, prefix
    // and changes are the same as before.
    actions_ = std::move(actions);
    if (project == project_ && changes.prefix == prefix_ && local == local_) return;
    project_ = project;
    prefix_ = changes.prefix;
    local_ = local;
    rebuild();
}

bool NotesSection::isExpanded() const { return header_->isExpanded(); }

std::vector<std::pair<QString, QList<ReviewNote>>> NotesSection::groups(const QList<ReviewNote>& notes) {
    // Keyed by the path's scalars, so paths sort in plain text order.
    std::map<QList<uint>, std::pair<QString, QList<ReviewNote>>> byPath;
    // Plain QString order compares UTF-16 units and would put U+1F600, stored as D83D DE00, before
    // U+FF01. By scalars, U+FF01 comes first.
    for (const ReviewNote& note : notes) {
        auto& group = byPath[note.path.toUcs4()];
        group.first = note.path;
        group.second.append(note);
    }
    std::vector<std::pair<QString, QList<ReviewNote>>> sorted;
    for (auto& [key, group] : byPath) {
        std::stable_sort(group.second.begin(), group.second.end(),
                         [](const ReviewNote& a, const ReviewNote& b) { return a.startLine < b.startLine; });
        // The groups can be moved out because the map is dropped right after; its keys have
        // already set the order.
        sorted.push_back(std::move(group));
    }
    return sorted;
}

// isHidden() reports what rebuild() set, even while the section itself is not on screen;
// isVisible() would then be false either way.
bool NotesSection::showsSpinner() const { return !spinner_->isHidden(); }

bool NotesSection::offersSending() const { return !sendButton_->isHidden(); }

// Groups the model's notes again instead of reading the list's rows, in the same way as rebuild(),
// so a change to the grouping there belongs here too.
QStringList NotesSection::shownGroups() const {
    QStringList shown;
    if (!isExpanded()) return shown;
    for (const auto& [path, notes] : groups(environment_.notes.notes(project_))) {
        shown << ChangeTree::relativePath(path, prefix_);
        for (const ReviewNote& note : notes) shown << note.body;
    }
    return shown;
}

void NotesSection::rebuild() {
    const QList<ReviewNote> notes = environment_.notes.notes(project_);
    // Set before the collapsed case returns, so the header shows the count while the list is
    // empty.
    header_->setCount(int(notes.size()));
    const bool sending = !environment_.notes.sending().isEmpty();
    spinner_->setVisible(sending);
    // The button gives way to the spinner during sending. Without a delivery it stays hidden,
    // whether or not anything is being sent.
    sendButton_->setVisible(!sending && environment_.delivery);
    list_->setVisible(isExpanded());
    if (!isExpanded()) {
        // A collapsed section holds no rows at all; expanding it calls rebuild() again and fills
        // them in.
        list_->rows().show({});
        return;
    }
    QList<NoteListRow> rows;
    for (const auto& [path, group] : groups(notes)) {
        // The file row keeps the full path next to the relative one, because clearing a file's
        // notes needs the path as the notes store it.
        rows.append({NoteListRow::Kind::file, path, ChangeTree::relativePath(path, prefix_), {}});
        for (const ReviewNote& note : group) rows.append({NoteListRow::Kind::note, path, {}, note});
    }
    list_->rows().show(std::move(rows));
}

void NotesSection::showFileMenu(const QString& path, const QString& shownPath, const QPoint& globalPosition) {
    QMenu menu(this);
    connect(menu.addAction(tr("Clear Notes for %1").arg(shownPath)), &QAction::triggered, this,
            [this, path] { environment_.notes.clear(project_, path); });
    menu.exec(globalPosition);
}

void NotesSection::copyAll() const { copyText(ReviewNote::prompt(environment_.notes.notes(project_), prefix_)); }

void NotesSection::confirmClear() {
    // The answer may come later, so the project is captured at the time of asking: a switch to
    // another project in between does not redirect the clearing. The QPointer covers a section
    // destroyed before the answer.
    ReviewSendMenu::confirmClear(window(), environment_.notes.notes(project_).size(),
                                 [self = QPointer(this), project = project_] {
                                     if (self) self->environment_.notes.clear(project);
                                 });
}

void NotesSection::send(const ReviewDestination& destination) {
    // Checked here as well as in the menu, because send() is public and dereferences the delivery
    // below.
    if (!environment_.delivery) return;
    ReviewSendMenu::deliver(environment_.notes, environment_.notes.notes(project_), project_, prefix_,
                            *environment_.delivery, destination)
        .then(this, [self = QPointer(this)](std::optional<QString> failure) {
            if (self && failure) ReviewSendMenu::showFailure(self->window(), *failure, [] {});
        });
}

void NotesSection::openNote(const ReviewNote& note) {
    // The first change of the note's file that is no conflict shows the note in its diff.
    const auto change = std::find_if(local_.cbegin(), local_.cend(), [&](const LocalChange& each) {
        return each.path == note.path && each.kind != GitFileChange::Kind::conflicted;
    });
    // A file can have several changes, and the first match in local_ wins. With none, or only
    // conflicted ones, the file itself is previewed below.
    if (change != local_.cend()) {
        if (actions_.previewChange) actions_.previewChange(*change);
        environment_.notes.setReveal(note);
        return;
    }
    const QString path = ChangeTree::relativePath(note.path, prefix_);
    // The name is the part after the last slash: "src/app/main.cpp" gives "main.cpp", and a path
    // without a slash is its own name. The callback is optional, so without one nothing opens.
    if (actions_.preview) actions_.preview(FileNode{path, path.section(u'/', -1), false});
}
