#include "TolvaUI/Settings/SettingsPane.h"

#include "Platform/UserDefaults.h"

namespace SettingsPanes {

QString rawValue(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general: return QStringLiteral("general");
    case SettingsPane::appearance: return QStringLiteral("appearance");
    case SettingsPane::terminal: return QStringLiteral("terminal");
    case SettingsPane::agents: return QStringLiteral("agents");
    case SettingsPane::projects: return QStringLiteral("projects");
    case SettingsPane::machines: return QStringLiteral("machines");
    case SettingsPane::phone: return QStringLiteral("phone");
    case SettingsPane::account: return QStringLiteral("account");
    }
    return {};
}

std::optional<SettingsPane> fromRawValue(QStringView raw) {
    for (SettingsPane pane : all)
        if (rawValue(pane) == raw) return pane;
    return std::nullopt;
}

void select(Platform::UserDefaults& defaults, SettingsPane pane) {
    defaults.setValue(storageKey, rawValue(pane));
}

}  // namespace SettingsPanes
