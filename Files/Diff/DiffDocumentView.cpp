/*
 * Shows one document's diff with review notes as cards between its rows. Inputs go from setInputs
 * to the loader, whose loadedChanged leads to render; render picks progress, an empty state or the
 * diff, and for a diff hands files, expanded parts, note cards, theme and layout to rendering_,
 * whose texts the code views take. When rendering_ completes later work, render runs again, so it
 * has to be repeatable from the current state alone. Cards are tied to notes and to the draft by
 * string keys, which fillCard reads back. Views of one window share the menu's note action through
 * publishers().
 */
#include "Files/Diff/DiffDocumentView.h"

#include "Files/Diff/CommitDiffBar.h"
#include "Files/Diff/DiffCardSlot.h"
#include "Files/Diff/DiffNotesBar.h"
#include "Files/Documents/DocumentProgress.h"
#include "Files/Editor/CodeTextAttributes.h"
#include "Files/ReviewNotes/NoteCardView.h"
#include "Files/ReviewNotes/NoteEditorCard.h"
#include "Files/ReviewNotes/ReviewNotesModel.h"
#include "Files/ReviewNotes/ReviewSendMenu.h"
#include "Platform/Desktop/FocusedValues.h"
#include "TolvaCore/MenuValues.h"
#include "TolvaCore/TextLink.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr double dividerOpacity = 0.12;

// A card's key says what fills it: "draft" for the new note being written, "note:" and an id for a
// kept note, "spacer:" and another card's key for the gap opposite that card. noteCards writes the
// first two and fillCard parses them, so both must change together.
const QString draftKey = QStringLiteral("draft");
const QString notePrefix = QStringLiteral("note:");
const QString spacerPrefix = QStringLiteral("spacer:");

QString noteKey(const QUuid& note) { return notePrefix + note.toString(QUuid::WithoutBraces).toUpper(); }

// The last window whose addReviewNote a diff view published, and which view did.
QHash<QWindow*, QPointer<QWidget>>& publishers() {
    // One table for the views of the whole program. The window pointers serve as keys to look up,
    // and the views are held weakly, so an entry doesn't keep a view alive.
    static QHash<QWindow*, QPointer<QWidget>> shown;
    return shown;
}

}  // namespace

// The signals are connected before the loader gets its first inputs, so nothing it emits from then
// on is missed. The closing render puts up the first content whether or not the loader has
// announced anything yet.
DiffDocumentView::DiffDocumentView(const OpenDocument& document, std::shared_ptr<WorkspaceHost> host,
                                   const CodeTheme& theme, const std::optional<GitChanges>& changes,
                                   WindowDocuments& documents, DiffEnvironment environment, QWidget* parent)
    : QWidget(parent), document_(document), host_(host), theme_(theme), documents_(&documents),
      environment_(std::move(environment)), content_(DiffContent::of(std::nullopt, document.target.kind)),
      scrollSync_(new ScrollSync(this)), cardHeights_(new CardHeights(this)), draft_(new NoteDraft(this)),
      column_(new QVBoxLayout(this)), stack_(new QStackedLayout) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // The bars stand on the code's background.
    setAutoFillBackground(true);
    column_->addLayout(stack_, 1);
    connect(&loader_, &DiffDocumentLoader::loadedChanged, this, &DiffDocumentView::render);
    connect(&rendering_, &DiffRenderCache::completed, this, &DiffDocumentView::render);
    connect(&loader_, &DiffDocumentLoader::reloadFinished, this, &DiffDocumentView::revealPendingNote);
    connect(draft_, &NoteDraft::targetChanged, this, [this] {
        render();
        refreshCards();
    });
    if (ReviewNotesModel* notes = environment_.notes) {
        connect(notes, &ReviewNotesModel::notesChanged, this, [this] {
            // The index has to go before render, because noteCards reads it; otherwise the cards
            // would be placed by the old notes. render then settles which cards stand where, and
            // refreshCards updates what the live ones show.
            noteIndex_.reset();
            render();
            refreshCards();
        });
        connect(notes, &ReviewNotesModel::sendingChanged, this, [this] {
            render();
            refreshCards();
        });
        connect(notes, &ReviewNotesModel::revealChanged, this, &DiffDocumentView::revealPendingNote);
    }
    // Of two diffs in one window, the one that takes the focus answers the menu.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && isAncestorOf(now)) publishAddNote();
    });
    loader_.setInputs(document.target, std::move(host), changes);
    render();
}

