/*
 * Drives the appearance pane, its theme editor and browser, and the theme tiles as live widgets
 * over a model with a temporary themes folder. Tests act by clicking, by calling the widgets or by
 * changing the model's settings, let the event loop settle, then compare what is shown with the
 * model and the files on disk. The model's settings and its draft are the state the widgets share.
 * Animations are moved to their end by hand, and several tests also save pictures for the gallery.
 */
#include "Preferences/AppearancePane.h"

#include "Preferences/AppearancePickers.h"
#include "Preferences/EaseOut.h"
#include "Preferences/InUseBadge.h"
#include "Preferences/ThemeBrowser.h"
#include "Preferences/ThemeEditor.h"
#include "Preferences/ThemePreview.h"
#include "Preferences/ThemeTiles.h"
#include "Preferences/tests/ViewFixture.h"
#include "TolvaUI/Chrome/ColorScheme.h"
#include "TolvaUI/tests/ScriptedAlerts.h"
#include "TolvaUI/Settings/SettingsSwitch.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVariantAnimation>

#include <cmath>

namespace {

struct PaneFixture : ViewFixture {
    // Owns the pane as its child widget. As a member of the derived struct it is destroyed before
    // the ViewFixture base.
    std::unique_ptr<QWidget> window;
    AppearancePane* pane = nullptr;

    // Theme files have to be written before this call, since it loads the list once. The name must
    // be a built-in one, because the result of its look-up is dereferenced unchecked.
    AppearancePane& open(const QString& themeName, WindowMaterial material = WindowMaterial::solid) {
        AppearanceModel& model = themed(themeName, material);
        window = std::make_unique<QWidget>();
        ColorScheme::apply(TerminalTheme::builtIn(themeName)->isDark());
        applyBuiltInTheme(*window, themeName);
        pane = new AppearancePane(model, defaults, style, window.get());
        // The window has no layout, so the pane is given its size by hand, the same as the
        // window's.
        pane->setGeometry(0, 0, 720, 1400);
        window->resize(720, 1400);
        window->show();
        // Waiting for the load and then settling lets the grids fill before a test looks at them.
        awaitDone(model.reloadThemes());
        settle();
        return *pane;
    }
};

// A grid makes tiles just for cells near sight, so this is the full list of names only when the
// grid is small enough to fit there.
QStringList tileNames(const ThemeTileGrid& grid) {
    QStringList names;
    for (const ThemeTileButton* tile : grid.tiles()) names << tile->theme().name;
    return names;
}

}  // namespace

TEST(AppearancePane, GridsBadgesAndTheChosenThemes) {
    PaneFixture fixture;
    fixture.writeTheme(makeTheme(QStringLiteral("Paper"), QStringLiteral("#f6f2e8")));
    AppearancePane& pane = fixture.open(QStringLiteral("Default Dark"));
    EXPECT_EQ(tileNames(*pane.darkGrid()), fixture.model->darkThemeNames());
    EXPECT_TRUE(pane.darkBadge()->isVisibleTo(&pane));
    EXPECT_FALSE(pane.lightBadge()->isVisibleTo(&pane));
    EXPECT_TRUE(pane.customSection()->isVisibleTo(&pane));
    // A built-in theme is customized as a copy, so the button's wording differs from the "Edit"
    // shown for a user's theme further down.
    EXPECT_EQ(pane.editButton()->text(), QStringLiteral("Customize “Default Dark”…"));
    // A light user theme chosen from "My Themes" joins the light grid, selected, and the fixed
    // appearance turns light.
    ASSERT_EQ(pane.customGrid()->tiles().size(), 1);
    // The background #f6f2e8 is light, which is why a click on this tile moves the selection from
    // the dark section to the light one.
    QTest::mouseClick(pane.customGrid()->tiles().first(), Qt::LeftButton);
    fixture.settle();
    EXPECT_EQ(fixture.model->settings().appearance, ThemeAppearance::light);
    EXPECT_EQ(tileNames(*pane.lightGrid()).last(), QStringLiteral("Paper"));
    EXPECT_TRUE(pane.lightGrid()->tiles().last()->isSelected());
    EXPECT_TRUE(pane.lightBadge()->isVisibleTo(&pane));
    EXPECT_EQ(pane.modePicker()->selection(), ThemeAppearance::light);
    EXPECT_EQ(pane.editButton()->text(), QStringLiteral("Edit “Paper”…"));
    EXPECT_EQ(pane.customGrid()->tiles().first()->menuTitles(), (QStringList{"Edit…", "Delete…"}));
    // Built-in themes offer no menu, as they can be neither edited nor deleted.
    EXPECT_TRUE(pane.darkGrid()->tiles().first()->menuTitles().isEmpty());
}

