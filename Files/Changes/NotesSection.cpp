#include "Files/Changes/NotesSection.h"

#include "Files/Changes/ChangeTree.h"
#include "Files/Diff/DiffNotesBar.h"
#include "Files/Inspector/InspectorIconButton.h"
#include "Files/Inspector/InspectorStyle.h"
#include "Files/ReviewNotes/ReviewNotesModel.h"
#include "Files/ReviewNotes/ReviewSendMenu.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

using namespace ControlPainting;

namespace {

constexpr int controlSide = InspectorIconButton::side;
constexpr int spinnerSide = 10;
constexpr int fileIndent = 28;
constexpr int noteIndent = 22;
constexpr int noteVerticalPadding = 3;
constexpr int bodyLines = 2;
constexpr double calloutPoints = 12;
constexpr double captionPoints = 10;

void copyText(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}

// A button that opens its menu below itself.
QuietIconButton* menuButton(const QString& title, const QString& symbol, std::function<void(QMenu&)> fill,
                            QWidget* parent) {
    auto* button = InspectorIconButton::make(title, symbol, {}, parent);
    QObject::connect(button, &QAbstractButton::clicked, button, [button, fill = std::move(fill)] {
        QMenu menu(button);
        fill(menu);
        menu.exec(button->mapToGlobal(QPoint(0, button->height())));
    });
    return button;
}

// A note: its line chip, two lines of its text, and while hovered Copy and Delete. A click
// opens it.
class NoteRow final : public InspectorRow {
public:
    NoteRow(const ReviewNote& note, QWidget* parent) : InspectorRow(InspectorStyle::rowHeight, parent) {
        content()->setContentsMargins(InspectorStyle::rowPadding + noteIndent, noteVerticalPadding,
                                      InspectorStyle::rowPadding, noteVerticalPadding);
        content()->setSpacing(Style::Spacing::xSmall);
        auto* chip = new LineChip(note, this);
        chip->setContentsMargins(0, Style::Spacing::xxSmall, 0, 0);
        content()->addWidget(chip, 0, Qt::AlignTop);
        auto* body = new QLabel(this);
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        body->setFont(designFont(body->font(), calloutPoints));
        const QFontMetrics metrics(body->font());
        body->setMaximumHeight(metrics.lineSpacing() * bodyLines);
        body->setText(note.body);
        body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        body->setMinimumWidth(1);
        content()->addWidget(body, 1);
        actions = new QWidget(this);
        auto* buttons = new QHBoxLayout(actions);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(0);
        content()->addWidget(actions, 0, Qt::AlignTop);
        actions->hide();
    }
    QWidget* actions;

protected:
    void hoverChanged() override {
        InspectorRow::hoverChanged();
        actions->setVisible(isHovering());
    }
};

}  // namespace

NotesSection::FileLabel::FileLabel(QString path, QWidget* parent) : QWidget(parent), path_(std::move(path)) {
    setFont(designFont(font(), captionPoints, QFont::DemiBold));
    setContentsMargins(fileIndent, Style::Spacing::xSmall, 0, 0);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(fontMetrics().height() + Style::Spacing::xSmall);
}

QString NotesSection::FileLabel::shownText() const {
    return fontMetrics().elidedText(path_, Qt::ElideLeft, contentsRect().width());
}

void NotesSection::FileLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(ViewEnvironment::ink(*this, InkLevel::secondary));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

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
    spinner->setFixedSize(controlSide, controlSide);
    auto* spinning = new QHBoxLayout(spinner);
    spinning->setContentsMargins(0, 0, 0, 0);
    auto* arc = new SpinningArc(ViewEnvironment::ink(*this, InkLevel::secondary), 1.5, IndicatorClock::shared(), spinner);
    arc->setFixedSize(spinnerSide, spinnerSide);
    spinning->addWidget(arc, 0, Qt::AlignCenter);
    spinner_ = spinner;
    row->addWidget(spinner_);
    sendButton_ = menuButton(tr("Send notes to an agent"), QStringLiteral("paperplane"), [this](QMenu& menu) {
        if (!environment_.delivery) return;
        ReviewSendMenu::fill(menu, environment_.delivery->targets(project_),
                             [this](const ReviewDestination& destination) { send(destination); });
    }, controls);
    row->addWidget(sendButton_);
    row->addWidget(InspectorIconButton::make(tr("Copy All Notes"), QStringLiteral("doc.on.doc"), [this] { copyAll(); },
                                             controls));
    row->addWidget(menuButton(QString(), QStringLiteral("ellipsis"), [this](QMenu& menu) {
        QAction* clear = menu.addAction(tr("Clear All Notes…"));
        connect(clear, &QAction::triggered, this, &NotesSection::confirmClear);
    }, controls));
    header_ = new InspectorSectionHeader(tr("Notes"), 0, QString(), false, controls, this);
    connect(header_, &InspectorSectionHeader::expandedChanged, this, &NotesSection::rebuild);
    column->addWidget(header_);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    column->addLayout(body_);
    connect(&environment_.notes, &ReviewNotesModel::notesChanged, this, &NotesSection::rebuild);
    connect(&environment_.notes, &ReviewNotesModel::sendingChanged, this, &NotesSection::rebuild);
}

