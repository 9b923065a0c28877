/*
 * Runs the edit of a name in a row from the first show to a single ending. Showing the field
 * queues beginEditing, which takes the focus and installs a monitor for mouse presses. After that
 * a key or a click outside leads to finish, which lets the first ending through and drops later
 * ones. With the focus in the field, a click gets there by way of focusOutEvent.
 */
#include "Files/FileTree/InlineNameField.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

InlineNameField::InlineNameField(const QString& initial, bool selectsStem, std::function<void(const QString&)> commit,
                                 std::function<void()> cancel, QWidget* parent)
    : QLineEdit(initial, parent), selectsStem_(selectsStem), commit_(std::move(commit)), cancel_(std::move(cancel)) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

InlineNameField::~InlineNameField() = default;

int InlineNameField::stemLength(const QString& name, bool selectsStem) {
    if (!selectsStem) return int(name.size());
    // As a path's extension: none for a name whose only full stop leads it.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const int stem = dot > 0 ? int(dot) : int(name.size());
    return stem == 0 ? int(name.size()) : stem;
}

void InlineNameField::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    const QPointer<InlineNameField> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self) self->beginEditing();
    });
}

void InlineNameField::beginEditing() {
    // The monitor doubles as the mark that editing has begun, so a second show doesn't select the
    // text again under the user.
    if (!window() || !isVisible() || finished_ || monitor_) return;
    isEditing_ = true;
    setFocus(Qt::OtherFocusReason);
    setSelection(0, stemLength(text(), selectsStem_));
    const QPointer<InlineNameField> self = this;
    monitor_ = std::make_unique<Platform::LocalEventMonitor>(
        QList<QEvent::Type>{QEvent::MouseButtonPress}, [self](QObject& receiver, QEvent& event) {
            auto* widget = qobject_cast<QWidget*>(&receiver);
            if (self && widget)
                self->handleClick(widget->window(), static_cast<QMouseEvent&>(event).globalPosition().toPoint());
            return false;
        });
}

void InlineNameField::handleClick(const QWidget* clickedWindow, const QPoint& globalPosition) {
    if (finished_ || clickedWindow != window()) return;
    const QPoint at = mapFromGlobal(globalPosition);
    // A field 100 wide and 20 high gets an area of 112 by 28; the strip below widens it to 164 on
    // the right.
    const QRect around = rect().adjusted(-horizontalSlop, -verticalSlop, horizontalSlop, verticalSlop);
    if (around.contains(at)) return;
    endedByClick_ = true;
    if (around.adjusted(0, 0, buttonsStrip, 0).contains(at)) return;
    // clearFocus calls focusOutEvent, which sees endedByClick_ and queues the commit. Without the
    // focus no such event comes, so the commit is made here.
    if (hasFocus()) {
        clearFocus();
        return;
    }
    const QString typed = text();
    finish([commit = commit_, typed] { commit(typed); });
}

void InlineNameField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        finish(cancel_);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QString typed = text();
        finish([commit = commit_, typed] { commit(typed); });
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void InlineNameField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Rearms the field when the focus returns during the edit; after finish the monitor is gone
    // and it stays unarmed.
    if (monitor_) isEditing_ = true;
}

void InlineNameField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (!isEditing_) return;
    isEditing_ = false;
    const QString typed = text();
    // Reading the flag also clears it, so a focus lost without a click, as by Tab, commits nothing
    // and leaves the edit open.
    const bool byClick = std::exchange(endedByClick_, false);
    const QPointer<InlineNameField> self = this;
    QTimer::singleShot(0, this, [self, typed, byClick] {
        if (self && byClick && self->window()) self->finish([commit = self->commit_, typed] { commit(typed); });
    });
}

// The queued ending isn't tied to the field's lifetime, so callers hand over copies of the
// callback and the text, not this.
void InlineNameField::finish(std::function<void()> ending) {
    if (finished_) return;
    finished_ = true;
    monitor_.reset();
    // The ending may remove this field: it runs after the event that led to it.
    QTimer::singleShot(0, [ending = std::move(ending)] { ending(); });
}
