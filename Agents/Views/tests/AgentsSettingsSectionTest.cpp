/*
 * Tests the settings rows at two levels: the status and note texts as functions of a bare record,
 * and the whole section over a real setup that works on files in a temporary home. After a click
 * or a show the tests run the event loop, because a switch's call to the setup is queued and the
 * rows are replaced when it arrives. Rows are therefore looked up again at each step instead of
 * being kept.
 */
#include "Agents/Views/AgentsSettingsSection.h"
#include "Agents/tests/SetupTesting.h"
#include "Platform/UserDefaults.h"
#include "TolvaUI/Controls/PanelButton.h"
#include "TolvaUI/Settings/SettingsSwitch.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Integration = AgentSetup::Integration;
using Kind = Integration::State::Kind;

using SetupTesting::put;

struct SectionHome : ::testing::Test {
    // Has to stay the first member: home and defaults are initialised from it in the order of
    // declaration, and the folder is removed only after the other members are gone.
    QTemporaryDir dir;
    QString home = dir.path();
    Platform::UserDefaults defaults{dir.filePath("defaults.ini")};
    InterfaceStyle style;

    // The trust function passed here never calls back, so the Codex note expected below is the one
    // shown while no answer has come.
    std::unique_ptr<AgentSetup> make() {
        return std::make_unique<AgentSetup>(
            AgentSetup::defaultTargets({}, home, SetupTesting::sources()), defaults, true,
            [](const QString&, const QString&, std::function<void(CodexHookTrust::Outcome)>) {}, home);
    }
    // The row is valid only until the next rebuild, and null when the agent has none.
    static IntegrationRow* row(AgentsSettingsSection& section, AgentKind agent) {
        for (IntegrationRow* row : section.rows())
            if (row->integration().agent == agent) return row;
        return nullptr;
    }
};

}  // namespace

TEST(IntegrationRow, SaysTheStatusAndNoteOfEachState) {
    const Integration base{AgentKind::codex,     true, {Kind::installed, {}}, true, false, false, true,
                           "~/.codex/hooks.json"};
    // Changes a copy, so a case names just the fields in which it differs from a connected agent
    // without a note.
    auto with = [&](auto change) {
        Integration record = base;
        change(record);
        return record;
    };
    const QString hooksOff = "Hooks are turned off in this agent's settings, so Tolva can't see what it's doing.";
    const QString trust =
        "Restart Codex to use the hooks. It asks you to trust them first: choose “Trust all and continue”.";
    const struct {
        Integration integration;
        QString status;
        std::optional<QString> note;
    } cases[] = {
        {base, "Connected", std::nullopt},
        {with([](Integration& r) {
             // Off wins over an unreadable file and disabled hooks, even both at once.
             r.isEnabled = false;
             r.state = {Kind::unreadable, "x"};
             r.areHooksDisabled = true;
         }),
         "Off", std::nullopt},
        {with([](Integration& r) { r.state = {Kind::notInstalled, {}}; }), "Not Connected", std::nullopt},
        {with([](Integration& r) {
             r.state = {Kind::notInstalled, {}};
             r.isFound = false;
         }),
         "Not Installed", std::nullopt},
        {with([](Integration& r) {
             // Two problems together: the read error makes the note, not the disabled hooks.
             r.state = {Kind::unreadable, "The file isn't valid JSON."};
             r.areHooksDisabled = true;
         }),
         "Not Connected", "Can't read ~/.codex/hooks.json: The file isn't valid JSON."},
        {with([](Integration& r) {
             // Disabled hooks come before trust, since trusting them would not make them run.
             r.areHooksDisabled = true;
             r.needsTrust = true;
         }),
         "Connected", hooksOff},
        {with([](Integration& r) { r.needsTrust = true; }), "Connected", trust},
        {with([](Integration& r) {
             // Trust is not mentioned until there are installed hooks to trust.
             r.needsTrust = true;
             r.state = {Kind::notInstalled, {}};
         }),
         "Not Connected", std::nullopt},
    };
    for (const auto& [integration, status, note] : cases) {
        EXPECT_EQ(IntegrationRow::status(integration), status);
        // The cases have no names, so a failing note is reported with its status.
        EXPECT_EQ(IntegrationRow::note(integration), note) << status.toStdString();
    }
}

