#pragma once

#include "TolvaCore/Theme/ThemeStyle.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <optional>

// The interface colours of the theme in effect: accent fills, text on them, symbols on
// status fills. Views read the shared instance and repaint on changed(). Main thread.
class InterfaceStyle final : public QObject {
    Q_OBJECT
public:
    // No style, no text accent, following the theme's accent: the platform look.
    InterfaceStyle() = default;
    static InterfaceStyle& shared();

    const std::optional<ThemeStyle>& style() const { return style_; }
    // Accent for text, legible on the theme's background.
    const std::optional<QColor>& textAccent() const { return textAccent_; }
    bool followsThemeAccent() const { return followsThemeAccent_; }
    // Takes effect on the text accent at the next update().
    void setFollowsThemeAccent(bool follows);

    // The style and text accent of the named theme.
    void update(const QString& themeName);

    std::optional<QColor> themeAccentColor() const;
    // Fill of primary and filled buttons, checkmarks and other accent surfaces.
    QColor accentColor() const;
    QColor onAccentColor() const;
    QColor onStatusColor() const;

    static QColor platformAccentColor();

signals:
    // Emitted only when a property really changed.
    void changed();

private:
    std::optional<ThemeStyle> style_;
    std::optional<QColor> textAccent_;
    bool followsThemeAccent_ = true;
};
