/*
 * Turns edits of a shown document into syntax colours on its lines. Edits go to a worker that
 * keeps one syntax tree on a serial queue; answers come back to the highlighter and are painted
 * into the block layouts. Each request notes the revision it was asked at, and an answer from an
 * older revision is not painted. Quick partial parses paint provisional colours for long texts,
 * while only the pass over the whole tree records its range as coloured. Nothing is coloured until
 * textDidChange or documentReplaced has run with a known grammar.
 */
#include "Files/Editor/EditorHighlighter.h"

#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/CodeTextAttributes.h"
#include "Files/Editor/HighlightLayers.h"
#include "Grammars/SyntaxHighlighter.h"
#include "Grammars/SyntaxTree.h"
#include "Platform/Async/Background.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Async/SerialQueue.h"

#include <QEvent>
#include <QHash>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <atomic>

namespace {

// document[from, from + length) as QTextDocument::toPlainText() spells it.
QString plainText(const QTextDocument& document, qsizetype from, qsizetype length) {
    // The const_cast only serves the cursor's constructor; the cursor selects and reads. Every
    // replacement below is one unit for one unit, so offsets in the result still match document
    // positions.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(int(from));
    cursor.setPosition(int(from + length), QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    for (QChar& character : text) {
        switch (character.unicode()) {
        case 0xFDD0:
        case 0xFDD1:
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator: character = u'\n'; break;
        case QChar::Nbsp: character = u' '; break;
        default: break;
        }
    }
    return text;
}

}  // namespace

// The syntax tree and the one queue it is used on. Edits cross as the units they put in,
// so no keystroke copies the whole text.
class EditorHighlighter::Worker {
public:
    // The highlighter goes without waiting: the parse in flight stops, the work queued is
    // skipped, and the worker goes once its queue is done, away from the caller's thread.
    static void retire(std::unique_ptr<Worker> worker) {
        std::atomic_ref(worker->closed_).store(1);
        // This increment has no matching decrement, so the count stays above zero even after the
        // queued edits have each taken theirs back.
        std::atomic_ref(worker->interrupted_).fetch_add(1);
        Platform::inBackground([worker = std::shared_ptr<Worker>(std::move(worker))] {});
    }

    void parse(QString text, Grammar grammar) {
        queue_.run([this, text = std::move(text), grammar] {
            if (isClosed()) return;
            // The tree gets the address of closed_ for the first parse and of interrupted_ for
            // later ones, so both must stay where they are as long as the tree lives.
            tree_ = SyntaxTree::make(grammar, text, &closed_);
            if (tree_) tree_->setInterruption(&interrupted_);
        });
    }
    // A reparse in flight is for a text that is gone now: it stops until this edit is in.
    void update(qsizetype location, qsizetype oldLength, QString inserted) {
        // Raised on the calling thread at once, lowered when the edit's turn comes on the queue.
        // With two quick edits the count goes to 2, the first edit lowers it to 1, and only the
        // second brings it to 0, so parsing for the text in between stays interrupted.
        std::atomic_ref(interrupted_).fetch_add(1);
        queue_.run([this, location, oldLength, inserted = std::move(inserted)] {
            // Lowered before the checks, so the count balances even when there is no tree to edit.
            std::atomic_ref(interrupted_).fetch_sub(1);
            if (tree_ && !isClosed()) tree_->edit(location, oldLength, inserted);
        });
    }
    void reset() {
        queue_.run([this] { tree_.reset(); });
    }
    QFuture<std::optional<std::vector<Highlight>>> nearbyHighlights(qsizetype location, qsizetype length) {
        return queue_.run([this, location, length] {
            // No tree gives nullopt, which the caller tells apart from an empty list: nullopt
            // paints nothing, an empty list would wipe the range's colours.
            return tree_ && !isClosed() ? tree_->nearbyHighlights(location, length, firstLinesParse) : std::nullopt;
        });
    }
    QFuture<std::vector<Highlight>> highlights(qsizetype location, qsizetype length) {
        return queue_.run([this, location, length] {
            return tree_ && !isClosed() ? tree_->highlights(location, length) : std::vector<Highlight>();
        });
    }

private:
    bool isClosed() const { return std::atomic_ref(closed_).load() != 0; }

