/*
 * Shows or hides a small label by fading its opacity. setInUse records the wanted state and starts
 * the fade; when the fade finishes, the recorded state decides whether the label stays visible.
 */
#include "Preferences/InUseBadge.h"

#include "Preferences/EaseOut.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

namespace {

constexpr int badgeHeight = 16;

}  // namespace

InUseBadge::InUseBadge(const InterfaceStyle& style, QWidget* parent)
    : QLabel(tr("In Use"), parent), opacity_(new QGraphicsOpacityEffect(this)), fade_(EaseOut::make(this, 0)) {
    setFont(ControlPainting::designFont(font(), 10, QFont::DemiBold));
    setFixedHeight(badgeHeight);
    setContentsMargins(6, 0, 6, 0);
    // The radius of 8 is half of badgeHeight, which makes the ends round.
    setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; }")
                      .arg(style.onAccentColor().name(), style.accentColor().name()));
    setGraphicsEffect(opacity_);
    connect(fade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { opacity_->setOpacity(value.toDouble()); });
    // Faded out, it gives its room back to the header.
    connect(fade_, &QVariantAnimation::finished, this, [this] { setVisible(inUse_); });
    // Hidden explicitly, so showing the parent doesn't bring it up before the first
    // setInUse(true).
    hide();
}

void InUseBadge::setInUse(bool inUse) {
    if (isSet_ && inUse == inUse_) return;
    inUse_ = inUse;
    if (!isSet_) {
        isSet_ = true;
        // Both ends are set so that the next fade starts from the state shown here.
        fade_->setStartValue(inUse ? 1.0 : 0.0);
        fade_->setEndValue(inUse ? 1.0 : 0.0);
        opacity_->setOpacity(inUse ? 1 : 0);
        setVisible(inUse);
        return;
    }
    if (inUse) show();
    // Turned off right after being turned on, the fade still runs, from 0 to 0, and its finish
    // hides the label.
    EaseOut::animateTo(*fade_, inUse ? 1 : 0);
}
