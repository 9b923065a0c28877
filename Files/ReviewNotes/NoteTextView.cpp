#include "Files/ReviewNotes/NoteTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

bool isReturn(const QKeyEvent& event) {
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

// What the field itself answers: Return in every form but Ctrl alone, which the base view's
// hook takes, and Escape.
bool isFieldKey(const QKeyEvent& event) {
    const auto modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (isReturn(event)) return modifiers != Qt::ControlModifier;
    return event.key() == Qt::Key_Escape && modifiers == Qt::NoModifier;
}

}  // namespace

NoteTextView::NoteTextView(QWidget* parent) : PlaceholderTextView(parent) {
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(QApplication::font());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    setViewportMargins(0, verticalInset, 0, verticalInset);
    setUndoRedoEnabled(true);
    setOnCommandReturn([this] {
        if (submit) submit();
    });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        viewport()->update();
        if (!isSettingText_ && onTextChange) onTextChange(toPlainText());
    });
    // Once shown: the focus, with the caret after the text it starts with.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer(this)] {
            if (!self || !self->window()) return;
            if (!self->hasFocus()) self->setFocus(Qt::OtherFocusReason);
            self->moveCursor(QTextCursor::End);
        },
        Qt::QueuedConnection);
    fitHeight();
}

void NoteTextView::setText(const QString& text) {
    if (toPlainText() == text) return;
    isSettingText_ = true;
    setPlainText(text);
    isSettingText_ = false;
}

void NoteTextView::setTextColor(const QColor& color) {
    QPalette colors = palette();
    colors.setColor(QPalette::Text, color);
    colors.setColor(QPalette::Base, Qt::transparent);
    setPalette(colors);
}

int NoteTextView::heightForWidth(int width) const {
    const QFontMetricsF metrics(font());
    const double line = metrics.lineSpacing();
    double used = 0;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), font());
        QTextOption option = document()->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        for (QTextLine each = layout.createLine(); each.isValid(); each = layout.createLine()) {
            each.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
        used += std::max(lines, 1) * line;
    }
    return int(std::ceil(2 * verticalInset + std::min(std::max(used, line), maximumLines * line)));
}

QSize NoteTextView::sizeHint() const {
    const int width = viewport()->width() > 0 ? viewport()->width() : unproposedWidth;
    return {unproposedWidth, heightForWidth(width)};
}

void NoteTextView::fitHeight() {
    const int width = viewport()->width() > 0 ? viewport()->width() : unproposedWidth;
    setFixedHeight(heightForWidth(width));
}

bool NoteTextView::event(QEvent* event) {
    // Return and Escape belong to the field before any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride && isFieldKey(static_cast<QKeyEvent&>(*event))) {
        event->accept();
        return true;
    }
    return PlaceholderTextView::event(event);
}

void NoteTextView::keyPressEvent(QKeyEvent* event) {
    if (!isFieldKey(*event) || hasMarkedText()) return PlaceholderTextView::keyPressEvent(event);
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

void NoteTextView::resizeEvent(QResizeEvent* event) {
    PlaceholderTextView::resizeEvent(event);
    fitHeight();
}
