/*
 * Carries measured card heights from one diff column to the other: a write to CardHeights signals
 * the spacers, which then report a new size hint.
 */
#include "Files/Diff/CardHeights.h"

#include <QCoreApplication>
#include <QEvent>

#include <cmath>

// Notifies even when the height is the same, unlike replace().
void CardHeights::set(const QString& key, double height) {
    heights_.insert(key, height);
    emit heightsChanged();
}

void CardHeights::replace(const QHash<QString, double>& heights) {
    if (heights == heights_) return;
    heights_ = heights;
    emit heightsChanged();
}

CardSpacer::CardSpacer(CardHeights& heights, QString key, QWidget* parent)
    : QWidget(parent), heights_(&heights), key_(std::move(key)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A change to one key reaches the spacers of other keys too.
    connect(&heights, &CardHeights::heightsChanged, this, [this] {
        updateGeometry();
        // The code view hosting the spacer measures its cards again on this.
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    });
}

double CardSpacer::spacerHeight() const {
    // Also covers a CardHeights destroyed before the spacer, where the QPointer reads null.
    if (!heights_ || !heights_->heights().contains(key_)) return unmeasuredHeight;
    return std::max(0.0, heights_->heights().value(key_) - rowInset);
}

// Rounded up so no fraction is lost: a card of 40.2 gives 32.2 and a hint of 33.
QSize CardSpacer::sizeHint() const { return {0, int(std::ceil(spacerHeight()))}; }
