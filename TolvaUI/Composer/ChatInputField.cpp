/*
 * Runs a plain-text editor that manages its own height, scroller, caret and special keys. A text
 * change passes through fitScroller(), updateGeometry() and writeBack() in that order, so the host
 * hears of an edit last. lastSent_ holds the text last exchanged in either direction and keeps
 * setText() and writeBack() from echoing each other; an open composition blocks both. The caret is
 * painted here and blinks by rescheduling itself on the executor until focus is lost or the field
 * is destroyed.
 */
#include "TolvaUI/Composer/ChatInputField.h"

#include "TolvaUI/Composer/ComposerStyle.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QApplication>

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>

namespace Field = ComposerStyle::Field;

namespace {

// Summed only until it passes the cap: a long draft is not laid out whole on every keystroke.
qreal laidOutHeight(const QTextDocument& document, qreal cap) {
    const QAbstractTextDocumentLayout* layout = document.documentLayout();
    qreal height = 0;
    // The result is exact only up to the cap; beyond it, it merely tells that the cap was passed.
    // With a cap of 100 and blocks of 40, the loop stops at 120 after the third block.
    for (QTextBlock block = document.firstBlock(); block.isValid() && height <= cap; block = block.next())
        height += layout->blockBoundingRect(block).height();
    return height;
}

// The text laid out apart from the field, at a width.
qreal laidOutHeight(const QString& text, const QFont& font, const QTextOption& option, qreal width, qreal cap) {
    QTextDocument measured;
    // The field's own document also has margin 0; if the two differed, both ways of measuring in
    // textHeight() would disagree.
    measured.setDocumentMargin(0);
    measured.setDefaultFont(font);
    measured.setDefaultTextOption(option);
    measured.setPlainText(text);
    measured.setTextWidth(width);
    return laidOutHeight(measured, cap);
}

}  // namespace

ChatInputField::ChatInputField(Actions actions, int focusRequest, int minLines, const InterfaceStyle& style,
                               Platform::MainExecutor& executor, QWidget* parent)
    : PlaceholderTextView(parent), focusRequest_(focusRequest), minLines_(minLines), style_(style),
      executor_(executor) {
    setFrameShape(QFrame::NoFrame);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    viewport()->setAutoFillBackground(false);
    setFont(ControlPainting::designFont(font(), Field::fontSize));
    document()->setDocumentMargin(0);
    setViewportMargins(0, Field::verticalInset, 0, Field::verticalInset);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setActions(std::move(actions));
    connect(this, &PlaceholderTextView::onCommandReturn, this, [this] {
        if (actions_.submit) actions_.submit();
    });
    connect(this, &PlaceholderTextView::onMarkedTextChange, this, [this] { compositionChanged(); });
    // The scroller comes first because it takes width from the text, which the height then depends
    // on.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fitScroller();
        updateGeometry();
        writeBack();
    });
    // Qt draws its caret inverting what lies below; ours takes the accent.
    setCursorWidth(0);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ChatInputField::restartBlink);
    connect(&style_, &InterfaceStyle::changed, viewport(), qOverload<>(&QWidget::update));
}

ChatInputField::~ChatInputField() { blink_.cancel(); }

void ChatInputField::setActions(Actions actions) {
    actions_ = std::move(actions);
    if (!actions_.onPasteFiles) return setOnPasteFiles(nullptr);
    // The action is looked up at paste time, and the return value tells whether the files were
    // handed over.
    setOnPasteFiles([this](std::vector<ChatAttachment> attachments) {
        if (!actions_.onPasteFiles) return false;
        actions_.onPasteFiles(std::move(attachments));
        return true;
    });
}

void ChatInputField::setText(const QString& text) {
    if (hasMarkedText() || text == lastSent_) return;
    // Recorded before setPlainText(), whose change signal runs writeBack() at once: it then finds
    // nothing new and does not report the host's draft as a user edit. Text already in the field
    // is left alone, which keeps the caret where it is.
    lastSent_ = text;
    if (toPlainText() == text) return;
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

void ChatInputField::setFocusRequest(int request) {
    if (request == focusRequest_) return;
    focusRequest_ = request;
    askForFocus();
}

qreal ChatInputField::lineHeight() const {
    if (!lineHeight_)
        lineHeight_ =
            laidOutHeight(QStringLiteral(" "), font(), document()->defaultTextOption(), Field::defaultWidth, 0);
    return *lineHeight_;
}

qreal ChatInputField::textHeight(int width) const {
    // The room a shown scroller takes is not the text's.
    const int textWidth = std::max(1, this->width() > 0 ? width - (this->width() - viewport()->width()) : width);
    // Past the scroller's threshold the exact height no longer matters.
    const qreal cap = Field::maximumLines * lineHeight() + Field::scrollerTolerance;
    // At the current width the live document is already laid out; another width is measured on a
    // copy, so that asking does not reflow the text on screen.
    if (std::abs(textWidth - viewport()->width()) < 0.5) return laidOutHeight(*document(), cap);
    const QString text = toPlainText();
    // An empty field measures one line.
    return laidOutHeight(text.isEmpty() ? QStringLiteral(" ") : text, font(), document()->defaultTextOption(),
                         textWidth, cap);
}

int ChatInputField::heightForWidth(int width) const {
    const qreal line = lineHeight();
    const qreal content = std::max(textHeight(width), line * minLines_);
    const qreal shown = std::min(content, line * Field::maximumLines);
    return int(std::ceil(2 * Field::verticalInset + shown));
}

QSize ChatInputField::sizeHint() const {
    // A widget that was never resized still reports a placeholder width, so the attribute decides
    // whether width() can be used.
    const int width = testAttribute(Qt::WA_Resized) && this->width() > 0 ? this->width() : Field::defaultWidth;
    return {width, heightForWidth(width)};
}

QSize ChatInputField::minimumSizeHint() const { return {0, sizeHint().height()}; }

void ChatInputField::fitScroller() {
    const qreal threshold = Field::maximumLines * lineHeight() + Field::scrollerTolerance;
    const bool overruns = laidOutHeight(*document(), threshold) > threshold;
    const auto policy = overruns ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
}

void ChatInputField::compositionChanged() {
    fitScroller();
    updateGeometry();
    viewport()->update();
    // A composition that ended may leave text the host has not seen.
    writeBack();
}

void ChatInputField::writeBack() {
    if (hasMarkedText()) return;
    const QString text = toPlainText();
    if (text == lastSent_) return;
    // Set before the signal, so a host that answers with setText() of the same text returns early
    // there.
    lastSent_ = text;
    emit draftEdited(text);
}

// The field is the call's context object, so a pending request is dropped if the field is
// destroyed first.
void ChatInputField::askForFocus() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible()) setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

