/*
 * Checks how window parts paint and lay themselves out under no theme, a solid one, a see-through
 * one and glass. Themes are set on a window through ViewEnvironment and reach the helpers attached
 * to its child widgets. Colours are checked by rendering a widget over white and comparing one
 * pixel with a blend worked out here. The divider test drives time through a fake executor, so its
 * delays are exact and need no waiting.
 */
#include "TestSupport/FakeMainExecutor.h"
#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaUI/Chrome/PaneCard.h"
#include "TolvaUI/Chrome/WindowBackdrop.h"
#include "TolvaUI/Chrome/WindowProbes.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QApplication>
#include <QListView>
#include <QSplitter>
#include <QSplitterHandle>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The opacity goes both into the terminal theme and to make(), so the two agree. Null means that
// no opacity is set.
std::optional<WindowTheme> theme(WindowMaterial material, std::optional<double> opacity) {
    TerminalTheme terminal = *TerminalTheme::builtIn("Default Dark");
    terminal.backgroundOpacity = opacity;
    return WindowTheme::make(terminal, material, opacity, 0.5);
}

// The widget painted over white, one pixel.
QColor pixel(QWidget& widget, QPoint at) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    // Leaving out DrawWindowBackground keeps Qt from filling in the palette's window colour, so a
    // widget that paints nothing reads as white.
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image.pixelColor(at);
}

