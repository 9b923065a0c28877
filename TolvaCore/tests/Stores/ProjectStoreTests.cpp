/*
 * Checks that the project library survives loading and saving, above all when something goes
 * wrong. A load tells apart a missing file, which is an empty library, from a version it does not
 * know, content that does not decode and a file that can't be read. Those last three must stay
 * errors, because a caller that saved an empty library in their place would wipe out the projects.
 * Loads and saves return futures and run in the order they were asked for, so most tests wait for
 * one result before the next step. Small tests of the in-memory store and the folder resolver
 * follow at the end.
 */
#include "TolvaCore/Stores/ProjectStore.h"

#include "StoreFileTesting.h"

#include <cerrno>
#include <functional>
#include <sys/stat.h>

namespace {

// The macro has to be a string literal, since it is joined with the folder name at compile time.
QString golden(const char* name) { return QStringLiteral(TOLVA_TEST_DATA "/projects/") + QLatin1String(name); }

// The parsed value is used unchecked, so the text has to be a valid id.
QUuid uuid(const char* text) { return *JsonCoding::parseUuid(QLatin1String(text)); }

QDateTime utc(const char* text) { return *JsonCoding::parseDate(QLatin1String(text)); }

// Gives false for the other kinds of error too, so a decoding failure can't pass for a version
// that isn't supported. Despite the name it also serves for versions below the known ones.
bool isNewerVersion(const StoreError& error, qint64 version) {
    const auto* newer = std::get_if<ProjectStoreError>(&error);
    return newer && newer->unsupportedVersion == version;
}

// The path is declared before the store that is built from it. It lies in a "support" folder that
// does not exist until something is installed or saved.
class ProjectStoreFile : public StoreFolder {
protected:
    QString path = file("projects.json");
    FileProjectStore store{path};

    // This hides the inherited function of the same name, so tests that write to another path have
    // to call StoreFolder::install by its full name.
    void install(const QByteArray& bytes) { StoreFolder::install(path, bytes); }
};

}  // namespace

// Each version loads into its library and saves, as version 4, exactly as the golden file.
TEST_F(ProjectStoreFile, EveryVersionLoadsAndSavesAsTheCurrentOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"v1.json", "v1.saved.json"},
        {"v2.json", "v2.saved.json"},
        {"v3.json", "v3.saved.json"},
        {"v4.json", "v4.json"},
    };
    for (const auto& [input, saved] : cases) {
        install(contents(golden(input)));
        const auto library = store.load().result();
        ASSERT_TRUE(library) << input << ": " << describe(library.error()).toStdString();
        ASSERT_TRUE(store.save(*library).result()) << input;
        EXPECT_EQ(contents(path).toStdString(), contents(golden(saved)).toStdString()) << input;
        // Loading once more shows that the saved form holds all that the older file gave, not just
        // that it matches the golden text.
        EXPECT_EQ(store.load().result(), library) << input;
    }
}

TEST_F(ProjectStoreFile, VersionOneProjectsAreGitRepositoriesWithNothingElse) {
    install(contents(golden("v1.json")));
    const auto library = store.load().result();
    ASSERT_TRUE(library);
    // The whole library is compared, so a session, a task or a project field made up during the
    // upgrade would fail here too.
    EXPECT_EQ(*library, (ProjectLibrary{{
                                            Project{uuid("A0000000-0000-4000-8000-000000000001"),
                                                    "tolva",
                                                    "/Users/x/code/tolva",
                                                    Project::Kind::git,
                                                    utc("2023-05-01T09:30:00Z"),
                                                    {},
                                                    {},
                                                    {}},
                                            Project{uuid("A0000000-0000-4000-8000-000000000002"),
                                                    "notes",
                                                    "/Users/x/notes",
                                                    Project::Kind::git,
                                                    utc("2023-05-02T07:30:00Z"),
                                                    {},
                                                    {},
                                                    {}},
                                        },
                                        {},
                                        {}}));
}

TEST_F(ProjectStoreFile, VersionTwoKeepsFavouritesAndUsedRepositories) {
    install(contents(golden("v2.json")));
    const auto library = store.load().result();
    ASSERT_TRUE(library);
    ASSERT_EQ(library->projects.size(), 2);
    EXPECT_EQ(library->projects[0].name, "used-git");
    EXPECT_EQ(library->projects[1].name, "favourite-folder");
    ASSERT_EQ(library->sessions.size(), 2);
    EXPECT_EQ(library->sessions[0].projectID, library->projects[0].id);
    EXPECT_EQ(library->sessions[0].name, "server");
    // This session moves to the terminal project, as its folder is not one of the two projects
    // kept. Its directory is preserved, so it still opens in the same place.
    EXPECT_EQ(library->sessions[1].projectID, Project::terminalID());
    EXPECT_EQ(library->sessions[1].directory, "/Users/x/used-folder/src");
    EXPECT_TRUE(library->tasks.isEmpty());
}

