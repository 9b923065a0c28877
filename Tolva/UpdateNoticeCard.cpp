/*
 * Shows the updater's current notice as a card and hides itself when there is none. Each
 * noticeChanged leads to follow(), which replaces the whole card rather than editing it. When the
 * notice goes away during an answer wrapped by animated(), the card slides down and fades;
 * otherwise it vanishes at once. In both cases the card ends in dropCard().
 */
#include "Tolva/UpdateNoticeCard.h"

#include "Tolva/AppUpdater.h"
#include "TolvaUI/Chrome/WindowBackdrop.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>
#include <QVariantAnimation>

UpdateNoticeCard::UpdateNoticeCard(AppUpdater& updater, const InterfaceStyle& style, QWidget* parent)
    : QWidget(parent), updater_(updater), style_(style), leaving_(new QVariantAnimation(this)) {
    new WindowBarBackground(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    // A damped spring settles like an ease-out curve.
    leaving_->setDuration(leavingMilliseconds);
    leaving_->setEasingCurve(QEasingCurve::OutCubic);
    leaving_->setStartValue(0.0);
    leaving_->setEndValue(1.0);
    connect(leaving_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (!card_) return;
        const double t = value.toDouble();
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(card_->graphicsEffect())) fade->setOpacity(1 - t);
        // Slides from the top margin by the widget's full height: with a height of 100, t = 0.5
        // puts the card at y = 8 + 50 = 58 with half its opacity.
        card_->move(card_->x(), this->layout()->contentsMargins().top() + int(t * height()));
    });
    connect(leaving_, &QVariantAnimation::finished, this, [this] {
        dropCard();
        hide();
    });
    connect(&updater_, &AppUpdater::noticeChanged, this, &UpdateNoticeCard::follow);
    // Picks up a notice that was already there before the connection was made.
    follow();
}

bool UpdateNoticeCard::isLeaving() const { return leaving_->state() == QAbstractAnimation::Running; }

void UpdateNoticeCard::finishLeaving() {
    // Jumping to the end still emits finished(), so the card is dropped and the widget hidden
    // before this returns; stop() would skip that handler.
    if (isLeaving()) leaving_->setCurrentTime(leaving_->duration());
}

// The flag holds only while the answer runs, so just a noticeChanged emitted within that call is
// animated. One that arrives later removes the card at once.
std::function<void()> UpdateNoticeCard::animated(std::function<void()> answer) {
    return [this, answer = std::move(answer)] {
        animatesNextChange_ = true;
        answer();
        animatesNextChange_ = false;
    };
}

void UpdateNoticeCard::follow() {
    const auto& notice = updater_.notice();
    if (!notice) {
        if (animatesNextChange_ && card_ && isVisible())
            leave();
        else {
            // stop() does not emit finished(), so the card must be dropped and the widget hidden
            // here as well.
            leaving_->stop();
            dropCard();
            hide();
        }
        return;
    }
    // A new notice may arrive while the old card is still leaving. Stopping first keeps the
    // finished handler from later dropping the new card.
    leaving_->stop();
    dropCard();
    AppUpdater& updater = updater_;
    if (notice->kind == AppUpdater::Notice::Kind::available) {
        // Only "Later" is wrapped in animated(); if "Update…" clears the notice, the card goes
        // without a slide.
        card_ = new NoticeCard(
            tr("Update Available"),
            notice->text + tr(" is available. Terminals and agents keep running while Tolva updates."), tr("Later"),
            tr("Update…"), animated([&updater] { updater.dismissNotice(); }), [&updater] { updater.updateNow(); },
            style_, this);
    } else {
        card_ = new NoticeCard(tr("Automatic Updates"),
                               tr("Check for a new version once a day? Nothing about your projects or code is sent."),
                               tr("No Thanks"), tr("Turn On"),
                               animated([&updater] { updater.setChecksAutomatically(false); }),
                               animated([&updater] { updater.setChecksAutomatically(true); }), style_, this);
    }
    layout()->addWidget(card_);
    card_->show();
    show();
}

void UpdateNoticeCard::leave() {
    // The card takes ownership of the effect, which is made only now, so a resting card is painted
    // without it.
    auto* fade = new QGraphicsOpacityEffect(card_);
    card_->setGraphicsEffect(fade);
    // Out of the layout, so it can move down past the edge.
    layout()->removeWidget(card_);
    leaving_->start();
}

void UpdateNoticeCard::dropCard() {
    // The card may be the one whose button got us here.
    if (!card_) return;
    card_->hide();
    // Deletion waits for the event loop, so a button still handling its click stays alive; until
    // then the card is hidden and card_ already reads as empty.
    card_->deleteLater();
    card_.clear();
}
