/*
 * Shows main windows in different themes and materials and checks what is actually painted. An
 * appearance model is attached to the fixture before the window opens, and later theme changes go
 * through that model alone, so the window has to follow by itself. Contrast and ground colours are
 * measured on the shown window, while dialogs and menus without a parent are checked through their
 * palettes. Where content loads late, settleUntil runs the fixture until it is there.
 */
#include "Files/Changes/BranchHeader.h"
#include "Files/Changes/ChangeRowsView.h"
#include "Files/Changes/ChangesListView.h"
#include "Files/Changes/CommitArea.h"
#include "Files/Changes/CommitMessageField.h"
#include "Files/SidePanel/SidePanel.h"
#include "Files/SidePanel/PanelTabBar.h"
#include "Files/LocalWorkspaceHost.h"
#include "Tolva/Window/MainWindow.h"
#include "Tolva/Window/RootWindow.h"
#include "Tolva/tests/Window/RootViewTesting.h"
#include "Tolva/tests/ShownMainWindow.h"

#include "TestSupport/FakeDesktopSettings.h"
#include "Platform/UserDefaults.h"
#include "Preferences/AppearanceModel.h"
#include "Projects/Sidebar/ProjectsSidebar.h"
#include "Terminal/Surface/TerminalRuntime.h"
#include "TolvaCore/tests/Git/GitTesting.h"
#include "TolvaUI/Chrome/PaneCard.h"
#include "TolvaUI/Theme/ViewEnvironment.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace root_test;

// The main window without a theme, on solid and on glass: its theme, translucency, pane
// card and scheme follow the appearance model.
TEST(WindowAppearance, TheMainWindowFollowsTheAppearanceModel) {
    const struct {
        const char* name;
        std::optional<WindowMaterial> material;
    } looks[] = {{"none", std::nullopt}, {"solid", WindowMaterial::solid}, {"glass", WindowMaterial::glass}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        Project app = makeProject(QStringLiteral("app"), QDir::homePath());
        RootFixture fixture(ProjectLibrary{{app}, {makeSession(app)}, {}});
        Platform::FakeDesktopSettings desktop;
        AppearanceSettings settings;
        // The model is built in each case, so it needs some material; without a look it is simply
        // never attached to the fixture and solid has no effect.
        settings.windowMaterial = look.material.value_or(WindowMaterial::solid);
        AppearanceModel model(
            std::make_shared<InMemorySettingsStore>(settings.encoded()), [] { return AppearanceSettings(); },
            fixture.directory.filePath(QStringLiteral("themes")), {}, false, desktop, fixture.executor);
        // Attached before the fixture loads and opens, so the window is built with the theme and
        // does not switch to it later.
        if (look.material) {
            model.setAppliedColors(TerminalTheme::builtIn(QStringLiteral("Default Dark")));
            fixture.appearance = &model;
            // As start-up hands the theme to the terminals.
            TerminalAppearance::applyTheme(model.terminalTheme());
        }
        fixture.load();
        RootView& root = fixture.open();
        Platform::UserDefaults defaults(fixture.directory.filePath(QStringLiteral("defaults.ini")));
        ShownMainWindow shown(root, *fixture.regions, defaults);
        RootWindow* content = shown.content;
        const auto theme = ViewEnvironment::windowTheme(*content);
        EXPECT_EQ(theme.has_value(), look.material.has_value());
        // An absent material compares unequal to glass, so the case without a theme expects an
        // opaque window and no card, just as solid does.
        EXPECT_EQ(shown.window.testAttribute(Qt::WA_TranslucentBackground), look.material == WindowMaterial::glass);
        const auto* card = content->findChild<PaneCard*>();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->isCard(), look.material == WindowMaterial::glass);
        // Both themed looks use Default Dark, so the sidebar is dark exactly when a theme is
        // attached.
        EXPECT_EQ(ViewEnvironment::isDark(content->sidebar()), look.material.has_value());
        // Pictures are written only if this variable names a folder; an ordinary run leaves no
        // files.
        const QString folder = qEnvironmentVariable("TOLVA_GALLERY_DIR");
        if (!folder.isEmpty()) shown.window.grab().save(folder + QStringLiteral("/main-window-%1.png").arg(look.name));
    }
}