TEST_F(ProjectStoreFile, NoFileIsAnEmptyLibraryAndItsSaveCreatesTheFolder) {
    const auto library = store.load().result();
    ASSERT_TRUE(library);
    EXPECT_EQ(*library, ProjectLibrary{});
    // Loading must not leave anything on disk. The folder appears with the first save.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("support")));
    ASSERT_TRUE(store.save(*library).result());
    // The exact bytes fix the format: sorted keys, an indent of two spaces, no line feed at the
    // end and no "tasks" member when there are none.
    EXPECT_EQ(contents(path), "{\n  \"projects\": [],\n  \"sessions\": [],\n  \"version\": 4\n}");
}

TEST_F(ProjectStoreFile, UnknownVersionsAreReportedAndTheFileLeftAsItIs) {
    // The version is checked before the rest is decoded, so the last case reports its version and
    // not its malformed "projects". Its number does not fit in 32 bits and must come back whole.
    const std::pair<const char*, qint64> cases[] = {
        {R"({"version": 5, "projects": [], "sessions": [], "future": {"x": 1}})", 5},
        {R"({"version": 0, "projects": []})", 0},
        {R"({"version": -3})", -3},
        {R"({"version": 4000000000, "projects": 7})", 4000000000},
    };
    for (const auto& [bytes, version] : cases) {
        install(bytes);
        const auto library = store.load().result();
        ASSERT_FALSE(library) << bytes;
        EXPECT_TRUE(isNewerVersion(library.error(), version))
            << bytes << ": " << describe(library.error()).toStdString();
        EXPECT_EQ(contents(path), bytes);
    }
}

// A file that does not read is an error, never an empty library that a save would then replace it with.
TEST_F(ProjectStoreFile, CorruptFilesAreErrorsAndStayUntouched) {
    // The text stops right after "addedAt", so each case that uses it can finish the project with
    // its own date and further members.
    const std::string project =
        R"({"id": "D0000000-0000-4000-8000-000000000011", "name": "a", "path": "/a", "kind": "git", "addedAt": )";
    // The cases range from broken JSON to valid JSON of the wrong shape. A version has to be a
    // whole number, so "4" and 4.5 both fail, and a missing "sessions" is not taken as an empty
    // list. One bad project or task fails the whole load, because dropping it quietly would delete
    // it at the next save.
    const std::string cases[] = {
        "",
        "{",
        "\x00\xff\xfe",
        "[]",
        "null",
        R"({"projects": []})",
        R"({"version": "4", "projects": [], "sessions": []})",
        R"({"version": 4.5, "projects": [], "sessions": []})",
        R"({"version": 4, "projects": []})",
        R"({"version": 4, "projects": {}, "sessions": []})",
        R"({"version": 4, "projects": [], "sessions": [], "tasks": [{}]})",
        R"({"version": 4, "projects": [)" + project + R"("2024-02-01T08:00:00.5Z"}], "sessions": []})",
        R"({"version": 3, "projects": [)" + project + R"("2024-02-01T08:00:00Z", "kind": "svn"}], "sessions": []})",
        R"({"version": 2, "projects": [)" + project + R"("2024-02-01T08:00:00Z"}], "sessions": []})",
        R"({"version": 1, "projects": [{"id": "D0000000-0000-4000-8000-000000000011", "name": "a", "path": "/a"}]})",
        R"({"version": 1, "projects": 3})",
    };
    for (const std::string& bytes : cases) {
        install(QByteArray::fromStdString(bytes));
        const auto library = store.load().result();
        ASSERT_FALSE(library) << bytes;
        EXPECT_TRUE(std::holds_alternative<DecodingError>(library.error())) << bytes;
        EXPECT_EQ(contents(path).toStdString(), bytes);
    }
}

// Something exists at the path but can't be read as a file. That must not be mistaken for a
// missing file, which would load as an empty library.
TEST_F(ProjectStoreFile, UnreadableFilesAreFileErrors) {
    ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file should be
    const auto library = store.load().result();
    ASSERT_FALSE(library);
    EXPECT_TRUE(std::holds_alternative<FileSystemError>(library.error()));
}

// A projects.json kept in a dotfiles folder stays a link there, and saves reach the folder's copy.
TEST_F(ProjectStoreFile, ALinkedLibraryStaysALinkAndItsTargetIsSaved) {
    const QString kept = dir.filePath("dotfiles/projects.json");
    StoreFolder::install(kept, contents(golden("v4.json")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("support")));
    ASSERT_TRUE(QFile::link(kept, path));
    ASSERT_TRUE(store.load().result());
    // Saving renames a new file into place. Done at the path of the link, that would replace the
    // link with a plain file, so the save has to work on the link's target. A second store opened
    // on the target confirms that the new content arrived there.
    const ProjectLibrary changed{Project::samples(), {}, {}};
    ASSERT_TRUE(store.save(changed).result());
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    const auto saved = FileProjectStore(kept).load().result();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->projects.size(), changed.projects.size());
    EXPECT_EQ(store.load().result(), saved);
}

