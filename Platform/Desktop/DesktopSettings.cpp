/*
 * Answers whether the desktop wants less motion, a dark look and which title bar action, by asking
 * the settings portal over the session bus. Motion and colour scheme are read once at construction
 * and then kept current by the portal's change signal, which is passed on only when the derived
 * value differs. The title bar action isn't cached and costs a bus call each time. Values pass
 * through the same unwrapping and type checks whether read or signalled.
 */
#include "Platform/Desktop/DesktopSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace Platform {

DesktopSettings::~DesktopSettings() = default;

bool systemPrefersDark(const DesktopSettings& settings) {
    if (const auto dark = settings.prefersDark()) return *dark;
    // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

namespace {

constexpr const char* portalService = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString windowNamespace = QStringLiteral("org.gnome.desktop.wm.preferences");
const QString animationsKey = QStringLiteral("enable-animations");
const QString titlebarKey = QStringLiteral("action-double-click-titlebar");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// 1 prefers dark, 2 prefers light, 0 (and anything else) states no preference.
std::optional<bool> colorScheme(const std::optional<QVariant>& value) {
    if (!value) return std::nullopt;
    bool isNumber = false;
    // The conversion flag tells a real 0 from a value that isn't a number, though both end as no
    // preference.
    const uint scheme = value->toUInt(&isNumber);
    if (!isNumber || (scheme != 1 && scheme != 2)) return std::nullopt;
    return scheme == 1;
}

// A portal answer wraps the value in one or two variants.
QVariant unwrapped(QVariant value) {
    // The loop peels as many layers as there are, so callers can test the type of the bare value.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<QVariant> readSetting(const QString& space, const QString& key) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << space << key;
    // A desktop without the portal must not hold the interface up.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 500);
    // An error, a timeout after 500 ms and an empty answer all look the same to callers: no value.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return unwrapped(reply.arguments().first());
}

class PortalDesktopSettings final : public DesktopSettings {
    Q_OBJECT
public:
    // Both reads block, so the first use of the settings can take up to about a second when the
    // portal doesn't answer.
    PortalDesktopSettings() {
        const auto animations = readSetting(interfaceNamespace, animationsKey);
        // Only an explicit boolean false reduces motion; a missing value or one of another type
        // leaves animations on.
        reducesMotion_ = animations && animations->typeId() == QMetaType::Bool && !animations->toBool();
        prefersDark_ = colorScheme(readSetting(appearanceNamespace, colorSchemeKey));
        QDBusConnection::sessionBus().connect(portalService, portalPath, settingsInterface,
                                              QStringLiteral("SettingChanged"), this,
                                              SLOT(settingChanged(QString, QString, QDBusVariant)));
    }

    bool reducesMotion() const override { return reducesMotion_; }
    std::optional<bool> prefersDark() const override { return prefersDark_; }

    // Read at every use: the user may change it at any time.
    std::optional<QString> titlebarDoubleClickAction() const override {
        const auto value = readSetting(windowNamespace, titlebarKey);
        if (!value || value->typeId() != QMetaType::QString) return std::nullopt;
        return value->toString();
    }

private slots:
    // The slot is connected by its signature as text, so its name and argument types must match
    // the string in the constructor; a mismatch shows only at run time.
    void settingChanged(const QString& space, const QString& key, const QDBusVariant& value) {
        if (space == appearanceNamespace && key == colorSchemeKey) {
            const auto dark = colorScheme(unwrapped(value.variant()));
            // Optionals are compared, so going from light to no preference counts as a change,
            // while a repeated signal is dropped.
            if (dark == prefersDark_) return;
            prefersDark_ = dark;
            emit colorSchemeChanged();
            return;
        }
        if (space != interfaceNamespace || key != animationsKey) return;
        const QVariant animations = unwrapped(value.variant());
        const bool reduces = animations.typeId() == QMetaType::Bool && !animations.toBool();
        if (reduces == reducesMotion_) return;
        reducesMotion_ = reduces;
        emit reducesMotionChanged();
    }

private:
    bool reducesMotion_ = false;
    std::optional<bool> prefersDark_;
};

}  // namespace

DesktopSettings& DesktopSettings::system() {
    static PortalDesktopSettings* const settings = new PortalDesktopSettings;  // lives as long as the program
    return *settings;
}

}  // namespace Platform

#include "DesktopSettings.moc"