void NotesSection::setNotes(const QUuid& project, const GitChanges& changes, const std::vector<LocalChange>& local,
                        FileActions actions) {
    actions_ = std::move(actions);
    if (project == project_ && changes.prefix == prefix_ && local == local_) return;
    project_ = project;
    prefix_ = changes.prefix;
    local_ = local;
    rebuild();
}

bool NotesSection::isExpanded() const {
    return header_->isExpanded();
}

std::vector<std::pair<QString, QList<ReviewNote>>> NotesSection::groups(const QList<ReviewNote>& notes) {
    // Keyed by the path's scalars, so paths sort in plain text order.
    std::map<QList<uint>, std::pair<QString, QList<ReviewNote>>> byPath;
    for (const ReviewNote& note : notes) {
        auto& group = byPath[note.path.toUcs4()];
        group.first = note.path;
        group.second.append(note);
    }
    std::vector<std::pair<QString, QList<ReviewNote>>> sorted;
    for (auto& [key, group] : byPath) {
        std::stable_sort(group.second.begin(), group.second.end(),
                         [](const ReviewNote& a, const ReviewNote& b) { return a.startLine < b.startLine; });
        sorted.push_back(std::move(group));
    }
    return sorted;
}

bool NotesSection::showsSpinner() const {
    return !spinner_->isHidden();
}

bool NotesSection::offersSending() const {
    return !sendButton_->isHidden();
}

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
    header_->setCount(int(notes.size()));
    const bool sending = !environment_.notes.sending().isEmpty();
    spinner_->setVisible(sending);
    sendButton_->setVisible(!sending && environment_.delivery.has_value());
    fileLabels_.clear();
    if (content_) {
        // Later: this may run inside a click on one of its rows.
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
    }
    if (!isExpanded()) return;
    content_ = new QWidget(this);
    auto* list = new QVBoxLayout(content_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (const auto& [path, group] : groups(notes)) {
        const QString shownPath = ChangeTree::relativePath(path, prefix_);
        auto* label = new FileLabel(shownPath, content_);
        fileLabels_ << label;
        label->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(label, &QWidget::customContextMenuRequested, this,
                [this, label, path = path, shownPath](const QPoint& at) {
                    QMenu menu(this);
                    connect(menu.addAction(tr("Clear Notes for %1").arg(shownPath)), &QAction::triggered, this,
                            [this, path] { environment_.notes.clear(project_, path); });
                    menu.exec(label->mapToGlobal(at));
                });
        list->addWidget(label);
        for (const ReviewNote& note : group) list->addWidget(noteRow(note, content_));
    }
    body_->addWidget(content_);
}

QWidget* NotesSection::noteRow(const ReviewNote& note, QWidget* parent) {
    auto* row = new NoteRow(note, parent);
    auto* buttons = static_cast<QHBoxLayout*>(row->actions->layout());
    buttons->addWidget(InspectorIconButton::make(
        tr("Copy Note"), QStringLiteral("doc.on.doc"),
        [note, prefix = prefix_] { copyText(ReviewNote::prompt({note}, prefix)); }, row->actions));
    buttons->addWidget(InspectorIconButton::make(
        tr("Delete Note"), QStringLiteral("trash"), [this, id = note.id] { environment_.notes.remove(id, project_); },
        row->actions));
    connect(row, &InspectorRow::clicked, this, [this, note] { openNote(note); });
    return row;
}

void NotesSection::copyAll() const {
    copyText(ReviewNote::prompt(environment_.notes.notes(project_), prefix_));
}

void NotesSection::confirmClear() {
    ReviewSendMenu::confirmClear(window(), environment_.notes.notes(project_).size(), [self = QPointer(this), project = project_] {
        if (self) self->environment_.notes.clear(project);
    });
}

void NotesSection::send(const ReviewDestination& destination) {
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
    if (change != local_.cend()) {
        if (actions_.previewChange) actions_.previewChange(*change);
        environment_.notes.setReveal(note);
        return;
    }
    const QString path = ChangeTree::relativePath(note.path, prefix_);
    if (actions_.preview) actions_.preview(FileNode{path, path.section(u'/', -1), false});
}
