/*
 * Draws the launcher dialog and passes what the user does to launcher_, which answers for the
 * query, the entries and the highlight. Typing, arrow keys, clicks and Open call into launcher_;
 * its changed signal comes back to rebuild(), which brings the list in line with wantedRows(), and
 * then to showHighlight(). rows_ mirrors the list item for item, so the two must change together.
 * The list's signals are blocked while this code alters it, so that its own edits aren't taken for
 * the user's.
 */
#include "Projects/Creation/LauncherView.h"

#include "TolvaUI/ShowInFiles.h"
#include "Projects/Artwork/ProjectRow.h"
#include "Projects/ProjectsModel.h"
#include "Projects/Creation/SheetParts.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/DesktopWords.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int launcherWidth = 520;
constexpr int launcherHeight = 440;
constexpr int symbolColumn = 24;
// Holds a row's entry as a QVariant. The "Projects" header never sets it, so an invalid value
// marks a row that can't be highlighted, run or revealed.
constexpr int entryRole = Qt::UserRole;

struct Action {
    Launcher::Entry::Kind kind;
    const char* title;
    const char* detail;
    const char* symbol;
};
// The order here is the order of the rows at the top of the list. An entry needs a line in this
// table to get a row, and fill() finds the row's texts again by kind.
constexpr Action launcherActions[] = {
    {Launcher::Entry::Kind::newTerminal, "New Terminal", "Starts in your home folder, outside any project", "terminal"},
    {Launcher::Entry::Kind::newTask, "New Task…", "A new branch and worktree with an agent working in it",
     "arrow.triangle.branch"},
    {Launcher::Entry::Kind::addProject, "Add Project…", "Choose a folder or type its path", "folder.badge.plus"},
};

QWidget* actionRow(const Action& action, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(Style::Spacing::small, Style::Spacing::xxSmall, Style::Spacing::small,
                               Style::Spacing::xxSmall);
    layout->setSpacing(Style::Spacing::medium);
    auto* symbol = new SymbolView(QString::fromUtf8(action.symbol), 18, row);
    auto* column = new QWidget(row);
    // The symbols differ in width; centring each in a column of fixed width keeps the titles of
    // all rows on one left edge.
    column->setFixedWidth(symbolColumn);
    auto* columnLayout = new QHBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(symbol, 0, Qt::AlignCenter);
    layout->addWidget(column);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(Style::Spacing::xxSmall);
    lines->addWidget(new QLabel(QString::fromUtf8(action.title), row));
    lines->addWidget(SheetParts::caption(QString::fromUtf8(action.detail), row));
    layout->addLayout(lines, 1);
    return row;
}

QVariant entryValue(const Launcher::Entry& entry) { return QVariantList{int(entry.kind), entry.project}; }

// Reads back what entryValue() packed: the kind first, the project id second. An invalid value
// wouldn't fail but come out as kind 0 with a null id, which is why callers test isValid() first.
Launcher::Entry entryOf(const QVariant& value) {
    const QVariantList parts = value.toList();
    return {Launcher::Entry::Kind(parts.value(0).toInt()), parts.value(1).toUuid()};
}

}  // namespace

