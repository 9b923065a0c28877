/*
 * Steps into a plain text editor where keys, compositions, pastes and painting enter it, and
 * leaves the rest to QPlainTextEdit. Ctrl+Return is claimed in event() and then turned into a
 * signal in keyPressEvent(). What a paste may contain and where it goes both depend on whether the
 * onPasteFiles_ hook is set.
 */
#include "TolvaUI/Composer/PlaceholderTextView.h"

#include "TolvaUI/Composer/ChatAttachmentPaste.h"
#include "TolvaUI/Composer/ComposerStyle.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

PlaceholderTextView::PlaceholderTextView(QWidget* parent) : QPlainTextEdit(parent) {}

void PlaceholderTextView::setPlaceholder(const QString& placeholder) {
    if (placeholder == placeholder_) return;
    placeholder_ = placeholder;
    viewport()->update();
}

bool PlaceholderTextView::hasMarkedText() const {
    // Composed text sits in the layout of the cursor's block until it is committed. It is not yet
    // part of the document, so document()->isEmpty() can't tell of it.
    const QTextLayout* layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

bool PlaceholderTextView::isCommandReturn(const QKeyEvent& event) {
    // Ctrl alone: with Shift, Alt or Meta as well it is no send.
    const bool returnKey = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    // Enter on the keypad carries KeypadModifier, which is masked out here; otherwise Ctrl+Enter
    // there would not equal Ctrl alone.
    return returnKey && (event.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

bool PlaceholderTextView::event(QEvent* event) {
    // The focused view takes Ctrl+Return before any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride && isCommandReturn(static_cast<QKeyEvent&>(*event))) {
        // Accepting the override makes Qt deliver the key as an ordinary key press, which
        // keyPressEvent() then handles.
        event->accept();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void PlaceholderTextView::keyPressEvent(QKeyEvent* event) {
    if (!isCommandReturn(*event)) return QPlainTextEdit::keyPressEvent(event);
    emit onCommandReturn();
    event->accept();
}

void PlaceholderTextView::inputMethodEvent(QInputMethodEvent* event) {
    // The base class goes first, so listeners that call hasMarkedText() see the new composition.
    QPlainTextEdit::inputMethodEvent(event);
    emit onMarkedTextChange();
}

bool PlaceholderTextView::canInsertFromMimeData(const QMimeData* source) const {
    if (onPasteFiles_ && ChatAttachmentPaste::canPaste(*source)) return true;
    return QPlainTextEdit::canInsertFromMimeData(source);
}

void PlaceholderTextView::insertFromMimeData(const QMimeData* source) {
    if (onPasteFiles_) {
        // Attachments win over text; if the hook declines them, the paste goes on to the text
        // check below.
        if (auto attachments = ChatAttachmentPaste::pasted(*source);
            attachments && onPasteFiles_(std::move(*attachments)))
            return;
        if (source->hasText()) {
            const QString text = source->text();
            // characterCount() includes the final paragraph separator, so an empty document counts
            // 1, and a selection about to be replaced counts in full.
            if (document()->characterCount() + text.size() > ChatAttachmentPaste::longestTypedText) {
                const QDateTime now = QDateTime::currentDateTime();
                if (auto file = ChatAttachmentPaste::textFile(text, now))
                    onPasteFiles_({std::move(*file)});
                else
                    emit onPasteTooLarge(ChatAttachment::fileName(QStringLiteral("paste"), QStringLiteral("txt"), now));
                return;
            }
        }
    }
    QPlainTextEdit::insertFromMimeData(source);
}

void PlaceholderTextView::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (placeholder_.isEmpty() || !document()->isEmpty() || hasMarkedText()) return;
    QPainter painter(viewport());
    QColor color = palette().color(QPalette::Text);
    color.setAlphaF(float(color.alphaF() * ComposerStyle::Field::placeholderOpacity));
    painter.setPen(color);
    painter.setFont(font());
    // Where the first line of text begins.
    const QPointF origin = blockBoundingGeometry(document()->firstBlock()).translated(contentOffset()).topLeft();
    // drawText() takes the baseline, so the top of the line is lowered by the ascent.
    painter.drawText(origin + QPointF(0, QFontMetricsF(font()).ascent()), placeholder_);
}
