/*
 * Checks the composer's permission mode chip, its model and effort chip, and the panel that
 * mirrors a terminal menu. Most tests are tables: each case builds a widget from a state, reads
 * back what it shows, and triggers menu actions or clicks to see which callback runs. The widgets
 * report a pick through callbacks and show a new state only when the owner sets it. Clocked
 * supplies the clock and style that the mode chip and the panel need, and screenshots go through
 * ComposerHost.
 */
#include "TolvaUI/tests/ComposerShots.h"
#include "TolvaUI/tests/LaidOut.h"

#include "TestSupport/FakeMainExecutor.h"
#include "TolvaUI/Composer/ChatModeMenu.h"
#include "TolvaUI/Composer/ChatModelMenu.h"
#include "TolvaUI/Composer/ChatPanelView.h"
#include "TolvaUI/Controls/PanelButton.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using M = ChatInputMode;

// The order of the members matters: the clock is built from the executor, so the executor must be
// constructed before it and destroyed after it.
struct Clocked {
    Platform::FakeMainExecutor executor;
    IndicatorClock clock{executor};
    InterfaceStyle style;
};

// A menu's checkable items: titles, which one is checked and which are enabled.
struct MenuItems {
    QStringList titles;
    // Texts of the separators, which is how a QMenu stores its section headings.
    QStringList sections;
    // Holds a single title. In a menu with two checked groups the later one replaces the earlier.
    QString checked;
    QStringList disabled;
    friend bool operator==(const MenuItems&, const MenuItems&) = default;
};

// Splits the actions into headings and items, keeping menu order. Separators are skipped before
// the checks, so a heading never counts as an item.
MenuItems itemsOf(const QMenu& menu) {
    MenuItems items;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            items.sections << action->text();
            continue;
        }
        items.titles << action->text();
        if (action->isChecked()) items.checked = action->text();
        if (!action->isEnabled()) items.disabled << action->text();
    }
    return items;
}

// Gives the first action with exactly this text, or null when there is none. The tests trigger the
// result directly, so the title has to be in the menu.
QAction* item(const QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions())
        if (action->text() == title) return action;
    return nullptr;
}

// The chip names the current mode even if the menu does not offer it: with bypassPermissions and
// the usual choices the title is shown but nothing is checked. dontAsk, when offered, is listed
// and checked but disabled.
TEST(ChatModeMenu, ChipAndMenuByState) {
    Clocked env;
    const std::vector<M> usual = {M::manual, M::acceptEdits, M::plan, M::auto_};
    const std::vector<M> withDontAsk = {M::manual, M::acceptEdits, M::plan, M::auto_, M::dontAsk};
    const struct {
        M mode;
        std::vector<M> choices;
        // While a switch is under way the spinner takes the icon's place; the title and the
        // checked item stay.
        bool switching;
        QString title;
        QString symbol;
        QString checked;
        QStringList disabled;
    } cases[] = {
        {M::plan, usual, false, "Plan Mode", "list.bullet.clipboard", "Plan Mode", {}},
        {M::manual, usual, true, "Manual", "hand.raised", "Manual", {}},
        {M::dontAsk, withDontAsk, false, "Don't Ask", "nosign", "Don't Ask", {"Don't Ask"}},
        {M::bypassPermissions, usual, false, "Bypass Permissions", "exclamationmark.shield", "", {}},
    };
    for (const auto& c : cases) {
        ChatModeMenu menu(c.mode, c.choices, c.switching, [](M) {}, env.clock, env.style);
        EXPECT_EQ(menu.shownTitle(), c.title);
        EXPECT_EQ(menu.icon().symbol(), c.symbol);
        // isVisibleTo answers as if the chip were shown, so the chip needs no window here.
        EXPECT_EQ(menu.icon().isVisibleTo(&menu), !c.switching) << c.title.toStdString();
        EXPECT_EQ(menu.spinner().isVisibleTo(&menu), c.switching) << c.title.toStdString();
        const MenuItems items = itemsOf(menu.menu());
        EXPECT_EQ(items.sections, QStringList{"Permission Mode"});
        // One item for each choice, with the heading left out of the count.
        EXPECT_EQ(items.titles.size(), qsizetype(c.choices.size()));
        EXPECT_EQ(items.checked, c.checked) << c.title.toStdString();
        EXPECT_EQ(items.disabled, c.disabled) << c.title.toStdString();
        EXPECT_EQ(menu.toolTip(), "Permission Mode");
    }
}