DiffDocumentView::~DiffDocumentView() { withdrawAddNote(); }

void DiffDocumentView::setInputs(const OpenDocument& document, std::shared_ptr<WorkspaceHost> host,
                                 const CodeTheme& theme, const std::optional<GitChanges>& changes) {
    // Both comparisons with the old values must come before document_ and theme_ are overwritten.
    // A new target drops the expanded parts and the draft, as both belong to the diff that was
    // shown; new changes or a new theme for the same target keep them.
    const bool newTarget = document.target != document_.target;
    if (newTarget) expanded_.clear();
    const bool newTheme = !(theme == theme_);
    if (document.workspace != document_.workspace) noteIndex_.reset();
    document_ = document;
    host_ = host;
    theme_ = theme;
    // Reset only after document_, host_ and theme_ are assigned: the handler of targetChanged
    // renders and refills cards, and it reads these fields.
    if (newTarget) draft_->reset();
    loader_.setInputs(document.target, std::move(host), changes);
    render();
    if (newTheme) refreshCards();
    if (isVisible()) publishAddNote();
}

void DiffDocumentView::chooseLayout(DiffLayout layout) {
    chosenLayout_ = layout;
    render();
}

void DiffDocumentView::openDiffLink(const QUrl& url) {
    if (url.scheme() != QStringLiteral("tolva-diff") || url.host() != QStringLiteral("expand")) return;
    // The path starts with a slash, which is cut off: "/k" gives the key "k". An empty key or one
    // already expanded returns early and so costs no render.
    const QString key = url.path().mid(1);
    if (key.isEmpty() || expanded_.contains(key)) return;
    expanded_.insert(key);
    render();
}

QWidget* DiffDocumentView::bar() const {
    // isVisibleTo asks whether the bar would show once this view does, so the answer is the same
    // while the document itself is hidden. showBar leaves at most one of the two bars visible.
    if (commitBar_ && commitBar_->isVisibleTo(this)) return commitBar_;
    if (notesBar_ && notesBar_->isVisibleTo(this)) return notesBar_;
    return nullptr;
}

// MARK: notes

QList<ReviewNote> DiffDocumentView::workspaceNotes() const {
    return environment_.notes ? environment_.notes->notes(document_.workspace) : QList<ReviewNote>();
}

const DiffDocumentView::NoteIndex& DiffDocumentView::noteIndex() const {
    // Made once per change of the notes: each render and each card asks.
    if (!noteIndex_) {
        noteIndex_.emplace();
        for (const ReviewNote& note : workspaceNotes()) {
            noteIndex_->byId.insert(note.id, note);
            noteIndex_->cardsByPath[note.path].emplace_back(int(note.endLine), noteKey(note.id));
        }
    }
    return *noteIndex_;
}

std::optional<ReviewNote> DiffDocumentView::workspaceNote(const QUuid& id) const {
    const QHash<QUuid, ReviewNote>& byId = noteIndex().byId;
    const auto found = byId.constFind(id);
    if (found == byId.cend()) return std::nullopt;
    return *found;
}

QSet<QString> DiffDocumentView::diffPaths() const {
    QSet<QString> paths;
    if (loader_.loaded())
        for (const auto& source : loader_.loaded()->sources) paths.insert(source.diff.path());
    return paths;
}

