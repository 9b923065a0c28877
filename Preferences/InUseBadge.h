#pragma once

#include <QLabel>

class InterfaceStyle;
class QGraphicsOpacityEffect;
class QVariantAnimation;

// The "In Use" capsule beside a theme section's title. It fades in and out with the
// settings' ease-out as the section's theme comes into and goes out of use.
class InUseBadge final : public QLabel {
    Q_OBJECT
public:
    explicit InUseBadge(const InterfaceStyle& style, QWidget* parent = nullptr);

    // The first call shows the state at once; later changes fade.
    void setInUse(bool inUse);

private:
    QGraphicsOpacityEffect* opacity_;
    QVariantAnimation* fade_;
    bool inUse_ = false;
    bool isSet_ = false;
};
