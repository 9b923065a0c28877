/*
 * Checks how ink, window theme and theme family pass down a widget tree: a widget takes the value
 * of the nearest ancestor that set one, and a later change above reaches labels already shown.
 * Expected shades are the text colour at the opacities for the surface and for dark or light. The
 * last test covers how the voice style is read from the defaults.
 */
#include "Platform/UserDefaults.h"
#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Settings/VoiceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Setting the alpha through QColor rounds it to QColor's own precision, so the comparisons below
// can be exact.
QColor at(QColor color, double opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

}  // namespace

TEST(ViewEnvironment, InkHoldsForTheSubtreeUntilADescendantSetsItsOwn) {
    QWidget window;
    auto* sidebar = new QWidget(&window);
    auto* row = new QWidget(sidebar);
    auto* sheet = new QWidget(&window);
    const QColor text(230, 230, 230);
    ViewEnvironment::setInk(window, text, InkSurface::chrome, true);
    EXPECT_EQ(ViewEnvironment::ink(*row), (Ink{text, at(text, 0.7), at(text, 0.48)}));
    EXPECT_EQ(row->palette().color(QPalette::WindowText), text);  // plain widgets follow
    // The sidebar is nearer to the row than the window, so its light chrome value of 0.78 replaces
    // the window's 0.7.
    ViewEnvironment::setInk(*sidebar, text, InkSurface::chrome, false);
    EXPECT_EQ(ViewEnvironment::ink(*row).secondary, at(text, 0.78));
    ViewEnvironment::setInk(*sidebar, text, InkSurface::pane, true);
    EXPECT_EQ(ViewEnvironment::ink(*row).tertiary, at(text, 0.4));
    // Setting no colour gives the subtree the system ink. It does not uncover the window's ink,
    // which is still set.
    ViewEnvironment::setInk(*sidebar, std::nullopt, InkSurface::pane, true);
    const QColor system = QApplication::palette().color(QPalette::WindowText);
    EXPECT_EQ(ViewEnvironment::ink(*row), Ink::system(system));

    const auto theme = WindowTheme::make(*TerminalTheme::builtIn("Default Dark"), WindowMaterial::glass, {}, 0);
    ASSERT_TRUE(theme);
    ViewEnvironment::setWindowTheme(window, theme);
    ViewEnvironment::setThemeFamily(window, ThemeFamily::gruvbox);
    EXPECT_EQ(ViewEnvironment::windowTheme(*row), theme);
    // Standard ink also takes the window theme away from the sheet, while the theme family still
    // comes down from the window.
    ViewEnvironment::setStandardInk(*sheet);
    EXPECT_EQ(ViewEnvironment::windowTheme(*sheet), std::nullopt);
    EXPECT_EQ(ViewEnvironment::ink(*sheet), (Ink{system, at(system, 0.55), at(system, 0.3)}));
    EXPECT_EQ(ViewEnvironment::themeFamily(*sheet), ThemeFamily::gruvbox);
    // With nothing set on the widget and no ancestor to ask, the family is the standard one.
    EXPECT_EQ(ViewEnvironment::themeFamily(QWidget()), ThemeFamily::standard);
}

TEST(ViewEnvironment, ShadedLabelsFollowAChangeAbove) {
    QWidget pane;
    auto* label = new InkLabel("Files", InkLevel::secondary, 12, QFont::Normal, &pane);
    pane.show();
    // The label is already shown with its old ink, so the change has to be pushed down to it.
    ViewEnvironment::setInk(pane, QColor(Qt::red), InkSurface::pane, true);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), at(Qt::red, 0.6));
    ViewEnvironment::setInk(pane, QColor(Qt::blue), InkSurface::chrome, true);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), at(Qt::blue, 0.7));
}

TEST(VoiceStyle, NumbersLabelsAndTheStoredChoice) {
    EXPECT_EQ(VoiceStyles::fromRawValue(2), VoiceStyle::card);
    // Numbers just outside the range and negative ones give no style instead of the nearest one.
    for (int invalid : {0, 4, -1}) EXPECT_EQ(VoiceStyles::fromRawValue(invalid), std::nullopt);
    EXPECT_EQ(VoiceStyles::label(VoiceStyle::orb), "3 · 圆");
    QTemporaryDir dir;
    Platform::UserDefaults defaults(dir.filePath("defaults.ini"));
    EXPECT_EQ(VoiceStyles::stored(defaults), VoiceStyle::inline_);
    defaults.setValue(VoiceStyles::storageKey, 3);
    EXPECT_EQ(VoiceStyles::stored(defaults), VoiceStyle::orb);
    // A stored number without a style reads like no stored value at all, and the default comes
    // back.
    defaults.setValue(VoiceStyles::storageKey, 4);
    EXPECT_EQ(VoiceStyles::stored(defaults), VoiceStyle::inline_);
}