namespace {

// Skips hidden labels with the same text, since measuring the contrast of something unpainted
// would mean nothing. Returns null if no visible label matches.
QLabel* labelWithText(const QWidget& within, const QString& text) {
    for (QLabel* label : within.findChildren<QLabel*>())
        if (label->text() == text && label->isVisible()) return label;
    return nullptr;
}

// An appearance model on solid material, attached to the fixture and starting in Default Dark.
// Build it before the fixture opens its window, so that the window starts themed.
struct ThemedAppearance {
    explicit ThemedAppearance(RootFixture& fixture)
        : model(
              std::make_shared<InMemorySettingsStore>(solid().encoded()), [] { return AppearanceSettings(); },
              fixture.directory.filePath(QStringLiteral("themes")), {}, false, desktop, fixture.executor) {
        apply(QStringLiteral("Default Dark"));
        fixture.appearance = &model;
    }
    // Static because the constructor calls it while the members are still being initialised.
    static AppearanceSettings solid() {
        AppearanceSettings settings;
        settings.windowMaterial = WindowMaterial::solid;
        return settings;
    }
    void apply(const QString& theme) {
        model.setAppliedColors(TerminalTheme::builtIn(theme));
        // Lets updates that were posted by the change run, so that callers can measure right after
        // this returns.
        QCoreApplication::processEvents();
    }
    // A saved theme of the user's: Default Dark on a purple ground.
    void applyCustom() {
        TerminalTheme custom = *TerminalTheme::builtIn(QStringLiteral("Default Dark"));
        custom.name = QStringLiteral("Default Dark Copy");
        // Differs clearly from the ground of the built-in theme, so a view that kept the old
        // colour would be noticed.
        custom.values[TerminalTheme::backgroundKey] = QStringLiteral("#402040");
        model.setAppliedColors(custom);
        QCoreApplication::processEvents();
    }
    // Declared before the model, whose constructor takes it; members are initialised in this
    // order.
    Platform::FakeDesktopSettings desktop;
    AppearanceModel model;
};

constexpr double readable = 0.45;
// The start is Default Dark, so the light theme comes first: each step then changes the theme in
// force, and none passes merely because nothing happened.
const char* const switches[] = {"Default Light", "Default Dark", "Gruvbox Light"};

}  // namespace

