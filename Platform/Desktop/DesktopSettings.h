#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace Platform {

// The desktop's own settings that the interface follows. Main thread.
class DesktopSettings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DesktopSettings() override;

    // The user asked for less motion: animations off.
    virtual bool reducesMotion() const = 0;
    // What a double click on a title bar does, as the desktop names it ("toggle-maximize",
    // "minimize", "none" ...); none when the desktop does not say.
    virtual std::optional<QString> titlebarDoubleClickAction() const = 0;
    // The portal's "color-scheme": true for dark, false for light, none where no portal
    // answers or the user states no preference.
    virtual std::optional<bool> prefersDark() const = 0;

    // The desktop portal's Settings on the session bus.
    static DesktopSettings& system();

signals:
    void reducesMotionChanged();
    void colorSchemeChanged();
};

// Whether the desktop is dark: the portal's answer, else the application palette's.
bool systemPrefersDark(const DesktopSettings& settings);

}  // namespace Platform