// launcher_ gets a callback that closes the dialog through reject(), so a launch and a cancel end
// with the same dialog result.
LauncherView::LauncherView(ProjectsModel& model, QWidget* parent)
    : QDialog(parent), model_(model), launcher_(model, [this] { reject(); }) {
    setWindowTitle(QStringLiteral("Launcher"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(launcherWidth, launcherHeight);
    ViewEnvironment::setStandardInk(*this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* searchLine = new QHBoxLayout;
    searchLine->setContentsMargins(Style::Spacing::medium, Style::Spacing::medium, Style::Spacing::medium,
                                   Style::Spacing::medium);
    searchLine->setSpacing(Style::Spacing::small);
    searchLine->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 18, this));
    search_ = new QLineEdit(this);
    search_->setFrame(false);
    search_->setPlaceholderText(QStringLiteral("Search Projects"));
    QFont large = search_->font();
    // Scales the platform's own size instead of fixing one: a 10 point font becomes 13 points.
    large.setPointSizeF(large.pointSizeF() * 1.3);
    search_->setFont(large);
    // The arrow keys have to be caught before the line edit handles them; see eventFilter().
    search_->installEventFilter(this);
    searchLine->addWidget(search_, 1);
    column->addLayout(searchLine);

    auto* topRule = new QFrame(this);
    topRule->setFrameShape(QFrame::HLine);
    column->addWidget(topRule);

    list_ = new QListWidget(this);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(list_, 1);

    auto* bottomRule = new QFrame(this);
    bottomRule->setFrameShape(QFrame::HLine);
    column->addWidget(bottomRule);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(Style::Spacing::medium, Style::Spacing::medium, Style::Spacing::medium,
                               Style::Spacing::medium);
    footer->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would take
    // over Return. With this off, Return in the search field presses Open.
    cancel->setAutoDefault(false);
    footer->addWidget(cancel);
    open_ = new QPushButton(QStringLiteral("Open"), this);
    open_->setDefault(true);
    footer->addWidget(open_);
    column->addLayout(footer);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(open_, &QPushButton::clicked, this, [this] { launcher_.open(); });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { launcher_.setQuery(text); });
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // The header carries no entry, and the current item can become null; neither may reach
        // launcher_ as a highlight.
        if (item && item->data(entryRole).isValid()) launcher_.setHighlighted(entryOf(item->data(entryRole)));
    });
    // One click runs a row, as a command palette's does.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item->data(entryRole).isValid()) launcher_.choose(entryOf(item->data(entryRole)));
    });
    // The position arrives in the viewport's coordinates, which is what itemAt() expects and why
    // the menu is placed through the viewport too.
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QListWidgetItem* item = list_->itemAt(at);
        if (!item || !item->data(entryRole).isValid()) return;
        const auto folder = launcher_.revealedFolder(entryOf(item->data(entryRole)));
        if (!folder) return;
        QMenu menu(this);
        menu.addAction(DesktopWords::showInFiles(), [folder] { ShowInFiles::reveal(folder->toLocalFile()); });
        menu.exec(list_->viewport()->mapToGlobal(at));
    });
    // The rows must be right before the highlight is looked up among them, so rebuild() goes
    // first.
    connect(&launcher_, &Launcher::changed, this, [this] {
        rebuild();
        showHighlight();
    });
    connect(&model, &ProjectsModel::projectsChanged, this, &LauncherView::rebuild);
    // Comes last because it uses list_ and open_, which have no value until they are created
    // above.
    rebuild();
}

// The highlight is drawn after appear(), so that it shows the state launcher_ has once it was told
// of the opening.
void LauncherView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    search_->setFocus();
    launcher_.appear();
    showHighlight();
}

// Builds the list as it should look now: the actions launcher_ currently offers, then a header and
// the projects that match the query. Three actions and two projects give six rows; with no
// matching project the header is left out as well.
std::vector<LauncherView::Row> LauncherView::wantedRows() const {
    std::vector<Row> wanted;
    const QList<Launcher::Entry> entries = launcher_.entries();
    for (const Action& action : launcherActions) {
        const Launcher::Entry entry = Launcher::Entry::of(action.kind);
        if (entries.contains(entry)) wanted.push_back({entry, std::nullopt, std::nullopt});
    }
    const QList<Project> projects = launcher_.filteredProjects();
    // A row with nothing set is the header. There is at most one, so comparing entries finds it
    // like any other row.
    if (!projects.isEmpty()) wanted.push_back({});
    for (const Project& project : projects)
        wanted.push_back({Launcher::Entry::forProject(project.id), project, model_.machineName(project)});
    return wanted;
}

