/*
 * Opens the whole preferences view on temporary defaults and drives it as a user would, through
 * clicks, typed text and picker choices. The pane on show follows a value in the defaults: tests
 * write that value or click a sidebar row, then read the view's page and content. Choices made in
 * a pane are checked where they end up, in the defaults, in the appearance model or in the fake
 * updater. Several tests also take snapshots, and some measure widgets to find text or tiles that
 * are cut off.
 */
#include "Preferences/PreferencesView.h"

#include "Preferences/AppearancePane.h"
#include "Preferences/GeneralPane.h"
#include "Preferences/SettingsSidebar.h"
#include "Preferences/TerminalPane.h"
#include "Preferences/ThemeTiles.h"
#include "Preferences/tests/ViewFixture.h"
#include "TolvaCore/Settings/AppUpdates.h"
#include "TolvaCore/Settings/SmallSettings.h"
#include "TolvaCore/Theme/CodeColors.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Settings/SettingsForm.h"
#include "TolvaUI/Settings/SettingsPage.h"
#include "TolvaUI/Settings/SettingsSwitch.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QToolButton>

namespace {

// Records what the view asks of the updater. A write goes to the list and leaves the automatic
// flag as the test set it, so a test can count the writes and see their values.
class FakeUpdates final : public AppUpdates {
public:
    bool checksAutomatically() const override { return automatic; }
    void setChecksAutomatically(bool on) override { written << on; }
    void checkNow() override { ++checks; }
    bool automatic = false;
    QList<bool> written;
    int checks = 0;
};

// Two panes of other modules stand in as labels; the phone and the account leave theirs out.
struct LabelPanes : PreferencesView::Panes {
    // The label has no parent yet, so it is freed only once the caller gives it one or deletes it.
    QWidget* agentsSection() override { return new QLabel(QStringLiteral("agents section")); }
    QWidget* machinesPane() override { return new QLabel(QStringLiteral("machines pane")); }
};

// The view is declared last and so destroyed first, before the updater and panes it was given and
// before the defaults, style and model of the base.
struct PreferencesFixture : ViewFixture {
    FakeUpdates updates;
    LabelPanes panes;
    std::unique_ptr<PreferencesView> view;

    PreferencesView& open(const QString& themeName, bool withUpdates = false) {
        // The model has to exist before the view, which is built on it. Calling themed also brings
        // the style to the same theme, so the view is drawn in matching colours from the start.
        AppearanceModel& model = themed(themeName);
        AppInfo info(QStringLiteral("org.tolva.Tolva"), QStringLiteral("Tolva"), QStringLiteral("2.3.0"),
                     QStringLiteral("45"), AppEnvironment::prod, QStringLiteral("beta"));
        view = std::make_unique<PreferencesView>(info, QDir(home.path()).filePath(QStringLiteral("support")),
                                                 withUpdates ? &updates : nullptr, model, defaults, style, panes);
        view->resize(840, 600);
        view->show();
        // Layout and other posted events are delivered here, so a test can read sizes as soon as
        // this returns.
        settle();
        return *view;
    }
};

QStringList rowTitles(const PreferencesView& view) {
    QStringList titles;
    for (const SettingsSidebarRow* row : view.paneList()->rows()) titles << SettingsPanes::title(row->pane());
    return titles;
}

// The widgets around the widget up to the content of the scroll area it lies in: any of them
// would cut off what lies outside it.
QList<const QWidget*> scrolledAround(const QWidget& widget) {
    QList<const QWidget*> around;
    // A scroll area holds a viewport, and the viewport holds the content. The walk stops when the
    // grandparent is a scroll area, so the content is the last widget in the list and the
    // viewport, which is meant to cut things off, stays out. With no scroll area around, the walk
    // runs up to the window.
    for (const QWidget* each = widget.parentWidget(); each; each = each->parentWidget()) {
        around << each;
        const QWidget* viewport = each->parentWidget();
        if (viewport && qobject_cast<const QScrollArea*>(viewport->parentWidget())) break;
    }
    return around;
}

}  // namespace

