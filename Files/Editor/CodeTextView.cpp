/*
 * Shows attributed code in a read-only text view, lays note cards over the rows marked for them,
 * and keeps the scroll bars of several views level. New inputs lead to replaceText, which formats
 * the lines around the reader's place and leaves a long text's rest to slices, one per event-loop
 * turn. indexCards finds the cards' lines in the text, syncCards makes and drops cards as the
 * lines near sight change, and layoutCards places and measures them. A new measure changes the
 * row's block format and moves the rows below, so another layout follows until the heights settle.
 */
#include "Files/Editor/CodeTextView.h"

#include "Files/Editor/CodeTextAttributes.h"
#include "Files/Editor/CodeTextLayout.h"
#include "Platform/Async/Background.h"
#include "TolvaUI/Controls/TextDisposal.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

constexpr double darkBandOpacity = 0.22;
constexpr double lightBandOpacity = 0.16;
// Heights that move by no more than this are noise of the card's own layout.
constexpr double heightTolerance = 0.5;

bool sameText(const AttributedCode& a, const AttributedCode& b) { return a.text == b.text && a.runs == b.runs; }

// The height a card asks for at a width.
double idealHeight(const QWidget& card, int width) {
    return card.hasHeightForWidth() ? card.heightForWidth(width) : card.sizeHint().height();
}

}  // namespace

void ScrollSync::add(CodeNSTextView& textView) {
    QScrollBar* bar = textView.verticalScrollBar();
    if (std::any_of(bars_.begin(), bars_.end(), [bar](const QPointer<QScrollBar>& known) { return known == bar; }))
        return;
    std::erase_if(bars_, [](const QPointer<QScrollBar>& known) { return known.isNull(); });
    bars_.emplace_back(bar);
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { follow(bar, value); });
}

void ScrollSync::follow(QScrollBar* source, int value) {
    // setValue makes the other bar report its own change, which comes back here. Without the flag
    // a shorter view would answer: sent to 100 but ending at 80, it would report 80 and pull the
    // source back to 80.
    if (isSyncing_) return;
    isSyncing_ = true;
    for (const QPointer<QScrollBar>& bar : bars_)
        if (bar && bar != source && bar->value() != value) bar->setValue(value);
    isSyncing_ = false;
}

void CodeTextController::scroll(int toLine) const {
    if (view_) view_->scroll(toLine);
}

bool CodeTextController::annotateSelectedLines() const { return view_ && view_->annotateSelectedLines(); }

CodeTextView::CodeTextView(const Inputs& inputs, QWidget* parent) : QWidget(parent), textView_(new CodeNSTextView) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(textView_);
    textView_->setReadOnly(true);
    textView_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textView_->document()->setUndoRedoEnabled(false);
    textView_->viewport()->installEventFilter(this);
    // Scrolled down or up, other lines come near sight and their cards with them.
    connect(textView_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!cardRows_.empty()) syncCards();
        if (!cards_.isEmpty()) layoutCards();
    });
    connect(textView_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!cards_.isEmpty()) layoutCards();
    });
    apply(inputs);
}

CodeTextView::~CodeTextView() {
    // The empty document shown meanwhile moves no scroll bar that others follow: their owners
    // may be half gone.
    const QSignalBlocker quiet(textView_), still(textView_->verticalScrollBar()),
        across(textView_->horizontalScrollBar());
    TextDisposal::dispose(textView_->releaseDocument(), TextDisposal::sliceWork, TextDisposal::Remains::freedOnPool);
    Platform::letGoInBackground(std::move(shownText_));
}

void CodeTextView::apply(const Inputs& inputs) {
    onLink_ = inputs.onLink;
    annotations_ = inputs.annotations;
    if (inputs.controller) inputs.controller->view_ = this;
    textView_->setOnOpenLink(inputs.onOpenLink);

    textView_->applyTheme(inputs.theme);
    textView_->setBandColor(accentColor(inputs.theme.isDark ? darkBandOpacity : lightBandOpacity));
    LineNumberRuler& ruler = textView_->ruler();
    const bool writable = annotations_ && annotations_->isWritable();
    ruler.setAnnotationDelegate(writable ? this : nullptr);
    ruler.setSingleColumn(inputs.singleColumn);
    ruler.setGutter(inputs.gutter);
    if (inputs.scrollSync) inputs.scrollSync->add(*textView_);

    applyText(inputs.text, inputs.formattedLines);
}

