/*
 * Checks the configuration text made from font settings, first line by line and then through the
 * engine that reads it. The line tests depend on the order of the text, since they pick lines by
 * index. The last test loads the settings' text and a theme's text into one configuration and
 * reads the resulting values back.
 */
#include "Terminal/Surface/TerminalConfigText.h"

#include "Platform/TermEngine.h"
#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaUI/Fonts/DefaultFont.h"

#include <gtest/gtest.h>

namespace {

// The split leaves out the empty piece after the last line feed, so an index in the result is the
// index of a line.
QStringList linesOf(const FontSettings& font, bool copiesOnSelect = true) {
    const QString text = terminalConfigText(font, copiesOnSelect);
    EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(TerminalConfigText, FreshSettingsGiveTheFixedLinesTheDefaultFontAndNoLigatures) {
    // The font lines expected below name the default font, so nothing further is checked unless it
    // is registered.
    ASSERT_TRUE(DefaultFont::isRegistered());
    const QStringList lines = linesOf(FontSettings{});
    const QStringList start = {QStringLiteral("window-padding-x = 14"),
                               QStringLiteral("window-padding-y = 8"),
                               QStringLiteral("window-padding-balance = true"),
                               QStringLiteral("term = xterm-256color"),
                               QStringLiteral("copy-on-select = clipboard"),
                               QStringLiteral("selection-clear-on-copy = true"),
                               QStringLiteral("keybind = performable:ctrl+c=copy_to_clipboard"),
                               QStringLiteral("font-size = 13"),
                               QStringLiteral("font-family = JetBrains Mono"),
                               QStringLiteral("font-style-bold = Bold"),
                               QStringLiteral("font-style-bold-italic = Bold Italic")};
    // The first eleven lines are compared in order, and the rest must be exactly the four that
    // follow, so an extra line fails too.
    EXPECT_EQ(lines.mid(0, start.size()), start);
    EXPECT_EQ(lines.mid(start.size()),
              (QStringList{QStringLiteral("font-thicken = true"), QStringLiteral("font-feature = -liga"),
                           QStringLiteral("font-feature = -calt"), QStringLiteral("font-feature = -dlig")}));
    // Without Copy on Select a selection still becomes the desktop's PRIMARY selection.
    EXPECT_EQ(linesOf(FontSettings{}, false)[4], QStringLiteral("copy-on-select = true"));
}

TEST(TerminalConfigText, SizesFamiliesAndFeatures) {
    FontSettings font;
    font.size = 14.5;
    // A fraction is kept, while a whole size is written without a decimal point: 12, not 12.0.
    EXPECT_TRUE(linesOf(font).contains(QStringLiteral("font-size = 14.5")));
    font.size = 12;
    EXPECT_TRUE(linesOf(font).contains(QStringLiteral("font-size = 12")));

    font.family = QStringLiteral("Menlo");
    font.fallbackFamily = QStringLiteral("SF Mono");
    font.style = QStringLiteral("Light");
    font.boldStyle = QStringLiteral("Heavy");
    font.smoothing = false;
    font.ligatures = true;
    font.features = {QStringLiteral("ss01"), QStringLiteral("zero")};
    // Skips the seven fixed lines and font-size, indices 0 to 7. The fallback is a second
    // font-family line after the first. Turning smoothing off drops font-thicken, and turning
    // ligatures on drops the three disabling features, leaving just the chosen ones.
    EXPECT_EQ(linesOf(font).mid(8),
              (QStringList{QStringLiteral("font-family = Menlo"), QStringLiteral("font-family = SF Mono"),
                           QStringLiteral("font-style = Light"), QStringLiteral("font-style-bold = Heavy"),
                           QStringLiteral("font-feature = ss01"), QStringLiteral("font-feature = zero")}));
}

TEST(TerminalConfigText, TheEngineTakesTheTextAndAThemesTextWithoutProblems) {
    FontSettings font;
    font.features = {QStringLiteral("ss01")};
    TerminalTheme theme;
    theme.values = {{TerminalTheme::backgroundKey, QStringLiteral("#101820")}};
    theme.palette = {{1, QStringLiteral("#ff2040")}};
    theme.backgroundOpacity = 0.5;
    auto config = te::Config::create();
    // Both texts go in before finalize(), and the values are read only after it.
    config->load_text(terminalConfigText(font, false).toStdString());
    config->load_text(theme.configText().toStdString());
    config->finalize();
    // A key or value the engine didn't accept would be counted here, even if the values below came
    // out right.
    EXPECT_EQ(config->diagnostics_count(), 0u);
    te::ColorRGB background;
    te::PaletteTable palette;
    double opacity = 0;
    ASSERT_TRUE(config->get("background", background) && config->get("palette", palette) &&
                config->get("background-opacity", opacity));
    // The hex digits pair up as red, green and blue: #101820 is 0x10, 0x18, 0x20.
    EXPECT_EQ(background, (te::ColorRGB{0x10, 0x18, 0x20}));
    EXPECT_EQ(palette[1], (te::ColorRGB{0xff, 0x20, 0x40}));
    EXPECT_EQ(opacity, 0.5);
    // The false passed above writes copy-on-select = true, which the engine reads as the selection
    // and not the clipboard.
    EXPECT_EQ(config->values().copy_on_select, te::CopyOnSelect::selection);
    EXPECT_EQ(config->values().font.family(), QStringLiteral("JetBrains Mono"));
}

}  // namespace