TEST(AppearancePane, AMissingThemeInUseIsNamedAndSolidHidesTheGlassRows) {
    PaneFixture fixture;
    AppearancePane& pane = fixture.open(QStringLiteral("Default Dark"), WindowMaterial::glass);
    EXPECT_TRUE(pane.transparencySlider()->isVisibleTo(&pane));
    AppearanceSettings settings = fixture.model->settings();
    // The dark slot and the theme in use change together, so the settings agree with each other
    // and just the theme itself is missing.
    settings.darkTheme = QStringLiteral("Vanished");
    settings.theme = QStringLiteral("Vanished");
    fixture.model->setSettings(settings);
    // There is no settling in between: the pane follows the settings within the `setSettings`
    // call. With no theme to open, the edit button gives way to the note.
    EXPECT_FALSE(pane.editButton()->isVisibleTo(&pane));
    EXPECT_TRUE(pane.missingThemeNote()->isVisibleTo(&pane));
    EXPECT_EQ(pane.missingThemeNote()->text(),
              QStringLiteral("Theme “Vanished” wasn't found. The terminal uses Default Dark instead."));
    // The second button is the solid material, as the next check confirms.
    QTest::mouseClick(pane.materialPicker()->buttons()[1], Qt::LeftButton);
    EXPECT_EQ(fixture.model->settings().windowMaterial, WindowMaterial::solid);
    EXPECT_FALSE(pane.transparencySlider()->isVisibleTo(&pane));
    EXPECT_FALSE(pane.translucentSwitch()->isVisibleTo(&pane));
}

TEST(AppearancePane, CustomizeNamesTheCopyAndDeleteAsksFirst) {
    PaneFixture fixture;
    // Takes the first name a copy would get, so that the customized theme has to move on to
    // "Default Dark Copy 2".
    fixture.writeTheme(makeTheme(QStringLiteral("Default Dark Copy"), QStringLiteral("#101010")));
    AppearancePane& pane = fixture.open(QStringLiteral("Default Dark"));
    pane.customize();
    ASSERT_TRUE(pane.editor());
    EXPECT_EQ(pane.editor()->workingCopy().name, QStringLiteral("Default Dark Copy 2"));
    // Rejecting the sheet also has to clear the draft, or the terminal would keep showing the
    // preview.
    pane.editor()->reject();
    fixture.settle();
    EXPECT_FALSE(fixture.model->draft());

    // Created before the request so that it catches the alert and can answer it by button title.
    ScriptedAlerts alerts;
    pane.requestDelete(QStringLiteral("Default Dark Copy"));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().title, QStringLiteral("Delete “Default Dark Copy”?"));
    EXPECT_EQ(alerts.shown.front().message, QStringLiteral("This can't be undone."));
    EXPECT_EQ(buttonTitles(alerts.shown.front()), (QStringList{"Delete", "Cancel"}));
    alerts.answer(QStringLiteral("Cancel"));
    // Cancel forgets the pending name and leaves the file; the same request can then be made
    // again.
    EXPECT_FALSE(pane.pendingDelete());
    EXPECT_EQ(fixture.model->customThemes().size(), 1);
    pane.requestDelete(QStringLiteral("Default Dark Copy"));
    alerts.answer(QStringLiteral("Delete"));
    fixture.settle();
    EXPECT_TRUE(fixture.model->customThemes().isEmpty());
    // The section disappears with its last theme.
    EXPECT_FALSE(pane.customSection()->isVisibleTo(&pane));
}

TEST(AppearancePane, ScreenshotsUnderBothThemes) {
    for (const QString& themeName : galleryThemes()) {
        PaneFixture fixture;
        fixture.writeTheme(makeTheme(QStringLiteral("My Night"), QStringLiteral("#1b2030")));
        AppearancePane& pane = fixture.open(themeName, WindowMaterial::glass);
        snapWidget(*fixture.window, ViewFixture::galleryName(QStringLiteral("appearance-full"), themeName));
        QTest::mouseClick(pane.browseButton(), Qt::LeftButton);
        ASSERT_TRUE(pane.browser());
        fixture.settle();
        snapWidget(*pane.browser(), ViewFixture::galleryName(QStringLiteral("browser"), themeName));
        // The browser is closed before the editor is opened, so one sheet is up at a time.
        pane.browser()->accept();
        pane.edit(QStringLiteral("My Night"));
        ASSERT_TRUE(pane.editor());
        fixture.settle();
        snapWidget(*pane.editor(), ViewFixture::galleryName(QStringLiteral("editor"), themeName));
        pane.editor()->reject();
        fixture.settle();
    }
}