void CodeTextView::applyText(const AttributedCode& text, std::optional<std::pair<int, int>> formattedLines) {
    // The same text with the same formatted lines leaves the document alone, and with it the
    // selection, the scroll place and any slices under way; only the cards are brought up to date.
    if (shownText_ && sameText(*shownText_, text) && shownFormatted_ == formattedLines)
        syncCards();
    else
        replaceText(text, formattedLines);
}

void CodeTextView::replaceText(const AttributedCode& text, std::optional<std::pair<int, int>> formatted) {
    const int scroll = textView_->verticalScrollBar()->value();
    const int sideways = textView_->horizontalScrollBar()->value();
    const bool hadText = !textView_->document()->isEmpty();
    const bool sameLetters = shownText_ && shownText_->text == text.text;
    // Formats that move with the lines shown leave the lines they were on plain.
    const bool movesFormats = sameLetters && shownFormatted_ && formatted;
    const auto [wasFirst, wasLast] = shownFormatted_.value_or(std::pair(0, 0));
    shownText_ = text;
    shownFormatted_ = formatted;
    indexCards();
    unformatted_.clear();
    ++filling_;
    QTextDocument& document = *textView_->document();
    // Lines formatted before, for another text of the same letters, start plain again.
    reformats_ = sameLetters;
    if (movesFormats) clearFormats(wasFirst, wasLast);
    // Whether it has more lines than a few slices, found without counting a long text's lines.
    const bool sliced = lineEndAfter(-1, 2 * sliceLines) < text.text.size();
    // The lines in view first (a scroll step is a line), the rest in slices after.
    const int top = sliced && hadText ? std::max(0, scroll - sliceLines / 4) : 0;
    const int bottom = sliced ? top + sliceLines : std::numeric_limits<int>::max();
    if (!sameLetters) {
        // The text goes in from its start, not from top, so that block numbers match the text's
        // lines. filled_ is where the next slice goes on: at a line break, or at the end of the
        // text.
        filled_ = lineEndAfter(-1, std::max(bottom, formatted ? formatted->second : 0));
        document.setPlainText(text.text.left(filled_));
    }
    formatLines(formatted ? formatted->first : top, formatted ? formatted->second : bottom);
    if (!formatted && top > 0) unformatted_.push_back({0, top});
    if (!formatted && sameLetters && bottom < document.blockCount())
        unformatted_.push_back({bottom, document.blockCount()});
    if (isFilling()) scheduleSlice();
    // New blocks come without a row height. The heights measured before are put back by card id
    // before the scroll place is restored.
    applyCardHeights();
    textView_->ruler().scheduleThicknessUpdate();
    // The reader keeps their place when a shown text is replaced.
    if (hadText) {
        textView_->verticalScrollBar()->setValue(scroll);
        textView_->horizontalScrollBar()->setValue(sideways);
    }
    textView_->viewport()->update();
    syncCards();
}

// Gives the position of the count-th line break after end, or the text's length when there are
// fewer; an end of -1 starts at the first character. For "a\nb\nc", one line after -1 gives 1, and
// one line after 1 gives 3.
qsizetype CodeTextView::lineEndAfter(qsizetype end, int count) const {
    const QString& text = shownText_->text;
    for (; count > 0; --count) {
        end = text.indexOf(u'\n', end + 1);
        if (end < 0) return text.size();
    }
    return std::max<qsizetype>(end, 0);
}

void CodeTextView::clearFormats(int first, int last) {
    QTextDocument& document = *textView_->document();
    first = std::clamp(first, 0, document.blockCount());
    last = std::clamp(last, first, document.blockCount());
    if (first == last) return;
    const QTextBlock after = document.findBlockByNumber(last);
    QTextCursor cursor(&document);
    cursor.setPosition(document.findBlockByNumber(first).position());
    // last is not included. The document counts a closing paragraph mark as a character, so its
    // last cursor position is characterCount() - 1.
    cursor.setPosition(after.isValid() ? after.position() : document.characterCount() - 1, QTextCursor::KeepAnchor);
    cursor.setCharFormat(QTextCharFormat());
}