    // Not 0 once the highlighter went: the first parse stops.
    alignas(std::atomic_ref<size_t>::required_alignment) mutable size_t closed_ = 0;
    // The edits on their way, and one more once the highlighter went: a reparse stops.
    alignas(std::atomic_ref<size_t>::required_alignment) size_t interrupted_ = 0;
    // Touched only by tasks on the queue, which is why it needs no lock.
    std::unique_ptr<SyntaxTree> tree_;
    // Declared last: it finishes the queued work before the tree goes.
    Platform::SerialQueue queue_;
};

// Swallows every range that overlaps or touches the new one, then sorts the result back into
// order. With [0, 10) and [20, 30) held, adding [10, 15) leaves [0, 15) and [20, 30).
void EditorHighlighter::ColoredRanges::add(qsizetype start, qsizetype end) {
    std::vector<std::pair<qsizetype, qsizetype>> merged;
    for (const auto& range : ranges_) {
        if (range.second < start || range.first > end)
            merged.push_back(range);
        else {
            start = std::min(start, range.first);
            end = std::max(end, range.second);
        }
    }
    merged.emplace_back(start, end);
    std::sort(merged.begin(), merged.end());
    ranges_ = std::move(merged);
}

bool EditorHighlighter::ColoredRanges::contains(qsizetype start, qsizetype end) const {
    // One range has to cover the whole stretch. That is enough because add joins touching ranges,
    // so covered text is never split between two of them.
    return std::any_of(ranges_.begin(), ranges_.end(),
                       [&](const auto& range) { return range.first <= start && range.second >= end; });
}

EditorHighlighter::EditorHighlighter(CodeNSTextView& textView, const QString& fileName, CodeTheme theme)
    : textView_(&textView), grammar_(grammarOfPath(fileName)), worker_(std::make_unique<Worker>()),
      theme_(std::move(theme)) {
    connect(textView.verticalScrollBar(), &QScrollBar::valueChanged, this, &EditorHighlighter::highlightVisibleRange);
    textView.viewport()->installEventFilter(this);
}

bool EditorHighlighter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) highlightVisibleRange();
    // The base class's answer is passed on, so the viewport still handles the event itself.
    return QObject::eventFilter(watched, event);
}

EditorHighlighter::~EditorHighlighter() { Worker::retire(std::move(worker_)); }

void EditorHighlighter::textDidChange(qsizetype location, qsizetype oldLength, qsizetype newLength) {
    if (!grammar_ || !textView_) return;
    // Makes the answers still on their way stale, whatever branch is taken below.
    ++revision_;
    colored_.clear();
    const QTextDocument* document = textView_->document();
    const bool wasEnabled = isEnabled_;
    // characterCount includes the closing paragraph separator, which is not part of the text,
    // hence the minus one here and elsewhere.
    isEnabled_ = document->characterCount() - 1 <= longestText;
    bool clears = false;
    if (!isEnabled_) {
        if (wasEnabled) {
            worker_->reset();
            clears = true;
        }
    } else if (!wasEnabled) {
        // There is no tree to edit after a disabled spell, so the whole text is parsed.
        // colourFirstLines has to read it before it is moved away.
        QString text = document->toPlainText();
        colourFirstLines(text);
        worker_->parse(std::move(text), *grammar_);
    } else {
        // The document already holds the edit, so the inserted units are read from it. The update
        // is queued before colourNearEdits asks, so that answer is for the edited text.
        worker_->update(location, oldLength, plainText(*document, location, newLength));
        colourNearEdits();
    }
    // Clearing and the next pass wait for a later turn of the event loop; with this object as
    // context, the call is dropped if the highlighter goes first.
    QMetaObject::invokeMethod(
        this,
        [this, clears] {
            if (clears) clear();
            highlightVisibleRange();
        },
        Qt::QueuedConnection);
}