// Blends top onto under by top's alpha and treats under as opaque. With alpha 0.25, a channel of 0
// over 200 gives 0 * 0.25 + 200 * 0.75 = 150.
QColor over(const QColor& top, const QColor& under) {
    const double a = top.alphaF();
    const auto mix = [a](int t, int u) { return int(std::lround(t * a + u * (1 - a))); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

// Allows two steps per channel, since painting and over() may round differently. Alpha is not
// compared.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

}  // namespace

TEST(WindowChrome, BackdropBarsAndPanelsFollowTheMaterial) {
    const QColor white(Qt::white);
    const auto solid = theme(WindowMaterial::solid, std::nullopt);
    const auto seeThrough = theme(WindowMaterial::solid, 0.8);
    const auto glass = theme(WindowMaterial::glass, std::nullopt);
    const QColor background = solid->background;
    // Glass chrome is expected as its fill laid on the theme's background, not on the white of the
    // image.
    const QColor glassFill = over(glass->chromeFill(), background);
    struct Case {
        const char* name;
        std::optional<WindowTheme> theme;
        QColor backdrop, bar, panel;
    };
    QWidget probe;
    const QColor system = probe.palette().color(QPalette::Window);
    // With no theme, the backdrop and panel paint nothing and stay white, while the bar takes the
    // system window colour. At opacity 0.8 the bar stays opaque although the other two let white
    // through.
    const Case cases[] = {
        {"none", std::nullopt, white, system, white},
        {"solid", solid, background, background, background},
        {"solid 0.8", seeThrough, over(seeThrough->paneFill(), white), background, over(seeThrough->paneFill(), white)},
        {"glass", glass, glassFill, glassFill, glassFill},
    };
    for (const Case& c : cases) {
        QWidget window;
        // Set before the backgrounds are created, so they must pick up a theme already in force.
        // The next test covers a theme that arrives later.
        ViewEnvironment::setWindowTheme(window, c.theme);
        auto* backdrop = new QWidget(&window);
        new WindowBackdropBackground(*backdrop);
        auto* bar = new QWidget(&window);
        new WindowBarBackground(*bar);
        auto* panel = new QWidget(&window);
        new WindowPanelBackground(*panel);
        for (QWidget* widget : {backdrop, bar, panel}) widget->resize(20, 20);
        EXPECT_TRUE(near(pixel(*backdrop, {10, 10}), c.backdrop)) << c.name;
        EXPECT_TRUE(near(pixel(*bar, {10, 10}), c.bar)) << c.name;
        EXPECT_TRUE(near(pixel(*panel, {10, 10}), c.panel)) << c.name;
    }
}

TEST(WindowChrome, APanelFillsAndDropsScrollBackgroundsOnlyUnderATheme) {
    QWidget window;
    auto* panel = new QWidget(&window);
    auto* list = new QListView(panel);
    // A policy unlike the Expanding one a theme brings, so the test can tell that the panel's own
    // policy comes back once the theme is gone.
    panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    new WindowPanelBackground(*panel);
    EXPECT_EQ(panel->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_TRUE(list->viewport()->autoFillBackground());
    ViewEnvironment::setWindowTheme(window, theme(WindowMaterial::solid, 0.8));
    EXPECT_EQ(panel->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(panel->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_FALSE(list->viewport()->autoFillBackground());
    ViewEnvironment::setWindowTheme(window, std::nullopt);
    EXPECT_EQ(panel->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_TRUE(list->viewport()->autoFillBackground());
}

TEST(WindowChrome, TranslucencyLeavesAnOpaqueWindowAlone) {
    QWidget window;
    QPalette custom = window.palette();
    custom.setColor(QPalette::Window, Qt::magenta);
    window.setPalette(custom);
    auto* probe = new QWidget(&window);
    auto* translucency = new WindowTranslucency(*probe);
    // Turning off what was never on must not touch the window's own palette.
    translucency->setTranslucent(false);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::magenta));
    translucency->setTranslucent(true);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    translucency->setTranslucent(false);
    EXPECT_FALSE(window.testAttribute(Qt::WA_TranslucentBackground));
    // After a real on and off, the window ends with the application's colour, not the magenta it
    // had before.
    EXPECT_EQ(window.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
}

TEST(WindowChrome, DividerLinesHideAtOnceAndAgainAfterTheLastChange) {
    Platform::FakeMainExecutor executor;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* splitter = new QSplitter(&window);
    // QSplitter makes one handle per widget, so three widgets give three handles, the first of
    // them hidden.
    for (int i = 0; i < 3; ++i) splitter->addWidget(new QWidget);
    layout->addWidget(splitter);
    auto* probe = new QWidget(&window);
    SplitDividerLines lines(*probe, executor);
    // Searches below this window alone, so handles in another window never enter the list.
    const auto opacities = [&] {
        QList<double> found;
        for (auto* handle : window.findChildren<QSplitterHandle*>())
            found.append(SplitDividerLines::handleOpacity(*handle));
        return found;
    };
    lines.setHidden(true);
    EXPECT_EQ(opacities(), QList<double>({0, 0, 0}));  // the first handle too, which a splitter never shows
    EXPECT_TRUE(lines.hasPendingPass());
    splitter->addWidget(new QWidget);  // a handle made after the first pass
    // The new handle keeps opacity 1 until the delayed pass, which is due exactly 300 ms after the
    // change: still waiting at 299, done one step later.
    executor.advance(299ms);
    EXPECT_EQ(opacities().last(), 1);
    executor.advance(1ms);
    EXPECT_EQ(opacities(), QList<double>({0, 0, 0, 0}));
    EXPECT_FALSE(lines.hasPendingPass());
    lines.setHidden(true);  // unchanged: no work, nothing scheduled
    EXPECT_FALSE(lines.hasPendingPass());

    QWidget other;
    auto* elsewhere = new QSplitter(&other);
    elsewhere->addWidget(new QWidget);
    elsewhere->addWidget(new QWidget);
    // Emitted by hand to stand for a drag. While the lines are hidden, a move schedules another
    // pass.
    emit splitter->splitterMoved(10, 1);
    EXPECT_TRUE(lines.hasPendingPass());
    executor.advance(300ms);
    lines.setHidden(false);
    // Read without advancing the executor, so showing the lines again must take effect at once on
    // all four handles.
    EXPECT_EQ(opacities(), QList<double>({1, 1, 1, 1}));
}

TEST(WindowChrome, APaneIsACardOnlyOnGlass) {
    for (const auto& [name, windowTheme, isCard] :
         {std::tuple{"none", std::optional<WindowTheme>(), false},
          std::tuple{"solid", theme(WindowMaterial::solid, std::nullopt), false},
          std::tuple{"glass", theme(WindowMaterial::glass, 0.9), true}}) {
        QWidget window;
        ViewEnvironment::setWindowTheme(window, windowTheme);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* card = new PaneCard(new QWidget);
        layout->addWidget(card);
        window.resize(200, 120);
        window.show();
        // Lets the layout run, so that the geometry read below is final.
        QApplication::processEvents();
        EXPECT_EQ(card->isCard(), isCard) << name;
        // A card insets its content by 6 at the left, right and bottom and by 0 at the top: 200 -
        // 12 = 188 wide and 120 - 6 = 114 high. Without a card, the content fills the pane.
        EXPECT_EQ(card->content()->geometry(), isCard ? QRect(6, 0, 188, 114) : QRect(0, 0, 200, 120)) << name;
        // Only a card clips its content with a mask.
        EXPECT_EQ(card->content()->mask().isEmpty(), !isCard) << name;
        if (!isCard) {
            EXPECT_EQ(pixel(*card, {100, 117}), QColor(Qt::white)) << name;
            continue;
        }
        // Uses the 0.9 given to the glass theme above. int(0.9 * 255) cuts 229.5 to 229, a
        // difference that near() absorbs.
        const QColor fill = over(QColor(windowTheme->background.red(), windowTheme->background.green(),
                                        windowTheme->background.blue(), int(0.9 * 255)),
                                 Qt::white);
        EXPECT_TRUE(near(pixel(*card, {100, 60}), fill));
        // The content ends at row 113, so row 116 lies in the bottom inset, where only the shadow
        // can darken the white.
        const QColor shadow = pixel(*card, {100, 116});
        EXPECT_LT(shadow.lightness(), 255);                 // the lift shows below the card
        EXPECT_GT(shadow.lightness(), 215);                 // and is faint
        EXPECT_EQ(pixel(*card, {0, 60}).lightness(), 255);  // past its blur, nothing
    }
}