// Started dark and switched at run time: the changes list's texts, dialogs and menus made apart
// from the window read on each theme in turn.
TEST(WindowAppearance, TextsDialogsAndMenusReadOnTheThemeInForceAfterEachSwitch) {
    GitTesting::Repositories repositories;
    repositories.repository("app", {{"a.txt", "a\n"}});
    // The file was set up with other content, so this makes it a change and gives the list its row
    // "f:a.txt".
    repositories.write("app/a.txt", "changed\n");
    const Project app = makeProject(QStringLiteral("app"), repositories.path("app"));
    const Session session = makeSession(app);
    RootFixture fixture(ProjectLibrary{{app}, {session}, {}});
    // The changes list needs a real repository read through a real host, so watching is turned on
    // and a local host supplied.
    fixture.watchesRepositories = true;
    fixture.localHost = [] { return std::make_shared<LocalWorkspaceHost>(); };
    ThemedAppearance appearance(fixture);
    fixture.load();
    RootView& root = fixture.open();
    Platform::UserDefaults defaults(fixture.directory.filePath(QStringLiteral("defaults.ini")));
    ShownMainWindow shown(root, *fixture.regions, defaults);
    shown.window.resize(1200, 700);
    fixture.regions->sidebar().select(session.id);
    root.setInspectorPresented(true);
    root.setInspectorReady();
    InspectorPanel* panel = nullptr;
    // The inspector is created late, so the condition fetches it anew each time and keeps the
    // pointer once the cast succeeds.
    ASSERT_TRUE(
        settleUntil(fixture, [&] { return (panel = qobject_cast<InspectorPanel*>(shown.content->inspector())); }));
    panel->setTab(InspectorTab::changes);
    ChangesListView* list = panel->changesList();
    ASSERT_TRUE(list);
    ASSERT_TRUE(settleUntil(fixture, [&] { return list->rows().rows().indexOf("f:a.txt") >= 0; }));
    CommitMessageField& message = list->commitArea().messageField();
    // Typed text is needed here, because an empty field would have only its placeholder to
    // measure.
    message.setPlainText(QStringLiteral("Walk the tree"));
    QLabel* amend = labelWithText(list->commitArea(), QStringLiteral("Amend"));
    ASSERT_TRUE(amend);
    // Neither has a parent and both exist before the first switch, so the new colours can reach
    // them only through the application and not through the window.
    QDialog dialog;
    QMenu menu;

    for (const char* theme : switches) {
        SCOPED_TRACE(theme);
        appearance.apply(QString::fromLatin1(theme));
        EXPECT_GT(inkContrast(shown.window, *message.viewport()), readable) << "the typed message";
        EXPECT_GT(inkContrast(shown.window, *amend), readable) << "Amend";
        EXPECT_GT(inkContrast(shown.window, list->header().branchButton()), readable) << "the branch";
        const bool dark = TerminalTheme::builtIn(QString::fromLatin1(theme))->isDark();
        for (const QWidget* apart : std::initializer_list<const QWidget*>{&dialog, &menu}) {
            // Lightness runs from 0 to 255, so 128 splits dark from light. On a dark theme the
            // ground is below and the text above, making both comparisons true; on a light theme
            // both turn false and match dark again.
            EXPECT_EQ(apart->palette().color(QPalette::Window).lightness() < 128, dark);
            EXPECT_EQ(apart->palette().color(QPalette::WindowText).lightness() > 128, dark);
        }
        EXPECT_EQ(QApplication::palette().color(QPalette::Inactive, QPalette::Highlight).hslSaturation(), 0)
            << "a selection away from the focused window is grey, so the log's blue labels read on it";
    }
    appearance.applyCustom();
    const QColor ground = shownGround(shown.window, list->scrollArea());
    // Allows each channel to be off by 8: for #402040, which is 64, 32, 64, a red of 56 to 72
    // passes. Painting may blend or round the colour slightly.
    EXPECT_LE(
        std::max({std::abs(ground.red() - 0x40), std::abs(ground.green() - 0x20), std::abs(ground.blue() - 0x40)}), 8)
        << "the changes list lies on the saved theme's ground, not " << ground.name().toStdString();
    EXPECT_GT(inkContrast(shown.window, *amend), readable);
}

// The welcome screen's subtitles, on each theme in turn.
TEST(WindowAppearance, TheWelcomeSubtitlesReadOnEachTheme) {
    // The library is left empty, as the welcome screen appears when there are no projects to show.
    RootFixture fixture;
    ThemedAppearance appearance(fixture);
    fixture.load();
    RootView& root = fixture.open();
    Platform::UserDefaults defaults(fixture.directory.filePath(QStringLiteral("defaults.ini")));
    ShownMainWindow shown(root, *fixture.regions, defaults);
    QLabel* line = nullptr;
    ASSERT_TRUE(settleUntil(fixture, [&] {
        return (line = labelWithText(*shown.content,
                                     QStringLiteral("Run coding agents side by side, each in its own terminal.")));
    }));
    QLabel* hint = labelWithText(*shown.content, QStringLiteral("Or drop a folder anywhere in this window."));
    ASSERT_TRUE(hint);
    for (const char* theme : switches) {
        SCOPED_TRACE(theme);
        appearance.apply(QString::fromLatin1(theme));
        // These lines are deliberately fainter than body text, so each has its own lower limit
        // instead of the 0.45 used for the changes list.
        EXPECT_GT(inkContrast(shown.window, *line), 0.3) << "the secondary line";
        EXPECT_GT(inkContrast(shown.window, *hint), 0.25) << "the tertiary hint";
    }
}