void EditorHighlighter::documentReplaced() {
    if (!textView_) return;
    if (isEnabled_) worker_->reset();
    // Pretending to have been disabled sends textDidChange down the full parse. The reset comes
    // first because a new text that is too long would otherwise leave the old tree in place.
    isEnabled_ = false;
    textDidChange(0, 0, textView_->document()->characterCount() - 1);
}

std::pair<qsizetype, qsizetype> EditorHighlighter::visibleLineRange() const {
    if (!textView_) return {0, 0};
    const QTextDocument* document = textView_->document();
    const qsizetype length = document->characterCount() - 1;
    const QWidget* viewport = textView_->viewport();
    if (!viewport->isVisible() || viewport->height() <= 0) {
        // Without a visible area the range runs from the start to the end of the line holding
        // position 20,000, or to the end of a shorter text.
        const QTextBlock last = document->findBlock(int(std::min(length, unlaidRange)));
        return {0, std::min(length, qsizetype(last.position() + last.length() - 1))};
    }
    const auto [first, last] = textView_->linesNearSight();
    return {first.position(), std::min(length, qsizetype(last.position() + last.length() - 1))};
}

void EditorHighlighter::highlightVisibleRange() {
    if (!isEnabled_ || !textView_) return;
    if (isComputing_) {
        // One pass runs at a time. However many requests arrive meanwhile, they become a single
        // further pass, which reads the visible range afresh.
        needsAnotherPass_ = true;
        return;
    }
    const auto [start, end] = visibleLineRange();
    if (end <= start || colored_.contains(start, end)) return;
    isComputing_ = true;
    const quint64 asked = revision_;
    Platform::whenFinished(worker_->highlights(start, end - start), this,
                           [this, asked, start, end](const std::vector<Highlight>& highlights) {
                               // Has to be cleared before the call below, which would otherwise
                               // only set the flag again and start nothing.
                               isComputing_ = false;
                               ++passes_;
                               const bool stale = revision_ != asked;
                               // A range counts as coloured only once it was really painted, so a
                               // dropped answer leaves it open for the next pass.
                               if (!stale && paint(highlights, start, end)) colored_.add(start, end);
                               if (needsAnotherPass_ || stale) {
                                   needsAnotherPass_ = false;
                                   highlightVisibleRange();
                               }
                           });
}

void EditorHighlighter::colourFirstLines(const QString& text) {
    if (text.size() <= firstLinesParse) return;
    const auto [start, end] = visibleLineRange();
    // Half the parse stays below what is coloured, so the cut is far from it.
    if (end <= start || end > firstLinesParse / 2) return;
    // The cut falls on the first line break at or after 65,536, so no line is parsed in part.
    // Lines in sight must end by 32,768 for this path.
    const qsizetype cut = text.indexOf(u'\n', firstLinesParse);
    if (cut < 0) return;
    const quint64 asked = revision_;
    Platform::whenFinished(SyntaxHighlighter::highlights(text.left(cut), *grammar_), this,
                           [this, asked, start, end](const SyntaxHighlighter::Result& highlights) {
                               // If the whole parse answered first, its colours stay. The range is
                               // not added to colored_ here, so the full pass still comes and
                               // replaces these.
                               if (revision_ == asked && highlights && !colored_.contains(start, end))
                                   paint(*highlights, start, end);
                           });
}

void EditorHighlighter::colourNearEdits() {
    // A long text's reparse takes long: the lines in sight are coloured from their own
    // parse first, and the pass after the reparse sets the colours that hold.
    if (textView_->document()->characterCount() <= firstLinesParse) return;
    const auto [start, end] = visibleLineRange();
    if (end <= start) return;
    const quint64 asked = revision_;
    Platform::whenFinished(worker_->nearbyHighlights(start, end - start), this,
                           [this, asked, start, end](const std::optional<std::vector<Highlight>>& highlights) {
                               if (revision_ == asked && highlights && !colored_.contains(start, end))
                                   paint(*highlights, start, end);
                           });
}

