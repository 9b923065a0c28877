/*
 * Pins the JSON form of sessions, tasks and the library holding them, along with the rules for
 * their paths. Most JSON cases add text to a valid list of members, decode it, and encode the
 * result again to see that nothing changes. The path rules are checked on plain text, except for
 * FolderPath, which needs real folders and a link in a temporary directory.
 */
#include "TolvaCore/ProjectLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Has no braces, so that more members can follow before the object is closed.
const std::string kSession =
    R"("id": "11111111-1111-4111-8111-111111111111", "projectID": "22222222-2222-4222-8222-222222222222",
                                "directory": "/w", "createdAt": "2024-03-01T12:00:00Z")";

// The extra text must be empty or begin with a comma, since it is put straight after the last
// member.
std::expected<Session, DecodingError> session(const std::string& extra) {
    return JsonCoding::decode<Session>(nlohmann::json::parse("{" + kSession + extra + "}"));
}

// Lacks only the subdirectory, the member whose absence the test below checks.
const std::string kTask =
    R"("id": "33333333-3333-4333-8333-333333333333", "projectID": "22222222-2222-4222-8222-222222222222",
                             "name": "Fix it", "branch": "tolva/fix-it", "path": "/w/t", "base": "main",
                             "createdAt": "2024-03-01T12:00:00Z")";

}  // namespace

TEST(Session, MinimalObjectRoundTripsWithExactlyItsFourMembers) {
    auto decoded = session("");
    ASSERT_TRUE(decoded) << decoded.error().message.toStdString();
    EXPECT_FALSE(decoded->name || decoded->agent || decoded->task);
    // Absent optional members are left out of the JSON, not written as null.
    EXPECT_EQ(nlohmann::json(*decoded), nlohmann::json::parse("{" + kSession + "}"));
    // A session without a task belongs directly to its project.
    EXPECT_EQ(decoded->parentID(), decoded->projectID);
}

TEST(Session, AgentAndTaskReadLenientlyNameStrictly) {
    // An agent or task that can't be read counts as absent and the session survives, as with the
    // unknown agent "vim" or one without an id. A name of the wrong type fails the whole session,
    // while a null name is simply absent.
    const struct {
        const char* extra;
        bool reads;
        bool hasAgent;
        bool hasTask;
        bool hasName;
    } cases[] = {
        {R"(, "name": "api", "agent": {"agent": "codex", "id": "t1"}, "task": "33333333-3333-4333-8333-333333333333")",
         true, true, true, true},
        {R"(, "agent": {"agent": "vim", "id": "t1"})", true, false, false, false},
        {R"(, "agent": {"agent": "codex"})", true, false, false, false},
        {R"(, "agent": "codex", "task": "not-a-uuid")", true, false, false, false},
        {R"(, "agent": null, "task": null, "name": null)", true, false, false, false},
        {R"(, "task": 5)", true, false, false, false},
        {R"(, "name": 5)", false, false, false, false},
        {R"(, "name": ["a"])", false, false, false, false},
    };
    for (const auto& c : cases) {
        const auto decoded = session(c.extra);
        ASSERT_EQ(decoded.has_value(), c.reads) << c.extra;
        if (!decoded) {
            continue;
        }
        EXPECT_EQ(decoded->agent.has_value(), c.hasAgent) << c.extra;
        EXPECT_EQ(decoded->task.has_value(), c.hasTask) << c.extra;
        EXPECT_EQ(decoded->name.has_value(), c.hasName) << c.extra;
        // What was dropped in the first decode isn't written, so the second must give an equal
        // session.
        EXPECT_EQ(JsonCoding::decode<Session>(nlohmann::json(*decoded)), decoded) << c.extra;
        if (decoded->task) {
            EXPECT_EQ(decoded->parentID(), *decoded->task);
        }
    }
}

