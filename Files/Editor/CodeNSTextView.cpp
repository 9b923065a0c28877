/*
 * Shows code in a plain text editor and paints line fills, a band, a link underline and a find
 * mark around the base class's own text painting. The document can be swapped whole: one is built
 * apart from the view, then adopted, and the one shown is disposed of or released to the caller.
 * layout_ has to follow each swap, as themes and line heights go through it. Hovered links and the
 * find mark are kept as document positions; edits, scrolling and key or mouse presses take the
 * mark away. The ruler and the find bar share the viewport's margins.
 */
#include "Files/Editor/CodeNSTextView.h"

#include "Files/Editor/CodeTextAttributes.h"
#include "Files/Editor/CodeTextLayout.h"
#include "Files/Editor/LineNumberRuler.h"
#include "TolvaUI/Controls/FindBar.h"
#include "TolvaUI/Controls/SteppedUndo.h"
#include "TolvaUI/Controls/TextDisposal.h"

#include <QCursor>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

// Takes the fill from the line's first fragment as standing for the whole line. An empty line has
// no fragment and so no fill.
std::optional<QColor> CodeNSTextView::lineBackground(const QTextBlock& block) {
    const QTextBlock::iterator first = block.begin();
    if (first.atEnd()) return std::nullopt;
    const QVariant value = first.fragment().charFormat().property(lineBackgroundProperty);
    if (!value.isValid()) return std::nullopt;
    return value.value<QColor>();
}

namespace {
constexpr double selectionOpacity = 0.2;
constexpr double rulerOpacity = 0.45;
constexpr int findIndicatorMilliseconds = 1500;
constexpr int yellowIndex = 3;

// The document owns the layout set on it and deletes the one before. QPlainTextEdit accepts only
// documents whose layout is already of its plain text kind, so this has to come before
// setDocument.
CodeTextLayout* withCodeLayout(QTextDocument& document) {
    auto* layout = new CodeTextLayout(&document);
    document.setDocumentLayout(layout);
    return layout;
}

// An empty document of the view's own: code reads left to right whatever its first letter. With
// the direction open, the text system reads a line up to its first letter at every question
// about it, all of a line of brackets and digits.
QTextDocument* newCodeDocument(QObject* owner) {
    auto* document = new QTextDocument(owner);
    QTextOption option = document->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    document->setDefaultTextOption(option);
    return document;
}
}  // namespace

CodeNSTextView::CodeNSTextView(QWidget* parent) : QPlainTextEdit(parent), bandColor_(accentColor()) {
    QTextDocument* document = newCodeDocument(this);
    layout_ = withCodeLayout(*document);
    setDocument(document);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, move events come only while a button is held, and hovering would show
    // neither links nor the ruler's hover.
    viewport()->setMouseTracking(true);
    ruler_ = new LineNumberRuler(*this);
    setGutterWidth(ruler_->thickness());
    // The find bar reports the height it needs, which becomes the top margin; the left margin
    // holds the gutter and is kept. The ruler has to exist before this can run.
    findBar_ = new FindBar(*this, [this](int height) {
        setViewportMargins(viewportMargins().left(), height, 0, 0);
        placeRuler();
    });
    connect(this, &QPlainTextEdit::updateRequest, ruler_, [this] { ruler_->update(); });
    findIndicatorTimer_.setSingleShot(true);
    findIndicatorTimer_.setInterval(findIndicatorMilliseconds);
    connect(&findIndicatorTimer_, &QTimer::timeout, this, &CodeNSTextView::hideFindIndicator);
    connect(document, &QTextDocument::contentsChanged, this, &CodeNSTextView::hideFindIndicator);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CodeNSTextView::hideFindIndicator);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &CodeNSTextView::hideFindIndicator);
}