// Places cards by a file's position in sources, matching notes by path. The draft is matched by
// path too, not by the file number stored in it, so it stays with its file when a reload changes
// the order. Editing a kept note adds no card here: its target is an id, and the editor takes the
// place of that note's own card.
std::vector<DiffPresentation::Card>
DiffDocumentView::noteCards(const std::vector<DiffPresentation::Source>& sources) const {
    std::vector<DiffPresentation::Card> cards;
    const auto& byPath = noteIndex().cardsByPath;
    for (int file = 0; file < int(sources.size()); ++file) {
        const QString path = sources[size_t(file)].diff.path();
        if (const auto notes = byPath.constFind(path); notes != byPath.cend())
            for (const auto& [line, key] : *notes) cards.push_back({file, line, key});
        if (const auto& target = draft_->target(); target && std::holds_alternative<NoteDraft::NewNote>(*target)) {
            const auto& draft = std::get<NoteDraft::NewNote>(*target);
            if (draft.path == path) cards.push_back({file, int(draft.lines.second), draftKey});
        }
    }
    return cards;
}

bool DiffDocumentView::canStartNote(qsizetype row, const std::vector<DiffPresentation::Line>& rows) const {
    return !DiffDocumentLoader::carriesCommit(document_.target.kind) && DiffPresentation::anchor(row, rows).has_value();
}

void DiffDocumentView::beginNote(int first, int last, const std::vector<DiffPresentation::Line>& rows) {
    if (!loader_.loaded()) return;
    std::optional<int> file;
    qint64 start = 0, end = 0;
    for (int row = first; row <= last; ++row) {
        const auto anchor = DiffPresentation::anchor(row, rows);
        if (!anchor) continue;
        if (!file) {
            file = anchor->first;
            start = end = anchor->second;
        }
        if (anchor->first != *file) continue;
        start = std::min<qint64>(start, anchor->second);
        end = std::max<qint64>(end, anchor->second);
    }
    if (!file) return;
    const QString path = loader_.loaded()->sources[size_t(*file)].diff.path();
    draft_->begin(NoteDraft::NewNote{*file, path, {start, end}});
}

void DiffDocumentView::saveNewNote(const QString& text) {
    const auto& target = draft_->target();
    // The target may also be the id of a kept note being edited; such a draft must not be added as
    // a second note.
    if (!environment_.notes || !target || !std::holds_alternative<NoteDraft::NewNote>(*target)) return;
    const auto draft = std::get<NoteDraft::NewNote>(*target);
    // A note that can't be kept stays in its editor.
    if (environment_.notes->add({QUuid::createUuid(), draft.path, draft.lines.first, draft.lines.second, text,
                                 QDateTime::currentDateTime()},
                                document_.workspace))
        draft_->reset();
}

void DiffDocumentView::saveEditedNote(const QUuid& note, const QString& text) {
    if (environment_.notes) environment_.notes->update(note, text, document_.workspace);
    draft_->reset();
}

void DiffDocumentView::editNote(const ReviewNote& note) { draft_->edit(note.id, note.body); }

std::optional<ReviewTargets> DiffDocumentView::noteTargets() const {
    if (!environment_.delivery) return std::nullopt;
    return environment_.delivery->targets(document_.workspace);
}

void DiffDocumentView::sendNotes(const QList<ReviewNote>& notes, const ReviewDestination& destination) {
    if (!environment_.notes || !environment_.delivery) return;
    const QString folder = loader_.changes() ? loader_.changes()->prefix : QString();
    ReviewSendMenu::deliver(*environment_.notes, notes, document_.workspace, folder, *environment_.delivery,
                            destination)
        .then(this, [self = QPointer(this)](std::optional<QString> failure) {
            // A delivery that ends without a value has no failure to show. The view may be gone by
            // the time the answer arrives, hence the weak pointer.
            if (!self || !failure) return;
            self->sendError_ = failure;
            self->showSendError();
        });
}

void DiffDocumentView::showSendError() {
    if (!sendError_) return;
    ReviewSendMenu::showFailure(window(), *sendError_, [self = QPointer(this)] {
        if (self) self->sendError_.reset();
    });
}

void DiffDocumentView::clearNotes() {
    if (!environment_.notes) return;
    // The document of all changes clears the workspace's notes as a whole, including those on
    // files that no longer have a diff. Other documents clear just the paths they show.
    if (document_.target.kind == DocumentTarget::Kind::allChanges) {
        environment_.notes->clear(document_.workspace);
        return;
    }
    for (const QString& path : diffPaths()) environment_.notes->clear(document_.workspace, path);
}