// Rows stay, come and go in place, so the row being clicked outlives a change elsewhere.
void LauncherView::rebuild() {
    // Walks the wanted rows in order, keeping rows_ and the list equal up to i. With A, B, C shown
    // and A, C wanted, A stays, C is found one place further on, B is removed and C moves up
    // untouched. When two rows swap places, one is removed and made anew.
    const std::vector<Row> wanted = wantedRows();
    const QSignalBlocker blocker(list_);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const auto same = std::find_if(rows_.begin() + qsizetype(i), rows_.end(),
                                       [&](const Row& shown) { return shown.entry == wanted[i].entry; });
        if (same == rows_.end()) {
            auto* item = new QListWidgetItem;
            list_->insertItem(int(i), item);
            rows_.insert(rows_.begin() + qsizetype(i), wanted[i]);
            fill(*item, wanted[i]);
            continue;
        }
        // takeItem() hands the item over, so it is deleted here. The distance is worked out before
        // erase() makes the iterator invalid, and the index stays i because the later items move
        // up each time.
        for (auto gone = same - rows_.begin() - qsizetype(i); gone > 0; --gone) delete list_->takeItem(int(i));
        rows_.erase(rows_.begin() + qsizetype(i), same);
        // The entry is the same but the project's details or machine may have changed; only then
        // is the row's widget replaced.
        if (rows_[i] != wanted[i]) {
            rows_[i] = wanted[i];
            fill(*list_->item(int(i)), wanted[i]);
        }
    }
    // The wanted rows now fill the front, so whatever is left over stands at the end.
    while (rows_.size() > wanted.size()) {
        delete list_->takeItem(list_->count() - 1);
        rows_.pop_back();
    }
    // Made anew on each rebuild because its text quotes the query. It lies over the viewport and
    // is no list item, so rows_ doesn't count it.
    delete noResults_;
    noResults_ = nullptr;
    if (!launcher_.query().isEmpty() && launcher_.entries().isEmpty()) {
        noResults_ = EmptyState::noResults(launcher_.query(), list_->viewport());
        noResults_->setGeometry(list_->viewport()->rect());
        noResults_->show();
    }
    open_->setEnabled(launcher_.highlighted().has_value());
}

// Dresses a new item or redresses a kept one. The item must already be in list_, since
// setItemWidget() works by its place there, and it deletes the widget it replaces.
void LauncherView::fill(QListWidgetItem& item, const Row& row) {
    if (!row.entry) {
        item.setText(QStringLiteral("Projects"));
        item.setFlags(Qt::NoItemFlags);
        QFont bold = item.font();
        bold.setBold(true);
        item.setFont(bold);
        return;
    }
    item.setData(entryRole, entryValue(*row.entry));
    QWidget* shown = nullptr;
    if (row.project) {
        auto* projectRow = new ProjectRow(*row.project, row.machine, list_);
        projectRow->setContentsMargins(Style::Spacing::small, 0, Style::Spacing::small, 0);
        shown = projectRow;
    } else {
        // A match is certain: wantedRows() takes its action entries from this same table, so shown
        // is never null below.
        for (const Action& action : launcherActions)
            if (action.kind == row.entry->kind) shown = actionRow(action, list_);
    }
    // The item doesn't measure its widget by itself; without the hint the row would get the height
    // of an empty text line.
    item.setSizeHint(shown->sizeHint());
    list_->setItemWidget(&item, shown);
}

void LauncherView::showHighlight() {
    const QSignalBlocker blocker(list_);
    // Clears first, so that nothing stays selected when launcher_ has no highlight or its entry
    // has no row.
    list_->setCurrentItem(nullptr);
    const auto highlighted = launcher_.highlighted();
    for (int i = 0; highlighted && i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        if (item->data(entryRole).isValid() && entryOf(item->data(entryRole)) == *highlighted) {
            list_->setCurrentItem(item);
            list_->scrollToItem(item);
        }
    }
    open_->setEnabled(highlighted.has_value());
}

// Lets the user move through the list while the cursor stays in the search field: Down moves by 1,
// Up by -1. Returning true keeps the key from the line edit; everything else goes on as usual.
bool LauncherView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            launcher_.moveHighlight(key == Qt::Key_Down ? 1 : -1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
