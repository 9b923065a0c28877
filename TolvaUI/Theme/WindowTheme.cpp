/*
 * Derives a window's fill, text, border and shadow colours from a terminal theme. make() parses
 * the two base colours and computes the chrome values from them once; the methods then choose by
 * material or darkness and put an opacity on a colour. The free functions at the end give the text
 * level opacities that Ink::of() applies.
 */
#include "TolvaUI/Theme/WindowTheme.h"

#include "TolvaUI/Style.h"

namespace {

QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

}  // namespace

QColor qColor(const ThemeColor& color) { return QColor(color.red, color.green, color.blue); }

std::optional<WindowTheme> WindowTheme::make(const TerminalTheme& theme, WindowMaterial material,
                                             std::optional<double> paneOpacity, double glassTransparency) {
    const auto background = ThemeColor::fromHex(theme.values.value(TerminalTheme::backgroundKey));
    const auto foreground = ThemeColor::fromHex(theme.values.value(TerminalTheme::foregroundKey));
    if (!background || !foreground) return std::nullopt;
    WindowTheme window;
    window.material = material;
    // On the solid material the theme's own opacity counts and the paneOpacity argument is
    // ignored; on glass it is the reverse. A missing value means opaque in both cases.
    window.paneOpacity =
        material == WindowMaterial::solid ? theme.backgroundOpacity.value_or(1) : paneOpacity.value_or(1);
    window.background = qColor(*background);
    window.foreground = qColor(*foreground);
    window.isDark = background->isDark();
    const double tint = window.isDark ? Style::Window::chromeTintDark : Style::Window::chromeTintLight;
    window.chromeTint = qColor(foreground->blended(*background, tint));
    // Chrome text is mixed with the extreme opposite to the background: white over a dark one,
    // black over a light one.
    const ThemeColor toward = window.isDark ? ThemeColor{255, 255, 255} : ThemeColor{0, 0, 0};
    window.chromeText = qColor(toward.blended(*foreground, Style::Window::chromeTextMix));
    window.chromeOpacity = AppearanceSettings::glassOpacity(glassTransparency, window.isDark);
    return window;
}

std::optional<QColor> WindowTheme::inkColor() const {
    // ViewEnvironment::setInk() turns a missing colour into the system's levels.
    if (!usesGlass()) return std::nullopt;
    return chromeText;
}

QColor WindowTheme::paneFill() const {
    return usesGlass() ? QColor(Qt::transparent) : withAlpha(background, paneOpacity);
}

QColor WindowTheme::chromeFill() const { return withAlpha(chromeTint, chromeOpacity); }

QColor WindowTheme::paneBorderColor() const {
    return withAlpha(foreground, isDark ? Style::Window::paneBorderDark : Style::Window::paneBorderLight);
}

QColor WindowTheme::liftShadowColor() const {
    return withAlpha(Qt::black, isDark ? Style::Window::liftShadowDark : Style::Window::liftShadowLight);
}

double secondaryOpacity(InkSurface surface, bool isDark) {
    // Panes use one value for dark and light; isDark matters only on chrome.
    if (surface == InkSurface::pane) return Style::Ink::paneSecondary;
    return isDark ? Style::Ink::chromeDarkSecondary : Style::Ink::chromeLightSecondary;
}

double tertiaryOpacity(InkSurface surface, bool isDark) {
    if (surface == InkSurface::pane) return Style::Ink::paneTertiary;
    return isDark ? Style::Ink::chromeDarkTertiary : Style::Ink::chromeLightTertiary;
}