TEST(PreferencesView, TheSidebarListsTheAccountRowAndFourGroups) {
    PreferencesFixture fixture;
    PreferencesView& view = fixture.open(QStringLiteral("Default Dark"));
    EXPECT_EQ(rowTitles(view), (QStringList{"Account", "General", "Appearance", "Terminal", "Agents", "Projects",
                                            "Remote Machines", "Mobile"}));
    EXPECT_EQ(view.paneList()->groupCount(), 4);
    EXPECT_EQ(view.pane(), SettingsPane::general);
    // Row 0 is the account row, so General, the pane shown when nothing is stored, is row 1.
    EXPECT_TRUE(view.paneList()->rows()[1]->isChecked());
    // The line is put together from the app info: the name, the version 2.3.0, the channel beta
    // with a capital, and the build 45 in brackets.
    EXPECT_EQ(view.versionLine(), QStringLiteral("Tolva 2.3.0 Beta (45)"));
    EXPECT_EQ(view.minimumSize(), QSize(720, 480));
    EXPECT_EQ(view.splitter()->widget(0)->width(), PreferencesView::sidebarIdealWidth);
}

TEST(PreferencesView, WritingThePaneSwitchesTheOpenWindow) {
    PreferencesFixture fixture;
    PreferencesView& view = fixture.open(QStringLiteral("Default Dark"));
    QWidget* general = view.paneContent();
    SettingsPanes::select(fixture.defaults, SettingsPane::machines);
    // Nothing is settled between the write and this check, so the view has to follow the defaults
    // at once.
    EXPECT_EQ(view.pane(), SettingsPane::machines);
    EXPECT_EQ(qobject_cast<QLabel*>(view.paneContent())->text(), QStringLiteral("machines pane"));
    EXPECT_EQ(view.page()->titleLabel()->text(), QStringLiteral("Remote Machines"));
    fixture.settle();
    // Settling also delivers deferred deletes, so the old pane may be gone by now. Its pointer is
    // only compared here and must not be followed.
    EXPECT_FALSE(general == view.paneContent());
    // A click on a row writes its pane; the account row shows the Account pane.
    QTest::mouseClick(view.paneList()->rows().first(), Qt::LeftButton);
    EXPECT_EQ(fixture.defaults.value(SettingsPanes::storageKey).toString(), QStringLiteral("account"));
    EXPECT_EQ(view.page()->titleLabel()->text(), QStringLiteral("Account"));
    // Bytes that are no pane show General.
    fixture.defaults.setValue(SettingsPanes::storageKey, QByteArray("\xff\x01"));
    EXPECT_EQ(view.pane(), SettingsPane::general);
}

TEST(PreferencesView, SearchFiltersTheRowsAndKeepsThePane) {
    PreferencesFixture fixture;
    PreferencesView& view = fixture.open(QStringLiteral("Default Dark"));
    QLineEdit* field = view.searchField()->field();
    QTest::keyClicks(field, QStringLiteral("ssh mobile"));
    // Each word belongs to some pane, but no single pane has both, and a pane must match the whole
    // query to keep its row.
    EXPECT_TRUE(view.paneList()->rows().isEmpty());
    ASSERT_TRUE(view.paneList()->noResults());
    EXPECT_TRUE(view.searchField()->clearButton()->isVisibleTo(&view));
    snapWidget(view, ViewFixture::galleryName(QStringLiteral("search-none"), QStringLiteral("Default Dark")));
    field->clear();
    QTest::keyClicks(field, QStringLiteral("Font"));
    EXPECT_EQ(rowTitles(view), QStringList{"Terminal"});
    // The General row is filtered out of the sidebar at this point, yet its pane stays open:
    // searching changes the rows and not the choice.
    EXPECT_EQ(view.pane(), SettingsPane::general);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(view.paneList()->groupCount(), 4);
}