TEST(ChatModeMenu, IconColoursAndPicks) {
    Clocked env;
    ComposerHost host;
    std::vector<M> picked;
    // Starts with acceptEdits, since each mode tried here has its own icon colour and the setState
    // calls below go through the other two.
    auto* menu = new ChatModeMenu(
        M::acceptEdits, {M::manual, M::acceptEdits, M::plan, M::auto_}, false, [&](M mode) { picked.push_back(mode); },
        env.clock, env.style);
    host.layout->addWidget(menu);
    host.layout->addStretch();
    host.window.resize(400, 60);
    host.show();
    EXPECT_EQ(menu->size(), menu->sizeHint()) << "kept at its ideal size";
    EXPECT_EQ(menu->icon().color(), QColor(Style::SystemColor::orange));
    menu->setState(M::plan, {M::manual, M::acceptEdits, M::plan, M::auto_}, false);
    EXPECT_EQ(menu->icon().color(), InterfaceStyle::platformAccentColor());
    menu->setState(M::manual, {M::manual, M::acceptEdits, M::plan, M::auto_}, false);
    EXPECT_EQ(menu->icon().color(), ChatPalette::of(*menu).secondary);
    // Triggers the action without opening the menu, which would need a popup on screen.
    item(menu->menu(), "Auto Mode")->trigger();
    EXPECT_EQ(picked, std::vector{M::auto_});
    EXPECT_EQ(menu->shownTitle(), "Manual") << "the owner changes the mode, not the menu";
    // The new title changes the ideal size, and the layout applies it only once pending events
    // have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(menu->size(), menu->sizeHint()) << "fits the new title";
    host.snap("composer mode menu");
}

// Both chips share one row. At 300 pixels neither title fits and both end in an ellipsis; at 640
// both are shown whole. Two themes are tried, one dark and one light.
TEST(ComposerChip, ANarrowComposerCutsTheTitlesWithAnEllipsis) {
    const struct {
        int width;
        bool cut;
    } cases[] = {{300, true}, {640, false}};
    for (const char* theme : {"Default Dark", "Gruvbox Light"}) {
        for (const auto& c : cases) {
            // Names the theme and width in each failure message, since the same checks run four
            // times.
            SCOPED_TRACE(testing::Message() << theme << " at " << c.width);
            Clocked env;
            ComposerHost host(QString::fromUtf8(theme));
            auto* mode = new ChatModeMenu(
                M::bypassPermissions, {M::manual, M::bypassPermissions}, false, [](M) {}, env.clock, env.style);
            auto* model = new ChatModelMenu(AgentKind::claude, {"Opus 4.7 (1M context)", "high"},
                                            {[](const ChatModelChoice&) {}, [](const QString&) {}, {}});
            host.layout->addWidget(mode);
            host.layout->addWidget(model);
            host.layout->addStretch();
            // A composer's pane never widens for its chips.
            host.window.setFixedSize(c.width, 60);
            host.window.show();
            QCoreApplication::processEvents();
            // An empty string means nothing was reported, so a failure prints the problem itself.
            EXPECT_EQ(crowding(host.window), "");
            for (const ChatLineText* text : {&mode->titleText(), &model->nameText()}) {
                EXPECT_EQ(text->shownText().endsWith(u'…'), c.cut) << text->shownText().toStdString();
                // The shown text may differ from the full text only where a cut is expected.
                EXPECT_TRUE(text->shownText() == text->text() || c.cut) << text->text().toStdString();
            }
            EXPECT_EQ(crowding(*mode), "");
            EXPECT_EQ(crowding(*model->chip()), "");
            if (c.cut) host.snap(QStringLiteral("composer chips %1 %2").arg(c.width).arg(QString::fromUtf8(theme)));
        }
    }
}

// The list order is the menu order, so it is compared as a whole.
TEST(ChatModelMenu, ChoicesTitlesAndCurrentAlias) {
    QStringList titles;
    for (const auto& choice : ChatModelChoice::all()) titles << choice.title();
    EXPECT_EQ(titles,
              (QStringList{"Default", "Fable", "Opus", "Opus (1M context)", "Sonnet", "Sonnet (1M context)", "Haiku"}));
    // Case is ignored, the family name picks the alias, and a "(1M)" in the name adds the "[1m]"
    // ending: "OPUS 4.7 (1M)" becomes "opus[1m]". A family name inside another word is not enough,
    // so "claude-opus-4" gives no alias.
    const std::pair<const char*, const char*> aliases[] = {
        {"Opus 4.7", "opus"},   {"OPUS 4.7 (1M)", "opus[1m]"},   {"sonnet 4.5", "sonnet"},
        {"Haiku 4.5", "haiku"}, {"claude-opus-4", ""},           {"Default", ""},
        {"Fable 1", "fable"},   {"Sonnet 4 (1m)", "sonnet[1m]"},
    };
    for (const auto& [model, alias] : aliases) EXPECT_EQ(ChatModelChoice::aliasForModel(model), alias) << model;
}