void CodeNSTextView::applyTheme(const CodeTheme& theme) {
    const CodeTextAttributes attributes = CodeTextAttributes::of(theme);
    setFont(attributes.format.font());
    QPalette colours = palette();
    colours.setColor(QPalette::Text, codeColor(theme.foreground));
    colours.setColor(QPalette::Base, codeColor(theme.background));
    // The selection is a faint wash of the text colour, and selected text keeps the plain
    // foreground, so it stays readable on it.
    colours.setColor(QPalette::Highlight, codeColor(theme.foreground, selectionOpacity));
    colours.setColor(QPalette::HighlightedText, codeColor(theme.foreground));
    setPalette(colours);
    layout_->setLineHeight(attributes.lineHeight);
    ruler_->setColor(codeColor(theme.foreground, rulerOpacity));
    ruler_->setBackground(codeColor(theme.background));
    ruler_->setLineHeight(CodeTextAttributes::rulerLineHeight(theme));
    // A palette without an entry at this index falls back to the foreground colour.
    findIndicatorColor_ = codeColor(theme.palette.value(yellowIndex, theme.foreground));
    // The theme's dark ink, on the yellow.
    findIndicatorInk_ = codeColor(theme.isDark ? theme.background : theme.foreground);
    findBar_->applyTheme(theme);
}

// Copies out what makeDocument needs, so that building a document doesn't have to touch the view.
CodeNSTextView::DocumentSetup CodeNSTextView::documentSetup() const {
    return {document()->defaultFont(), document()->defaultTextOption(), document()->documentMargin(),
            layout_->lineHeight()};
}

// Fills the text first and attaches the code layout afterwards, so the layout meets the finished
// text instead of following each insertion.
std::unique_ptr<QTextDocument> CodeNSTextView::makeDocument(const DocumentSetup& setup,
                                                            const std::function<void(QTextDocument&)>& fill) {
    auto made = std::make_unique<QTextDocument>();
    made->setDefaultFont(setup.font);
    made->setDefaultTextOption(setup.option);
    made->setDocumentMargin(setup.margin);
    fill(*made);
    withCodeLayout(*made)->setLineHeight(setup.lineHeight);
    // The view's first layout of the text would make each line's layout: made here instead.
    for (QTextBlock block = made->begin(); block.isValid(); block = block.next()) block.layout();
    // Gives up the thread the document was made on. Only that thread can do so, and an object
    // without a thread can then be pulled in by the one that adopts it.
    made->moveToThread(nullptr);
    return made;
}

// Call it on the view's thread, with a document that has a code layout, as makeDocument gives it.
// Anything else would leave the layout cast below null.
void CodeNSTextView::adoptDocument(std::unique_ptr<QTextDocument> made) {
    if (!made->thread()) made->moveToThread(thread());
    QTextDocument* shown = document();
    // Comes after the move between threads, since a parent and its child have to live in the same
    // one.
    made->setParent(this);
    // A theme applied while it was filled: the shown one's settings hold.
    auto* layout = qobject_cast<CodeTextLayout*>(made->documentLayout());
    // Reads the height from the old layout, so it has to come before layout_ is pointed at the new
    // one.
    layout->setLineHeight(layout_->lineHeight());
    layout_ = layout;
    // Set only where it differs, because a new default font makes the document lay out all its
    // text again.
    if (made->defaultFont() != shown->defaultFont()) made->setDefaultFont(shown->defaultFont());
    connect(made.get(), &QTextDocument::contentsChanged, this, &CodeNSTextView::hideFindIndicator);
    ruler_->fitLines(made->blockCount());
    setDocument(made.release());
    hideFindIndicator();
    // setDocument leaves the old document alive, as it is a child of this view. Its parent is
    // cleared so that the disposal is its one owner; otherwise the view would delete it as well.
    shown->setParent(nullptr);
    TextDisposal::dispose(std::unique_ptr<QTextDocument>(shown));
    emit documentReplaced();
}

// Hands the shown document to the caller with its text and undo history, and leaves an empty one
// in its place, so the view is never without a document or a layout.
std::unique_ptr<QTextDocument> CodeNSTextView::releaseDocument() {
    QTextDocument* shown = document();
    QTextDocument* empty = newCodeDocument(this);
    layout_ = withCodeLayout(*empty);
    setDocument(empty);
    shown->setParent(nullptr);
    return std::unique_ptr<QTextDocument>(shown);
}

// Drops the mark, whose positions belonged to the text before, and then sends the change signals
// by hand.
void CodeNSTextView::announceReplacedText() {
    hideFindIndicator();
    emit textChanged();
    emit documentReplaced();
}