// A FIFO or an endless device in the library's place neither holds up the start nor fills
// the memory: the library is unreadable, and left as it is.
TEST_F(ProjectStoreFile, AFIFOOrADeviceInPlaceOfTheLibraryIsUnreadable) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath("support")));
    // Opening a FIFO for reading normally blocks until something writes to it, and /dev/zero has
    // no end. The store therefore can't just open the path and read until the end.
    const std::function<bool()> makers[] = {
        [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
        [&] { return QFile::link("/dev/zero", path); },
    };
    for (const auto& make : makers) {
        // Clears what the previous maker left, since neither call replaces an existing entry. For
        // the link this removes the link and not the device.
        QFile::remove(path);
        ASSERT_TRUE(make());
        const auto library = store.load().result();
        ASSERT_FALSE(library);
        EXPECT_TRUE(std::holds_alternative<FileSystemError>(library.error()));
    }
}

TEST_F(ProjectStoreFile, AFolderThatCannotBeMadeFailsTheSaveWithoutWriting) {
    // A plain file takes the name of the folder, so the folder can't be created. The save has to
    // report that and leave the file's content alone.
    StoreFolder::install(dir.filePath("support"), "a file in the way");
    const auto saved = store.save(ProjectLibrary{Project::samples(), {}, {}}).result();
    ASSERT_FALSE(saved);
    EXPECT_TRUE(std::holds_alternative<FileSystemError>(saved.error()));
    EXPECT_EQ(contents(dir.filePath("support")), "a file in the way");
}

// As if the program died between writing the new file and renaming it into place.
TEST_F(ProjectStoreFile, AFailedRenameLeavesTheOldLibraryReadable) {
    install(contents(golden("v4.json")));
    const auto old = store.load().result();
    ASSERT_TRUE(old);
    // This stands in for the rename step and fails the way a system call does, with -1 and errno
    // set. The new file has been written by then, which makes it the last moment at which a save
    // can fail.
    FileProjectStore failing(JsonStoreFile(path, [](const char*, const char*, unsigned) {
        errno = EIO;
        return -1;
    }));
    const auto saved = failing.save(ProjectLibrary{Project::samples(), {}, {}}).result();
    ASSERT_FALSE(saved);
    EXPECT_TRUE(std::holds_alternative<FileSystemError>(saved.error()));
    EXPECT_EQ(store.load().result(), old);
    // Hidden files are listed as well, so a temporary file left behind by the failed save would
    // show up here.
    EXPECT_EQ(QDir(dir.filePath("support")).entryList(QDir::Files | QDir::Hidden), QStringList{"projects.json"});
}

// All twenty operations are started before any result is read. Load number i must see the library
// of save number i, so it may neither overtake that save nor be delayed past the next one.
TEST_F(ProjectStoreFile, OperationsRunInTheOrderAsked) {
    QList<QFuture<StoreResult<void>>> saves;
    QList<QFuture<StoreResult<ProjectLibrary>>> loads;
    for (int i = 0; i < 10; ++i) {
        ProjectLibrary library;
        library.projects.append(Project{QUuid::createUuid(),
                                        QString::number(i),
                                        "/p",
                                        Project::Kind::git,
                                        utc("2024-01-01T00:00:00Z"),
                                        {},
                                        {},
                                        {}});
        saves.append(store.save(library));
        loads.append(store.load());
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(saves[i].result());
        const auto library = loads[i].result();
        ASSERT_TRUE(library);
        EXPECT_EQ(library->projects.at(0).name, QString::number(i));
    }
}

TEST(InMemoryProjectStore, HoldsWhatItWasGivenAndLastSaved) {
    // The store is built from projects alone and starts with no sessions or tasks. A save replaces
    // the library as a whole, so the sample projects are gone afterwards.
    InMemoryProjectStore store(Project::samples());
    EXPECT_EQ(store.load().result(), (ProjectLibrary{Project::samples(), {}, {}}));
    ProjectLibrary other;
    other.sessions.append(
        Session{QUuid::createUuid(), Project::terminalID(), "/", utc("2024-01-01T00:00:00Z"), {}, {}, {}});
    ASSERT_TRUE(store.save(other).result());
    EXPECT_EQ(store.load().result(), other);
}

TEST(PlainFolderResolver, TakesEveryFolderAsPlain) {
    PlainFolderResolver resolver;
    // The path comes back unchanged with the kind folder, even when its name suggests a
    // repository, so code tested with this resolver sees no git projects.
    EXPECT_EQ(resolver.resolve("/Users/x/repo").result(), (ResolvedFolder{"/Users/x/repo", Project::Kind::folder}));
}
