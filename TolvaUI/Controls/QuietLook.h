#pragma once

#include <QColor>
#include <QObject>

#include <optional>

class QVariantAnimation;
class QWidget;

// What a quiet control shows, easing from the look it had to the one its new state
// asks for: over the hover time when its highlight changed, the press time when its
// pressed state did, at once otherwise.
class QuietLook final : public QObject {
    Q_OBJECT
public:
    struct Colors {
        QColor label;
        QColor fill;
        QColor border;
        double scale = 1;
        bool operator==(const Colors&) const = default;
    };

    explicit QuietLook(QWidget& widget);

    // The first look, shown at once.
    void start(const Colors& look);
    // Eases over the time given, or jumps without one.
    void moveTo(const Colors& look, std::optional<int> milliseconds);
    // A button's new look: over the press time when its pressed state changed, the hover
    // time when its highlight did, at once otherwise.
    void follow(const Colors& look, bool highlighted, bool pressed);
    Colors current() const;
    // Steps a running change to its end.
    void finish();

private:
    QWidget& widget_;
    QVariantAnimation* animation_;
    Colors from_;
    Colors to_;
    double progress_ = 1;
    bool highlighted_ = false;
    bool pressed_ = false;
};