TEST(PreferencesView, EveryPaneUnderBothThemes) {
    for (const QString& themeName : galleryThemes()) {
        SCOPED_TRACE(themeName.toStdString());
        PreferencesFixture fixture;
        // The updater is passed in so that the snapshot of the General pane includes its update
        // controls.
        PreferencesView& view = fixture.open(themeName, true);
        for (SettingsPane pane : SettingsPanes::all) {
            SettingsPanes::select(fixture.defaults, pane);
            fixture.settle();
            // Stops before the snapshot, which would otherwise store the wrong pane under this
            // name.
            ASSERT_EQ(view.pane(), pane);
            snapWidget(view, ViewFixture::galleryName(SettingsPanes::rawValue(pane), themeName));
        }
    }
}

TEST(PreferencesView, EveryPickerShowsItsChoiceWhole) {
    PreferencesFixture fixture;
    PreferencesView& view = fixture.open(QStringLiteral("Default Dark"));
    // Counts the pickers that were really measured, so the test cannot pass by finding none.
    int pickers = 0;
    for (SettingsPane pane : SettingsPanes::all) {
        SCOPED_TRACE(SettingsPanes::rawValue(pane).toStdString());
        SettingsPanes::select(fixture.defaults, pane);
        fixture.settle();
        for (SettingsPicker* picker : view.paneContent()->findChildren<SettingsPicker*>()) {
            // Pickers that are not on show are skipped, as their width need not be the one they
            // get when shown.
            if (!picker->isVisible()) continue;
            ++pickers;
            // What the picker draws beside its chevron.
            const int room = picker->width() - Style::Settings::pickerGap - Style::Settings::pickerChevron;
            for (int i = 0; i < picker->count(); ++i) {
                const QString choice = picker->itemText(i);
                // Elided text equals the original only when it fits the room. Each item is tried
                // and not just the current one, because the user may choose any of them.
                EXPECT_EQ(picker->fontMetrics().elidedText(choice, Qt::ElideRight, room), choice)
                    << picker->accessibleName().toStdString();
            }
        }
    }
    EXPECT_GT(pickers, 3);
}

// In the settings window the Appearance pane scrolls: every tile there is as tall as its picture
// and its name need, also a user's theme alone in the last row of a grid and in "My Themes".
TEST(PreferencesView, EveryThemeTileShowsItsNameWhole) {
    PreferencesFixture fixture;
    fixture.writeTheme(makeTheme(QStringLiteral("Default Dark Copy"), QStringLiteral("#101010")));
    PreferencesView& view = fixture.open(QStringLiteral("Default Dark"));
    // The model must have read the new file before the theme is selected and the pane is opened.
    awaitDone(fixture.model->reloadThemes());
    fixture.model->selectTheme(QStringLiteral("Default Dark Copy"));
    SettingsPanes::select(fixture.defaults, SettingsPane::appearance);
    fixture.settle();
    // Tiles are made as they come into sight: the pane is looked at a screen at a time.
    auto* pane = qobject_cast<QAbstractScrollArea*>(view.paneContent());
    ASSERT_TRUE(pane);
    QScrollBar& bar = *pane->verticalScrollBar();
    QSet<QString> seen;  // each tile by its name and grid
    // Moves down one page at a time and clamps to the end: with a maximum of 1000 and a page of
    // 400 the stops are 0, 400, 800 and 1000. The maximum is read afresh on each turn, as it can
    // change while tiles are made. A pane that needs no scrolling gets one pass.
    for (int value = 0;; value = std::min(bar.maximum(), value + bar.pageStep())) {
        bar.setValue(value);
        fixture.settle();
        for (const ThemeTileButton* tile : view.paneContent()->findChildren<ThemeTileButton*>()) {
            if (tile->isHidden()) continue;
            // The parent's address tells the grids apart, so one theme shown in two grids counts
            // twice.
            seen.insert(QStringLiteral("%1 in %2").arg(tile->theme().name).arg(quintptr(tile->parentWidget())));
            // The height a tile needs depends on its width, so it is asked for at the width the
            // layout gave it.
            EXPECT_GE(tile->height(), tile->heightForWidth(tile->width())) << tile->theme().name.toStdString();
            // A tile can have its full height and still be cut off by a widget around it, so its
            // rectangle is mapped into each of them and must lie wholly inside.
            for (const QWidget* around : scrolledAround(*tile))
                EXPECT_TRUE(around->rect().contains(QRect(tile->mapTo(around, QPoint()), tile->size())))
                    << tile->theme().name.toStdString() << " ends at "
                    << tile->mapTo(around, QPoint(0, tile->height())).y() << " in a "
                    << around->metaObject()->className() << " " << around->height() << " high";
        }
        // Leaves only after the tiles at the very end have been checked.
        if (value == bar.maximum()) break;
    }
    EXPECT_GT(seen.size(), 11) << "the user's theme is in its grid and in My Themes";
    bar.setValue(0);
    fixture.settle();
    snapWidget(view, QStringLiteral("preferences-appearance-window"));
}

