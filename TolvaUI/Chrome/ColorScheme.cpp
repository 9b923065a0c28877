#include "TolvaUI/Chrome/ColorScheme.h"

#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QApplication>

namespace ColorScheme {

QPalette palette(bool dark) {
    const auto rgb = [](unsigned value) { return QColor::fromRgb(value); };
    QPalette shades;
    const QColor window = rgb(dark ? 0x1e1e1e : 0xececec);
    const QColor text = dark ? QColor(Qt::white) : rgb(0x1d1d1f);
    // Every group has every role, so no light default shows through a dark scheme.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        shades.setColor(group, QPalette::Window, window);
        shades.setColor(group, QPalette::WindowText, text);
        shades.setColor(group, QPalette::Base, rgb(dark ? 0x282828 : 0xffffff));
        shades.setColor(group, QPalette::AlternateBase, rgb(dark ? 0x313131 : 0xf5f5f5));
        shades.setColor(group, QPalette::Text, text);
        shades.setColor(group, QPalette::Button, rgb(dark ? 0x3a3a3c : 0xffffff));
        shades.setColor(group, QPalette::ButtonText, text);
        shades.setColor(group, QPalette::PlaceholderText, rgb(0x8e8e93));
        shades.setColor(group, QPalette::ToolTipBase, rgb(dark ? 0x3a3a3c : 0xffffe0));
        shades.setColor(group, QPalette::ToolTipText, text);
        shades.setColor(group, QPalette::Light, rgb(dark ? 0x4a4a4c : 0xffffff));
        shades.setColor(group, QPalette::Midlight, rgb(dark ? 0x404042 : 0xe5e5e5));
        shades.setColor(group, QPalette::Mid, rgb(dark ? 0x2c2c2e : 0xc7c7cc));
        shades.setColor(group, QPalette::Dark, rgb(dark ? 0x141414 : 0xa0a0a0));
        shades.setColor(group, QPalette::Shadow, Qt::black);
        shades.setColor(group, QPalette::BrightText, Qt::white);
    }
    shades.setColor(QPalette::Active, QPalette::Highlight, InterfaceStyle::platformAccentColor());
    shades.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    // A selection outside the focused window is the unemphasised grey, its text unchanged.
    shades.setColor(QPalette::Inactive, QPalette::Highlight, rgb(dark ? 0x464646 : 0xdcdcdc));
    shades.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
    const QColor disabled = rgb(dark ? 0x6e6e73 : 0xa1a1a6);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        shades.setColor(QPalette::Disabled, role, disabled);
    shades.setColor(QPalette::Disabled, QPalette::Button, rgb(dark ? 0x2c2c2e : 0xf2f2f2));
    shades.setColor(QPalette::Disabled, QPalette::Base, rgb(dark ? 0x282828 : 0xffffff));
    return shades;
}

void apply(std::optional<bool> dark) {
    // The palette the platform gave, before any scheme replaced it.
    static const QPalette system = QApplication::palette();
    QApplication::setPalette(dark ? palette(*dark) : system);
    // Qt hands the palette to the widgets that exist in posted events; now, so that whatever
    // reads it next, as a theme change does, reads the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
}

}  // namespace ColorScheme