void CodeTextView::formatLines(int first, int last) {
    QTextDocument& document = *textView_->document();
    first = std::clamp(first, 0, document.blockCount());
    last = std::clamp(last, first, document.blockCount());
    if (first == last || !shownText_) return;
    const int end = document.characterCount() - 1;
    const int from = document.findBlockByNumber(first).position();
    const QTextBlock after = document.findBlockByNumber(last);
    const int to = after.isValid() ? after.position() : end;
    const auto& runs = shownText_->runs;
    // With the whole text in range, every run is applied. A part is found by binary search and
    // ended by the first run past it, which needs runs sorted by start; a run belongs to the part
    // its start lies in. With runs at 0, 40 and 90, a part from 40 up to 90 takes only the one at
    // 40.
    const bool all = first == 0 && last == document.blockCount() && filled_ == shownText_->text.size();
    auto run =
        all ? runs.cbegin()
            : std::partition_point(runs.cbegin(), runs.cend(), [from](const auto& run) { return run.start < from; });
    QTextCursor cursor(&document);
    // One edit: the layout follows once, not after every run.
    cursor.beginEditBlock();
    // Merging below only adds properties, so old ones that the new runs don't set would stay.
    if (reformats_) {
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.setCharFormat(QTextCharFormat());
    }
    for (; run != runs.cend() && (all || run->start < to); ++run) {
        cursor.setPosition(std::clamp(run->start, 0, end));
        cursor.setPosition(std::clamp(run->start + run->length, 0, end), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(run->format);
    }
    cursor.endEditBlock();
}

void CodeTextView::scheduleSlice() {
    // The number taken now is compared when the timer fires: a text replaced in between has raised
    // filling_, so this slice does nothing and the new text's own slices go on instead.
    const quint64 generation = filling_;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == filling_) fillNextSlice();
    });
}

void CodeTextView::fillNextSlice() {
    QTextDocument& document = *textView_->document();
    if (filled_ < shownText_->text.size()) {
        // The next lines' text, then their formats.
        const int first = document.blockCount();
        // filled_ stands on a line break, so the inserted piece begins with it and opens a new
        // line. That is why the first new line is the block count taken before the insertion.
        const qsizetype end = lineEndAfter(filled_, sliceLines);
        QTextCursor cursor(&document);
        cursor.movePosition(QTextCursor::End);
        // Plain, not in the format of the character before.
        cursor.insertText(shownText_->text.mid(filled_, end - filled_), QTextCharFormat());
        filled_ = end;
        // A partly formatted text has no runs for these lines yet.
        if (!shownFormatted_) formatLines(first, document.blockCount());
    } else if (!unformatted_.empty()) {
        auto& [first, last] = unformatted_.front();
        // first is a reference into the list, so the range shrinks in place: 0 to 900 in slices of
        // 400 goes as 0 to 400, 400 to 800 and 800 to 900, and is then erased.
        const int sliceEnd = std::min(last, first + sliceLines);
        formatLines(first, sliceEnd);
        first = sliceEnd;
        if (first == last) unformatted_.erase(unformatted_.begin());
    }
    if (isFilling()) return scheduleSlice();
    // Card marks of the later lines are in place only now.
    applyCardHeights();
    syncCards();
}

// Lines are counted in the text, not in the document, so the cards of lines still to be filled in
// are known too. cardRows_ comes out ordered by line, as the binary searches in makeCards need.
void CodeTextView::indexCards() {
    cardRows_.clear();
    cardBlocks_.clear();
    std::vector<std::pair<int, QString>> marks;
    for (const auto& run : shownText_->runs)
        if (const QVariant id = run.format.property(CodeNSTextView::codeCardProperty); id.isValid())
            marks.emplace_back(run.start, id.toString());
    std::sort(marks.begin(), marks.end());
    // One walk over the text: a mark's line is the count of line breaks before it.
    const QStringView text(shownText_->text);
    qsizetype counted = 0;
    int line = 0;
    for (const auto& [start, id] : marks) {
        const qsizetype at = std::clamp<qsizetype>(start, counted, text.size());
        line += int(text.sliced(counted, at - counted).count(u'\n'));
        counted = at;
        QList<int>& blocks = cardBlocks_[id];
        if (!blocks.isEmpty() && blocks.back() == line) continue;
        blocks.append(line);
        cardRows_.emplace_back(line, id);
    }
}