TEST(ProjectTask, EveryMemberIsRequired) {
    EXPECT_FALSE(JsonCoding::decode<ProjectTask>(nlohmann::json::parse("{" + kTask + "}")));
    // Null doesn't stand in for the missing text; having no subdirectory is written as an empty
    // string.
    EXPECT_FALSE(JsonCoding::decode<ProjectTask>(nlohmann::json::parse("{" + kTask + R"(, "subdirectory": null})")));
    const auto task = JsonCoding::decode<ProjectTask>(nlohmann::json::parse("{" + kTask + R"(, "subdirectory": ""})"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->workingDirectory(), "/w/t");
    EXPECT_EQ(JsonCoding::decode<ProjectTask>(nlohmann::json(*task)), task);
}

TEST(ProjectTask, WorkingDirectoryAndContainment) {
    ProjectTask task;
    // Exactly one slash joins the two, whether or not the path ends in one, and an empty
    // subdirectory adds none.
    const struct {
        const char* path;
        const char* subdirectory;
        const char* workingDirectory;
    } directories[] = {{"/w/t", "app/web", "/w/t/app/web"}, {"/w/t/", "app", "/w/t/app"}, {"/w/t", "", "/w/t"}};
    for (const auto& c : directories) {
        task.path = c.path;
        task.subdirectory = c.subdirectory;
        EXPECT_EQ(task.workingDirectory(), c.workingDirectory) << c.path << " + " << c.subdirectory;
    }

    task.path = "/w/t";
    for (const char* inside : {"/w/t", "/w/t/src", "/w/t/"}) EXPECT_TRUE(task.contains(inside)) << inside;
    // Whole path components are compared, with case: "/w/tx" begins with the text "/w/t" but goes
    // on with x instead of a slash.
    for (const char* outside : {"/w/tx", "/w", "/W/t/src"}) EXPECT_FALSE(task.contains(outside)) << outside;
    // A slash at the end of the task's own path must not spoil the match by demanding a second
    // one.
    task.path = "/w/t/";
    EXPECT_TRUE(task.contains("/w/t/src"));

    // Kind, icon, machine and the last date are all set, so the comparison below shows which of
    // them a task takes over.
    Project parent{QUuid::createUuid(),
                   "p",
                   "/w",
                   Project::Kind::folder,
                   QDateTime::currentDateTimeUtc(),
                   ProjectIconChoice::image,
                   QUuid::createUuid(),
                   QDateTime::currentDateTimeUtc()};
    task.id = QUuid::createUuid();
    task.name = "Fix it";
    task.createdAt = QDateTime::currentDateTimeUtc();
    const Project shown = task.project(parent);
    // Icon and machine come from the parent; id, name, path and creation time come from the task,
    // the path with its slash kept. The kind is git although the parent is a plain folder, and the
    // parent's last date is not carried over.
    EXPECT_EQ(shown, (Project{task.id, "Fix it", "/w/t/", Project::Kind::git, task.createdAt, parent.icon,
                              parent.machine, std::nullopt}));
}

TEST(Session, DirectoryNames) {
    // The name is the last component that isn't empty, so a closing slash makes no difference; the
    // root has none and stays "/".
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"}, {"/Users/me/code/", "code"}, {"/Users/me/code", "code"}, {"", ""}, {"code", "code"}};
    for (const auto& [path, name] : cases) EXPECT_EQ(Session::directoryName(path), name) << path;
    Session session;
    session.directory = "/w/a b";
    // The closing slash marks the URL as a folder, so relative URLs resolve inside it. The space
    // appears unescaped because toString() decodes it for display.
    EXPECT_EQ(session.directoryURL().toString(), "file:///w/a b/");
}

TEST(FolderPath, ResolvesLinksWhenTheFolderExistsAndTextOtherwise) {
    QTemporaryDir dir;
    // The temporary folder may itself lie behind a link, so the expected paths are built from its
    // resolved form.
    const QString real = QDir(dir.path()).canonicalPath();
    ASSERT_TRUE(QDir(real).mkpath("a/b"));
    ASSERT_TRUE(QFile::link(real + "/a/b", real + "/link"));
    // Existing folders are resolved through the link to a/b. Where "none" is missing, the path is
    // tidied as text: the last slash goes, and "none/../a" shrinks to "a".
    const std::pair<QString, QString> cases[] = {
        {"/", "/"},
        {real + "/a/./b/../b/", real + "/a/b"},
        {real + "/link", real + "/a/b"},
        {real + "/none/", real + "/none"},
        {real + "/none/../a", real + "/a"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(FolderPath::canonical(QUrl::fromLocalFile(input)), expected) << input.toStdString();
}

TEST(ProjectLibrary, AllThreeListsAreWrittenAndRequired) {
    const ProjectLibrary empty;
    EXPECT_EQ(nlohmann::json(empty), nlohmann::json::parse(R"({"projects": [], "sessions": [], "tasks": []})"));
    EXPECT_EQ(JsonCoding::decode<ProjectLibrary>(nlohmann::json(empty)), empty);
    // A missing list is an error and isn't read as an empty one.
    EXPECT_FALSE(JsonCoding::decode<ProjectLibrary>(nlohmann::json::parse(R"({"projects": [], "sessions": []})")));
}