TEST(GeneralPane, UpdatesIdentityAndKeepingAwake) {
    PreferencesFixture fixture;
    fixture.updates.automatic = true;
    PreferencesView& view = fixture.open(QStringLiteral("Default Dark"), true);
    auto* general = qobject_cast<GeneralPane*>(view.paneContent());
    ASSERT_TRUE(general);
    // The on-screen read flips the toggle on, and that goes back to the updater once.
    EXPECT_EQ(fixture.updates.written, QList<bool>{true});
    // The button is found by its text; if none matches, the pointer stays null and the assertion
    // ends the test before the click.
    QPushButton* check = nullptr;
    for (auto* button : general->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Check for Updates…")) check = button;
    ASSERT_TRUE(check);
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_EQ(fixture.updates.checks, 1);
    // The prefix "Version " is eight characters long with its space, so the test does not depend
    // on the number of the build under test.
    EXPECT_EQ(GeneralPane::versionText(AppInfo::development()).left(8), QStringLiteral("Version "));
    SettingsSwitch* awake = nullptr;
    for (auto* toggle : general->findChildren<SettingsSwitch*>())
        if (toggle->accessibleName() == QStringLiteral("Keep This Computer Awake")) awake = toggle;
    ASSERT_TRUE(awake);
    EXPECT_FALSE(awake->isChecked());
    QTest::mouseClick(awake, Qt::LeftButton);
    EXPECT_TRUE(KeepAwake::isEnabled(fixture.defaults));
}

TEST(TerminalPane, SettingsStoreAtOnceAndTheFontWritesThroughTheModel) {
    PreferencesFixture fixture;
    PreferencesView& view = fixture.open(QStringLiteral("Default Dark"));
    SettingsPanes::select(fixture.defaults, SettingsPane::terminal);
    auto* terminal = qobject_cast<TerminalPane*>(view.paneContent());
    ASSERT_TRUE(terminal);
    EXPECT_EQ(terminal->quitPicker()->currentText(), QStringLiteral("Keep Running in Background"));
    QStringList texts;
    for (const QLabel* label : terminal->findChildren<QLabel*>()) texts << label->text();
    // The text goes on with something in brackets that is left open here. Exactly one label may
    // carry it.
    EXPECT_TRUE(
        texts.filter("To stop everything this time, hold Alt and choose Quit and Stop All Terminals (").size() == 1)
        << "the item shows only with Alt held: " << texts.join(u'|').toStdString();
    terminal->quitPicker()->setCurrentIndex(2);
    // Setting the index from code does not count as a user's choice in a combo box, so the signal
    // for one is sent by hand. The value is then stored at once.
    emit terminal->quitPicker()->activated(2);
    EXPECT_EQ(fixture.defaults.value(QuitBehaviors::key).toString(), QStringLiteral("stopAll"));
    FontSection* font = terminal->fontSection();
    EXPECT_EQ(font->sizeLabel()->text(), QStringLiteral("13 pt"));
    EXPECT_FALSE(font->defaultFontButton()->isVisibleTo(terminal));
    // No bordered row stands empty: a row whose content is hidden (the default font's button, the
    // folded character variants) is hidden with it.
    const auto expectNoEmptyRow = [terminal] {
        // The parent of a row's widget is its bordered frame. Both must be shown or both hidden: a
        // shown frame around a hidden widget is the empty row this looks for.
        for (const SettingsFormSection* section : terminal->findChildren<SettingsFormSection*>())
            for (QWidget* row : section->rows())
                EXPECT_EQ(row->parentWidget()->isVisibleTo(terminal), row->isVisibleTo(terminal))
                    << row->metaObject()->className();
    };
    expectNoEmptyRow();
    // The window is made tall so that more of the rows fit in the snapshot, and is put back before
    // the test goes on.
    view.resize(840, 1800);
    fixture.settle();
    snapWidget(view, ViewFixture::galleryName(QStringLiteral("terminal-rows"), QStringLiteral("Default Dark")));
    view.resize(840, 600);
    for (int step = 0; step < 20; ++step) font->stepSize(1);
    // Starting from 13, eleven steps of one point reach 24, and the remaining nine must change
    // nothing: 24 is the upper limit.
    EXPECT_EQ(fixture.model->settings().fontSize, 24.0);
    EXPECT_EQ(font->sizeLabel()->text(), QStringLiteral("24 pt"));
    EXPECT_TRUE(font->defaultFontButton()->isVisibleTo(terminal));
    expectNoEmptyRow();
    QTest::mouseClick(font->defaultFontButton(), Qt::LeftButton);
    // Going back to the default removes the stored size instead of writing 13, so the setting
    // follows the default again and the button hides.
    EXPECT_EQ(fixture.model->settings().fontSize, std::nullopt);
    EXPECT_FALSE(font->defaultFontButton()->isVisibleTo(terminal));
    EXPECT_EQ(font->familyPicker()->itemText(0), QStringLiteral("JetBrains Mono (Default)"));
}

TEST(ProjectsPane, ChoicesStoreTheirRawValues) {
    PreferencesFixture fixture;
    PreferencesView& view = fixture.open(QStringLiteral("Default Dark"));
    fixture.defaults.setValue(diffLayoutStorageKey, QStringLiteral("diagonal"));
    SettingsPanes::select(fixture.defaults, SettingsPane::projects);
    auto* projects = qobject_cast<ProjectsPane*>(view.paneContent());
    ASSERT_TRUE(projects);
    // The stored "diagonal" is no known layout, so the picker falls back to Inline.
    EXPECT_EQ(projects->diffPicker()->currentText(), QStringLiteral("Inline"));
    projects->diffPicker()->setCurrentIndex(1);
    emit projects->diffPicker()->activated(1);
    EXPECT_EQ(fixture.defaults.value(diffLayoutStorageKey).toString(), QStringLiteral("sideBySide"));
    const auto toggles = projects->findChildren<SettingsSwitch*>();
    // The count is asserted first because the toggles are then used by position.
    ASSERT_EQ(toggles.size(), 2);
    EXPECT_TRUE(toggles[0]->isChecked());
    QTest::mouseClick(toggles[0], Qt::LeftButton);
    // The fallback passed here is true, so false can only come from a value the click has stored.
    EXPECT_FALSE(storedBool(fixture.defaults, ProjectIconSettings::fromProjectKey, true));
    // The second toggle is read after the click on the first, which shows that the two do not
    // share a setting.
    EXPECT_TRUE(toggles[1]->isChecked());
}