// Takes document positions, with the end excluded. Calling it again within the 1500 ms starts the
// time anew for the new mark.
void CodeNSTextView::showFindIndicator(int start, int end) {
    findIndicator_ = std::pair(start, end);
    findIndicatorTimer_.start();
    viewport()->update();
    emit findIndicatorChanged();
}

// Runs on every edit, scroll, key and press, so it returns early when there is no mark and
// repaints or signals only for a real change.
void CodeNSTextView::hideFindIndicator() {
    if (!findIndicator_) return;
    findIndicator_.reset();
    findIndicatorTimer_.stop();
    viewport()->update();
    emit findIndicatorChanged();
}

// Both ends belong to the band and count lines from zero, as block numbers do: 2 to 4 fills the
// third, fourth and fifth lines.
void CodeNSTextView::setBand(std::optional<LineRange> band) {
    if (band == band_) return;
    band_ = band;
    viewport()->update();
    ruler_->update();
}

void CodeNSTextView::setBandColor(const QColor& color) {
    if (color == bandColor_) return;
    bandColor_ = color;
    if (band_) viewport()->update();
}

// An empty action turns links off, and an underline already shown goes with it.
void CodeNSTextView::setOnOpenLink(std::function<void(const QString&)> action) {
    onOpenLink_ = std::move(action);
    if (!onOpenLink_) setHoveredLink(std::nullopt);
}

std::pair<QTextBlock, QTextBlock> CodeNSTextView::linesNearSight() const {
    const double screen = viewport()->height();
    QTextBlock first = firstVisibleBlock();
    for (double above = 0; first.previous().isValid() && above < screen;) {
        first = first.previous();
        above += lineRect(first).height();
    }
    QTextBlock last = firstVisibleBlock();
    for (double below = 0; last.next().isValid() && below < 2 * screen;) {
        below += lineRect(last).height();
        last = last.next();
    }
    return {first, last};
}

QRectF CodeNSTextView::lineRect(const QTextBlock& block) const {
    return blockBoundingGeometry(block).translated(contentOffset());
}

// The top edge belongs to a line and the bottom edge to the next, so a point on a shared edge
// finds one line. Points above the first visible line or below the last line of the text find
// none.
std::optional<int> CodeNSTextView::lineAt(double viewportY) const {
    if (document()->isEmpty()) return std::nullopt;
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF rect = lineRect(block);
        if (viewportY < rect.top()) return std::nullopt;
        if (viewportY < rect.bottom()) return block.blockNumber();
    }
    return std::nullopt;
}

std::optional<TextLinkMatch> CodeNSTextView::link(QPoint viewportPoint) const {
    if (document()->isEmpty()) return std::nullopt;
    // This gives the nearest position even for a point far from any text, so the checks below have
    // to confirm that the point lies on the line and on a character.
    const QTextBlock block = cursorForPosition(viewportPoint).block();
    // A block's length counts its closing separator, hence the one taken off here and below.
    // Longer lines are skipped before their text is searched.
    if (!block.isValid() || block.length() - 1 > longestLinkLine) return std::nullopt;
    const QRectF rect = lineRect(block);
    const QTextLayout* layout = block.layout();
    if (!rect.contains(viewportPoint) || !layout || layout->lineCount() == 0) return std::nullopt;
    // Lines don't wrap in this view, so the first layout line holds the whole block.
    const QTextLine line = layout->lineAt(0);
    const QPointF inLayout = QPointF(viewportPoint) - rect.topLeft();
    if (inLayout.y() < line.y() || inLayout.y() >= line.y() + line.height()) return std::nullopt;
    const int character = line.xToCursor(inLayout.x(), QTextLine::CursorOnCharacter);
    if (character >= block.length() - 1) return std::nullopt;
    // Only a point over the glyph itself counts, not the space after a line's end.
    const double left = line.cursorToX(character);
    const double right = line.cursorToX(character + 1);
    if (inLayout.x() < std::min(left, right) || inLayout.x() > std::max(left, right)) return std::nullopt;
    auto match = TextLinkDetector::link(block.text(), character);
    if (!match) return std::nullopt;
    // The detector counts from the start of the line. From here on the location is a document
    // position, which drawHoveredLink turns back.
    match->location += block.position();
    return match;
}

