/*
 * Keeps a window's look in step with the appearance model. The constructor builds the helpers for
 * the window and its parts, connects both model signals to refresh and then runs it once, so the
 * helpers must exist before that first call. refresh works out the theme, colours and inks anew
 * from the model each time and hands them to the window, the sidebar and, where given, the detail.
 */
#include "Preferences/WindowAppearance.h"

#include "Platform/Async/MainExecutor.h"
#include "Preferences/AppearanceModel.h"
#include "TolvaCore/Theme/CodeColors.h"
#include "TolvaUI/Chat/ChatCodeHighlighter.h"
#include "TolvaUI/Chrome/ColorScheme.h"
#include "TolvaUI/Chrome/TitlebarDoubleClick.h"
#include "TolvaUI/Chrome/WindowBackdrop.h"
#include "TolvaUI/Chrome/WindowProbes.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QWidget>

WindowAppearance::WindowAppearance(AppearanceModel& model, Parts parts)
    : QObject(parts.window), model_(model), parts_(parts), translucency_(new WindowTranslucency(*parts.window)),
      dividers_(new SplitDividerLines(*parts.window, Platform::MainExecutor::main())) {
    if (parts_.titleBand && parts_.desktop) doubleClick_ = new TitlebarDoubleClick(parts_.titleBand, *parts_.desktop);
    new WindowBackdropBackground(*parts_.window);
    new WindowPanelBackground(*parts_.sidebar);
    connect(&model_, &AppearanceModel::settingsChanged, this, &WindowAppearance::refresh);
    connect(&model_, &AppearanceModel::appliedColorsChanged, this, &WindowAppearance::refresh);
    refresh();
}

// Glass without a valid chrome colour also falls back to the scheme's text.
std::optional<QColor> WindowAppearance::sidebarInk(const std::optional<WindowTheme>& theme, const QColor& schemeText) {
    if (!theme) return std::nullopt;
    return theme->usesGlass() && theme->chromeText.isValid() ? theme->chromeText : schemeText;
}

void WindowAppearance::refresh() {
    const std::optional<WindowTheme> theme = model_.windowTheme();
    QWidget& window = *parts_.window;
    // The palette first: the system's text levels are taken from it.
    ColorScheme::apply(theme ? std::optional(theme->isDark) : std::nullopt);
    ViewEnvironment::setWindowTheme(window, theme);
    const auto& colors = model_.appliedColors();
    ChatCodeEnvironment::setColors(window, colors ? std::optional(CodeColors::make(model_.settings().theme, colors))
                                                  : std::nullopt);
    // The shared style is updated just when the theme's name has changed, not at each signal from
    // the model.
    if (styledTheme_ != model_.settings().theme) {
        styledTheme_ = model_.settings().theme;
        InterfaceStyle::shared().update(styledTheme_);
    }
    translucency_->setTranslucent(theme && theme->isTranslucent());
    // Without a theme the lines stay; with one, the flag hides them and otherwise glass decides.
    dividers_->setHidden(theme && (parts_.hidesLinesUnderAnyTheme || theme->usesGlass()));
    if (doubleClick_) doubleClick_->setActive(theme.has_value());
    const bool dark = theme ? theme->isDark : false;
    // The window's palette is read here, after the colour scheme was applied, so that a solid
    // sidebar gets the text colour of the new scheme.
    ViewEnvironment::setInk(*parts_.sidebar, sidebarInk(theme, window.palette().color(QPalette::WindowText)),
                            InkSurface::chrome, dark);
    if (parts_.detail)
        ViewEnvironment::setInk(*parts_.detail, theme ? std::optional(theme->foreground) : std::nullopt,
                                InkSurface::pane, dark);
    window.update();
}