// Makes the slot that stands in the text for one key; its content can be swapped later without
// touching the text. The slot has no parent here and goes to the caller, while slots_ holds it
// weakly so that refreshCards can reach it.
QWidget* DiffDocumentView::noteCard(const QString& key) {
    auto* slot = new DiffCardSlot(key);
    // Cards come and go as the reader scrolls: the list keeps the live ones only.
    slots_.removeAll(QPointer<DiffCardSlot>());
    slots_.append(slot);
    fillCard(*slot);
    return slot;
}

// The spacer looks up its height under the key of the card it faces: "spacer:draft" follows the
// height stored for "draft". A key without the prefix gets a plain empty widget.
QWidget* DiffDocumentView::spacerCard(const QString& key) {
    return key.startsWith(spacerPrefix) ? new CardSpacer(*cardHeights_, key.mid(spacerPrefix.size())) : new QWidget;
}

void DiffDocumentView::refreshCards() {
    // Slots that were deleted have turned into null pointers and must be removed first, because
    // the loop dereferences each entry.
    slots_.removeAll(QPointer<DiffCardSlot>());
    for (const QPointer<DiffCardSlot>& slot : slots_) fillCard(*slot);
}

// Brings a slot's content in line with the notes and the draft, and may run any number of times
// for the same slot. contentKind tells what the slot already holds, so a widget is replaced only
// when another kind is due. Anything that can't be resolved, such as a malformed key, a removed
// note or a closed draft, ends as an empty widget.
void DiffDocumentView::fillCard(DiffCardSlot& slot) {
    // A card kept across a change of theme takes the new one.
    if (auto* card = qobject_cast<CardFrame*>(slot.content())) card->setTheme(theme_);
    const QString& key = slot.key();
    const auto& target = draft_->target();
    const auto empty = [&] {
        if (slot.contentKind() != QStringLiteral("empty")) slot.showContent(new QWidget, QStringLiteral("empty"));
    };
    const auto editor = [&](const QString& kind, const QString& title, const QString& saveTitle,
                            std::function<void(const QString&)> save) {
        // An editor of the same kind is left alone: building it anew on every refresh would take
        // the focus and the cursor from someone typing.
        if (slot.contentKind() == kind) return;
        slot.showContent(new NoteEditorCard(title, saveTitle, *draft_, theme_, std::move(save)), kind);
    };
    if (key == draftKey) {
        if (!target || !std::holds_alternative<NoteDraft::NewNote>(*target)) return empty();
        const auto& draft = std::get<NoteDraft::NewNote>(*target);
        // Path and lines are part of the kind, for example "new:a.cpp12-14", so a draft begun on
        // other lines gets a fresh editor with the right title instead of keeping the old one.
        return editor(QStringLiteral("new:") + draft.path + QString::number(draft.lines.first) + u'-' +
                          QString::number(draft.lines.second),
                      NoteDraft::title(draft.lines), tr("Add Note"),
                      [this](const QString& text) { saveNewNote(text); });
    }
    if (!key.startsWith(notePrefix)) return empty();
    const QUuid id = QUuid::fromString(key.mid(notePrefix.size()));
    const std::optional<ReviewNote> found = id.isNull() ? std::nullopt : workspaceNote(id);
    if (!found) return empty();
    const ReviewNote note = *found;
    if (target && std::holds_alternative<QUuid>(*target) && std::get<QUuid>(*target) == id)
        return editor(QStringLiteral("edit"), NoteDraft::title(note.lineRange()), tr("Save"),
                      [this, id](const QString& text) { saveEditedNote(id, text); });
    const bool sending = environment_.notes && environment_.notes->sending().contains(id);
    // A card already in place is updated rather than rebuilt. Its actions can stay as they are,
    // because they hold the note's id and not its text.
    if (auto* card = qobject_cast<NoteCardView*>(slot.content());
        card && slot.contentKind() == QStringLiteral("card")) {
        card->setNote(note);
        card->setSending(sending);
        return;
    }
    const QUuid workspace = document_.workspace;
    auto* card = new NoteCardView(note, theme_,
                                  {.targets = [this] { return noteTargets(); },
                                   .send =
                                       [this, id](const ReviewDestination& destination) {
                                           // The note is looked up when the action is used, so the
                                           // latest text is sent; if the note has been removed
                                           // meanwhile, nothing happens.
                                           if (const auto current = workspaceNote(id))
                                               sendNotes({*current}, destination);
                                       },
                                   .edit =
                                       [this, id] {
                                           if (const auto current = workspaceNote(id)) editNote(*current);
                                       },
                                   .remove =
                                       [notes = QPointer(environment_.notes), id, workspace] {
                                           if (notes) notes->remove(id, workspace);
                                       }});
    card->setSending(sending);
    slot.showContent(card, QStringLiteral("card"));
}

