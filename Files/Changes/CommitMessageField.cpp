/*
 * Sets up a text view for commit messages and keeps its colours, enabled state and focus in step
 * with its owner. The read-only flag is the sole record of being enabled, and shade() picks the
 * ink from it.
 */
#include "Files/Changes/CommitMessageField.h"

#include "Files/GitDialogs/GitDialogStyle.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QPointer>

CommitMessageField::CommitMessageField(QWidget* parent)
    : BoundTextView({.minimumLines = minimumLines,
                     .maximumLines = maximumLines,
                     .verticalInset = inset,
                     .horizontalInset = inset + linePadding,
                     .unproposedWidth = unproposedWidth,
                     .scrollsBeyondMaximum = true},
                    parent) {
    setFont(ControlPainting::designFont(font(), GitDialogStyle::callout));
    // The text sits the inset from every edge; the document's margin pads each line.
    document()->setDocumentMargin(linePadding);
    // The document's margin already gives part of the inset, so it is taken off: 5 - 1 = 4 here,
    // plus 1 there, makes 5.
    setViewportMargins(inset - linePadding, inset - linePadding, inset - linePadding, inset - linePadding);
}

void CommitMessageField::setFieldEnabled(bool enabled) {
    if (enabled == isFieldEnabled()) return;
    setReadOnly(!enabled);
    // Must follow setReadOnly(), which sets interaction flags of its own and would leave the text
    // selectable.
    setTextInteractionFlags(enabled ? Qt::TextEditorInteraction : Qt::NoTextInteraction);
    shade();
}

void CommitMessageField::shade() {
    QPalette colors = palette();
    colors.setColor(QPalette::Text,
                    ViewEnvironment::ink(*this, isFieldEnabled() ? InkLevel::primary : InkLevel::secondary));
    // Lets the background behind the field show through.
    colors.setColor(QPalette::Base, Qt::transparent);
    setPalette(colors);
}

void CommitMessageField::requestFocus(const std::optional<QUuid>& token) {
    if (!token || token == appliedFocus_) return;
    // Recorded before the queued call runs, so repeated refreshes with this token queue nothing
    // more.
    appliedFocus_ = token;
    QMetaObject::invokeMethod(
        this,
        [self = QPointer(this)] {
            if (self && self->isVisible()) self->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

bool CommitMessageField::event(QEvent* event) {
    // The text takes the surrounding ink once it is known, and again whenever it changes.
    if (event->type() == QEvent::Polish || event->type() == ViewEnvironment::changeEvent()) shade();
    return BoundTextView::event(event);
}