// Keeps the top margin, which belongs to the find bar, just as the find bar's callback keeps this
// left one.
void CodeNSTextView::setGutterWidth(int width) {
    setViewportMargins(width, viewportMargins().top(), 0, 0);
    placeRuler();
}

// Beside the text, below the find bar when that is open.
void CodeNSTextView::placeRuler() {
    const QRect area = contentsRect();
    const int top = viewportMargins().top();
    ruler_->setGeometry(area.left(), area.top() + top, ruler_->thickness(), area.height() - top);
}

// Fills go below the text, the underline and the find mark above it. The first painter has to end
// before the base class opens its own on the same viewport, hence the inner block.
void CodeNSTextView::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(viewport());
        drawLineFills(painter, event->rect());
    }
    QPlainTextEdit::paintEvent(event);
    if (hoveredLink_ || findIndicator_) {
        QPainter painter(viewport());
        if (hoveredLink_) drawHoveredLink(painter);
        if (findIndicator_) drawFindIndicator(painter);
    }
}

// Marks one layout line only. If the match runs on, the mark stops at the end of its first line:
// in a block at 100 with ten characters, a match from 105 to 120 is cut to 110, columns 5 to 10.
void CodeNSTextView::drawFindIndicator(QPainter& painter) const {
    const auto [start, end] = *findIndicator_;
    const QTextBlock block = document()->findBlock(start);
    const QTextLayout* layout = block.layout();
    if (!block.isValid() || !layout || end <= start) return;
    const QTextLine line = layout->lineForTextPosition(start - block.position());
    if (!line.isValid()) return;
    const QPointF origin = lineRect(block).topLeft();
    const double left = origin.x() + line.cursorToX(start - block.position());
    const double right =
        origin.x() + line.cursorToX(std::min(end, block.position() + block.length() - 1) - block.position());
    const QRectF mark = QRectF(left, origin.y() + line.y(), right - left, line.height()).adjusted(-2, -1, 2, 1);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(findIndicatorColor_);
    painter.drawRoundedRect(mark, 3, 3);
    // The text again over the mark, in dark ink.
    QTextLayout::FormatRange inked;
    inked.start = start - block.position();
    inked.length = end - start;
    inked.format.setForeground(findIndicatorInk_);
    // Drawing the layout paints the whole line again. The clip keeps that to the mark, so the rest
    // of the text isn't drawn twice over itself.
    painter.setClipRect(mark);
    layout->draw(&painter, origin, {inked});
}

// Walks down from the first visible line and stops at the first one below the area, so the cost
// follows what is on screen and not the length of the text. The band is painted after a line's own
// fill and so lies over it.
void CodeNSTextView::drawLineFills(QPainter& painter, const QRect& area) const {
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF rect = lineRect(block);
        if (rect.top() > area.bottom()) break;
        if (rect.bottom() < area.top()) continue;
        const QRectF fill(area.left(), rect.top(), area.width(), rect.height());
        if (const auto color = lineBackground(block)) painter.fillRect(fill, *color);
        const int line = block.blockNumber();
        if (band_ && line >= band_->first && line <= band_->second) painter.fillRect(fill, bandColor_);
    }
}

void CodeNSTextView::drawHoveredLink(QPainter& painter) const {
    const QTextBlock block = document()->findBlock(hoveredLink_->location);
    const QTextLayout* layout = block.layout();
    if (!block.isValid() || !layout || layout->lineCount() == 0) return;
    const QTextLine line = layout->lineAt(0);
    const QPointF origin = lineRect(block).topLeft();
    const int start = hoveredLink_->location - block.position();
    const double left = origin.x() + line.cursorToX(start);
    const double right = origin.x() + line.cursorToX(start + hoveredLink_->length);
    // One pixel below the baseline, so the underline doesn't run through the feet of the letters.
    const double baseline = origin.y() + line.y() + line.ascent() + 1;
    painter.setPen(QPen(palette().color(QPalette::Text), 1));
    painter.drawLine(QPointF(left, baseline), QPointF(right, baseline));
}

void CodeNSTextView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    placeRuler();
}