std::optional<int> CodeTextView::cardBlock(const QString& id) const {
    const auto blocks = cardBlocks_.constFind(id);
    // A card whose line has not been filled in yet has no block. indexCards leaves no id with an
    // empty list, so front() exists.
    if (blocks == cardBlocks_.cend() || blocks->front() >= textView_->document()->blockCount()) return std::nullopt;
    return blocks->front();
}

// Settles each known card in one of three ways: an id gone from the text loses its card and its
// height, a card far from sight is let go but its height stays, and the rest are kept. A card with
// the focused widget inside is kept even far from sight, so that input in progress survives
// scrolling.
void CodeTextView::syncCards() {
    // Cards are made for the lines near sight only: thousands of notes cost a screen of them.
    const auto [firstBlock, lastBlock] = textView_->linesNearSight();
    const int first = firstBlock.blockNumber(), last = lastBlock.blockNumber();
    const auto near = [first, last](int block) { return block >= first && block <= last; };
    const QWidget* focus = QApplication::focusWidget();
    for (auto known = cards_.begin(); known != cards_.end();) {
        QWidget* card = known.value().data();
        const std::optional<int> block = cardBlock(known.key());
        if (!cardBlocks_.contains(known.key())) {
            delete card;
            heights_.remove(known.key());
        } else if (!(block && near(*block)) && !(card && focus && card->isAncestorOf(focus))) {
            // Its row keeps the height it had; the card comes back when the line does.
            if (card) {
                // deleteLater acts only back in the event loop; hidden now, the card isn't seen at
                // its old place until then.
                card->hide();
                card->deleteLater();
            }
        } else {
            ++known;
            continue;
        }
        known = cards_.erase(known);
    }
    if (annotations_) makeCards(first, last);
    scheduleCardLayout();
}

void CodeTextView::makeCards(int first, int last) {
    const auto lineOf = [](const std::pair<int, QString>& row, int line) { return row.first < line; };
    const auto begin = std::lower_bound(cardRows_.cbegin(), cardRows_.cend(), first, lineOf);
    const auto end = std::lower_bound(begin, cardRows_.cend(), last + 1, lineOf);
    const auto shown = std::lower_bound(begin, end, textView_->firstVisibleBlock().blockNumber(), lineOf);
    size_t made = 0;
    // False once this turn's cards are made while the row still wants one: the rest come in the
    // turns after, each card measured and its row grown before the next are counted.
    const auto make = [&](const std::pair<int, QString>& row) {
        const auto& [block, id] = row;
        // A card sits at the first line of its id.
        if (cardBlocks_.value(id).front() != block || cards_.value(id)) return true;
        if (made == cardsPerTurn) {
            scheduleCardSync();
            return false;
        }
        QWidget* card = annotations_->card(id);
        if (!card) return true;
        card->setParent(textView_->viewport());
        card->installEventFilter(this);
        // Changing the parent hides a widget, so it has to be shown again.
        card->show();
        cards_.insert(id, card);
        ++made;
        return true;
    };
    // The lines in view and below them first, then those above, the nearest first.
    for (auto row = shown; row != end;)
        if (!make(*row++)) return;
    for (auto row = shown; row != begin;)
        if (!make(*--row)) return;
}

void CodeTextView::scheduleCardSync() { scheduleOnce(isSyncScheduled_, &CodeTextView::syncCards); }

void CodeTextView::scheduleCardLayout() { scheduleOnce(isLayoutScheduled_, &CodeTextView::layoutCards); }

// Joins the requests of one turn into one call. The flag is held by reference until that call
// runs, so it must be a member of this view; the queued call is dropped if the view goes first.
void CodeTextView::scheduleOnce(bool& isScheduled, void (CodeTextView::*step)()) {
    if (isScheduled) return;
    isScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this, &isScheduled, step] {
            // Cleared before the step, which may ask for itself again: layoutCards does when a
            // row's height has changed, syncCards when cards are left over.
            isScheduled = false;
            (this->*step)();
        },
        Qt::QueuedConnection);
}

