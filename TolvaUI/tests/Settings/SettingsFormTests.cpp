/*
 * Checks how a settings form lays out its sections, rows and hairlines, and how it follows stored
 * preferences and the interface style while it is alive. Each test builds a form or a bare section
 * on its own defaults file and style, then changes a default, the style or a row's visibility.
 * Results are read back from the widgets, after a pass of the event loop where layout or
 * visibility has to settle.
 */
#include "Platform/UserDefaults.h"
#include "TolvaUI/Settings/SettingsCandidate.h"
#include "TolvaUI/Settings/SettingsForm.h"
#include "TolvaUI/Settings/SettingsSwitch.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Form : ::testing::Test {
    // Declared before the defaults because members are built in order: their path comes from this
    // folder, which must exist first and is removed last.
    QTemporaryDir dir;
    Platform::UserDefaults defaults{dir.filePath("defaults.ini")};
    InterfaceStyle style;

    // Made without a parent. Once added, the label sits in a frame that is its parent widget,
    // which the hidden-row test relies on.
    static QWidget* row() { return new QLabel("row"); }
    // Layout runs through posted events, so geometry read before the event loop has turned would
    // be stale.
    static void settle(QWidget& widget, int width) {
        widget.resize(width, 600);
        widget.show();
        QCoreApplication::processEvents();
    }
};

TEST_F(Form, RulesSectionsOffAsTheirHeadersAndRowsAsk) {
    struct Case {
        const char* header;
        int rows;
        int customLines;
        int groupedLines;
    };
    // In the first design a header brings one line below it and each row one more, so three rows
    // give 1 + 3 = 4. Without a header, or when grouped, lines stand only between rows: 3 - 1 = 2.
    const Case cases[] = {
        {"", 1, 0, 0},                               // a lone row, no line at all
        {"General", 1, 2, 0},                        // header, line, row, line
        {"General", 3, 4, 2}, {"General", 0, 0, 0},  // the header alone
        {"", 3, 2, 2},                               // lines only between rows
    };
    for (const Case& c : cases) {
        SettingsFormSection section(c.header, {}, style);
        for (int i = 0; i < c.rows; ++i) section.addRow(row());
        EXPECT_EQ(section.hairlineCount(), c.customLines) << c.header << " " << c.rows;
        // The same section is switched in place, so the count has to be worked out afresh from its
        // rows.
        section.setCandidate(SettingsFormCandidate::grouped);
        EXPECT_EQ(section.hairlineCount(), c.groupedLines) << c.header << " " << c.rows;
        EXPECT_EQ(section.rows().size(), c.rows);
    }
}

// A row its owner hides (a button shown only when it has something to do, a list folded
// away) leaves no empty bordered row behind, before or after the form shows.
TEST_F(Form, ARowHiddenByItsOwnerTakesItsFrameAndLinesAlong) {
    // Hidden before the show, the row's frame must never appear; hidden afterwards, a frame
    // already on screen has to react.
    for (const bool shownFirst : {false, true}) {
        SCOPED_TRACE(shownFirst ? "hidden after the form shows" : "hidden before");
        SettingsForm form(defaults, style);
        SettingsFormSection* section = form.addSection("Font");
        QWidget* first = row();
        QWidget* optional = row();
        section->addRow(first);
        section->addRow(optional);
        if (shownFirst) settle(form, 600);
        optional->hide();
        settle(form, 600);
        const auto frameOf = [](QWidget* content) { return content->parentWidget(); };
        EXPECT_TRUE(frameOf(first)->isVisible());
        EXPECT_FALSE(frameOf(optional)->isVisible());
        EXPECT_EQ(section->hairlineCount(), 2) << "above and below the one row";
        optional->show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(frameOf(optional)->isVisible());
        EXPECT_EQ(section->hairlineCount(), 3);
    }
}

TEST_F(Form, KeepsItsColumnAtTheLeadingSideAtMost680Wide) {
    SettingsForm form(defaults, style);
    form.addSection("General")->addToggle("Keep awake", true, {"While agents work."});
    settle(form, 1000);
    // The column starts at x 0 instead of being centred. Its height depends on the content, so it
    // is compared with itself and only the other three values are tested.
    EXPECT_EQ(form.column()->geometry(), QRect(0, 0, 680, form.column()->height()));
    settle(form, 500);
    EXPECT_EQ(form.column()->width(), 500);
    const QWidget* section = form.column()->findChild<SettingsFormSection*>();
    EXPECT_EQ(section->x(), 28);  // the side padding stays
    EXPECT_EQ(section->y(), 24);
}

TEST_F(Form, SwitchesDesignWhenTheStoredCandidateChanges) {
    SettingsForm form(defaults, style);
    SettingsFormSection* section = form.addSection("Window");
    section->addRow(row());
    section->addRow(row());
    // The rows are QLabels too, so this relies on the search meeting the header before them.
    const auto header = [&] { return section->findChild<QLabel*>()->text(); };
    // Nothing is stored yet, so this is the default design.
    EXPECT_EQ(form.candidate(), 2);
    EXPECT_EQ(header(), "WINDOW");
    EXPECT_EQ(section->hairlineCount(), 3);
    // The form is not told and no events are processed in between: it must follow the stored value
    // by itself, at once.
    defaults.setValue(SettingsFormCandidate::key, 1);
    EXPECT_EQ(form.candidate(), 1);
    EXPECT_EQ(header(), "Window");
    EXPECT_EQ(section->hairlineCount(), 1);
    defaults.setValue(SettingsFormCandidate::key, 0);  // anything but 1 is the custom design
    EXPECT_EQ(section->hairlineCount(), 3);
}

TEST_F(Form, TogglesTakeTheSettingsTintAsTheStyleChanges) {
    SettingsForm form(defaults, style);
    SettingsSwitch* toggle = form.addSection()->addToggle("Copy on select", false);
    EXPECT_EQ(toggle->tint(), std::nullopt);
    EXPECT_EQ(toggle->onColor(), InterfaceStyle::platformAccentColor());
    style.update("Gruvbox Dark");
    // An assertion rather than an expectation, because the next line dereferences the style.
    ASSERT_TRUE(style.style());
    EXPECT_EQ(toggle->tint(), settingsSwitchTint(style.style()->accent));
    toggle->click();
    EXPECT_TRUE(toggle->isChecked());
}

}  // namespace
