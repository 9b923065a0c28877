/*
 * Checks how a Project is read from JSON and written back, and how project icons are identified.
 * Most cases start from one base object, to which decodeWith adds the members under test, so a
 * failure points to the added text. Required members must read exactly, while optional ones differ
 * in how much bad input they forgive. The rest covers the terminal's own project, the shared
 * samples and hashes of image bytes.
 */
#include "TolvaCore/Project.h"

#include <gtest/gtest.h>

namespace {

// Left without its closing brace, which decodeWith adds; extra members must therefore start with a
// comma.
const char* const kBase = R"({"id": "6F1D1A0E-2B5C-4F7A-9D3E-1C2B3A4D5E6F", "name": "web", "path": "/Users/x/code",
                              "kind": "git", "addedAt": "2024-03-01T12:00:00Z")";

std::expected<Project, DecodingError> decodeWith(const std::string& extra) {
    return JsonCoding::decode<Project>(nlohmann::json::parse(std::string(kBase) + extra + "}"));
}

}  // namespace

TEST(Project, WritesOnlyTheMembersItHas) {
    auto project = decodeWith("");
    ASSERT_TRUE(project) << project.error().message.toStdString();
    nlohmann::json written = *project;
    // An optional member without a value is left out, not written as null, so just the base
    // members remain.
    EXPECT_EQ(written.size(), 5u);
    EXPECT_EQ(written, nlohmann::json::parse(std::string(kBase) + "}"));

    project->icon = ProjectIconChoice::gitHubAvatar;
    project->machine = QUuid::createUuid();
    // The copied time was read from whole-second text, so it survives the round trip unchanged.
    project->closedAt = project->addedAt;
    written = *project;
    EXPECT_EQ(written["icon"], "gitHubAvatar");
    EXPECT_EQ(JsonCoding::decode<Project>(written), project);
}

TEST(Project, ReadsOptionalMembersStrictlyOrLenientlyAsEachDemands) {
    // A bad icon or closedAt is dropped and the project still reads: "Folder" fails on its case,
    // 12:00:00.250Z on its fraction. A machine that is present must be a UUID, or the whole decode
    // fails. Null counts as absent, and unknown members are ignored.
    const struct {
        const char* extra;
        bool reads;
        bool hasIcon;
        bool hasClosedAt;
    } cases[] = {
        {R"(, "icon": "folder")", true, true, false},
        {R"(, "icon": "Folder")", true, false, false},
        {R"(, "icon": 3)", true, false, false},
        {R"(, "icon": null, "machine": null, "closedAt": null)", true, false, false},
        {R"(, "closedAt": "2024-03-02T12:00:00Z")", true, false, true},
        {R"(, "closedAt": "2024-03-02T12:00:00.250Z")", true, false, false},
        {R"(, "closedAt": 12)", true, false, false},
        {R"(, "isFavorite": true)", true, false, false},
        {R"(, "machine": "")", false, false, false},
        {R"(, "machine": 7)", false, false, false},
    };
    for (const auto& c : cases) {
        const auto project = decodeWith(c.extra);
        ASSERT_EQ(project.has_value(), c.reads) << c.extra;
        if (!project) continue;
        EXPECT_EQ(project->icon.has_value(), c.hasIcon) << c.extra;
        EXPECT_EQ(project->closedAt.has_value(), c.hasClosedAt) << c.extra;
        EXPECT_EQ(project->name, "web");
    }
}

TEST(Project, RequiredMembersMustReadExactly) {
    // Each text breaks one rule: id absent, id not a UUID, kind in the wrong case, fractional
    // seconds, name null, or no object at all.
    for (
        const char* bad : {
            R"({"name": "a", "path": "/a", "kind": "git", "addedAt": "2024-03-01T12:00:00Z"})",
            R"({"id": "x", "name": "a", "path": "/a", "kind": "git", "addedAt": "2024-03-01T12:00:00Z"})",
            R"({"id": "6F1D1A0E-2B5C-4F7A-9D3E-1C2B3A4D5E6F", "name": "a", "path": "/a", "kind": "Git", "addedAt": "2024-03-01T12:00:00Z"})",
            R"({"id": "6F1D1A0E-2B5C-4F7A-9D3E-1C2B3A4D5E6F", "name": "a", "path": "/a", "kind": "git", "addedAt": "2024-03-01T12:00:00.5Z"})",
            R"({"id": "6F1D1A0E-2B5C-4F7A-9D3E-1C2B3A4D5E6F", "name": null, "path": "/a", "kind": "git", "addedAt": "2024-03-01T12:00:00Z"})",
            R"([])",
        })
        EXPECT_FALSE(JsonCoding::decode<Project>(nlohmann::json::parse(bad))) << bad;
}

TEST(Project, TerminalsIdComparesAsUuid) {
    auto project = JsonCoding::decode<Project>(nlohmann::json::parse(
        R"({"id": "00000000-0000-4000-8000-7465726d6e6c", "name": "t", "path": "/", "kind": "folder", "addedAt": "2024-03-01T12:00:00Z"})"));
    ASSERT_TRUE(project);
    EXPECT_TRUE(project->isTerminal());
    EXPECT_FALSE(project->isRemote());
    EXPECT_EQ(project->url().toString(), "file:///");
    EXPECT_EQ(Project::samples().size(), 2);
    EXPECT_EQ(Project::samples()[0].path, "/Users/me/code/tolva");
    // Equal addresses mean that samples() hands out one lasting list, not a new one for each call.
    EXPECT_EQ(&Project::samples(), &Project::samples());
}

TEST(ProjectIconImage, IsNamedByTheSha256OfItsBytes) {
    // This is the SHA-256 of zero bytes in lower-case hex, so empty data still gets a full name.
    EXPECT_EQ(ProjectIconImage(QByteArray()).hash, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(ProjectIconImage("png"), ProjectIconImage("png"));
    EXPECT_FALSE(ProjectIconImage("png") == ProjectIconImage("gif"));
}
