#include "Files/Editor/EditorSession.h"

#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/CodeTextAttributes.h"
#include "Files/Editor/CodeTextLayout.h"
#include "Files/Editor/EditorHighlighter.h"
#include "Files/Editor/LineNumberRuler.h"
#include "Platform/Async/Background.h"
#include "TolvaCore/CostlyLines.h"
#include "TolvaUI/Controls/TextDisposal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

constexpr auto saveRetry = 20ms;
constexpr auto revealDelay = 30ms;
constexpr int indentSampleLines = 2000;
constexpr int defaultIndentWidth = 4;

// Whether a line longer than `longest` is one that `counts`: read from each line's start to the
// last line feed within reach of it, so every line before that is short enough, and most of
// the text is never read.
template <class Counts>
bool hasLongLine(QStringView text, qsizetype longest, Counts counts) {
    for (qsizetype start = 0; text.size() - start > longest;) {
        const qsizetype reach = text.sliced(start, longest + 1).lastIndexOf(u'\n');
        if (reach >= 0) {
            start += reach + 1;
            continue;
        }
        // Longer than that, unless carriage returns end lines inside it.
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) end = text.size();
        for (const QStringView line : text.sliced(start, end - start).tokenize(u'\r'))
            if (line.size() > longest && counts(line)) return true;
        start = end + 1;
    }
    return false;
}

bool hasLineLongerThan(QStringView text, qsizetype longest) {
    return hasLongLine(text, longest, [](QStringView) { return true; });
}

// Whether a line is too costly to lay out to be shown whole; only lines long enough to be so
// are weighed.
bool hasLineCut(QStringView text) {
    return hasLongLine(text, CostlyLines::longestShownLine / CostlyLines::heaviestCharacter,
                       [](QStringView line) { return CostlyLines::shownLength(line) < line.size(); });
}

// As `trimmed().isEmpty()`, without a copy of megabytes.
bool isBlank(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar character) { return character.isSpace(); });
}

// The text with every line too long to show whole cut; none when no line is that long.
std::optional<QString> cutLongLines(const QString& text) {
    if (!hasLineCut(text)) return std::nullopt;
    std::optional<QString> cut;
    qsizetype lineStart = 0;
    while (lineStart <= text.size()) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < text.size() && text.at(lineEnd) != u'\n' && text.at(lineEnd) != u'\r') ++lineEnd;
        const QStringView line = QStringView(text).mid(lineStart, lineEnd - lineStart);
        if (!cut && CostlyLines::shownLength(line) < line.size()) cut = text.left(lineStart);
        if (cut) CostlyLines::appendShown(*cut, line);
        if (lineEnd == text.size()) break;
        if (cut) *cut += text.at(lineEnd);
        lineStart = lineEnd + 1;
    }
    return cut;
}

// Where a piece of the text from `from`, about `length` long, ends: after the break that ends
// its last line, so that no piece parts a CRLF.
qsizetype pieceEnd(QStringView text, qsizetype from, qsizetype length) {
    for (qsizetype at = std::min(text.size(), from + length); at < text.size(); ++at)
        if (text[at] == u'\n' || (text[at] == u'\r' && (at + 1 == text.size() || text[at + 1] != u'\n'))) return at + 1;
    return text.size();
}

// The characters put in at a time while a turn's work lasts.
constexpr qsizetype fillPiece = 8192;

// A host's reason as a sentence of its own.
QString sentence(QString reason) {
    reason = reason.trimmed();
    if (reason.isEmpty()) return QCoreApplication::translate("EditorSession", "The file couldn't be written.");
    reason[0] = reason[0].toUpper();
    if (!reason.endsWith(u'.') && !reason.endsWith(u'!') && !reason.endsWith(u'?')) reason += u'.';
    return reason;
}

}  // namespace