bool ChatInputField::offer(ChatInputKey key) const { return actions_.onKey && actions_.onKey(key); }

void ChatInputField::keyPressEvent(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const auto consume = [event] { event->accept(); };
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (modifiers == Qt::NoModifier && offer(event->key() == Qt::Key_Up ? ChatInputKey::up : ChatInputKey::down))
            return consume();
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // A prompt takes no tabs: the keys move the focus on, Shift the other way, also with Ctrl.
        if (event->key() == Qt::Key_Tab && modifiers == Qt::NoModifier && offer(ChatInputKey::tab)) return consume();
        const bool back = event->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
        if (modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier)) break;
        // The qualified call bypasses the text edit's override, which refuses to move the focus
        // while Tab counts as an editing key.
        QWidget::focusNextPrevChild(!back);
        return consume();
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl+Return is the view's send.
        if (modifiers == Qt::ControlModifier) break;
        // Line breaks are inserted without asking the host. Otherwise Return submits only if the
        // host declined it, and it is consumed even without a submit action, so no line break
        // slips in.
        if (modifiers & (Qt::ShiftModifier | Qt::AltModifier))
            insertPlainText(QStringLiteral("\n"));
        else if (!offer(ChatInputKey::enter) && actions_.submit)
            actions_.submit();
        return consume();
    case Qt::Key_Escape:
        if (!offer(ChatInputKey::escape) && actions_.onEscape) actions_.onEscape();
        return consume();
    default: break;
    }
    PlaceholderTextView::keyPressEvent(event);
}

QColor ChatInputField::caretColor() const {
    return style_.textAccent().value_or(InterfaceStyle::platformAccentColor());
}

void ChatInputField::restartBlink() {
    caretShown_ = true;
    viewport()->update();
    scheduleBlink();
}

void ChatInputField::scheduleBlink() {
    // Cancelling first keeps one blink pending however often the caret moves. A flash time of 1000
    // ms gives phases of 500; when the half is 0 or less nothing is scheduled and the caret stays
    // steady.
    blink_.cancel();
    const int half = QApplication::cursorFlashTime() / 2;
    if (!hasFocus() || half <= 0) return;
    blink_ = executor_.schedule(std::chrono::milliseconds(half), [this] {
        caretShown_ = !caretShown_;
        viewport()->update();
        scheduleBlink();
    });
}

void ChatInputField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // Cleared before the base class handles the event, so later measurements use the new font.
        lineHeight_.reset();
        updateGeometry();
    }
    PlaceholderTextView::changeEvent(event);
}

void ChatInputField::focusInEvent(QFocusEvent* event) {
    PlaceholderTextView::focusInEvent(event);
    restartBlink();
}

void ChatInputField::focusOutEvent(QFocusEvent* event) {
    PlaceholderTextView::focusOutEvent(event);
    blink_.cancel();
    viewport()->update();
}

void ChatInputField::paintEvent(QPaintEvent* event) {
    PlaceholderTextView::paintEvent(event);
    if (!hasFocus() || !caretShown_ || textCursor().hasSelection()) return;
    // Painted after the base class so that the caret lies over the text; cursorRect() is in
    // viewport coordinates.
    QPainter painter(viewport());
    painter.fillRect(QRect(cursorRect().topLeft(), QSize(1, cursorRect().height())), caretColor());
}

void ChatInputField::showEvent(QShowEvent* event) {
    PlaceholderTextView::showEvent(event);
    // Appearing, not a window coming back from being minimised.
    if (!event->spontaneous() && !hasFocus()) askForFocus();
}

void ChatInputField::resizeEvent(QResizeEvent* event) {
    // Wrapping depends on the width alone, so a change of height needs no new measurement.
    const bool widthChanged = event->size().width() != event->oldSize().width();
    PlaceholderTextView::resizeEvent(event);
    if (!widthChanged) return;
    fitScroller();
    updateGeometry();
}