TEST(ThemeEditor, ARoundTripWritesTheWorkingCopyAndNothingElse) {
    PaneFixture fixture;
    TerminalTheme mine = makeTheme(QStringLiteral("Mine"), QStringLiteral("#202020"));
    fixture.writeTheme(mine);
    AppearancePane& pane = fixture.open(QStringLiteral("Default Dark"));
    pane.edit(QStringLiteral("Mine"));
    ThemeEditor* editor = pane.editor();
    ASSERT_TRUE(editor);
    // Opening the editor publishes the theme as the draft unchanged: fallback colours shown in the
    // fields are not written into it.
    EXPECT_EQ(fixture.model->draft(), mine);
    // The cursor shows the foreground until picked; bright red is palette entry 9.
    EXPECT_EQ(editor->color(TerminalTheme::cursorColorKey), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(editor->paletteColor(9), QColor(0x8e, 0x8e, 0x93));
    // Saturation 0.5 at value 0.2 puts the red channel at 25.5 of 255, so the colour needs
    // rounding. The draft and the file must agree on the result for the comparison below to hold.
    editor->pickColor(TerminalTheme::backgroundKey, QColor::fromHsvF(0.6f, 0.5f, 0.2f));
    editor->pickPaletteColor(9, QColor(250, 10, 10));
    // A step is five percent: 17 steps make 85%.
    editor->setOpacitySteps(17);
    EXPECT_EQ(editor->opacityText(), QStringLiteral("85%"));
    // The trailing spaces stay in the working copy and are trimmed on saving, which is why the
    // expected name is set separately below.
    editor->setName(QStringLiteral("Mine  "));
    EXPECT_FALSE(editor->validationMessage());
    const TerminalTheme working = editor->workingCopy();
    EXPECT_EQ(fixture.model->draft(), working);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    fixture.settle();
    EXPECT_FALSE(pane.editor());
    EXPECT_FALSE(fixture.model->draft());
    // Reads the file through the catalogue, not through the model, so this checks what reached the
    // disk.
    const auto reread = TerminalThemeCatalog::theme(QStringLiteral("Mine"), {fixture.customFolder()});
    ASSERT_TRUE(reread);
    TerminalTheme expected = working;
    expected.name = QStringLiteral("Mine");
    EXPECT_EQ(*reread, expected);
    // The cursor colour was displayed but not picked, so the file must not gain one.
    EXPECT_FALSE(reread->values.contains(TerminalTheme::cursorColorKey));
    // 250, 10, 10 in hexadecimal is fa, 0a, 0a.
    EXPECT_EQ(reread->palette.value(9), QStringLiteral("#fa0a0a"));
}

TEST(ThemeEditor, NameMessagesTable) {
    PaneFixture fixture;
    fixture.writeTheme(makeTheme(QStringLiteral("Mine"), QStringLiteral("#202020")));
    fixture.writeTheme(makeTheme(QStringLiteral("Other"), QStringLiteral("#202020")));
    AppearancePane& pane = fixture.open(QStringLiteral("Default Dark"));
    pane.edit(QStringLiteral("Mine"));
    ThemeEditor* editor = pane.editor();
    ASSERT_TRUE(editor);
    // An empty message means the name is accepted. The theme being edited may keep its own name,
    // while another user theme's name and a built-in one are both refused. A period is refused at
    // the start alone, so "v2.0" passes.
    const struct {
        QString name;
        QString message;
    } cases[] = {
        {"   ", "Enter a name."},
        {"a/b", "Names can't contain “/” or “:” or start with a period."},
        {".dot", "Names can't contain “/” or “:” or start with a period."},
        {"Other", "A theme with this name already exists."},
        {"Gruvbox Dark", "A theme with this name already exists."},
        {"Mine", ""},
        {"v2.0", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name.toStdString());
        editor->setName(test.name);
        EXPECT_EQ(editor->validationMessage().value_or(QString()), test.message);
        // The Save button follows the message: it is enabled exactly when there is none.
        EXPECT_EQ(editor->saveButton()->isEnabled(), test.message.isEmpty());
    }
}

TEST(ThemeEditor, CancelWritesNothingAndAFailedSaveKeepsTheSheet) {
    PaneFixture fixture;
    TerminalTheme mine = makeTheme(QStringLiteral("Mine"), QStringLiteral("#202020"));
    fixture.writeTheme(mine);
    AppearancePane& pane = fixture.open(QStringLiteral("Default Dark"));
    pane.edit(QStringLiteral("Mine"));
    // A change is made first, so that there is something for Cancel to throw away.
    pane.editor()->pickColor(TerminalTheme::foregroundKey, Qt::yellow);
    QTest::mouseClick(pane.editor()->cancelButton(), Qt::LeftButton);
    fixture.settle();
    EXPECT_FALSE(pane.editor());
    EXPECT_FALSE(fixture.model->draft());
    // The file still holds the original foreground, not yellow.
    EXPECT_EQ(TerminalThemeCatalog::theme(QStringLiteral("Mine"), {fixture.customFolder()}), mine);

    pane.edit(QStringLiteral("Mine"));
    ThemeEditor* editor = pane.editor();
    // A folder in the way of the file: the write fails, whoever runs the test.
    ASSERT_TRUE(QDir(fixture.customFolder()).mkdir(QStringLiteral("Renamed")));
    editor->setName(QStringLiteral("Renamed"));
    editor->save();
    fixture.settle();
    // The sheet is still there, so `editor` is still valid for the next two checks. The typed name
    // survives the failure and saving can be tried again.
    ASSERT_TRUE(pane.editor());
    EXPECT_FALSE(editor->saveError().isEmpty());
    EXPECT_EQ(editor->workingCopy().name, QStringLiteral("Renamed"));
}

TEST(ThemeBrowser, SectionsSearchAndStates) {
    PaneFixture fixture;
    // The two greys sit on either side of the dark limit: 0x7f files Café Noir under dark, 0x80
    // files Grey 128 under light.
    fixture.writeTheme(makeTheme(QStringLiteral("Café Noir"), QStringLiteral("#7f7f7f")));
    fixture.writeTheme(makeTheme(QStringLiteral("Grey 128"), QStringLiteral("#808080")));
    fixture.themed(QStringLiteral("Gruvbox Light"));
    ThemeBrowser waiting(*fixture.model);
    EXPECT_FALSE(waiting.listModel()->isLoaded());
    // Before the themes are loaded, the browser shows something other than the list. The same
    // browser must switch to the list by itself once the load is done.
    EXPECT_NE(waiting.shownState(), waiting.list());
    awaitDone(fixture.model->reloadThemes());
    EXPECT_EQ(waiting.shownState(), waiting.list());
    // Headers and themes are rows of one flat model, told apart by a role; this gathers the header
    // texts in order.
    const auto headers = [&] {
        QStringList found;
        const auto* rows = waiting.listModel();
        for (int row = 0; row < rows->rowCount(); ++row)
            if (rows->index(row).data(ThemeListModel::isHeaderRole).toBool())
                found << rows->index(row).data().toString();
        return found;
    };
    EXPECT_EQ(headers(), (QStringList{"Dark Themes", "Light Themes"}));
    const int light = waiting.listModel()->rowOf(QStringLiteral("Gruvbox Light"));
    EXPECT_TRUE(waiting.listModel()->index(light).data(ThemeListModel::isSelectedRole).toBool());
    // Surrounding blanks, case and accents are ignored, so this finds "Café Noir". The two rows
    // are one header and one theme, since a section without matches loses its header.
    waiting.searchField()->setText(QStringLiteral(" \tcafe "));
    EXPECT_EQ(waiting.listModel()->rowCount(), 2);
    EXPECT_EQ(headers(), QStringList{"Dark Themes"});
    waiting.searchField()->setText(QStringLiteral("grey"));
    EXPECT_EQ(headers(), QStringList{"Light Themes"});
    waiting.searchField()->setText(QStringLiteral("zzz"));
    EXPECT_EQ(waiting.shownState(), waiting.emptyLabel());
    EXPECT_EQ(waiting.emptyLabel()->text(), QStringLiteral("No Matching Themes"));
    // A click chooses at once and the sheet stays.
    waiting.searchField()->clear();
    waiting.show();
    fixture.settle();
    const int row = waiting.listModel()->rowOf(QStringLiteral("Tokyo Night"));
    // The click goes to a position in the viewport, so the row has to be scrolled into it first.
    waiting.list()->scrollTo(waiting.listModel()->index(row));
    QTest::mouseClick(waiting.list()->viewport(), Qt::LeftButton, {},
                      waiting.list()->visualRect(waiting.listModel()->index(row)).center());
    EXPECT_EQ(fixture.model->settings().theme, QStringLiteral("Tokyo Night"));
    EXPECT_EQ(fixture.model->settings().appearance, ThemeAppearance::dark);
    EXPECT_TRUE(waiting.isVisible());
}

TEST(ThemeTiles, ColoursFromThemeStyleAndFallbacks) {
    // The theme has a name but no values, so the colours below are fallbacks: black ground, white
    // text, and bars in the text's white.
    TerminalTheme bare;
    bare.name = QStringLiteral("bare");
    const ThemeTileColors plain = ThemeTileColors::of(bare);
    EXPECT_EQ(plain.background, QColor(Qt::black));
    EXPECT_EQ(plain.text, QColor(Qt::white));
    for (const QColor& bar : plain.bars) EXPECT_EQ(bar, QColor(Qt::white));
    TerminalTheme styled = *TerminalTheme::builtIn(QStringLiteral("Gruvbox Dark"));
    // A cursor colour of its own is set to show that it loses to the accent of the style named
    // after the theme.
    styled.values[TerminalTheme::cursorColorKey] = QStringLiteral("#00ff00");
    const ThemeTileColors colors = ThemeTileColors::of(styled);
    EXPECT_EQ(colors.cursor, qColor(ThemeStyle::named(QStringLiteral("Gruvbox Dark"))->accent));
}

TEST(ThemeTiles, HoverLiftsAnUnchosenTileWithTheEaseOutAndTheChosenOneIsSpokenSelected) {
    PaneFixture fixture;
    AppearancePane& pane = fixture.open(QStringLiteral("Default Dark"));
    ThemeTileButton* chosen = nullptr;
    ThemeTileButton* other = nullptr;
    // Assigns each tile to one pointer or the other; `other` ends up as the last unchosen tile.
    for (ThemeTileButton* tile : pane.darkGrid()->tiles()) (tile->isSelected() ? chosen : other) = tile;
    ASSERT_TRUE(chosen && other);

    // The chosen tile stays flat under the pointer, so its animation ends at 0.
    const struct {
        ThemeTileButton* tile;
        double lift;
    } hovers[] = {{other, 1}, {chosen, 0}};
    for (const auto& hover : hovers) {
        // The tile's animation is found as its child and moved with `setCurrentTime`, so the
        // result does not depend on real time passing.
        auto* lift = hover.tile->findChild<QVariantAnimation*>();
        ASSERT_TRUE(lift);
        // The resting picture is the reference twice: the lifted tile must differ from it, and the
        // tile left again must match it.
        const QImage resting = hover.tile->grab().toImage();
        // The event is sent directly, so the test does not depend on where the real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(hover.tile, &enter);
        EXPECT_EQ(lift->endValue().toDouble(), hover.lift);
        EXPECT_EQ(lift->duration(), 150);
        EXPECT_GT(lift->easingCurve().valueForProgress(0.5), 0.5) << "an ease-out is ahead of linear halfway";
        lift->setCurrentTime(lift->duration());
        EXPECT_EQ(hover.tile->grab().toImage() != resting, hover.lift > 0) << hover.tile->theme().name.toStdString();
        if (hover.lift > 0)
            snapWidget(*pane.darkGrid(), ViewFixture::galleryName(QStringLiteral("tile-lifted"), "Default Dark"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(hover.tile, &leave);
        lift->setCurrentTime(lift->duration());
        EXPECT_EQ(EaseOut::value(*lift), 0);
        EXPECT_EQ(hover.tile->grab().toImage(), resting) << "the tile settles back";
    }

    // Assistive tools hear each tile's name, whether it is the chosen one, and can press it.
    QAccessibleInterface* spokenChosen = QAccessible::queryAccessibleInterface(chosen);
    QAccessibleInterface* spokenOther = QAccessible::queryAccessibleInterface(other);
    ASSERT_TRUE(spokenChosen && spokenOther);
    EXPECT_EQ(spokenChosen->text(QAccessible::Name), chosen->theme().name);
    EXPECT_TRUE(spokenChosen->state().selected);
    EXPECT_FALSE(spokenOther->state().selected);
    const QString otherName = other->theme().name;
    // Pressing through the accessibility interface has to choose the theme just as a click does.
    spokenOther->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    fixture.settle();
    EXPECT_EQ(fixture.model->settings().theme, otherName);
}

TEST(AppearancePane, TheInUseBadgeFadesOverToTheOtherSection) {
    PaneFixture fixture;
    AppearancePane& pane = fixture.open(QStringLiteral("Default Dark"));
    ASSERT_TRUE(pane.darkBadge()->isVisibleTo(&pane));
    auto* darkFade = pane.darkBadge()->findChild<QVariantAnimation*>();
    auto* lightFade = pane.lightBadge()->findChild<QVariantAnimation*>();
    ASSERT_TRUE(darkFade && lightFade);
    EXPECT_EQ(darkFade->state(), QAbstractAnimation::Stopped) << "the first state shows without a fade";

    AppearanceSettings settings = fixture.model->settings();
    // Changing the mode alone is enough to move the badge from one section to the other.
    settings.appearance = ThemeAppearance::light;
    fixture.model->setSettings(settings);
    fixture.settle();
    EXPECT_TRUE(pane.lightBadge()->isVisibleTo(&pane));
    EXPECT_EQ(lightFade->endValue().toDouble(), 1);
    // The outgoing badge must stay visible while its opacity falls and be hidden when the fade
    // ends; hiding it at once would cut the fade off.
    EXPECT_TRUE(pane.darkBadge()->isVisibleTo(&pane)) << "it fades out first";
    EXPECT_EQ(darkFade->endValue().toDouble(), 0);
    EXPECT_EQ(darkFade->duration(), 150);
    // Jumps both fades to their end instead of waiting 150 ms.
    darkFade->setCurrentTime(darkFade->duration());
    lightFade->setCurrentTime(lightFade->duration());
    EXPECT_FALSE(pane.darkBadge()->isVisibleTo(&pane));
    EXPECT_TRUE(pane.lightBadge()->isVisibleTo(&pane));
}

TEST(ThemeBrowser, TheSectionHeaderStaysPinnedUntilTheNextOnePushesItOut) {
    PaneFixture fixture;
    // Thirty themes a side make both sections long enough to scroll. The numbers are padded to two
    // digits, as in "Night 07".
    for (int i = 0; i < 30; ++i) {
        fixture.writeTheme(makeTheme(QStringLiteral("Night %1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("#101820")));
        fixture.writeTheme(makeTheme(QStringLiteral("Day %1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("#f4f0e8")));
    }
    fixture.themed(QStringLiteral("Default Dark"));
    awaitDone(fixture.model->reloadThemes());
    QWidget window;
    applyBuiltInTheme(window, QStringLiteral("Default Dark"));
    ThemeBrowser browser(*fixture.model, &window);
    browser.show();
    fixture.settle();
    QListView* list = browser.list();
    int lightHeader = -1;
    for (int row = 0; row < browser.listModel()->rowCount(); ++row)
        if (browser.listModel()->index(row).data().toString() == QStringLiteral("Light Themes")) lightHeader = row;
    // Row 0 is the dark header, so the light one must come later; -1 would mean it was not found.
    ASSERT_GT(lightHeader, 0);
    const auto scrollTo = [&](int y) {
        list->verticalScrollBar()->setValue(y);
        fixture.settle();
    };
    // `visualRect` is relative to the viewport, so adding the scroll position gives the header's
    // place in the whole list.
    const int lightTop =
        list->visualRect(browser.listModel()->index(lightHeader)).top() + list->verticalScrollBar()->value();

    // A header is 26 pixels high. Scrolled to `lightTop - 10`, the light header's top is 10 pixels
    // below the viewport's edge, so the pinned one is pushed up to 10 - 26 = -16. Five pixels past
    // `lightTop`, the light title has taken over and sits at 0 again.
    const struct {
        int scroll;
        const char* title;
        int y;
    } positions[] = {
        {0, "Dark Themes", 0},
        {300, "Dark Themes", 0},
        {lightTop - 10, "Dark Themes", 10 - 26},
        {lightTop + 5, "Light Themes", 0},
    };
    for (const auto& position : positions) {
        scrollTo(position.scroll);
        EXPECT_EQ(browser.pinnedHeader()->title(), position.title) << position.scroll;
        EXPECT_EQ(browser.pinnedHeader()->y(), position.y) << position.scroll;
    }
    scrollTo(300);
    snapWidget(browser, ViewFixture::galleryName(QStringLiteral("browser-pinned"), QStringLiteral("Default Dark")));

    // The chosen row says so.
    const int chosen = browser.listModel()->rowOf(QStringLiteral("Default Dark"));
    EXPECT_EQ(browser.listModel()->index(chosen).data(Qt::AccessibleDescriptionRole).toString(), "Selected");
    // The next row is not the chosen one, so its description is empty.
    EXPECT_EQ(browser.listModel()->index(chosen + 1).data(Qt::AccessibleDescriptionRole).toString(), "");
}

namespace {

// How many rows the ink spans from the row given down, against the ground at each row's left
// edge; 0 when none.
int inkRows(const QImage& picture, int from) {
    // Blank rows between the first and last inked ones count too: ink in rows 5 and 9 gives 9 - 5
    // + 1 = 5.
    int first = -1, last = -1;
    for (int y = from; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != picture.pixel(0, y)) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

}  // namespace

// A name shrunk to fit keeps its descenders: the tile shows as many rows of it as the same text
// drawn with nothing around it.
TEST(ThemeTiles, AShrunkNameShowsWhole) {
    TerminalTheme theme;
    theme.name = QStringLiteral("Default Dark Copy");
    for (const bool isSelected : {true, false}) {
        SCOPED_TRACE(isSelected);
        ThemeTileButton tile(theme, isSelected, nullptr, nullptr, [] {});
        tile.resize(99, tile.heightForWidth(99));
        QImage shown(tile.size(), QImage::Format_RGB32);
        tile.render(&shown);
        // Below the tile and its ring.
        const int nameTop = int(std::ceil(3 + (tile.width() - 6) / ThemeTile::aspectRatio + 4));

        const QFont font = tile.nameFont(tile.width());
        // Three line heights leave room above and below the centred text, so nothing of the
        // reference is cut off.
        QImage alone(tile.width(), 3 * QFontMetrics(font).height(), QImage::Format_RGB32);
        alone.fill(Qt::white);
        QPainter painter(&alone);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Elided to the tile's width, so the reference also loses its middle where the smallest
        // font is still too wide.
        painter.drawText(alone.rect(), Qt::AlignCenter | Qt::TextDontClip,
                         QFontMetrics(font).elidedText(theme.name, Qt::ElideMiddle, tile.width()));
        // The painter has to finish before the image is read.
        painter.end();
        EXPECT_EQ(inkRows(shown, nameTop), inkRows(alone, 0));
    }
}

TEST(ThemeTiles, ALongNameShrinksToFourFifthsBeforeItLosesItsMiddle) {
    TerminalTheme theme;
    theme.name = QStringLiteral("Catppuccin Macchiato");
    const ThemeTileButton tile(theme, false, nullptr, nullptr, [] {});
    // A width far beyond the name's need gives the unshrunk font as the measure for the others.
    const QFont full = tile.nameFont(10'000);
    const double advance = QFontMetricsF(full).horizontalAdvance(theme.name);
    // With 1.1 times the needed width the font keeps its full size. With 0.9 it shrinks a little
    // and fits. With 0.5 it would have to halve, but it stops at 0.8 and the name is still too
    // wide, so that case is left to eliding.
    const struct {
        double width;     // of the name's advance at full size
        double smallest;  // size, of the full size
        double largest;
        bool fits;
    } widths[] = {{1.1, 1, 1, true}, {0.9, 0.8, 0.999, true}, {0.5, 0.8, 0.8, false}};
    for (const auto& c : widths) {
        const int width = int(advance * c.width);
        const QFont font = tile.nameFont(width);
        // The small tolerance absorbs floating-point rounding in the ratio.
        EXPECT_GE(font.pointSizeF() / full.pointSizeF(), c.smallest - 1e-9) << c.width;
        EXPECT_LE(font.pointSizeF() / full.pointSizeF(), c.largest + 1e-9) << c.width;
        EXPECT_EQ(QFontMetricsF(font).horizontalAdvance(theme.name) <= width, c.fits) << c.width;
    }
}

// Thousands of the user's own themes: tiles are made for the cells in sight and a screen around
// them, scrolling makes those that come near and lets the far ones go.
TEST(AppearancePane, ThousandsOfThemesMakeTilesOnlyNearSight) {
    PaneFixture fixture;
    constexpr int count = 20'000;
    // Written plainly: the catalogue's safe writes would take most of the test's time.
    ASSERT_TRUE(QDir().mkpath(fixture.customFolder()));
    for (int i = 0; i < count; ++i) {
        // Five padded digits make the order by name the order by number, so the first and last
        // tiles can be named in advance.
        const TerminalTheme theme =
            makeTheme(QStringLiteral("Mine %1").arg(i, 5, 10, QChar(u'0')), QStringLiteral("#202020"));
        QFile file(QDir(fixture.customFolder()).filePath(theme.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(theme.fileText().toUtf8()) > 0);
    }
    AppearancePane& pane = fixture.open(QStringLiteral("Default Dark"));
    const ThemeTileGrid& grid = *pane.customGrid();
    ASSERT_EQ(grid.cellCount(), count);
    // Counts the grid's child widgets instead of `tiles()`, so a tile dropped from the list but
    // still alive would be counted. Settling first gives tiles scrolled far away the chance to go.
    const auto made = [&] {
        ViewFixture::settle();
        return grid.findChildren<ThemeTileButton*>().size();
    };
    ASSERT_FALSE(grid.tiles().isEmpty());
    // The distance from one row to the next: a tile's height plus a gap of 16.
    const int pitch = grid.tiles().first()->height() + 16;
    // The screen in sight and one on either side make three viewport heights, with three rows to
    // spare for those partly in view. With a viewport of 1400 and a pitch of 140, that is 30 + 3 =
    // 33 rows, times the number of columns.
    const qsizetype bound = (3 * pane.viewport()->height() / pitch + 3) * ThemeTileGrid::columns;
    EXPECT_LE(made(), bound);
    EXPECT_EQ(grid.tiles().first()->theme().name, QStringLiteral("Mine 00000"));
    QScrollBar& bar = *pane.verticalScrollBar();
    // Jumping to the middle and then to the end checks that far tiles are let go, not just that
    // new ones are made.
    for (const int value : {bar.maximum() / 2, bar.maximum()}) {
        bar.setValue(value);
        EXPECT_LE(made(), bound) << value;
    }
    ASSERT_FALSE(grid.tiles().isEmpty());
    EXPECT_EQ(grid.tiles().last()->theme().name, QStringLiteral("Mine 19999"));
    // Qt's `bottom()` is the last pixel row inside the rectangle, hence the comparison with the
    // height less one.
    EXPECT_LE(grid.tiles().last()->geometry().bottom(), grid.height() - 1) << "the grid holds every cell";
    snapWidget(*fixture.window,
               ViewFixture::galleryName(QStringLiteral("appearance-many-themes"), QStringLiteral("Default Dark")));
}

// A grid looks each name's theme up when it is given the names, not when a tile comes into sight.
TEST(ThemeTiles, AGridLooksEachThemeUpOnceForItsNames) {
    AppearanceFixture fixture;
    for (int i = 0; i < 60; ++i)
        fixture.writeTheme(makeTheme(QStringLiteral("Mine %1").arg(i), QStringLiteral("#202020")));
    AppearanceModel& model = fixture.make();  // not loaded: each look-up reads the theme's file
    QScrollArea area;
    // Lets the grid take the scroll area's width instead of keeping its own size.
    area.setWidgetResizable(true);
    auto* grid = new ThemeTileGrid(model);
    area.setWidget(grid);
    area.resize(560, 200);
    area.show();
    QStringList names;
    for (int i = 0; i < 60; ++i) names << QStringLiteral("Mine %1").arg(i);
    // "Nobody" has no theme file and gets no cell: 61 names give 60 cells. The selected name is
    // last, so its tile should not exist until the grid is scrolled.
    grid->setNames(names + QStringList{QStringLiteral("Nobody")}, QStringLiteral("Mine 59"));
    ViewFixture::settle();
    ASSERT_EQ(grid->cellCount(), 60);
    // With the files gone, a look-up made while scrolling would find nothing. The last tile can
    // show its theme only if the grid kept it from `setNames`.
    QDir(fixture.customFolder()).removeRecursively();
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    ViewFixture::settle();
    ASSERT_FALSE(grid->tiles().isEmpty());
    EXPECT_EQ(grid->tiles().last()->theme().name, QStringLiteral("Mine 59"));
    EXPECT_TRUE(grid->tiles().last()->isSelected());
    // The themes were looked up in advance, but the tiles were not all made.
    EXPECT_LT(grid->findChildren<ThemeTileButton*>().size(), 60);
}