EditorSession::EditorSession(QUuid documentID, DocumentTarget target, std::shared_ptr<WorkspaceHost> host,
                             const QString& text, TextEncoding encoding, CodeTheme theme,
                             Platform::MainExecutor& executor)
    : documentID_(documentID), target_(std::move(target)), host_(std::move(host)), executor_(executor),
      textView_(new CodeNSTextView), savedText_(text), encoding_(encoding),
      // An empty file has nothing to preview: it opens where the typing goes.
      showsMarkdownSource_(isBlank(text)), theme_(std::move(theme)), indentWidth_(detectIndentWidth(text)) {
    highlighter_ = std::make_unique<EditorHighlighter>(*textView_, lastPathComponent(target_.path), theme_);
    textView_->setReadOnly(false);
    textView_->setTabChangesFocus(false);
    textView_->installEventFilter(this);
    connect(textView_, &CodeNSTextView::onMoveToWindow, this, [this] {
        if (!pendingReveal_) return;
        const Reveal location = *std::exchange(pendingReveal_, std::nullopt);
        reveal(location);
    });
    followDocument();
    connect(textView_, &CodeNSTextView::documentReplaced, this, [this] {
        followDocument();
        highlighter_->documentReplaced();
        textView_->ruler().scheduleThicknessUpdate();
    });
    // Themes are applied only when they differ, so the first one is applied here.
    applyTheme();
    loadSavedText();
}

EditorSession::~EditorSession() {
    highlighter_.reset();
    // The view's last events come while it is a plain widget, no text view to filter.
    if (!textView_) return;
    textView_->removeEventFilter(this);
    // A long text is taken apart once nothing of the view's holds it any more.
    std::unique_ptr<QTextDocument> text = textView_->releaseDocument();
    delete textView_.data();
    TextDisposal::dispose(std::move(text));
}

LineNumberRuler& EditorSession::ruler() const { return textView_->ruler(); }

bool EditorSession::isMarkdownPath(const QString& path) {
    static const QStringList extensions{"md", "markdown", "mdown", "mkd", "mdx"};
    const QString name = lastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && extensions.contains(name.mid(dot + 1).toLower());
}

std::optional<int> EditorSession::detectIndentWidth(const QString& text) {
    int tabLines = 0;
    int spaceLines = 0;
    int twos = 0;
    int fours = 0;
    int previous = 0;
    int looked = 0;
    for (const QStringView line : QStringView(text).tokenize(u'\n', Qt::SkipEmptyParts)) {
        if (looked++ == indentSampleLines) break;
        if (line.startsWith(u'\t')) {
            ++tabLines;
            continue;
        }
        int indent = 0;
        while (indent < line.size() && line.at(indent) == u' ') ++indent;
        if (indent > 0) ++spaceLines;
        const int change = std::abs(indent - previous);
        if (change == 2) ++twos;
        if (change == 4) ++fours;
        previous = indent;
    }
    if (spaceLines < tabLines) return std::nullopt;
    if (twos == 0 && fours == 0) return defaultIndentWidth;
    return twos > fours ? 2 : 4;
}

QString EditorSession::text() const {
    // Nothing is edited while a text is made ready: it is the saved one.
    return isLoading_ ? savedText_ : EditorText::rawText(*textView_->document());
}

void EditorSession::setTarget(const DocumentTarget& target) {
    if (target == target_) return;
    target_ = target;
    emit targetChanged();
}

void EditorSession::setShowsMarkdownSource(bool shows) {
    if (shows == showsMarkdownSource_) return;
    showsMarkdownSource_ = shows;
    emit showsMarkdownSourceChanged();
}

void EditorSession::followDocument() {
    connect(textView_->document(), &QTextDocument::contentsChange, this, &EditorSession::documentChanged,
            Qt::UniqueConnection);
    documentLength_ = textView_->document()->characterCount() - 1;
}

EditorSession::Place EditorSession::place() const {
    return {textView_->textCursor().position(), textView_->verticalScrollBar()->value(),
            textView_->horizontalScrollBar()->value(), !textView_->document()->isEmpty()};
}

