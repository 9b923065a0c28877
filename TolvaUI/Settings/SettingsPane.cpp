/*
 * Gives each settings pane its stored string, title, symbol and tile colour, and keeps the chosen
 * pane in the user defaults. select() writes the string of rawValue(), and stored() turns it back
 * into a pane through fromRawValue(), with general as the fallback. The returns after the switches
 * serve only values outside the enum.
 */
#include "TolvaUI/Settings/SettingsPane.h"

#include "Platform/UserDefaults.h"
#include "TolvaUI/Style.h"

#include <QCoreApplication>

namespace SettingsPanes {

// These strings are what the defaults hold: changing one makes a choice stored under the old
// string read back as general.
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

// Searches the list all, so a pane left out of that list could be stored but never read back. The
// match is exact and case-sensitive: "phone" gives a pane, "Phone" gives none.
std::optional<SettingsPane> fromRawValue(QStringView raw) {
    for (SettingsPane pane : all)
        if (rawValue(pane) == raw) return pane;
    return std::nullopt;
}

// Titles are free to differ from the raw values, as "Mobile" does for phone. They are translated
// on each call and fall back to the English text where no translation is found.
QString title(SettingsPane pane) {
    const auto tr = [](const char* text) { return QCoreApplication::translate("SettingsPane", text); };
    switch (pane) {
    case SettingsPane::general: return tr("General");
    case SettingsPane::appearance: return tr("Appearance");
    case SettingsPane::terminal: return tr("Terminal");
    case SettingsPane::agents: return tr("Agents");
    case SettingsPane::projects: return tr("Projects");
    case SettingsPane::machines: return tr("Remote Machines");
    case SettingsPane::phone: return tr("Mobile");
    case SettingsPane::account: return tr("Account");
    }
    return {};
}

QString symbol(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general: return QStringLiteral("gearshape.fill");
    case SettingsPane::appearance: return QStringLiteral("paintpalette.fill");
    case SettingsPane::terminal: return QStringLiteral("terminal.fill");
    case SettingsPane::agents: return QStringLiteral("sparkles");
    case SettingsPane::projects: return QStringLiteral("folder.fill");
    case SettingsPane::machines: return QStringLiteral("server.rack");
    case SettingsPane::phone: return QStringLiteral("iphone");
    case SettingsPane::account: return QStringLiteral("person.crop.circle");
    }
    return {};
}

// The named colours are plain RGB numbers; fromRgb() ignores the alpha byte, so the tiles come out
// opaque. The terminal's grey is given as fractions, 0.22 being about 56 of 255.
QColor color(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general:
    case SettingsPane::account: return QColor::fromRgb(Style::SystemColor::gray);
    case SettingsPane::appearance: return QColor::fromRgb(Style::SystemColor::indigo);
    case SettingsPane::terminal: return QColor::fromRgbF(0.22f, 0.22f, 0.22f);
    case SettingsPane::agents: return QColor::fromRgb(Style::SystemColor::orange);
    case SettingsPane::projects: return QColor::fromRgb(Style::SystemColor::blue);
    case SettingsPane::machines: return QColor::fromRgb(Style::SystemColor::teal);
    case SettingsPane::phone: return QColor::fromRgb(Style::SystemColor::green);
    }
    return {};
}

SettingsPane stored(const Platform::UserDefaults& defaults) {
    const QVariant value = defaults.value(storageKey);
    // The type is checked first because toString() would also convert other types, such as
    // numbers, to text.
    if (value.typeId() != QMetaType::QString) return SettingsPane::general;
    return fromRawValue(value.toString()).value_or(SettingsPane::general);
}

void select(Platform::UserDefaults& defaults, SettingsPane pane) { defaults.setValue(storageKey, rawValue(pane)); }

}  // namespace SettingsPanes