TEST(ChatModelMenu, EffortTitles) {
    // "xhigh" has a title of its own. A word not known as a level, such as "turbo", is shown with
    // a capital first letter.
    const std::pair<const char*, const char*> titles[] = {{"low", "Low"},   {"medium", "Medium"},
                                                          {"high", "High"}, {"xhigh", "Extra High"},
                                                          {"max", "Max"},   {"turbo", "Turbo"}};
    for (const auto& [word, title] : titles) EXPECT_EQ(ChatModelMenu::effortTitle(word), title);
}

// The actions given decide the form. Both choose actions make a menu, even when a panel action is
// there too; otherwise a panel action makes a button, and without one only a label is left. One
// choose action alone is never enough for a menu.
TEST(ChatModelMenu, FormsAndWhatTheyShow) {
    using Form = ChatModelMenu::Form;
    // These do nothing: the form depends on whether an action is present, not on what it does.
    const auto model = [](const ChatModelChoice&) {};
    const auto effort = [](const QString&) {};
    const auto panel = [] {};
    const struct {
        const char* what;
        AgentKind agent;
        ChatModelState state;
        ChatModelMenu::Actions actions;
        Form form;
        QString effort;
        // Empty when no model item is checked, either because the name is unknown or because the
        // form has no menu.
        QString checkedModel;
        // False for a model without effort levels, whose recorded effort is then not shown on the
        // chip either.
        bool effortSection;
    } cases[] = {
        {"Claude menu", AgentKind::claude, {"Opus 4.7", "high"}, {model, effort, {}}, Form::menu, "High", "Opus", true},
        {"Claude long context",
         AgentKind::claude,
         {"Opus 4.7 (1M)", "high"},
         {model, effort, panel},
         Form::menu,
         "High",
         "Opus (1M context)",
         true},
        {"unknown model: no model checked, every level",
         AgentKind::claude,
         {"claude-x", "high"},
         {model, effort, {}},
         Form::menu,
         "High",
         "",
         true},
        {"a model without levels",
         AgentKind::claude,
         {"Sonnet 4.5", "high"},
         {model, effort, {}},
         Form::menu,
         "",
         "Sonnet",
         false},
        {"Codex button",
         AgentKind::codex,
         {"GPT-5.1 Codex", "medium"},
         {{}, {}, panel},
         Form::button,
         "Medium",
         "",
         false},
        {"label only", AgentKind::codex, {"GPT-5.1 Codex", "xhigh"}, {}, Form::label, "Extra High", "", false},
        {"one choose action is not a menu",
         AgentKind::claude,
         {"Opus 4.7", "high"},
         {model, {}, panel},
         Form::button,
         "High",
         "",
         false},
        {"one choose action, no panel",
         AgentKind::claude,
         {"Opus 4.7", "high"},
         {model, {}, {}},
         Form::label,
         "High",
         "",
         false},
    };
    for (const auto& c : cases) {
        ChatModelMenu menu(c.agent, c.state, c.actions);
        EXPECT_EQ(menu.form(), c.form) << c.what;
        EXPECT_EQ(menu.shownName(), c.state.name) << c.what;
        EXPECT_EQ(menu.shownEffort(), c.effort) << c.what;
        EXPECT_EQ(menu.chip() != nullptr, c.form != Form::label) << c.what;
        // A button and a label have no menu to read, so the remaining checks apply to the menu
        // form only.
        if (c.form != Form::menu) {
            EXPECT_EQ(menu.menu(), nullptr) << c.what;
            continue;
        }
        const MenuItems items = itemsOf(*menu.menu());
        EXPECT_EQ(items.sections, c.effortSection ? QStringList({"Model", "Effort"}) : QStringList{"Model"}) << c.what;
        // Gathered here and not through itemsOf, which keeps one checked title, while this menu
        // can have one checked in each section.
        const QStringList checked = [&] {
            QStringList all;
            for (QAction* action : menu.menu()->actions())
                if (action->isChecked()) all << action->text();
            return all;
        }();
        // Built in menu order, model before effort. "Opus 4.7" with "high" gives "Opus" and
        // "High"; the unknown "claude-x" gives just "High".
        QStringList expected;
        if (!c.checkedModel.isEmpty()) expected << c.checkedModel;
        if (c.effortSection && !c.effort.isEmpty()) expected << c.effort;
        EXPECT_EQ(checked, expected) << c.what;
    }
}

