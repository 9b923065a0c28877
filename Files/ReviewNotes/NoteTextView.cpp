#include "Files/ReviewNotes/NoteTextView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace {

bool isReturn(const QKeyEvent& event) { return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter; }

// What the field itself answers: Return in every form but Ctrl alone, which the base view's
// hook takes, and Escape.
bool isFieldKey(const QKeyEvent& event) {
    const auto modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (isReturn(event)) return modifiers != Qt::ControlModifier;
    return event.key() == Qt::Key_Escape && modifiers == Qt::NoModifier;
}

}  // namespace

NoteTextView::NoteTextView(QWidget* parent)
    : BoundTextView({.minimumLines = 1,
                     .maximumLines = maximumLines,
                     .verticalInset = verticalInset,
                     .horizontalInset = 0,
                     .unproposedWidth = unproposedWidth,
                     .scrollsBeyondMaximum = false},
                    parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(QApplication::font());
    document()->setDocumentMargin(0);
    setViewportMargins(0, verticalInset, 0, verticalInset);
    // Once shown: the focus, with the caret after the text it starts with.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer(this)] {
            if (!self || !self->window()) return;
            if (!self->hasFocus()) self->setFocus(Qt::OtherFocusReason);
            self->moveCursor(QTextCursor::End);
        },
        Qt::QueuedConnection);
}

void NoteTextView::setTextColor(const QColor& color) {
    QPalette colors = palette();
    colors.setColor(QPalette::Text, color);
    colors.setColor(QPalette::Base, Qt::transparent);
    setPalette(colors);
}

bool NoteTextView::event(QEvent* event) {
    // Return and Escape belong to the field before any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride && isFieldKey(static_cast<QKeyEvent&>(*event))) {
        event->accept();
        return true;
    }
    return BoundTextView::event(event);
}

void NoteTextView::keyPressEvent(QKeyEvent* event) {
    if (!isFieldKey(*event) || hasMarkedText()) return BoundTextView::keyPressEvent(event);
    event->accept();
    if (event->key() == Qt::Key_Escape) {
        if (cancel) cancel();
    } else if (event->modifiers() & Qt::ShiftModifier) {
        // A line break of its own, not the line separator Qt's Shift+Return gives.
        textCursor().insertText(QStringLiteral("\n"));
    } else if (submit) {
        submit();
    }
}
