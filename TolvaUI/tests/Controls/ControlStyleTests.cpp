/*
 * Draws a themed settings pane through a ControlStyle and checks the rendered pixels against the
 * theme's colours. Pane builds and shows the window, indicatorColors counts the colours inside one
 * button's mark, and two helpers judge those counts by contrast or by closeness to a wanted
 * colour. The test runs once for a dark and once for a light theme, then turns to the scroll bar's
 * width, arrow area, background and knob. The style is created before the panes because widgets
 * borrow a style without owning it.
 */
#include "TolvaUI/Controls/ControlStyle.h"

#include "TolvaUI/Chrome/ColorScheme.h"
#include "TolvaUI/Controls/SeeThroughScroll.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A settings pane as the application shows one: its scheme's palette, the theme handed down,
// radio buttons and check boxes on and off in a scroll area too short for them.
struct Pane {
    QWidget window;
    QScrollArea* scroll;
    QList<QRadioButton*> radios;
    QList<QCheckBox*> boxes;

    Pane(const QString& themeName, QStyle& style) {
        const auto theme = applyBuiltInPaneTheme(window, themeName);
        EXPECT_TRUE(theme);
        QPalette scheme = ColorScheme::palette(theme->isDark);
        // The theme's background replaces the scheme's window colour, and the test reads this same
        // palette entry back as the ground.
        scheme.setColor(QPalette::Window, theme->background);
        window.setPalette(scheme);
        scroll = new QScrollArea(&window);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* content = new QWidget;
        auto* rows = new QVBoxLayout(content);
        for (const char* title : {"Merge", "Rebase"}) radios << new QRadioButton(title, content);
        for (const char* title : {"Run it first", "Delete local copies", "Checkout branch"})
            boxes << new QCheckBox(title, content);
        for (QAbstractButton* button : radios) rows->addWidget(button);
        for (QAbstractButton* button : boxes) rows->addWidget(button);
        rows->addStretch();
        // Taller than the pane: its scroll bar shows.
        content->setMinimumHeight(400);
        radios[1]->setChecked(true);
        boxes[0]->setChecked(true);
        boxes[2]->setEnabled(false);
        SeeThroughScroll::setContent(*scroll, content);
        scroll->setWidgetResizable(true);
        // Qt does not hand a widget's style down to its children, so the descendants get it one by
        // one. This has to follow setContent, or the buttons would not be found under the window.
        for (QWidget* each : window.findChildren<QWidget*>()) each->setStyle(&style);
        // Leaves a margin of 12 all round: 12 + 300 + 12 = 324 and 12 + 150 + 12 = 174, the
        // window's size below.
        scroll->setGeometry(12, 12, 300, 150);
        window.resize(324, 174);
        window.show();
        // An ASSERT cannot be used in a constructor, so a failure here is recorded and the test
        // goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

// The colours a button's indicator shows, in the window.
QHash<QRgb, int> indicatorColors(QWidget& window, QAbstractButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    const bool radio = qobject_cast<QRadioButton*>(&button);
    const QRect indicator = button.style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, &button);
    // The rectangle is in the button's coordinates and is mapped to the window's. Grabbing the
    // window rather than the button keeps the pane's background behind the mark.
    const QImage shot = window.grab(QRect(button.mapTo(&window, indicator.topLeft()), indicator.size())).toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) ++counts[shot.pixel(x, y)];
    return counts;
}

double farthestLightness(const QHash<QRgb, int>& colors, const QColor& ground) {
    double most = 0;
    // HSL lightness runs from 0 to 1, so one strongly contrasting pixel is enough; an empty set
    // gives 0.
    for (const QRgb each : colors.keys())
        most = std::max(most, double(std::abs(QColor(each).lightnessF() - ground.lightnessF())));
    return most;
}

bool shows(const QHash<QRgb, int>& colors, const QColor& wanted) {
    for (const QRgb each : colors.keys()) {
        const QColor shown(each);
        // The three channel differences are summed: off by 2 in each gives 6 and matches, off by
        // 3, 3 and 1 gives 7 and does not.
        if (std::abs(shown.red() - wanted.red()) + std::abs(shown.green() - wanted.green()) +
                std::abs(shown.blue() - wanted.blue()) <=
            6)
            return true;
    }
    return false;
}

}  // namespace

TEST(ControlStyle, RadioButtonsCheckBoxesAndScrollBarsDrawFromTheTheme) {
    ControlStyle style;
    for (const QString themeName : {"Default Dark", "Default Light"}) {
        SCOPED_TRACE(themeName.toStdString());
        Pane pane(themeName, style);
        const QColor ground = pane.window.palette().color(QPalette::Window);
        const QColor accent = InterfaceStyle::shared().accentColor();
        // These two are unchecked and enabled; the disabled third box is left out.
        for (QAbstractButton* button : QList<QAbstractButton*>{pane.radios[0], pane.boxes[1]})
            EXPECT_GT(farthestLightness(indicatorColors(pane.window, *button), ground), 0.2)
                << button->text().toStdString() << ": an empty mark stands apart from the pane";
        for (QAbstractButton* button : QList<QAbstractButton*>{pane.radios[1], pane.boxes[0]})
            EXPECT_TRUE(shows(indicatorColors(pane.window, *button), accent))
                << button->text().toStdString() << ": a chosen mark is filled with the accent";

        QScrollBar* bar = pane.scroll->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->width(), ControlStyle::scrollBarExtent);
        // The option is filled by hand because the scroll bar's own initStyleOption is protected.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.pageStep = bar->pageStep();
        EXPECT_TRUE(style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar).isEmpty())
            << "no arrow buttons";
        const QColor ink = ViewEnvironment::ink(*bar, InkLevel::primary);
        // The knob is expected as 30% ink over 70% ground: white ink on black gives 0.3 per
        // channel, about 77 of 255. The tolerance in shows absorbs the rounding.
        const QColor knob =
            QColor::fromRgbF(ground.redF() * 0.7f + ink.redF() * 0.3f, ground.greenF() * 0.7f + ink.greenF() * 0.3f,
                             ground.blueF() * 0.7f + ink.blueF() * 0.3f);
        const QHash<QRgb, int> barColors = shownColors(pane.window, *bar);
        EXPECT_EQ(shownGround(pane.window, *bar), ground) << "no groove of its own";
        EXPECT_TRUE(shows(barColors, knob)) << "a knob in the pane's ink";
        // The spaces of the theme name become hyphens, as in control-style-Default-Dark.
        snapWidget(pane.window, QStringLiteral("control-style-%1").arg(themeName).replace(u' ', u'-'));
    }
}