TEST(ChatModelMenu, ARecordedEffortNotOfferedShowsTheNearestLowerOne) {
    // Stops the test if the model ever gains the level, because the fallback below would then no
    // longer be exercised.
    const QStringList offered = ClaudeEffort::available("Sonnet 4.6");
    ASSERT_FALSE(offered.contains("xhigh")) << "the case needs a model without xhigh";
    ChatModelMenu menu(AgentKind::claude, {"Sonnet 4.6", "xhigh"},
                       {[](const ChatModelChoice&) {}, [](const QString&) {}, {}});
    // "xhigh" is not offered, so the next level down that is offered is shown.
    EXPECT_EQ(menu.shownEffort(), "High");
    ChatModelMenu none(AgentKind::claude, {"Sonnet 4.6", "unheard"},
                       {[](const ChatModelChoice&) {}, [](const QString&) {}, {}});
    // A word that is not a known level has no lower neighbour, so nothing is shown.
    EXPECT_EQ(none.shownEffort(), "");
}

TEST(ChatModelMenu, PicksReachTheOwner) {
    std::vector<ChatModelChoice> models;
    QStringList efforts;
    int panels = 0;
    // The current model is one the menu does not know, and the models can still be picked.
    ChatModelMenu menu(AgentKind::claude, {"claude-next", "low"},
                       {[&](const ChatModelChoice& choice) { models.push_back(choice); },
                        [&](const QString& word) { efforts << word; },
                        {}});
    item(*menu.menu(), "Sonnet (1M context)")->trigger();
    ASSERT_EQ(models.size(), 1u);
    // The pick carries the whole choice, including the "[1m]" alias, and not just the title that
    // was clicked.
    EXPECT_EQ(models[0], (ChatModelChoice{"sonnet[1m]", "sonnet", true}));
    ChatModelMenu codex(AgentKind::codex, {"GPT-5.1 Codex", "medium"}, {{}, {}, [&] { ++panels; }});
    // With only a panel action the chip is a button, so a click calls the action directly.
    QTest::mouseClick(codex.chip(), Qt::LeftButton, {}, codex.chip()->rect().center());
    EXPECT_EQ(panels, 1);
    ChatModelMenu opus(AgentKind::claude, {"Opus 4.7", "low"},
                       {[&](const ChatModelChoice& choice) { models.push_back(choice); },
                        [&](const QString& word) { efforts << word; },
                        {}});
    item(*opus.menu(), "Max")->trigger();
    // The owner gets the lower-case word, not the title "Max" shown in the menu.
    EXPECT_EQ(efforts, QStringList{"max"});
}

// One chip of each form, in order: menu, button and label. The last two have the same state and
// differ only in their actions.
TEST(ChatModelMenu, Screenshot) {
    ComposerHost host;
    host.layout->addWidget(new ChatModelMenu(AgentKind::claude, {"Opus 4.7", "high"},
                                             {[](const ChatModelChoice&) {}, [](const QString&) {}, {}}));
    host.layout->addWidget(new ChatModelMenu(AgentKind::codex, {"GPT-5.1 Codex", "medium"}, {{}, {}, [] {}}));
    host.layout->addWidget(new ChatModelMenu(AgentKind::codex, {"GPT-5.1 Codex", "medium"}, {}));
    host.show();
    host.snap("composer model menus");
}

// Three options numbered from 1: one with a short detail, one with none, and one whose detail is
// far too long for the panel. selected is an option's number, not its index.
TerminalMenu modelMenu(std::optional<QString> title, std::optional<int> selected) {
    return {std::move(title),
            {{1, "gpt-5.1-codex", "Optimized for coding tasks with many tools.", u'.'},
             {2, "gpt-5.1-codex-mini", std::nullopt, u'.'},
             {3, "gpt-5.1",
              "Broad world knowledge with strong general reasoning, for questions that reach well past the code "
              "at hand and need a long answer that runs on and on over many lines.",
              u'.'}},
            selected};
}