void EditorSession::loadSavedText() {
    const Place before = place();
    const std::optional<QString> cut = cutLongLines(savedText_);
    cutsLongLines_ = cut.has_value();
    const QString shown = cut ? *cut : savedText_;
    hasUncolouredLines_ = highlighter_->grammar() && hasLineLongerThan(shown, CodeTextAttributes::longestColouredLine);
    ++loads_;
    if (shown.size() <= longestLoadInPlace) {
        setLoading(false);
        textView_->setReadOnly(cutsLongLines_);
        fill(*textView_->document(), shown);
        savedMatch_.reset(*textView_->document(), savedText_);
        showLoaded(before);
        return takeTypedMeanwhile();
    }
    setLoading(true);
    loadingFrom_ = before;
    textView_->setReadOnly(true);
    if (!before.hadText) return fillInSlices(shown);
    // One text is filled at a time, however often the file changes meanwhile: each holds megabytes.
    if (!isFillingElsewhere_) fillElsewhere(shown);
}

// What a long first text needs before it goes in after its first lines: made away from the window.
struct EditorSession::Filling {
    QString shown;
    qsizetype put = 0;
    std::optional<EditorText::ShownText> shownSavedText;
};

void EditorSession::fillInSlices(const QString& shown) {
    const int load = loads_;
    QTextDocument& document = *textView_->document();
    const qsizetype head = pieceEnd(shown, 0, loadHeadLength);
    fill(document, shown.left(head));
    textView_->setTextCursor(QTextCursor(&document));
    const auto ready =
        Platform::inBackground([shown, head, marked = EditorText::hasByteOrderMark(document), saved = savedText_] {
            return std::make_shared<Filling>(Filling{shown, head, EditorText::shownText(marked, saved)});
        });
    Platform::whenFinished(ready, this, [this, load](const std::shared_ptr<Filling>& filling) {
        if (load != loads_) return;
        // The ruler as wide as all the lines need while the text is short: widening it lays all out again.
        // Cut lines are as many as whole ones.
        textView_->ruler().fitLines(filling->shownSavedText ? int(filling->shownSavedText->breaks.size()) + 1 : 1);
        textView_->document()->setUndoRedoEnabled(false);
        fillSlice(load, filling);
    });
}

void EditorSession::fillSlice(int load, const std::shared_ptr<Filling>& filling) {
    if (load != loads_) return;
    QTextDocument& document = *textView_->document();
    {
        // Its listeners hear of the whole once it is in, not of each piece.
        const QSignalBlocker unheard(document);
        QElapsedTimer spent;
        spent.start();
        do {
            const qsizetype end = pieceEnd(filling->shown, filling->put, fillPiece);
            const QStringView text(filling->shown);
            EditorText::append(document, text.first(filling->put), text.sliced(filling->put, end - filling->put));
            filling->put = end;
        } while (filling->put < filling->shown.size() && spent.nsecsElapsed() < fillWork_.count());
    }
    if (filling->put < filling->shown.size()) {
        // Posted behind whatever is waiting, so input and painting come first; dropped with the session.
        QMetaObject::invokeMethod(this, [this, load, filling] { fillSlice(load, filling); }, Qt::QueuedConnection);
        return;
    }
    document.setUndoRedoEnabled(true);
    setLoading(false);
    textView_->setReadOnly(cutsLongLines_);
    savedMatch_.reset(std::move(filling->shownSavedText));
    textView_->announceReplacedText();
    showLoaded(place());
    takeTypedMeanwhile();
}

void EditorSession::fillElsewhere(const QString& shown) {
    isFillingElsewhere_ = true;
    const int load = loads_;
    const auto filled = Platform::inBackground([setup = textView_->documentSetup(), shown, saved = savedText_] {
        auto loaded = std::make_shared<Loaded>();
        loaded->document = CodeNSTextView::makeDocument(setup, [&](QTextDocument& document) { fill(document, shown); });
        loaded->shownSavedText = EditorText::shownText(EditorText::hasByteOrderMark(*loaded->document), saved);
        return loaded;
    });
    Platform::whenFinished(filled, this, [this, load](const std::shared_ptr<Loaded>& loaded) {
        isFillingElsewhere_ = false;
        if (load != loads_) {
            // Overtaken: the text loaded since goes in now, unless it went in at once.
            if (isLoading_) fillElsewhere(cutLongLines(savedText_).value_or(savedText_));
            return;
        }
        // A first text goes on from where the reader went in its first lines.
        const Place reader = loadingFrom_.hadText ? loadingFrom_ : place();
        setLoading(false);
        textView_->setReadOnly(cutsLongLines_);
        // Typed into the text that goes: they go in at the caret of the new one.
        typedMeanwhile_.forgetPlaces();
        textView_->adoptDocument(std::move(loaded->document));
        savedMatch_.reset(std::move(loaded->shownSavedText));
        showLoaded(reader);
        takeTypedMeanwhile();
    });
}

