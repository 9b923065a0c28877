#pragma once

class QObject;
class QVariantAnimation;

// The settings' short ease-out, 0.15 s, that a tile's hover lift and the "In Use" badge
// animate with; tests step it with `setCurrentTime` instead of waiting.
namespace EaseOut {

inline constexpr int duration = 150;  // milliseconds

// An animation of a number resting at `value`.
QVariantAnimation* make(QObject* parent, double value);
// Runs on from where it stands now to `target`.
void animateTo(QVariantAnimation& animation, double target);
// Where it stands: its value while it runs, else where it came to rest.
double value(const QVariantAnimation& animation);

}  // namespace EaseOut
