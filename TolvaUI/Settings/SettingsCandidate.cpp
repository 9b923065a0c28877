#include "TolvaUI/Settings/SettingsCandidate.h"

#include "Platform/UserDefaults.h"
#include "TolvaCore/Theme/ThemeColor.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QApplication>
#include <QKeyEvent>

namespace SettingsFormCandidate {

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
    if (ThemeColor::contrastRatio(accent, ThemeColor{255, 255, 255}) >= Style::Settings::switchTintContrast)
        return qColor(accent);
    return QColor::fromRgbF(Style::Settings::switchGrey, Style::Settings::switchGrey, Style::Settings::switchGrey);
}

SettingsCandidateSwitch::SettingsCandidateSwitch(Platform::UserDefaults& defaults, QWidget* parent)
    : QLabel(parent), defaults_(defaults) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setContentsMargins(Style::Settings::switchPadding, Style::Settings::switchPadding, Style::Settings::switchPadding,
                       Style::Settings::switchPadding);
    QFont digits = font();
    digits.setPointSizeF(Style::Settings::switchPointSize);
    digits.setWeight(QFont::DemiBold);
    setFont(digits);
    connect(&defaults_, &Platform::UserDefaults::changed, this, [this](const QString& key) {
        if (key == SettingsFormCandidate::key) refresh();
    });
    refresh();
}

SettingsCandidateSwitch::~SettingsCandidateSwitch() {
    if (isMonitoring_) qApp->removeEventFilter(this);
}

void SettingsCandidateSwitch::refresh() {
    setText(QString::number(SettingsFormCandidate::read(defaults_)));
    QPalette shaded = palette();
    shaded.setColor(QPalette::WindowText, ControlPainting::withOpacity(ControlPainting::primary(*this),
                                                                       Style::Ink::standardTertiary));
    setPalette(shaded);
}

void SettingsCandidateSwitch::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    // Key presses of every window pass here while the switch shows; once only.
    if (!isMonitoring_) qApp->installEventFilter(this);
    isMonitoring_ = true;
}

void SettingsCandidateSwitch::hideEvent(QHideEvent* event) {
    QLabel::hideEvent(event);
    if (isMonitoring_) qApp->removeEventFilter(this);
    isMonitoring_ = false;
}

bool SettingsCandidateSwitch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QLabel::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != (Qt::ControlModifier | Qt::AltModifier)) return false;
    const int chosen = key->key() == Qt::Key_1 ? SettingsFormCandidate::grouped
                       : key->key() == Qt::Key_2 ? SettingsFormCandidate::custom
                                                 : 0;
    if (chosen == 0) return false;
    defaults_.setValue(SettingsFormCandidate::key, chosen);
    return true;
}
