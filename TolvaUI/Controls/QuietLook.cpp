/*
 * Holds the look being left, the look being reached and a progress from 0 to 1 between them;
 * current() mixes the two on demand. The animation drives the progress and asks the widget to
 * repaint at each step.
 */
#include "TolvaUI/Controls/QuietLook.h"

#include "TolvaUI/Controls/QuietTransition.h"
#include "TolvaUI/Style.h"

#include <QVariantAnimation>
#include <QWidget>

QuietLook::QuietLook(QWidget& widget) : QObject(&widget), widget_(widget), animation_(new QVariantAnimation(this)) {
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setEasingCurve(QEasingCurve::OutQuad);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        widget_.update();
    });
}

void QuietLook::start(const Colors& look) {
    from_ = to_ = look;
    progress_ = 1;
}

void QuietLook::moveTo(const Colors& look, std::optional<int> milliseconds) {
    // Compared with the target, not with what is shown, so repeating a call neither restarts nor
    // cuts short a running ease.
    if (look == to_) return;
    // Taken before to_ is replaced: a change that comes midway eases on from the colours on
    // screen.
    from_ = current();
    to_ = look;
    animation_->stop();
    if (!milliseconds) {
        progress_ = 1;
        widget_.update();
        return;
    }
    progress_ = 0;
    animation_->setDuration(*milliseconds);
    animation_->start();
}

void QuietLook::follow(const Colors& look, bool highlighted, bool pressed) {
    std::optional<int> pace;
    // When both flags change in one call, the press time wins.
    if (pressed != pressed_)
        pace = Style::Quiet::pressDuration;
    else if (highlighted != highlighted_)
        pace = Style::Quiet::hoverDuration;
    highlighted_ = highlighted;
    pressed_ = pressed;
    moveTo(look, pace);
}

QuietLook::Colors QuietLook::current() const {
    const auto mix = [this](const QColor& a, const QColor& b) { return QuietTransition::mix(a, b, progress_); };
    return {mix(from_.label, to_.label), mix(from_.fill, to_.fill), mix(from_.border, to_.border),
            from_.scale + progress_ * (to_.scale - from_.scale)};
}

void QuietLook::finish() {
    if (animation_->state() == QAbstractAnimation::Running) animation_->setCurrentTime(animation_->duration());
}
