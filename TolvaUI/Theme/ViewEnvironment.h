#pragma once

#include "TolvaCore/Theme/ThemeFamily.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QColor>
#include <QEvent>
#include <QVariant>

#include <optional>

class QWidget;

// The three text levels a subtree draws with.
struct Ink {
    QColor primary;
    QColor secondary;
    QColor tertiary;

    bool operator==(const Ink&) const = default;

    // A colour on a surface: secondary and tertiary at the surface's opacities.
    static Ink of(const QColor& color, InkSurface surface, bool isDark);
    // The system's own hierarchical levels over a primary text colour.
    static Ink system(const QColor& primary);
    // The system's primary and secondary, and the primary at 0.3.
    static Ink standard(const QColor& primary);
};

enum class InkLevel { primary, secondary, tertiary };

// What a window hands down its widget tree: the window theme, the ink and the theme
// family. A value set on a widget holds for its whole subtree until a descendant sets
// its own; widgets that keep a derived look repaint on ViewEnvironment::changeEvent().
namespace ViewEnvironment {

// Sent to a widget and every descendant when a value above them changed.
QEvent::Type changeEvent();

// Primary, secondary and tertiary from the colour; none gives the system's levels.
void setInk(QWidget& widget, const std::optional<QColor>& color, InkSurface surface, bool isDark);
// The system's levels, and no window theme for the subtree: sheets and dialogs on the
// system's own background.
void setStandardInk(QWidget& widget);
Ink ink(const QWidget& widget);
QColor ink(const QWidget& widget, InkLevel level);

void setWindowTheme(QWidget& widget, const std::optional<WindowTheme>& theme);
std::optional<WindowTheme> windowTheme(const QWidget& widget);

// The colour scheme: the window theme's, else the palette's.
bool isDark(const QWidget& widget);

void setThemeFamily(QWidget& widget, ThemeFamily family);
// standard where nothing is set.
ThemeFamily themeFamily(const QWidget& widget);

// A widget that floats outside its owner's subtree, over the whole window, reads its values
// from the owner as if it stood inside it. The owner tells it of changes.
void setOwner(QWidget& floating, QWidget& owner);

// Any other value a view hands down its subtree, under a key of its own.
void setValue(QWidget& widget, const char* key, const QVariant& value);
// The value nearest above the widget, itself included; invalid where none is set.
QVariant value(const QWidget& widget, const char* key);

}  // namespace ViewEnvironment