TEST_F(SectionHome, ShowsEveryAgentAndTurnsThemOffAndOn) {
    // The files set up different rows: Claude with hooks disabled, Gemini with a trailing comma
    // that strict JSON refuses, Codex and Qwen with bare folders. Cursor gets nothing and so
    // counts as not installed.
    put(home + "/.claude/settings.json", "{\"disableAllHooks\": true}");
    put(home + "/.gemini/settings.json", "{\"a\": 1,}");
    QDir().mkpath(home + "/.codex");
    QDir().mkpath(home + "/.qwen");
    const auto setup = make();
    // Done before the section exists, so the row has to take "Off" from the record it is built
    // with.
    setup->setEnabled(false, AgentKind::qwen);
    AgentsSettingsSection section(*setup, style);
    section.resize(620, 900);
    section.show();
    QCoreApplication::processEvents();

    // An assertion that stops the test, as the lines below dereference the rows they look up.
    ASSERT_EQ(section.rows().size(), 13);
    EXPECT_EQ(row(section, AgentKind::claude)->statusText(), "Connected");
    EXPECT_EQ(row(section, AgentKind::claude)->noteText(),
              "Hooks are turned off in this agent's settings, so Tolva can't see what it's doing.");
    EXPECT_EQ(row(section, AgentKind::gemini)->noteText(),
              "Can't read ~/.gemini/settings.json: The file isn't valid JSON.");
    EXPECT_TRUE(row(section, AgentKind::gemini)->findChild<PanelButton*>());
    EXPECT_FALSE(row(section, AgentKind::claude)->findChild<PanelButton*>());
    // The first 26 characters tell this note from the others.
    EXPECT_EQ(row(section, AgentKind::codex)->noteText()->left(26), "Restart Codex to use the h");
    EXPECT_EQ(row(section, AgentKind::qwen)->statusText(), "Off");
    EXPECT_EQ(row(section, AgentKind::cursor)->statusText(), "Not Installed");

    const QImage shot = section.grab().toImage();
    // Only the saving is checked; the picture is for looking at.
    EXPECT_TRUE(shot.save(QStringLiteral(TOLVA_BUILD_DIR "/agents-settings-section.png")));

    row(section, AgentKind::claude)->toggle()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(setup->isEnabled(AgentKind::claude));
    EXPECT_EQ(row(section, AgentKind::claude)->statusText(), "Off");
    EXPECT_FALSE(row(section, AgentKind::claude)->noteText());
    row(section, AgentKind::qwen)->toggle()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(setup->isEnabled(AgentKind::qwen));
    EXPECT_EQ(row(section, AgentKind::qwen)->statusText(), "Connected");
}

TEST_F(SectionHome, RefreshesWhenShownAndReportsAFailedChange) {
    QDir().mkpath(home + "/.claude");
    const auto setup = make();
    AgentsSettingsSection section(*setup, style);
    // Written after the setup and the section were built, so it takes the refresh on showing to
    // notice it.
    put(home + "/.claude/settings.json", "not json");
    section.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(row(section, AgentKind::claude)->statusText(), "Not Connected");

    put(home + "/.claude/settings.json", "{}");
    // Hiding is needed, as show() on a visible widget sends no show event and would refresh
    // nothing.
    section.hide();
    section.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(row(section, AgentKind::claude)->statusText(), "Connected");

    // A folder where the backup goes makes the removal fail.
    QFile::remove(home + "/.claude/settings.json.tolva-backup");
    // The inner folder keeps the outer one from being empty, so a plain rmdir could not clear the
    // way either.
    QDir().mkpath(home + "/.claude/settings.json.tolva-backup/blocked");
    row(section, AgentKind::claude)->toggle()->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(section.alert());
    EXPECT_EQ(section.alert()->windowTitle(), "Couldn't Change the Agent's Settings");
    EXPECT_EQ(section.alert()->text(), *setup->error());
    // The choice stands although the file could not be changed; the alert alone tells of the
    // failure.
    EXPECT_EQ(row(section, AgentKind::claude)->statusText(), "Off");
    // Closing the box clears the setup's error and the section's pointer, while the box itself is
    // deleted later by the event loop.
    section.alert()->button(QMessageBox::Ok)->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(setup->error());
    EXPECT_FALSE(section.alert());
}
