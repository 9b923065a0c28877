/*
 * Checks how key names turn into caps, and the sizes, colours and opacities of the filled button
 * in its two widths.
 */
#include "TolvaUI/Controls/FilledButton.h"
#include "TolvaUI/Controls/KeyHint.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <gtest/gtest.h>

TEST(KeyHint, ShowsThePlatformsKeysAsCaps) {
    // The command sign becomes Ctrl and is moved ahead of Shift, though the second case lists it
    // after.
    const std::pair<QStringList, QStringList> cases[] = {
        {{"⌘", "N"}, {"Ctrl", "N"}},
        {{"⇧", "⌘", "K"}, {"Ctrl", "Shift", "K"}},  // in the platform's order
        {{"Esc"}, {"Esc"}},                         // not a key of the table: as written
        {{}, {}},
    };
    for (const auto& [keys, caps] : cases) EXPECT_EQ(KeyHint::caps(keys), caps) << keys.join("").toStdString();
    KeyHint none({});
    EXPECT_EQ(none.sizeHint(), QSize(0, 0));
    EXPECT_EQ(none.accessibleName(), "");
    KeyHint hint({"⌘", "N"});
    // The caps are joined without a separator.
    EXPECT_EQ(hint.accessibleName(), "CtrlN");
    EXPECT_EQ(hint.sizeHint().height(), 18);
    // Two minimal caps of 18 with a gap of 3 would come to 39, so a wider hint shows that the
    // first cap has grown.
    EXPECT_GT(hint.sizeHint().width(), 18 + 3 + 18);  // "Ctrl" grows its cap past 18
}

TEST(FilledButton, SizesOpacitiesAndTheInterfaceAccent) {
    InterfaceStyle style;
    FilledButton button("Continue", false, style);
    FilledButton wide("Continue", true, style);
    EXPECT_EQ(button.sizeHint().height(), 44);
    EXPECT_EQ(wide.sizeHint().height(), 50);
    EXPECT_EQ(button.sizeHint().width(), wide.sizeHint().width() + 44);
    EXPECT_EQ(wide.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    // Before any theme is loaded the platform's accent and a white label apply; after update the
    // same button follows the style.
    EXPECT_EQ(button.fillColor(), InterfaceStyle::platformAccentColor());
    EXPECT_EQ(button.labelColor(), QColor(Qt::white));
    style.update("Gruvbox Dark");
    EXPECT_EQ(button.fillColor(), style.accentColor());
    EXPECT_EQ(button.labelColor(), style.onAccentColor());
    EXPECT_EQ(button.opacity(), 1);
    // The signal stands in for a mouse press, and finishing the transition gives the settled 0.75.
    emit button.pressed();
    button.press().finish();
    EXPECT_DOUBLE_EQ(button.opacity(), 0.75);
    button.setEnabled(false);
    // The disabled value replaces the pressed one; multiplied they would give 0.225.
    EXPECT_DOUBLE_EQ(button.opacity(), 0.3);  // pressed or not
}
