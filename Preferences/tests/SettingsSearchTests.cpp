/*
 * Checks which panes a search query finds and which pane a stored value stands for. Both return a
 * usable answer for odd input: a blank query finds every pane, and a stored value that is not
 * exactly a pane's name gives General.
 */
#include "Preferences/SettingsSearch.h"

#include "Platform/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using enum SettingsPane;

TEST(SettingsSearch, QueriesFindPanesInSidebarOrder) {
    const QList<SettingsPane> everyPane = {account, general, appearance, terminal, agents, projects, machines, phone};
    const struct {
        QString query;
        QList<SettingsPane> panes;
    } cases[] = {
        {"Font", {terminal}},
        {"side by side", {projects}},
        {"copy quit", {terminal}},
        {"ssh mobile", {}},
        {"a", everyPane},
        {"   ", everyPane},
        {"\t \n", everyPane},
        {"主题", {appearance}},
        {"tolva", {appearance}},
        {"mac", {machines}},
        {"  SSH\u3000remote ", {machines}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.query.toStdString());
        // All words must match the same pane, in any order and in either case. The wide space
        // U+3000 parts words just as a plain one does, and results keep the sidebar's order.
        EXPECT_EQ(SettingsSearch::matchingPanes(test.query), test.panes);
    }
}

TEST(SettingsSearch, AStoredPaneOfAnyValueShowsGeneral) {
    QTemporaryDir home;
    Platform::UserDefaults defaults(home.filePath("defaults.ini"));
    // Nothing has been stored yet, which also gives General.
    EXPECT_EQ(SettingsPanes::stored(defaults), general);
    const struct {
        QVariant value;
        SettingsPane shown;
    } cases[] = {
        {"machines", machines},
        {"Phone", general},
        {"phone ", general},
        {7, general},
        {QByteArray("\xff\x00phone"), general},
        {QStringList{"phone", "x"}, general},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.value.toString().toStdString());
        defaults.setValue(SettingsPanes::storageKey, test.value);
        EXPECT_EQ(SettingsPanes::stored(defaults), test.shown);
    }
}
