/*
 * Checks both settings stores and the log categories. The fixture's store keeps its JSON document
 * in a temporary defaults file under the key "appearance"; the tests write to that key directly to
 * plant bad values and to see what a save left behind. A load that fails gives none, and whether
 * it also logs depends on the kind of value found. The in-memory store and the category names are
 * tested without the fixture.
 */
#include "TolvaCore/Stores/SettingsStore.h"
#include "TolvaCore/TolvaLog.h"
#include "TolvaCore/tests/LogCapture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The order of the members matters: the defaults take their path from the folder and the store
// takes the defaults, so each must be built after the one it uses, and they are destroyed in
// reverse.
class UserDefaultsStore : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Platform::UserDefaults defaults{dir.filePath("defaults.ini")};
    UserDefaultsSettingsStore store{defaults};
};

}  // namespace

TEST_F(UserDefaultsStore, NothingOrTextStoredIsNoneWithoutALogLine) {
    LogCapture log;
    EXPECT_EQ(store.load(), std::nullopt);
    // The text would parse as an empty JSON object, but it is stored as a QString and not as a
    // QByteArray, so it counts as nothing stored.
    defaults.setValue("appearance", QStringLiteral("{}"));
    EXPECT_EQ(store.load(), std::nullopt);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(UserDefaultsStore, UnreadableDataIsNoneWithOneErrorLineAndStaysStored) {
    for (const char* bad : {"[1, 2]", "not json", "\"text\""}) {
        defaults.setValue("appearance", QByteArray(bad));
        // A new capture on each pass, so the count of one line below belongs to this input alone.
        LogCapture log;
        EXPECT_EQ(store.load(), std::nullopt) << bad;
        ASSERT_EQ(log.lines.size(), 1u) << bad;
        EXPECT_EQ(log.lines[0].type, QtCriticalMsg);
        EXPECT_EQ(log.lines[0].category, std::string(TolvaLog::app().categoryName()));
        EXPECT_TRUE(log.lines[0].message.startsWith(QStringLiteral("外观设置读不出来，用默认值："))) << bad;
        EXPECT_EQ(defaults.value("appearance").toByteArray(), bad);
    }
}

TEST_F(UserDefaultsStore, SavesTheDocumentAsData) {
    const nlohmann::json appearance =
        nlohmann::json::parse(R"({"theme": "Default Light", "fontFeatures": ["ss01"], "fontSize": 40})");
    store.save(appearance);
    EXPECT_EQ(defaults.value("appearance").typeId(), QMetaType::QByteArray);
    EXPECT_EQ(store.load(), appearance);
    // A second store over the same defaults finds the document too, so it lives in the defaults
    // and not in the first store.
    EXPECT_EQ(UserDefaultsSettingsStore(defaults).load(), appearance);
}

TEST(InMemorySettingsStore, HoldsNoneUntilTheFirstSave) {
    InMemorySettingsStore store;
    EXPECT_EQ(store.load(), std::nullopt);
    store.save(nlohmann::json::object());
    EXPECT_EQ(store.load(), nlohmann::json::object());
}

TEST(TolvaLog, FiveCategoriesUnderOneSubsystem) {
    // files first: the subsystem must not depend on which category is made first.
    const std::string files = TolvaLog::files().categoryName();
    ASSERT_TRUE(files.ends_with(".files"));
    // Drops ".files", six characters, leaving the part the other names must share.
    const std::string subsystem = files.substr(0, files.size() - 6);
    EXPECT_EQ(subsystem, "org.tolva.Tolva");  // the test programs carry no bundle identifier
    EXPECT_EQ(std::string(TolvaLog::app().categoryName()), subsystem + ".app");
    EXPECT_EQ(std::string(TolvaLog::projects().categoryName()), subsystem + ".projects");
    EXPECT_EQ(std::string(TolvaLog::terminal().categoryName()), subsystem + ".terminal");
    EXPECT_EQ(std::string(TolvaLog::agents().categoryName()), subsystem + ".agents");
    EXPECT_EQ(&TolvaLog::files(), &TolvaLog::files());
}