void EditorSession::fill(QTextDocument& document, const QString& text) {
    // The history goes with the old text; a load itself is no step of it.
    document.setUndoRedoEnabled(false);
    EditorText::load(document, text);
    document.setUndoRedoEnabled(true);
}

void EditorSession::showLoaded(const Place& place) {
    QTextDocument& document = *textView_->document();
    // What was put in is the saved text, so reading the document back to tell would only repeat it.
    if (!cutsLongLines_) savedMatch_.matched(document);
    const int cursor = std::min(place.cursor, document.characterCount() - 1);
    if (textView_->textCursor().position() != cursor) {
        QTextCursor moved(&document);
        moved.setPosition(cursor);
        textView_->setTextCursor(moved);
    }
    if (place.hadText) {
        textView_->verticalScrollBar()->setValue(place.scroll);
        textView_->horizontalScrollBar()->setValue(place.sideways);
    }
    ++textRevision_;
    emit textRevisionChanged();
    updateDirtyState();
    if (pendingReveal_ && textView_->isVisible()) reveal(*std::exchange(pendingReveal_, std::nullopt));
}

void EditorSession::documentChanged(int position, int removed, int added) {
    const qsizetype length = textView_->document()->characterCount() - 1;
    const qsizetype change = length - documentLength_;
    documentLength_ = length;
    // Qt counts the document's closing break in some edits; the length change is exact.
    const qsizetype newLength = std::clamp<qsizetype>(added, 0, length - position);
    const qsizetype oldLength = std::max<qsizetype>(0, newLength - change);
    if (removed == 0 && added == 0) return;
    savedMatch_.edited(*textView_->document(), position, newLength);
    textView_->ruler().scheduleThicknessUpdate();
    highlighter_->textDidChange(position, oldLength, newLength);
    if (!textView_->document()->isUndoRedoEnabled()) return;  // a load counts itself
    ++textRevision_;
    emit textRevisionChanged();
    updateDirtyState();
}

void EditorSession::setSavedText(QString text) {
    savedText_ = std::move(text);
    savedMatch_.reset(*textView_->document(), savedText_);
}

void EditorSession::updateDirtyState() {
    if (isLoading_) return;
    const QTextDocument& document = *textView_->document();
    // A cut text is only shown: it takes no edits.
    const SavedTextMatch::Verdict verdict =
        cutsLongLines_ ? SavedTextMatch::Verdict::holds : savedMatch_.compare(document);
    // A long stretch is read a few milliseconds a turn, counted as changed until it is known.
    if (verdict == SavedTextMatch::Verdict::unknown && !readsOnForDirtyState_) {
        readsOnForDirtyState_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                readsOnForDirtyState_ = false;
                updateDirtyState();
            },
            Qt::QueuedConnection);
    }
    const bool dirty = verdict != SavedTextMatch::Verdict::holds;
    if (!dirty) savedMatch_.matched(document);
    if (dirty == isDirty_) return;
    isDirty_ = dirty;
    emit isDirtyChanged();
    emit onDirtyChange(dirty);
}

void EditorSession::setDiskConflict(std::optional<QString> conflict) {
    if (conflict == diskConflict_) return;
    diskConflict_ = std::move(conflict);
    emit diskConflictChanged();
}

void EditorSession::setLoading(bool loading) {
    if (loading == isLoading_) return;
    isLoading_ = loading;
    emit isLoadingChanged();
}

