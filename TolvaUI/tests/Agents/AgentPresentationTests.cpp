/*
 * Pins the words and colours an agent's state is shown with, as tables of inputs and expected
 * results. Phrases come from an activity detail, labels and colours from a status. Colours also
 * depend on the style passed in, so they are checked with a style left as constructed and with two
 * named ones. Idle stands apart: its colour is the same secondary one in each of these.
 */
#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <gtest/gtest.h>

using Detail = AgentActivityDetail;

TEST(AgentPresentation, Phrases) {
    // Questions, messages and errors are shown in their own words, and an empty question falls
    // back to a fixed phrase. For a command, an empty description and an absent one differ: the
    // first gives an empty phrase, the second "Running make". Permission phrases name the target
    // of a command, edit, write or fetch. Reads, searches and other tools name the tool instead,
    // and so does an empty target: command("") asked for by Bash gives "Needs permission to use
    // Bash".
    const std::pair<Detail, QString> cases[] = {
        {Detail::question(""), "Waiting for your input"},
        {Detail::question("Which file?"), "Which file?"},
        {Detail::message("Done with it"), "Done with it"},
        {Detail::error("boom"), "boom"},
        {Detail::thinking(), "Thinking…"},
        {Detail::planReady(), "Plan ready for review"},
        {Detail::compacting(), "Compacting the conversation…"},
        {Detail::interrupted(), "Interrupted"},
        {Detail::action(AgentAction::command("make", "")), ""},
        {Detail::action(AgentAction::command("make", "Building")), "Building"},
        {Detail::action(AgentAction::command("make")), "Running make"},
        {Detail::action(AgentAction::edit("a.c")), "Editing a.c"},
        {Detail::action(AgentAction::write("b.c")), "Writing b.c"},
        {Detail::action(AgentAction::read("c.c")), "Reading c.c"},
        {Detail::action(AgentAction::search("TODO")), "Searching for TODO"},
        {Detail::action(AgentAction::findFiles("*.h")), "Finding *.h"},
        {Detail::action(AgentAction::fetch("example.org")), "Fetching example.org"},
        {Detail::action(AgentAction::webSearch("qt")), "Searching the web for qt"},
        {Detail::action(AgentAction::delegate("Review it", "reviewer")), "Review it"},
        {Detail::action(AgentAction::updatePlan(std::nullopt)), "Updating the plan"},
        {Detail::action(AgentAction::updatePlan("Step 2")), "Step 2"},
        {Detail::action(AgentAction::tool("mcp")), "Using mcp"},
        {Detail::permission(AgentAction::command("rm -r x"), "Bash"), "Needs permission to run rm -r x"},
        {Detail::permission(AgentAction::command(""), "Bash"), "Needs permission to use Bash"},
        {Detail::permission(AgentAction::edit("a.c"), "Edit"), "Needs permission to edit a.c"},
        {Detail::permission(AgentAction::write("b.c"), "Write"), "Needs permission to edit b.c"},
        {Detail::permission(AgentAction::write(""), "Write"), "Needs permission to use Write"},
        {Detail::permission(AgentAction::fetch("x.org"), "WebFetch"), "Needs permission to fetch x.org"},
        {Detail::permission(AgentAction::read("c.c"), "Read"), "Needs permission to use Read"},
        {Detail::permission(AgentAction::search("x"), "Grep"), "Needs permission to use Grep"},
        {Detail::permission(AgentAction::tool("mcp"), "mcp"), "Needs permission to use mcp"},
    };
    for (const auto& [detail, phrase] : cases) EXPECT_EQ(AgentPresentation::phrase(detail), phrase);
}

TEST(AgentPresentation, StatusWords) {
    EXPECT_EQ(AgentPresentation::label(AgentStatus::idle), "Idle");
    EXPECT_EQ(AgentPresentation::label(AgentStatus::working), "Working");
    EXPECT_EQ(AgentPresentation::label(AgentStatus::needsInput), "Waiting for You");
    EXPECT_EQ(AgentPresentation::label(AgentStatus::done), "Done");
    EXPECT_EQ(AgentPresentation::label(AgentStatus::failed), "Failed");
}

TEST(AgentPresentation, StatusColoursUnderNoStyleAndTwoStyles) {
    InterfaceStyle none;
    // With no style chosen, working takes the platform's accent and done a fixed green. Under the
    // named styles below the two share one colour, so only the label tells them apart.
    EXPECT_EQ(AgentPresentation::color(AgentStatus::working, none), InterfaceStyle::platformAccentColor());
    EXPECT_EQ(AgentPresentation::color(AgentStatus::needsInput, none), QColor(255, 149, 0));
    EXPECT_EQ(AgentPresentation::color(AgentStatus::done, none), QColor(52, 199, 89));
    EXPECT_EQ(AgentPresentation::color(AgentStatus::failed, none), QColor(255, 59, 48));
    // Read once, without any style, and then expected for idle under each style below: a theme
    // must not recolour it.
    const QColor secondary = AgentPresentation::secondaryColor();
    EXPECT_EQ(AgentPresentation::color(AgentStatus::idle, none), secondary);

    const std::tuple<QString, QColor, QColor, QColor> styles[] = {
        {"Default Dark", QColor("#32d74b"), QColor("#ff9f0a"), QColor("#ff5a4f")},
        {"Gruvbox Light", QColor("#79740e"), QColor("#af3a03"), QColor("#cc241d")},
    };
    for (const auto& [name, running, waiting, failed] : styles) {
        // A new style for each row, so that neither the theme nor the accent setting carries over
        // from the row before.
        InterfaceStyle style;
        style.update(name);
        style.setFollowsThemeAccent(false);  // plays no part in status colours
        EXPECT_EQ(AgentPresentation::color(AgentStatus::working, style), running);
        EXPECT_EQ(AgentPresentation::color(AgentStatus::done, style), running);
        EXPECT_EQ(AgentPresentation::color(AgentStatus::needsInput, style), waiting);
        EXPECT_EQ(AgentPresentation::color(AgentStatus::failed, style), failed);
        EXPECT_EQ(AgentPresentation::color(AgentStatus::idle, style), secondary);
    }
}