// Without a menu the panel has a waiting title, no rows and no back button. A menu without a title
// keeps the waiting title but already shows rows that can be clicked.
TEST(ChatPanelView, StatesTable) {
    Clocked env;
    const struct {
        const char* what;
        std::optional<TerminalMenu> menu;
        bool busy;
        QString title;
        int rows;
        // A row index, one less than the option number passed to modelMenu: number 2 points at row
        // 1.
        int pointed;  // -1: none
        // Covers the rows and the back button together; a busy panel ignores both.
        bool clickable;
    } cases[] = {
        {"nothing read yet", std::nullopt, false, "Opening…", 0, -1, false},
        {"nothing read yet, busy", std::nullopt, true, "Opening…", 0, -1, false},
        {"untitled menu", modelMenu(std::nullopt, std::nullopt), false, "Opening…", 3, -1, true},
        {"titled, second pointed", modelMenu("Select Model and Effort", 2), false, "Select Model and Effort", 3, 1,
         true},
        {"busy menu", modelMenu("Select Model and Effort", 1), true, "Select Model and Effort", 3, 0, false},
    };
    for (const auto& c : cases) {
        std::vector<int> chosen;
        int backs = 0;
        ChatPanelView panel(
            c.menu, c.busy, [&](const TerminalMenu::Option& option) { chosen.push_back(option.number); },
            [&] { ++backs; }, env.clock, env.style);
        panel.show();
        EXPECT_EQ(panel.width(), 400) << c.what;
        EXPECT_EQ(panel.title().text(), c.title) << c.what;
        EXPECT_EQ(panel.spinner().isVisibleTo(&panel), c.busy) << c.what;
        ASSERT_EQ(panel.rows().size(), std::size_t(c.rows)) << c.what;
        EXPECT_EQ(panel.backButton() != nullptr, c.menu.has_value()) << c.what;
        for (int i = 0; i < c.rows; ++i) {
            const PanelOptionRow& row = *panel.rows()[std::size_t(i)];
            EXPECT_EQ(row.isPointed(), i == c.pointed) << c.what << i;
            EXPECT_EQ(row.label().font().weight(), i == c.pointed ? QFont::DemiBold : QFont::Normal) << c.what << i;
        }
        if (!c.menu) continue;
        // Clicks near the right edge of the third row, away from its badge and text, so the whole
        // row has to react.
        QTest::mouseClick(panel.rows()[2], Qt::LeftButton, {}, QPoint(panel.rows()[2]->width() - 4, 6));
        QTest::mouseClick(panel.backButton(), Qt::LeftButton);
        // The callback receives the option itself, so the recorded value is its number 3 and not
        // the row index 2.
        EXPECT_EQ(chosen, c.clickable ? std::vector{3} : std::vector<int>{}) << c.what;
        EXPECT_EQ(backs, c.clickable ? 1 : 0) << c.what;
    }
}

TEST(ChatPanelView, DetailsStopAfterTwoLinesAndBadgesStaySquare) {
    Clocked env;
    TerminalMenu many = modelMenu("Select Model", 1);
    // A two-digit number, which would widen a badge that sized itself to its text.
    many.options.push_back({12, "twelfth", std::nullopt, u'.'});
    ChatPanelView panel(many, false, [](const TerminalMenu::Option&) {}, [] {}, env.clock, env.style);
    panel.show();
    // The third option of modelMenu, the one with the long detail.
    const PanelOptionRow& longDetail = *panel.rows()[2];
    ASSERT_TRUE(longDetail.detail());
    EXPECT_TRUE(longDetail.detail()->text().endsWith(QChar(0x2026)));
    const int lineHeight = QFontMetrics(longDetail.detail()->font()).lineSpacing();
    // Two lines of text plus two pixels of slack, so rounding in the layout does not fail the
    // test.
    EXPECT_LE(longDetail.detail()->height(), 2 * lineHeight + 2);
    // An option without a detail gets no label at all, not an empty one.
    EXPECT_EQ(panel.rows()[1]->detail(), nullptr);
    for (PanelOptionRow* row : panel.rows()) {
        const auto badges = row->findChildren<QWidget*>();
        ASSERT_FALSE(badges.isEmpty());
        // The badge is the row's first child widget, and it has to stay 20 by 20 for "12" as well
        // as for "1".
        EXPECT_EQ(badges.front()->size(), QSize(20, 20));
    }
}

TEST(ChatPanelView, Screenshot) {
    Clocked env;
    ComposerHost host;
    host.layout->addWidget(new ChatPanelView(
        modelMenu("Select Model and Effort", 2), false, [](const TerminalMenu::Option&) {}, [] {}, env.clock,
        env.style));
    // Next to the filled panel stands one that is busy with nothing read yet. It is shorter, so it
    // is aligned to the top and not stretched or centred.
    host.layout->addWidget(new ChatPanelView(
                               std::nullopt, true, [](const TerminalMenu::Option&) {}, [] {}, env.clock, env.style),
                           0, Qt::AlignTop);
    host.show();
    host.snap("composer terminal menu panel");
}

}  // namespace