void EditorSession::takeTypedMeanwhile() {
    // A text shown with its lines cut takes no keys.
    if (cutsLongLines_)
        typedMeanwhile_.clear();
    else
        typedMeanwhile_.deliver(*textView_);
}

void EditorSession::setSaving(bool saving) {
    if (saving == isSaving_) return;
    isSaving_ = saving;
    emit isSavingChanged();
}

QFuture<bool> EditorSession::save() { return Platform::launch(this, saving()); }

bool EditorSession::refuseSave(QString reason) {
    saveFailure_ = std::move(reason);
    return false;
}

QString EditorSession::unwritable(const QString& text) const {
    if (encoding_ != TextEncoding::latin1) return tr("Its text can't be written in UTF-8.");
    const qsizetype at = EditorText::unencodable(text, encoding_).value_or(0);
    const qsizetype length = at + 1 < text.size() && text.at(at).isHighSurrogate() ? 2 : 1;
    const qsizetype line = QStringView(text).first(at).count(u'\n') + 1;
    return tr("“%1” on line %2 can't be written in ISO Latin 1, the encoding this file is in, and writing it in "
              "another would change its other characters.")
        .arg(text.mid(at, length))
        .arg(line);
}

Platform::Task<std::optional<FileRead>> EditorSession::readWhole(QString path) {
    std::optional<FileRead> read =
        co_await Platform::awaited(executor_, host_->read(path, readLimit), std::optional<FileRead>());
    // Compared by a part, a longer file would seem changed, and its cut text could become the saved one.
    if (read && read->data.size() < read->size)
        read = co_await Platform::awaited(executor_, host_->read(path, read->size), std::optional<FileRead>());
    co_return read;
}

Platform::Task<bool> EditorSession::saving() {
    while (isSaving_) co_await Platform::pause(executor_, saveRetry);
    if (cutsLongLines_) co_return refuseSave(tr("Its long lines are shown cut, so it can't be saved from here."));
    const QString written = text();
    // Written in the file's own encoding or not at all: another would change every character not edited.
    const std::optional<QByteArray> bytes = EditorText::encode(written, encoding_);
    if (!bytes) co_return refuseSave(unwritable(written));
    setSaving(true);
    const QString path = target_.absolutePath();
    // A change on disk not reported yet must not be overwritten unseen.
    const std::optional<FileRead> onDisk = co_await readWhole(path);
    if (onDisk && onDisk->data.size() < onDisk->size) {
        setSaving(false);
        co_return refuseSave(tr("This file kept growing on disk while it was read. Try again."));
    }
    if (onDisk) {
        const QString diskText = EditorText::decode(onDisk->data).text;
        if (diskText != savedText_ && diskText != written) {
            setSaving(false);
            setDiskConflict(diskText);
            co_return refuseSave(tr("This file changed on disk while you were editing it. Choose “Use the Version "
                                    "on Disk” or “Keep My Changes” first."));
        }
    }
    const WorkspaceHost::Result<void> unanswered = std::unexpected(FileTransferError{tr("The save didn't finish.")});
    const WorkspaceHost::Result<void> result =
        co_await Platform::awaited(executor_, host_->write(path, *bytes), unanswered);
    setSaving(false);
    if (!result) co_return refuseSave(sentence(result.error().message));
    setSavedText(written);
    setDiskConflict(std::nullopt);
    updateDirtyState();
    co_return true;
}

void EditorSession::applyDiskText(const QString& text) {
    if (text == savedText_) return;
    if (isDirty_) {
        if (text == this->text()) return;
        setDiskConflict(text);
        return;
    }
    if (appendTail(text)) return;
    savedText_ = text;
    loadSavedText();
}

