#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <optional>

class QWidget;
namespace Platform {
class DesktopSettings;
}

// Makes a double click on an empty part of a title band we draw act as the desktop's
// setting says: zoom the window, minimise it, or nothing. Widgets that handle clicks
// in the band themselves carry the property handlesTitlebarClicks.
class TitlebarDoubleClick final : public QObject {
    Q_OBJECT
public:
    enum class Action { zoom, minimize, nothing };
    static inline const char* const handlesClicksProperty = "handlesTitlebarClicks";

    TitlebarDoubleClick(QWidget* band, Platform::DesktopSettings& desktop);

    void setActive(bool active) { isActive_ = active; }
    // The desktop's name for the action: "minimize" and "none" as named, anything else zooms.
    static Action action(const std::optional<QString>& desktopAction);

    // Answers whether the band's event was taken.
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget* band() const { return band_; }
    // A part of the band, in its coordinates, that no control or click-taking widget covers.
    bool isEmptyPart(QPoint position) const;

private:
    QWidget* band_;
    Platform::DesktopSettings& desktop_;
    bool isActive_ = true;
    // From an acted-on double click to its button's release.
    bool isTracking_ = false;
};