// Scrolls to the note the model asks to reveal. It is tried both when the request changes and
// after each reload, so a request made before the diff is loaded stays pending. If the file or the
// line isn't among the rows, the request is also left standing, for a later reload or another view
// to fulfil.
void DiffDocumentView::revealPendingNote() {
    if (!environment_.notes || !environment_.notes->reveal() || !loader_.loaded()) return;
    // Taken as a copy, because the request is cleared below while the note's values come from it.
    const ReviewNote note = *environment_.notes->reveal();
    const auto& sources = loader_.loaded()->sources;
    const auto source = std::find_if(sources.begin(), sources.end(), [&](const DiffPresentation::Source& shown) {
        return shown.diff.path() == note.path;
    });
    if (source == sources.end()) return;
    const int file = int(source - sources.begin());
    // The rows are computed again with the same expanded parts and cards that showDiff uses, since
    // both shift the row numbers. Side by side, the rows of the right column count, because
    // controller_ drives that view.
    const DiffPresentation presentation(sources, expanded_, noteCards(sources), false);
    const std::vector<DiffPresentation::Line> rows =
        layout() == DiffLayout::sideBySide ? DiffPresentation::columns(presentation.lines).second : presentation.lines;
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const DiffPresentation::Line& line) {
        // Notes carry line numbers of the new text. A removed row is ruled out even if its number
        // would match.
        return line.source && line.source->first == file && line.kind != DiffPresentation::Kind::removed &&
               line.gutter.newNumber == note.endLine;
    });
    if (row == rows.end()) return;
    environment_.notes->setReveal(std::nullopt);
    const int index = int(row - rows.begin());
    // Queued, so the scroll happens after the current signal and its other handlers are done. The
    // view can be deleted before then, which the weak pointer covers.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer(this), index] {
            if (self) self->controller_.scroll(index);
        },
        Qt::QueuedConnection);
}

void DiffDocumentView::openTextLink(const QString& text) {
    if (!host_ || !documents_) return;
    const std::optional<TextLink> link = TextLink::fromString(text);
    if (!link) return;
    documents_->openLink(*link, document_, host_);
}

// MARK: the menu's action

void DiffDocumentView::publishAddNote() {
    QWindow* window = this->window()->windowHandle();
    if (!window) return;
    auto& values = Platform::FocusedValues::shared();
    if (DiffDocumentLoader::carriesCommit(document_.target.kind) || !environment_.notes) {
        withdrawAddNote();
        return;
    }
    values.set(window, MenuValues::addReviewNote, std::optional(ReviewNoteAction{[self = QPointer(this)] {
                   if (self) self->controller_.annotateSelectedLines();
               }}));
    publishers().insert(window, this);
    published_ = window;
}

void DiffDocumentView::withdrawAddNote() {
    if (!published_) return;
    // Clears the menu only while this view is still the window's publisher. If A published and B
    // then took the focus, the entry names B; hiding A must leave B's action in place.
    if (publishers().value(published_) == this) {
        Platform::FocusedValues::shared().set(published_.data(), MenuValues::addReviewNote,
                                              std::optional<ReviewNoteAction>());
        publishers().remove(published_);
    }
    published_ = nullptr;
}

void DiffDocumentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    publishAddNote();
}

void DiffDocumentView::hideEvent(QHideEvent* event) {
    withdrawAddNote();
    QWidget::hideEvent(event);
}

// MARK: content

void DiffDocumentView::render() {
    // The colours are set on every pass, so a new theme reaches the bars and the empty state too,
    // not just the code.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, codeColor(theme_.background));
    setPalette(palette);
    ViewEnvironment::setInk(*this, codeColor(theme_.foreground), InkSurface::pane, theme_.isDark);
    const DiffContent content = DiffContent::of(loader_.loaded(), document_.target.kind);
    // Compared before content_ is replaced. The constructor has already given content_ its first
    // value, so the first pass may find no difference; the check for a current widget covers that
    // case.
    const bool changed = !(content == content_) || !stack_->currentWidget();
    // Must be assigned before the switch: showBar and showEmptyState read content_ and not the
    // local value.
    content_ = content;
    switch (content.kind) {
    case DiffContent::Kind::progress:
        showBar(false);
        if (!progress_) stack_->addWidget(progress_ = documentProgress());
        stack_->setCurrentWidget(progress_);
        break;
    case DiffContent::Kind::emptyState:
        showBar(content.showsCommitBar);
        if (changed || !emptyState_) showEmptyState();
        break;
    case DiffContent::Kind::diff:
        showBar(true);
        showDiff();
        break;
    }
}

void DiffDocumentView::showEmptyState() {
    delete emptyState_;
    emptyState_ = new EmptyState(content_.symbol, content_.title, content_.description);
    stack_->addWidget(emptyState_);
    stack_->setCurrentWidget(emptyState_);
}

// Shows the bar that suits the target and hides the other. Each bar is made on first need, put at
// index 0 above the content, and kept afterwards. The layout choice is passed to the commit bar
// only when a diff is shown, as an empty state has no columns to arrange.
void DiffDocumentView::showBar(bool shown) {
    const bool commit = DiffDocumentLoader::carriesCommit(document_.target.kind);
    const bool withLayout = content_.kind == DiffContent::Kind::diff;
    const auto choose = [this](DiffLayout layout) { chooseLayout(layout); };
    if (commit && shown) {
        if (!commitBar_) column_->insertWidget(0, commitBar_ = new CommitDiffBar);
        commitBar_->apply(document_.target.commit.value_or(CommitReference()),
                          document_.target.kind == DocumentTarget::Kind::commit, theme_,
                          withLayout ? std::optional(layout()) : std::nullopt, choose);
    }
    if (!commit && shown) {
        if (!notesBar_) column_->insertWidget(0, notesBar_ = new DiffNotesBar);
        const bool isAllChanges = document_.target.kind == DocumentTarget::Kind::allChanges;
        const QList<ReviewNote> projectNotes = workspaceNotes();
        QList<ReviewNote> notes;
        const QSet<QString> paths = diffPaths();
        // The document of all changes lists every note of the workspace, even on files without a
        // diff. Any other document lists the notes whose path it shows: with a diff of a.cpp
        // alone, a note on b.cpp is left out.
        for (const ReviewNote& note : projectNotes)
            if (isAllChanges || paths.contains(note.path)) notes << note;
        notesBar_->apply({.notes = notes,
                          .projectNotes = projectNotes,
                          .isAllChanges = isAllChanges,
                          .isSending = environment_.notes && !environment_.notes->sending().isEmpty(),
                          .theme = theme_,
                          .projectFolder = loader_.changes() ? loader_.changes()->prefix : QString(),
                          .targets = [this] { return noteTargets(); },
                          .send = [this](const QList<ReviewNote>& list,
                                         const ReviewDestination& destination) { sendNotes(list, destination); },
                          .reveal =
                              [notes = QPointer(environment_.notes)](const ReviewNote& note) {
                                  if (notes) notes->setReveal(note);
                              },
                          .layout = layout(),
                          .chooseLayout = choose,
                          .clear = [this] { clearNotes(); }});
    }
    if (commitBar_) commitBar_->setVisible(commit && shown);
    if (notesBar_) notesBar_->setVisible(!commit && shown);
}