void CodeTextView::layoutCards() {
    if (cards_.isEmpty()) return;
    const int width = std::max(textView_->viewport()->width() - 2 * cardInset, cardMinimumWidth);
    for (auto card = cards_.begin(); card != cards_.end(); ++card) {
        const std::optional<int> block = cardBlock(card.key());
        if (!card.value() || !block) continue;
        const QRectF row = textView_->lineRect(textView_->document()->findBlockByNumber(*block));
        // The card stays at the visible left edge when the text scrolls sideways.
        card.value()->setGeometry(cardInset, int(row.top()) + cardInset / 2, width,
                                  std::max(0, int(row.height()) - cardInset));
        // An ideal height of 47.3 with an inset of 8 makes a row of 56. The card gets its 48 in
        // the layout after this one, as the geometry above still came from the old row.
        cardHeightChanged(card.key(), idealHeight(*card.value(), width));
    }
}

void CodeTextView::cardHeightChanged(const QString& id, double height) {
    const double row = std::ceil(height) + cardInset;
    // Ends the round of layouts: once a card asks for what its row already has, nothing more is
    // scheduled. An id not measured before counts as 0.
    if (std::abs(row - heights_.value(id, 0)) <= heightTolerance) return;
    heights_.insert(id, row);
    applyCardHeight(id, row);
    scheduleCardLayout();
    emit cardHeightDidChange(id, row);
}

void CodeTextView::applyCardHeights() {
    for (auto height = heights_.cbegin(); height != heights_.cend(); ++height)
        applyCardHeight(height.key(), height.value());
}

void CodeTextView::applyCardHeight(const QString& id, double height) {
    QTextDocument& document = *textView_->document();
    // Each line marked with the id gets the height, not just the one the card sits on. The lines
    // are in rising order, so the first one not filled in yet ends the loop; fillNextSlice applies
    // the heights again after its last slice.
    for (const int line : cardBlocks_.value(id)) {
        if (line >= document.blockCount()) break;
        QTextCursor cursor(document.findBlockByNumber(line));
        QTextBlockFormat format = cursor.blockFormat();
        if (format.lineHeightType() == QTextBlockFormat::FixedHeight && format.lineHeight() == height) continue;
        format.setLineHeight(height, QTextBlockFormat::FixedHeight);
        cursor.setBlockFormat(format);
    }
}

std::optional<double> CodeTextView::cardRowHeight(const QString& id) const {
    if (!heights_.contains(id)) return std::nullopt;
    return heights_.value(id);
}

void CodeTextView::scroll(int toLine) {
    QTextDocument& document = *textView_->document();
    if (toLine < 0 || toLine >= document.blockCount()) return;
    // The line a third of the way down.
    QTextBlock top = document.findBlockByNumber(toLine);
    for (double above = 0; top.previous().isValid();) {
        above += textView_->lineRect(top.previous()).height();
        if (above > textView_->viewport()->height() / 3.0) break;
        top = top.previous();
    }
    QScrollBar& bar = *textView_->verticalScrollBar();
    bar.setValue(std::clamp(top.blockNumber(), 0, bar.maximum()));
}

bool CodeTextView::annotateSelectedLines() {
    if (!annotations_) return false;
    const QTextCursor cursor = textView_->textCursor();
    const QTextDocument& document = *textView_->document();
    const int first = document.findBlock(cursor.selectionStart()).blockNumber();
    const int last = document.findBlock(std::max(cursor.selectionStart(), cursor.selectionEnd() - 1)).blockNumber();
    for (int line = first; line <= last; ++line)
        if (canAnnotate(line)) {
            beginAnnotation(first, last);
            return true;
        }
    return false;
}

bool CodeTextView::canAnnotate(int line) { return annotations_ && annotations_->canAnnotate(line); }

void CodeTextView::showBand(std::optional<CodeNSTextView::LineRange> band) { textView_->setBand(band); }

void CodeTextView::beginAnnotation(int first, int last) {
    if (annotations_) annotations_->begin(first, last);
}

// Watches the viewport and the cards. A card's layout request means its ideal height may have
// changed, and a resized viewport can change both the lines near sight and the cards' width.
bool CodeTextView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && watched != textView_->viewport()) scheduleCardLayout();
    if (watched == textView_->viewport() && event->type() == QEvent::Resize) syncCards();
    if (watched == textView_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A drag that ends over a link has selected text and is no click.
        const QString anchor = textView_->anchorAt(mouse->position().toPoint());
        // A clicked link of the text counts as handled, with or without a handler.
        if (!anchor.isEmpty() && !textView_->textCursor().hasSelection() && QUrl(anchor).isValid()) {
            if (onLink_) onLink_(QUrl(anchor));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
