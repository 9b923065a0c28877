/*
 * Holds the style and text accent of one theme and derives the interface colours from them.
 * update() looks both up by theme name and stores them, emitting changed() once if either differs;
 * the colour getters compute from the stored style at each call and fall back to the platform's
 * highlight colour or to white.
 */
#include "TolvaUI/Theme/InterfaceStyle.h"

#include "TolvaUI/Theme/WindowTheme.h"

#include <QGuiApplication>
#include <QPalette>

InterfaceStyle& InterfaceStyle::shared() {
    static InterfaceStyle* const instance = new InterfaceStyle;  // lives as long as the program
    return *instance;
}

void InterfaceStyle::setFollowsThemeAccent(bool follows) {
    if (follows == followsThemeAccent_) return;
    followsThemeAccent_ = follows;
    emit changed();
}

void InterfaceStyle::update(const QString& themeName) {
    std::optional<ThemeStyle> style = ThemeStyle::named(themeName);
    std::optional<QColor> textAccent;
    if (followsThemeAccent_)
        if (const auto accent = ThemeStyle::readableAccent(themeName)) textAccent = qColor(*accent);
    if (style == style_ && textAccent == textAccent_) return;
    style_ = std::move(style);
    textAccent_ = textAccent;
    emit changed();
}

std::optional<QColor> InterfaceStyle::themeAccentColor() const {
    if (!followsThemeAccent_ || !style_) return std::nullopt;
    return qColor(style_->accent);
}

QColor InterfaceStyle::accentColor() const { return themeAccentColor().value_or(platformAccentColor()); }

QColor InterfaceStyle::onAccentColor() const {
    // The same test as in themeAccentColor(), so fill and text switch together: the theme's
    // onAccent on its own accent, white on the platform's.
    if (!followsThemeAccent_ || !style_) return Qt::white;
    return qColor(style_->onAccent);
}

QColor InterfaceStyle::onStatusColor() const { return style_ ? qColor(style_->onStatus) : QColor(Qt::white); }

QColor InterfaceStyle::platformAccentColor() {
    // Qt 6.4's palette has no accent role; the selection colour is the platform's accent.
    return QGuiApplication::palette().color(QPalette::Highlight);
}