bool EditorHighlighter::paint(const std::vector<Highlight>& highlights, qsizetype start, qsizetype end) {
    if (!textView_) return false;
    QTextDocument* document = textView_->document();
    if (document->characterCount() - 1 < end) return false;
    const CodeColors colors = theme_.codeColors();
    // A name's ink is made once: a screen of long lines holds hundreds of thousands of tokens
    // of a few dozen names.
    QHash<QString, std::optional<QTextCharFormat>> inkOfName;
    // Kept by highlight index because the layering below asks by index whether a highlight has an
    // ink; names without a colour have none.
    std::vector<std::optional<QTextCharFormat>> inks(highlights.size());
    for (size_t index = 0; index < highlights.size(); ++index) {
        const QString& name = highlights[index].name;
        auto ink = inkOfName.find(name);
        if (ink == inkOfName.end()) {
            ink = inkOfName.insert(name, std::nullopt);
            if (const auto color = colors.color(name)) {
                ink->emplace();
                (*ink)->setForeground(codeColor(*color));
            }
        }
        inks[index] = *ink;
    }
    const QTextBlock first = document->findBlock(int(start));
    // The end is exclusive, so the last block is the one holding end - 1; the max keeps an empty
    // range on its first block.
    const QTextBlock last = document->findBlock(int(std::max(start, end - 1)));
    // Each block gets the stretches that show on it, disjoint: never more than its characters;
    // a line too long to colour gets none.
    std::vector<QList<QTextLayout::FormatRange>> formats(size_t(last.blockNumber() - first.blockNumber() + 1));
    QTextBlock block = first;
    for (const HighlightLayers::Shown& shown :
         HighlightLayers::uppermost(highlights, start, end, [&](size_t index) { return inks[index].has_value(); })) {
        while (block.isValid() && block.position() + block.length() <= shown.start) block = block.next();
        // A stretch may span lines. With lines at 0, 11 and 22 of ten characters each, [5, 25)
        // becomes offset 5 length 5, offset 0 length 10 and offset 0 length 3. The outer block
        // stays put, since the next stretch may begin on the same line; this relies on stretches
        // coming in ascending order.
        for (QTextBlock on = block; on.isValid() && on.position() < shown.end; on = on.next()) {
            const qsizetype blockStart = std::max(shown.start, qsizetype(on.position()));
            const qsizetype blockEnd = std::min(shown.end, qsizetype(on.position() + on.length() - 1));
            if (blockEnd > blockStart && on.length() - 1 <= CodeTextAttributes::longestColouredLine)
                formats[size_t(on.blockNumber() - first.blockNumber())].append(
                    {int(blockStart - on.position()), int(blockEnd - blockStart), *inks[shown.highlight]});
        }
    }
    block = first;
    for (const auto& blockFormats : formats) {
        // Lines with no stretches get an empty list too, which removes colours left from before.
        block.layout()->setFormats(blockFormats);
        block = block.next();
    }
    // Tells the document to lay out and draw these lines again.
    document->markContentsDirty(int(start), int(end - start));
    return true;
}

void EditorHighlighter::setTheme(const CodeTheme& theme) {
    if (theme == theme_) return;
    // The tree does not depend on the theme. A pass already in flight is still good, as paint
    // reads the theme when the answer arrives.
    theme_ = theme;
    clear();
    colored_.clear();
    highlightVisibleRange();
}

// Leaves colored_ alone: a caller who wants the lines coloured again has to empty it as well, as
// setTheme does.
void EditorHighlighter::clear() {
    if (!textView_) return;
    QTextDocument* document = textView_->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        if (!block.layout()->formats().isEmpty()) block.layout()->clearFormats();
    document->markContentsDirty(0, document->characterCount());
}
