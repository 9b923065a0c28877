/*
 * Reads the stored design number, shows it as digits and stores another when a shortcut is
 * pressed. The switch filters the application's events from its show event to its hide event. The
 * filter only stores the choice; the digits follow from the store's change signal. The tint
 * functions stand apart from this and work from the theme alone.
 */
#include "TolvaUI/Settings/SettingsCandidate.h"

#include "Platform/UserDefaults.h"
#include "TolvaCore/Theme/ThemeColor.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace SettingsFormCandidate {

// A missing value, or one that does not convert to a number, gives 2. Other numbers come back as
// they are: 7 is shown as 7, and the forms, which test only for 1, lay it out as the custom
// design.
int read(const Platform::UserDefaults& defaults) {
    const QVariant stored = defaults.value(key);
    bool isNumber = false;
    const int value = stored.toInt(&isNumber);
    return stored.isValid() && isNumber ? value : custom;
}

}  // namespace SettingsFormCandidate

std::optional<QColor> settingsSwitchTint(const InterfaceStyle& style) {
    if (!style.followsThemeAccent() || !style.style()) return std::nullopt;
    return settingsSwitchTint(style.style()->accent);
}

QColor settingsSwitchTint(const ThemeColor& accent) {
    // A contrast equal to the limit still keeps the accent.
    if (ThemeColor::contrastRatio(accent, ThemeColor{255, 255, 255}) >= Style::Settings::switchTintContrast)
        return qColor(accent);
    return QColor::fromRgbF(Style::Settings::switchGrey, Style::Settings::switchGrey, Style::Settings::switchGrey);
}

SettingsCandidateSwitch::SettingsCandidateSwitch(Platform::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), defaults_(defaults),
      digits_(new InkLabel({}, InkLevel::tertiary, Style::Settings::candidatePointSize, QFont::DemiBold, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Style::Settings::candidatePadding, Style::Settings::candidatePadding,
                               Style::Settings::candidatePadding, Style::Settings::candidatePadding);
    layout->addWidget(digits_);
    connect(&defaults_, &Platform::UserDefaults::changed, this, [this](const QString& key) {
        if (key == SettingsFormCandidate::key) refresh();
    });
    refresh();
}

SettingsCandidateSwitch::~SettingsCandidateSwitch() {
    // When the switch is destroyed while shown, hideEvent() above does not run: this part of the
    // object is gone by the time the base class hides the widget.
    if (isMonitoring_) qApp->removeEventFilter(this);
}

QString SettingsCandidateSwitch::text() const { return digits_->text(); }

void SettingsCandidateSwitch::refresh() { digits_->setText(QString::number(SettingsFormCandidate::read(defaults_))); }

void SettingsCandidateSwitch::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Key presses of every window pass here while the switch shows; once only.
    if (!isMonitoring_) qApp->installEventFilter(this);
    isMonitoring_ = true;
}

void SettingsCandidateSwitch::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (isMonitoring_) qApp->removeEventFilter(this);
    isMonitoring_ = false;
}

bool SettingsCandidateSwitch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Digits on the number pad carry this modifier and count like those of the main row.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    // Exactly these two: with Shift held as well, the key goes on to its receiver.
    if (modifiers != (Qt::ControlModifier | Qt::AltModifier)) return false;
    const int chosen = key->key() == Qt::Key_1   ? SettingsFormCandidate::grouped
                       : key->key() == Qt::Key_2 ? SettingsFormCandidate::custom
                                                 : 0;
    if (chosen == 0) return false;
    defaults_.setValue(SettingsFormCandidate::key, chosen);
    // The press is used up here and does not reach the widget it was meant for.
    return true;
}
