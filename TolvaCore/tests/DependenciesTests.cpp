/*
 * Runs one save-and-load test against two sets of dependencies, one writing to a temporary folder
 * and one held in memory, so both have to behave alike. A typed fixture builds the set and asks it
 * for its Dependencies. The tests after it cover what is particular to one set: when the live one
 * first writes to disk, and which projects the in-memory one starts with. The last test checks the
 * paths that AppPaths derives from its folder.
 */
#include "TolvaCore/Dependencies.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct LiveSet {
    QTemporaryDir dir;
    // Has to follow dir, since members are initialized in order and this path is built from it.
    Platform::UserDefaults defaults{dir.filePath("defaults.ini")};
    Dependencies make() {
        return Dependencies::live(AppPaths(QUrl::fromLocalFile(dir.filePath("support/org.tolva.Tolva.dev/"))),
                                  std::make_shared<PlainFolderResolver>(), defaults);
    }
};

struct InMemorySet {
    Dependencies make() { return Dependencies::inMemory({}); }
};

template <class Set>
class DependencySet : public ::testing::Test {
protected:
    Set set;
    // Declared after set because it is initialized by set.make().
    Dependencies dependencies = set.make();
};

using Sets = ::testing::Types<LiveSet, InMemorySet>;
TYPED_TEST_SUITE(DependencySet, Sets);

// Whole seconds in UTC, different for each n from 0 to 59, so a mixed-up date shows in the
// comparison.
QDateTime second(int n) { return QDateTime(QDate(2024, 1, 1), QTime(0, 0, n), Qt::UTC); }

}  // namespace

TYPED_TEST(DependencySet, StartsEmptyAndKeepsWhatIsSaved) {
    Dependencies& d = this->dependencies;
    EXPECT_EQ(d.projectStore->load().result(), ProjectLibrary{});
    EXPECT_EQ(d.machineStore->load().result(), QList<RemoteMachine>{});
    EXPECT_EQ(d.reviewNoteStore->load().result(), ReviewNotesByProject{});
    // Settings never saved load as nullopt, unlike the other stores, which load an empty value.
    EXPECT_EQ(d.settingsStore->load(), std::nullopt);

    const Project project{QUuid::createUuid(), "web", "/w", Project::Kind::git, second(1), {}, {}, {}};
    const ProjectLibrary library{
        {project},
        {Session{QUuid::createUuid(), project.id, "/w", second(2), "shell", {}, {}}},
        {ProjectTask{QUuid::createUuid(), project.id, "t", "tolva/t", "/t", "main", "", second(3)}}};
    const QList<RemoteMachine> machines{RemoteMachine{QUuid::createUuid(), "m", "box", "dev", 22, {}, {}, second(4)}};
    const ReviewNotesByProject notes{{project.id, {ReviewNote{QUuid::createUuid(), "/w/a", 1, 2, "b", second(5)}}}};
    const nlohmann::json appearance = nlohmann::json::parse(R"({"theme": "Default Light", "fontSize": 14})");

    ASSERT_TRUE(d.projectStore->save(library).result());
    ASSERT_TRUE(d.machineStore->save(machines).result());
    ASSERT_TRUE(d.reviewNoteStore->save(notes).result());
    d.settingsStore->save(appearance);

    EXPECT_EQ(d.projectStore->load().result(), library);
    EXPECT_EQ(d.machineStore->load().result(), machines);
    EXPECT_EQ(d.reviewNoteStore->load().result(), notes);
    EXPECT_EQ(d.settingsStore->load(), appearance);
    // The project saved above has the same path but is of kind git; the resolver still answers
    // folder, so it doesn't take the kind from the store.
    EXPECT_EQ(d.projectResolver->resolve("/w").result(), (ResolvedFolder{"/w", Project::Kind::folder}));

    // Copying the struct shares the stores: both copies point to the same object.
    const Dependencies copy = d;
    EXPECT_EQ(copy.projectStore, d.projectStore);
}

TEST(Dependencies, TheLiveSetTouchesNothingUntilUsed) {
    LiveSet set;
    const Dependencies dependencies = set.make();
    EXPECT_FALSE(QFileInfo::exists(set.dir.filePath("support")));
    // Even an empty list is written, and this first save creates the missing folders. Only the
    // file of the store that was used appears.
    ASSERT_TRUE(dependencies.machineStore->save({}).result());
    EXPECT_EQ(QDir(set.dir.filePath("support/org.tolva.Tolva.dev")).entryList(QDir::Files),
              QStringList{"machines.json"});
}

TEST(Dependencies, TheInMemorySetStartsWithTheGivenProjects) {
    const Dependencies dependencies = Dependencies::inMemory(Project::samples());
    EXPECT_EQ(dependencies.projectStore->load().result(), (ProjectLibrary{Project::samples(), {}, {}}));
}

TEST(AppPaths, NamesEveryLocationInOneFolder) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/data");
    const AppPaths paths("org.tolva.Tolva.dev");
    // Restored before the paths are compared, so the constructor has to have read the variable
    // already.
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_EQ(paths, AppPaths(QUrl::fromLocalFile("/data/org.tolva.Tolva.dev/")));
    EXPECT_EQ(paths.supportDirectory.toLocalFile(), "/data/org.tolva.Tolva.dev/");
    // Directories end in a slash; the files and the app link don't.
    const std::pair<QUrl, const char*> cases[] = {
        {paths.projectsFile(), "/data/org.tolva.Tolva.dev/projects.json"},
        {paths.machinesFile(), "/data/org.tolva.Tolva.dev/machines.json"},
        {paths.reviewNotesFile(), "/data/org.tolva.Tolva.dev/review-notes.json"},
        {paths.themesDirectory(), "/data/org.tolva.Tolva.dev/themes/"},
        {paths.projectIconsDirectory(), "/data/org.tolva.Tolva.dev/project-icons/"},
        {paths.gitHubAvatarsDirectory(), "/data/org.tolva.Tolva.dev/github-avatars/"},
        {paths.remoteDirectory(), "/data/org.tolva.Tolva.dev/remote/"},
        {paths.appLink(), "/data/org.tolva.Tolva.dev/app"},
        {paths.daemonDirectory(), "/data/org.tolva.Tolva.dev/tolvad/"},
    };
    for (const auto& [location, expected] : cases) EXPECT_EQ(location.toLocalFile(), expected);
}
