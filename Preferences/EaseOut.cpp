/*
 * Moves one number towards a target that can change midway, without a jump. At rest the number is
 * the animation's end value.
 */
#include "Preferences/EaseOut.h"

#include <QEasingCurve>
#include <QPointF>
#include <QVariantAnimation>

namespace EaseOut {

QVariantAnimation* make(QObject* parent, double value) {
    auto* animation = new QVariantAnimation(parent);
    animation->setDuration(duration);
    // The standard ease-out timing curve.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    animation->setEasingCurve(curve);
    // Start and end are equal, so value() gives this number even before the first run.
    animation->setStartValue(value);
    animation->setEndValue(value);
    return animation;
}

double value(const QVariantAnimation& animation) {
    return (animation.state() == QAbstractAnimation::Running ? animation.currentValue() : animation.endValue())
        .toDouble();
}

void animateTo(QVariantAnimation& animation, double target) {
    // Read before stop(), since a stopped animation reports its end value: turned back at 0.6 on
    // the way to 1, it would jump to 1 first.
    const double now = value(animation);
    if (animation.state() != QAbstractAnimation::Running && now == target) return;
    animation.stop();
    animation.setStartValue(now);
    animation.setEndValue(target);
    animation.start();
}

}  // namespace EaseOut