// A file that only grew, as a log being written does, gets its new end added, not its whole
// text loaded again.
bool EditorSession::appendTail(const QString& text) {
    if (isDirty_ || isLoading_ || cutsLongLines_ || text.size() <= savedText_.size() || !text.startsWith(savedText_))
        return false;
    // The last line goes on with the tail: it may grow past what is shown whole.
    if (hasLineCut(QStringView(text).sliced(savedText_.lastIndexOf(u'\n') + 1))) return false;
    QTextDocument& document = *textView_->document();
    const QStringView tail = QStringView(text).sliced(savedText_.size());
    document.setUndoRedoEnabled(false);
    const bool appended = EditorText::append(document, savedText_, tail);
    document.setUndoRedoEnabled(true);
    if (!appended) return false;
    savedMatch_.appended(document, tail);
    savedText_ = text;
    ++textRevision_;
    emit textRevisionChanged();
    updateDirtyState();
    return true;
}

void EditorSession::useDiskVersion() {
    if (!diskConflict_) return;
    const QString disk = *std::exchange(diskConflict_, std::nullopt);
    emit diskConflictChanged();
    savedText_ = disk;
    loadSavedText();
    updateDirtyState();
}

void EditorSession::keepMyChanges() {
    if (!diskConflict_) return;
    setSavedText(*std::exchange(diskConflict_, std::nullopt));
    emit diskConflictChanged();
    updateDirtyState();
}

void EditorSession::reveal(Reveal location) {
    if (isMarkdown()) setShowsMarkdownSource(true);
    if (!textView_->isVisible() || isLoading_) {
        pendingReveal_ = location;
        return;
    }
    executor_.schedule(revealDelay, [session = QPointer(this), location] {
        if (session) session->performReveal(location);
    });
}

void EditorSession::performReveal(const Reveal& location) {
    QTextDocument& document = *textView_->document();
    const QTextBlock block = location.line <= 1
                                 ? document.begin()
                                 : document.findBlockByNumber(std::min(location.line, document.blockCount()) - 1);
    const int lineEnd = block.position() + block.length() - 1;
    const int start = std::min(lineEnd, block.position() + std::max(0, location.column));
    const int length = std::clamp(location.length, 0, lineEnd - start);
    QTextCursor cursor(&document);
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    textView_->setTextCursor(cursor);
    textView_->ensureCursorVisible();
    // A third of the way down: the view scrolls by whole lines.
    const int rows = std::max(1, int(textView_->viewport()->height() / std::max(1.0, textView_->ruler().lineHeight())));
    QScrollBar& bar = *textView_->verticalScrollBar();
    bar.setValue(std::clamp(block.blockNumber() - rows / 3, 0, bar.maximum()));
    if (length > 0) textView_->showFindIndicator(start, start + length);
    if (location.focus && textView_->isVisible()) textView_->setFocus(Qt::OtherFocusReason);
}

void EditorSession::setTheme(const CodeTheme& theme) {
    if (theme == theme_) return;
    theme_ = theme;
    applyTheme();
    highlighter_->setTheme(theme_);
}

void EditorSession::applyTheme() { textView_->applyTheme(theme_); }

bool EditorSession::eventFilter(QObject* watched, QEvent* event) {
    // Kept while the text goes in, with where they were typed.
    if (watched == textView_ && event->type() == QEvent::KeyPress && isLoading_ &&
        typedMeanwhile_.keep(*static_cast<QKeyEvent*>(event), textView_->textCursor()))
        return true;
    // A read-only text takes no line or indent either.
    if (watched != textView_ || event->type() != QEvent::KeyPress || textView_->isReadOnly())
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) return insertNewline();
    if (plain && key->key() == Qt::Key_Tab && indentWidth_) {
        textView_->textCursor().insertText(QString(*indentWidth_, u' '));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool EditorSession::insertNewline() {
    QTextCursor cursor = textView_->textCursor();
    const QTextBlock block = textView_->document()->findBlock(cursor.selectionStart());
    const QString before = block.text().left(cursor.selectionStart() - block.position());
    qsizetype indent = 0;
    while (indent < before.size() && (before.at(indent) == u' ' || before.at(indent) == u'\t')) ++indent;
    cursor.insertText(u'\n' + before.left(indent));
    textView_->setTextCursor(cursor);
    return true;
}
