/*
 * Eases a value between 0 and 1 with one reusable animation, repainting the widget at each step;
 * mix() blends two colours by such a value.
 */
#include "TolvaUI/Controls/QuietTransition.h"

#include <QVariantAnimation>
#include <QWidget>

QuietTransition::QuietTransition(int milliseconds, QWidget& widget)
    : QObject(&widget), widget_(widget), animation_(new QVariantAnimation(this)) {
    animation_->setDuration(milliseconds);
    animation_->setEasingCurve(QEasingCurve::OutQuad);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        value_ = value.toDouble();
        widget_.update();
    });
}

void QuietTransition::setTarget(bool on) {
    if (on == target_) return;
    target_ = on;
    animation_->stop();
    // Starts from where the value stands: turned back at 0.4, it runs from 0.4 to 0 without a
    // jump, over the same full duration.
    animation_->setStartValue(value_);
    animation_->setEndValue(on ? 1.0 : 0.0);
    animation_->start();
}

void QuietTransition::jump(bool on) {
    target_ = on;
    animation_->stop();
    value_ = on ? 1 : 0;
    widget_.update();
}

void QuietTransition::finish() {
    if (animation_->state() == QAbstractAnimation::Running) animation_->setCurrentTime(animation_->duration());
}

QColor QuietTransition::mix(const QColor& from, const QColor& to, double t) {
    if (!from.isValid() || !to.isValid()) return to;  // nothing to ease from, or to
    // At t = 0.25 a channel going from 0.2 to 0.6 gives 0.3. Alpha is blended like the rest.
    const auto channel = [t](float a, float b) { return a + float(t) * (b - a); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}