// A column without rows can't be annotated: it refuses new notes, isn't writable, and gets spacers
// where a column with rows gets note cards.
bool DiffDocumentView::ColumnAnnotations::canAnnotate(int row) const {
    return rows_ && view_.canStartNote(row, *rows_);
}

void DiffDocumentView::ColumnAnnotations::begin(int first, int last) {
    if (rows_) view_.beginNote(first, last, *rows_);
}

QWidget* DiffDocumentView::ColumnAnnotations::card(const QString& key) {
    return rows_ ? view_.noteCard(key) : view_.spacerCard(key);
}

bool DiffDocumentView::ColumnAnnotations::isWritable() const {
    return rows_ && !DiffDocumentLoader::carriesCommit(view_.document_.target.kind) && view_.environment_.notes;
}

CodeTextView::Inputs DiffDocumentView::codeInputs(const AttributedCode& text, GutterLabels gutter, bool singleColumn,
                                                  CodeTextController* controller) {
    std::optional<std::pair<int, int>> formatted;
    // Tells the view which rows of the text already carry their formatting; without a value, no
    // range is given.
    if (const auto& rows = rendering_.formattedRows()) formatted = std::pair(int(rows->first), int(rows->second));
    return {.text = text,
            .formattedLines = formatted,
            .theme = theme_,
            .gutter = std::move(gutter),
            .singleColumn = singleColumn,
            .scrollSync = singleColumn ? scrollSync_ : nullptr,
            .annotations = nullptr,
            .controller = controller,
            .onLink = [this](const QUrl& url) { openDiffLink(url); },
            .onOpenLink = [this](const QString& link) { openTextLink(link); }};
}