void CodeNSTextView::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    emit onMoveToWindow();
}

// A press on a link with the modifier held isn't passed to the base class, so the caret and the
// selection stay where they are. On macOS Qt reports the Command key as ControlModifier.
void CodeNSTextView::mousePressEvent(QMouseEvent* event) {
    hideFindIndicator();
    if (event->modifiers().testFlag(Qt::ControlModifier) && onOpenLink_ && event->button() == Qt::LeftButton) {
        if (const auto found = link(event->position().toPoint())) {
            // Clears the hover before the action runs, as the action may move the focus or swap
            // the document. The match is a local copy and outlives both.
            setHoveredLink(std::nullopt);
            onOpenLink_(found->text);
            event->accept();
            return;
        }
    }
    QPlainTextEdit::mousePressEvent(event);
}

void CodeNSTextView::mouseMoveEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseMoveEvent(event);
    // The ruler starts at the same height as the viewport, so the viewport's vertical position can
    // be passed on as it is.
    ruler_->updateHover(event->position().y());
    updateLinkHover(event->position().toPoint(), event->modifiers());
}

void CodeNSTextView::leaveEvent(QEvent* event) {
    QPlainTextEdit::leaveEvent(event);
    ruler_->updateHover(std::nullopt);
    setHoveredLink(std::nullopt);
}

// Tries the stepped undo of this document first and leaves the editor's own for when that reports
// nothing done; redo mirrors it.
void CodeNSTextView::undo() {
    if (!SteppedUndo::of(*document()).undo()) QPlainTextEdit::undo();
}

void CodeNSTextView::redo() {
    if (!SteppedUndo::of(*document()).redo()) QPlainTextEdit::redo();
}

void CodeNSTextView::keyPressEvent(QKeyEvent* event) {
    hideFindIndicator();
    // Caught before the base class, which would run its own undo and pass by the stepped one. A
    // read-only view leaves these keys to the base class.
    if (!isReadOnly() && (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))) {
        if (event->matches(QKeySequence::Undo))
            undo();
        else
            redo();
        return event->accept();
    }
    QPlainTextEdit::keyPressEvent(event);
    // Pressing the key moves no mouse, so the pointer's place is asked for here. A key event's
    // modifiers already include the key just pressed, so the link under the pointer lights up at
    // once.
    if (event->key() == Qt::Key_Control) updateLinkHover(viewport()->mapFromGlobal(QCursor::pos()), event->modifiers());
}

void CodeNSTextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    // popup() returns while the menu is still open, so the menu has to delete itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : menu->actions()) {
        const auto step = action->objectName() == u"edit-undo"   ? &CodeNSTextView::undo
                          : action->objectName() == u"edit-redo" ? &CodeNSTextView::redo
                                                                 : nullptr;
        if (!step) continue;
        // The standard actions are wired to the editor's built-in undo and redo. Without cutting
        // that first, one click would run both kinds. They are told apart by the object names Qt
        // gives them.
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, step);
    }
    menu->popup(event->globalPos());
}

void CodeNSTextView::keyReleaseEvent(QKeyEvent* event) {
    QPlainTextEdit::keyReleaseEvent(event);
    // On release the modifiers no longer hold Control, so this takes the underline away without a
    // mouse move.
    if (event->key() == Qt::Key_Control) updateLinkHover(viewport()->mapFromGlobal(QCursor::pos()), event->modifiers());
}

void CodeNSTextView::updateLinkHover(QPoint viewportPoint, Qt::KeyboardModifiers modifiers) {
    if (onOpenLink_ && modifiers.testFlag(Qt::ControlModifier) && isVisible())
        setHoveredLink(link(viewportPoint));
    else
        setHoveredLink(std::nullopt);
}

// Sets the cursor again even for the same link, but repaints only when the link changes. With no
// link before or after, the cursor is left alone.
void CodeNSTextView::setHoveredLink(std::optional<TextLinkMatch> found) {
    if (!found && !hoveredLink_) return;
    viewport()->setCursor(found ? Qt::PointingHandCursor : Qt::IBeamCursor);
    if (found == hoveredLink_) return;
    hoveredLink_ = std::move(found);
    viewport()->update();
}
