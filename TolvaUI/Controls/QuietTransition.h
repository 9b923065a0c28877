#pragma once

#include <QColor>
#include <QObject>

class QVariantAnimation;
class QWidget;

// A value from 0 to 1 that eases out toward its target and repaints its widget as it
// goes. The kit's controls ease over its hover (0.12 s) and press (0.08 s) times, so all
// their feedback moves at one pace.
class QuietTransition final : public QObject {
    Q_OBJECT
public:
    QuietTransition(int milliseconds, QWidget& widget);

    double value() const { return value_; }
    // Starts easing toward the target; an unchanged target changes nothing.
    void setTarget(bool on);
    // Jumps to the target, for changes that must not animate.
    void jump(bool on);
    // Steps a running easing to its end.
    void finish();

    static QColor mix(const QColor& from, const QColor& to, double t);

private:
    QWidget& widget_;
    QVariantAnimation* animation_;
    double value_ = 0;
    bool target_ = false;
};