// Builds the views of both layouts at once, in one row; showDiff then only switches their
// visibility, so changing the layout doesn't create new views.
QWidget* DiffDocumentView::makeDiffArea() {
    auto* area = new QWidget;
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    longLinesNote_ = new QLabel;
    longLinesNote_->setTextFormat(Qt::PlainText);
    longLinesNote_->setWordWrap(true);
    longLinesNote_->setContentsMargins(8, 4, 8, 4);
    column->addWidget(longLinesNote_);
    showWhole_ = new QPushButton(tr("Large diff — show anyway?"));
    showWhole_->setFlat(true);
    showWhole_->setCursor(Qt::PointingHandCursor);
    connect(showWhole_, &QPushButton::clicked, this, [this] {
        loader_.showWhole();
        render();
    });
    column->addWidget(showWhole_, 0, Qt::AlignLeft);
    auto* row = new QHBoxLayout;
    column->addLayout(row, 1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const CodeTextView::Inputs empty = codeInputs({}, {}, false, nullptr);
    inline_ = new CodeTextView(empty);
    left_ = new CodeTextView(empty);
    divider_ = new QWidget;
    divider_->setFixedWidth(1);
    divider_->setAutoFillBackground(true);
    right_ = new CodeTextView(empty);
    // The left column's spacers follow the heights of the right column's cards.
    connect(right_, &CodeTextView::cardHeightDidChange, this,
            [this](const QString& key, double height) { cardHeights_->set(key, height); });
    // The views share the width equally with a stretch of 1, while the divider's 0 keeps it at its
    // fixed width.
    for (QWidget* part :
         {static_cast<QWidget*>(inline_), static_cast<QWidget*>(left_), divider_.data(), static_cast<QWidget*>(right_)})
        row->addWidget(part, part == divider_ ? 0 : 1);
    // The left view needs no connection of its own: it scrolls along with the right one through
    // scrollSync_.
    for (CodeTextView* view : {inline_.data(), right_.data()})
        connect(view->textView().verticalScrollBar(), &QScrollBar::valueChanged, this, &DiffDocumentView::followSight);
    return area;
}

// Formats further rows as the reader scrolls, when rendering_ works that way, and does nothing
// when formatNear reports no change. Only the text and its formatted range are handed on, to the
// views of the current layout, which is cheaper than a full render on each scroll step.
void DiffDocumentView::followSight() {
    if (!rendering_.formatsFollowSight() || content_.kind != DiffContent::Kind::diff) return;
    const CodeTextView& view = layout() == DiffLayout::sideBySide ? *right_ : *inline_;
    const auto [first, last] = view.textView().linesNearSight();
    // The end is one past the last block: blocks 40 to 90 are passed as 40 and 91.
    if (!rendering_.formatNear(size_t(first.blockNumber()), size_t(last.blockNumber()) + 1)) return;
    const auto rows = rendering_.formattedRows();
    const std::optional<std::pair<int, int>> lines = std::pair(int(rows->first), int(rows->second));
    if (layout() == DiffLayout::sideBySide) {
        left_->applyText(rendering_.leftText(), lines);
        right_->applyText(rendering_.rightText(), lines);
    } else {
        inline_->applyText(rendering_.inlineText(), lines);
    }
}

void DiffDocumentView::showDiff() {
    if (!diffArea_) stack_->addWidget(diffArea_ = makeDiffArea());
    stack_->setCurrentWidget(diffArea_);
    const DiffLayout shown = layout();
    const bool sideBySide = shown == DiffLayout::sideBySide;
    // Relies on a loaded diff being there; render comes here only for content of the kind diff.
    const LoadedDiff& loaded = *loader_.loaded();
    const CodeTextView& view = sideBySide ? *right_ : *inline_;
    // The row at the top of the view, so that rendering can start where the reader is. A block
    // that isn't valid has the number -1, which would become a huge value as size_t, hence the
    // lower bound of 0.
    const size_t shownRow = size_t(std::max(0, view.textView().firstVisibleBlock().blockNumber()));
    // These five values are what the rendering depends on. The texts, gutters and row lengths read
    // below belong to this update, so it has to come first.
    rendering_.update({loaded.id, expanded_, noteCards(loaded.sources), theme_, shown}, loaded, shownRow);
    QStringList notes;
    if (rendering_.cutsRows()) notes << CodeTextAttributes::cutLinesNote();
    if (rendering_.longestRow() > CodeTextAttributes::longestColouredLine) notes << CodeTextAttributes::longLinesNote();
    longLinesNote_->setText(notes.join(u' '));
    longLinesNote_->setVisible(!notes.isEmpty());
    QPalette note = longLinesNote_->palette();
    note.setColor(QPalette::WindowText, codeColor(theme_.foreground, 0.7));
    longLinesNote_->setPalette(note);
    const bool cut = std::any_of(loaded.sources.begin(), loaded.sources.end(),
                                 [](const DiffPresentation::Source& source) { return source.diff.isCut; });
    // The button disappears as soon as the whole diff has been asked for, even while the cut one
    // is still shown during loading.
    showWhole_->setVisible(cut && !loader_.showsWhole());
    showWhole_->setPalette(note);
    inline_->setVisible(!sideBySide);
    left_->setVisible(sideBySide);
    divider_->setVisible(sideBySide);
    right_->setVisible(sideBySide);
    if (sideBySide) {
        QPalette palette = divider_->palette();
        palette.setColor(QPalette::Window, codeColor(theme_.foreground, dividerOpacity));
        divider_->setPalette(palette);
        CodeTextView::Inputs left = codeInputs(rendering_.leftText(), rendering_.leftGutter(), true, nullptr);
        left.annotations = &leftAnnotations_;
        left_->apply(left);
        // controller_ goes to one view at a time: the right one here, the inline one otherwise.
        // Scrolling to a note and annotating the selection therefore act on the column that holds
        // the new lines.
        CodeTextView::Inputs right = codeInputs(rendering_.rightText(), rendering_.rightGutter(), true, &controller_);
        right.annotations = &rightAnnotations_;
        right_->apply(right);
    } else {
        CodeTextView::Inputs inputs =
            codeInputs(rendering_.inlineText(), rendering_.inlineGutter(), false, &controller_);
        inputs.annotations = &inlineAnnotations_;
        inline_->apply(inputs);
    }
}
