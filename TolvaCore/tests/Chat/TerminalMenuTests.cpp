/*
 * Feeds screen text to TerminalMenu::parse and checks the keys that TerminalMenu::keys returns for
 * picking an option. The parse table compares whole menus flattened by describe into one string,
 * so a case is just a screen and a line, and a failure prints both. The second test fills a menu
 * by hand and does not go through parse.
 */
#include "TolvaCore/Chat/TerminalMenu.h"

#include <gtest/gtest.h>

namespace {

// "title | 1. label (detail) | 2) label ... | selected N", or "none".
QString describe(const std::optional<TerminalMenu>& menu) {
    if (!menu) return QStringLiteral("none");
    // A missing title, like a missing selection below, is written "-", which keeps it apart from
    // an empty title.
    QStringList parts{menu->title.value_or(QStringLiteral("-"))};
    for (const TerminalMenu::Option& option : menu->options) {
        QString part = QString::number(option.number) + option.delimiter + u' ' + option.label;
        if (option.detail) part += QStringLiteral(" (%1)").arg(*option.detail);
        parts << part;
    }
    parts << QStringLiteral("selected %1").arg(menu->selected ? QString::number(*menu->selected) : QStringLiteral("-"));
    return parts.join(QStringLiteral(" | "));
}

}  // namespace

// Besides plain menus, the cases pin the limits. A menu needs a pointer, at least two options and
// numbers that run from 1 without a gap; with two pointers the first one wins. Four lines below
// the menu are accepted, but not five with a blank among them. An option may be followed by three
// lines of detail, blanks not counted, but not by four. A run of spaces or tabs inside a label
// starts the detail, so "tab\t\tcut" gives "tab (cut)".
TEST(TerminalMenu, FindsTheNumberedMenuAtTheBottomOfTheScreen) {
    const struct {
        const char* screen;
        const char* menu;
    } cases[] = {
        {"output\n\nDo you want to proceed?\n❯ 1. Yes\n  2. Yes, and don't ask again\n  3. No\n\nEsc to cancel\n\n",
         "Do you want to proceed? | 1. Yes | 2. Yes, and don't ask again | 3. No | selected 1"},
        {"╭──────────────╮\n│ Proceed?     │\n│              │\n│ ❯ 1. Yes     │\n│   2. No      │\n╰──────────────╯\n",
         "Proceed? | 1. Yes | 2. No | selected 1"},
        {"Pick\n  1. a\n› 2. b", "Pick | 1. a | 2. b | selected 2"},
        {"> 1. a\n> 2. b", "- | 1. a | 2. b | selected 1"},
        {"Pick\n▶ 1) a\n  2) b", "Pick | 1) a | 2) b | selected 1"},
        {"Pick\n  1. a\n➤2. b\n→ 3. c", "Pick | 1. a | 2. b | 3. c | selected 2"},
        {"Pick\n  1. a\n  2. b", "none"},
        {"Pick\n❯ 1. a", "none"},
        {"Pick\n❯ 1. a\n  2. b\n  4. d", "none"},
        {"❯ 2. b\n  3. c", "none"},
        {"❯ 1. a\n  2. b\nf1\nf2\nf3\nf4", "- | 1. a | 2. b | selected 1"},
        {"❯ 1. a\n  2. b\nf1\nf2\n\nf3\nf4\nf5", "none"},
        {"Q\n❯ 1. a\n   one\n\n   two\n   three\n  2. b", "Q | 1. a (one two three) | 2. b | selected 1"},
        {"Q\n❯ 1. a\n   one\n   two\n   three\n   four\n  2. b", "none"},
        {"Q\n❯ 1. Allow   for this session only\n   really\n  2. Deny",
         "Q | 1. Allow (for this session only really) | 2. Deny | selected 1"},
        {"Q\n❯ 1. tab\t\tcut\n  2. b", "Q | 1. tab (cut) | 2. b | selected 1"},
        {"Q\n❯ 1.no space\n  2. b", "none"},
        {"Q\n❯ 100. far\n  2. b", "none"},
        {"Q\n❯ 1. \n  2. b", "none"},
        {"Q\n❯ 1. a\n  2. b\n  3.c", "Q | 1. a | 2. b | selected 1"},
        {"", "none"},
        {"\n \n─────\n", "none"},
        {"Q\n❯ ١. arabic\n  ٢. digits", "Q | 1. arabic | 2. digits | selected 1"},
        {"Q\n❯ ½. half\n  2. b", "none"},
        {"\n\n   Title far above\n\n\n❯ 1. a\n  2. b", "Title far above | 1. a | 2. b | selected 1"},
        {"❯ 1. a\n❯ 2. b", "- | 1. a | 2. b | selected 1"},
        {"Q\n  9. a\n❯ 10. b\n  11. c", "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(TerminalMenu::parse(QString::fromUtf8(c.screen))), c.menu) << c.screen;
}

TEST(TerminalMenu, NumbersBeyondNineMoveThePointerThenConfirm) {
    TerminalMenu menu;
    for (int number = 1; number <= 12; ++number)
        menu.options.push_back({number, QStringLiteral("o%1").arg(number), {}, u'.'});
    // From 1, option 3 is picked by its digit. From 10, option 12 takes 12 - 10 = 2 downs and
    // enter, and the way back takes two ups. With no known selection there is no distance to
    // count, so "11" is sent as it is.
    const struct {
        int option;
        std::optional<int> selected;
        QStringList keys;
    } cases[] = {
        {3, 1, {"3"}},       {12, 10, {"down", "down", "enter"}}, {10, 12, {"up", "up", "enter"}},
        {12, 12, {"enter"}}, {11, std::nullopt, {"11"}},
    };
    for (const auto& c : cases) {
        // Options are numbered from 1 and stored from 0, hence the minus one.
        const auto keys = menu.keys(menu.options[c.option - 1], c.selected);
        EXPECT_EQ(keys.keys, c.keys) << c.option;
        EXPECT_EQ(keys.screen, QStringList{QStringLiteral("%1. o%1").arg(c.option)})
            << "no title, only the option's line";
    }
    menu.title = QStringLiteral("Pick one");
    // This option is not one of the menu's own: the screen lines come from the option passed in,
    // with its own delimiter and without its detail, after the menu's title.
    const TerminalMenu::Option no{2, QStringLiteral("No"), QStringLiteral("detail"), u')'};
    EXPECT_EQ(menu.keys(no, 1), (TerminalMenu::Keys{{"2"}, {"Pick one", "2) No"}}));
}
