/*
 * Hands values down a widget tree as dynamic properties. A setter stores the value on one widget
 * and sends changeEvent() to it and its descendants; a getter walks up from the asking widget
 * through owners and parents and takes the first value it meets. The properties are not copied to
 * descendants, so a nearer value wins and a reparented widget reads from its new place. Where the
 * walk finds nothing, ink and darkness come from the widget's palette.
 */
#include "TolvaUI/Theme/ViewEnvironment.h"

#include "TolvaUI/Style.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPalette>
#include <QPointer>
#include <QVariant>
#include <QWidget>

Q_DECLARE_METATYPE(Ink)
Q_DECLARE_METATYPE(std::optional<WindowTheme>)
Q_DECLARE_METATYPE(ThemeFamily)

namespace {

constexpr char inkKey[] = "tolva.ink";
constexpr char windowThemeKey[] = "tolva.windowTheme";
constexpr char themeFamilyKey[] = "tolva.themeFamily";
constexpr char ownerKey[] = "tolva.owner";

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// The widget whose values this one reads next: its owner when it floats, else its parent.
const QWidget* above(const QWidget& widget) {
    // The stored pointer turns null when the owner is destroyed while the property itself stays
    // valid, hence the second test; the walk then goes on with the parent.
    if (const QVariant owner = widget.property(ownerKey); owner.isValid())
        if (const QWidget* found = owner.value<QPointer<QWidget>>()) return found;
    return widget.parentWidget();
}

// The value nearest above the widget, itself included.
QVariant lookUp(const QWidget& widget, const char* key) {
    for (const QWidget* at = &widget; at; at = above(*at)) {
        QVariant value = at->property(key);
        // Valid means set, not filled: a window theme of nullopt is still a valid variant and ends
        // the walk, which hides the theme of a widget further up.
        if (value.isValid()) return value;
    }
    return {};
}

void tellSubtree(QWidget& widget) {
    QEvent event(ViewEnvironment::changeEvent());
    QCoreApplication::sendEvent(&widget, &event);
    widget.update();
    // findChildren() is recursive by default, so grandchildren are reached here too. Owner links
    // are not followed: a floating widget hears of a change only if it is also a descendant.
    for (QWidget* child : widget.findChildren<QWidget*>()) {
        QCoreApplication::sendEvent(child, &event);
        child->update();
    }
}

void publishInk(QWidget& widget, const Ink& ink) {
    // Stored before tellSubtree() runs, so that a receiver calling ink() during the event gets the
    // new levels.
    widget.setProperty(inkKey, QVariant::fromValue(ink));
    // Plain widgets of the subtree take the primary level through the palette.
    QPalette palette = widget.palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) palette.setColor(role, ink.primary);
    palette.setColor(QPalette::PlaceholderText, ink.tertiary);
    widget.setPalette(palette);
    tellSubtree(widget);
}

QColor systemPrimary() { return QApplication::palette().color(QPalette::WindowText); }

}  // namespace

Ink Ink::of(const QColor& color, InkSurface surface, bool isDark) {
    // The opacity multiplies the alpha the colour already has: a colour at 0.5 with a level of 0.5
    // ends at 0.25.
    return {color, withOpacity(color, secondaryOpacity(surface, isDark)),
            withOpacity(color, tertiaryOpacity(surface, isDark))};
}

Ink Ink::system(const QColor& primary) {
    return {primary, withOpacity(primary, Style::Ink::systemSecondary),
            withOpacity(primary, Style::Ink::systemTertiary)};
}

Ink Ink::standard(const QColor& primary) {
    return {primary, withOpacity(primary, Style::Ink::systemSecondary),
            withOpacity(primary, Style::Ink::standardTertiary)};
}

namespace ViewEnvironment {

QEvent::Type changeEvent() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void setInk(QWidget& widget, const std::optional<QColor>& color, InkSurface surface, bool isDark) {
    // Without a colour, the application's text colour is read now and stored, so a later change of
    // the application palette reaches this ink only through another call.
    publishInk(widget, color ? Ink::of(*color, surface, isDark) : Ink::system(systemPrimary()));
}

void setStandardInk(QWidget& widget) {
    // Written directly instead of through setWindowTheme(), so the subtree hears of theme and ink
    // together, in the one round of events from publishInk().
    widget.setProperty(windowThemeKey, QVariant::fromValue(std::optional<WindowTheme>()));
    publishInk(widget, Ink::standard(systemPrimary()));
}

Ink ink(const QWidget& widget) {
    const QVariant value = lookUp(widget, inkKey);
    return value.isValid() ? value.value<Ink>() : Ink::system(widget.palette().color(QPalette::WindowText));
}

QColor ink(const QWidget& widget, InkLevel level) {
    const Ink levels = ink(widget);
    switch (level) {
    case InkLevel::primary: return levels.primary;
    case InkLevel::secondary: return levels.secondary;
    case InkLevel::tertiary: return levels.tertiary;
    }
    return levels.primary;
}

void setWindowTheme(QWidget& widget, const std::optional<WindowTheme>& theme) {
    setValue(widget, windowThemeKey, QVariant::fromValue(theme));
}

std::optional<WindowTheme> windowTheme(const QWidget& widget) {
    const QVariant value = lookUp(widget, windowThemeKey);
    return value.isValid() ? value.value<std::optional<WindowTheme>>() : std::nullopt;
}

bool isDark(const QWidget& widget) {
    if (const auto theme = windowTheme(widget)) return theme->isDark;
    return widget.palette().color(QPalette::Window).lightness() < 128;
}

void setThemeFamily(QWidget& widget, ThemeFamily family) {
    setValue(widget, themeFamilyKey, QVariant::fromValue(family));
}

ThemeFamily themeFamily(const QWidget& widget) {
    const QVariant value = lookUp(widget, themeFamilyKey);
    return value.isValid() ? value.value<ThemeFamily>() : ThemeFamily::standard;
}

void setOwner(QWidget& floating, QWidget& owner) {
    floating.setProperty(ownerKey, QVariant::fromValue(QPointer<QWidget>(&owner)));
    tellSubtree(floating);
}

void setValue(QWidget& widget, const char* key, const QVariant& value) {
    widget.setProperty(key, value);
    tellSubtree(widget);
}

QVariant value(const QWidget& widget, const char* key) { return lookUp(widget, key); }

}  // namespace ViewEnvironment
