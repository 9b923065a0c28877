/*
 * Checks the helpers that decide which transcript files may be read and that take images out of
 * them. The path rules are tested twice: first on the text of a path alone, then on disk with
 * symbolic links resolved. The image tests address an image by the byte offset of its line and its
 * index within that line, and compare the error code for each way this can fail.
 */
#include <unistd.h>

#include "server/transcript/access.h"
#include "server/transcript/entry.h"
#include "server/transcript/image.h"
#include "server/tests/transcript_fixture.h"

using namespace transcript_test;
using namespace server::transcript;

TEST(TranscriptHelpers, ImagesAreFoundInDocumentOrder) {
    const json entry = json::parse(R"({"type":"user","message":{"content":[
        {"type":"text","text":"look"},
        {"type":"image","source":{"type":"base64","media_type":"image/jpeg","data":"AAA"}},
        {"type":"image","source":{"type":"url","url":"https://x"}},
        {"type":"tool_result","content":[{"type":"image","source":{"type":"base64","data":"BBB"}}]},
        {"type":"image","source":{"type":"base64","data":"CCC"}}]}})");
    std::vector<const json*> found;
    // The image inside the tool_result counts at its place between its neighbours, and the url
    // source is left out. Both matter because read_image takes an index into such a sequence.
    find_images(entry, found);
    std::vector<std::string> data;
    for (const json* source : found) data.push_back((*source)["data"]);
    EXPECT_EQ(data, (std::vector<std::string>{"AAA", "BBB", "CCC"}));
}

TEST(TranscriptHelpers, AllowedPaths) {
    const server::runtime::Queue<std::string> recorded = {"/t/a.jsonl", "/work/p/c0ffee.jsonl"};
    const std::optional<std::string> home = "/home/u";
    struct Case {
        std::string path;
        bool allowed;
    };
    // A recorded transcript admits itself and the agent files directly in its subagents folder,
    // but not deeper ones or another extension. Under home the folder name must match whole, so
    // .claudex fails, and the two paths with .. fail although they begin with the .claude folder.
    const Case cases[] = {
        {"/t/a.jsonl", true},
        {"/t/a/subagents/agent-7.jsonl", true},
        {"/t/a/subagents/agent-7/b.jsonl", false},
        {"/t/a/subagents/agent-7.json", false},
        {"/t/b.jsonl", false},
        {"/home/u/.claude/projects/x/y.jsonl", true},
        {"/home/u/.codex/sessions/2026/01/02/rollout-1.jsonl", true},
        {"/home/u/.claudex/y.jsonl", false},
        {"/home/u/.claude/../.ssh/keys.jsonl", false},
        {"/home/u/.claude/projects/../../u/.claude/x.jsonl", false},
        {"relative/.claude/x.jsonl", false},
        {".jsonl", false},
        {"/.jsonl", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_allowed_transcript_path(c.path, recorded, home), c.allowed) << c.path;
        // The check is made with the recorded paths that can let it through alone.
        const auto admitting = recorded_for(c.path, recorded);
        // For /t/a/subagents/agent-7.jsonl the one path kept is its parent transcript, /t/a.jsonl.
        // Narrowing the list must not change the verdict for any case.
        EXPECT_LE(admitting.size(), 1u) << c.path;
        EXPECT_EQ(is_allowed_transcript_path(c.path, admitting, home), c.allowed) << c.path;
    }
    // Without a home there are no agent folders to compare with, and this path is not recorded
    // either.
    EXPECT_FALSE(is_allowed_transcript_path("/home/u/.claude/x.jsonl", recorded, std::nullopt));
}

TEST(TranscriptHelpers, SymbolicLinksCannotLeadOutOfTheAgentsFolders) {
    TempDir dir;
    const std::string home = (dir / "home").string();
    files_test::write_file(dir / "secret/notes.jsonl", "{}\n");
    files_test::write_file(dir / "home/.claude/projects/p/real.jsonl", "{}\n");
    fs::create_symlink(dir / "secret/notes.jsonl", dir / "home/.claude/projects/p/link.jsonl");
    // Here a folder is the link, not the file, so checking just the last part of a path would miss
    // it.
    fs::create_symlink(dir / "secret", dir / "home/.claude/elsewhere");
    // The agents' own folder may itself be a link, as when it lives on another disk.
    files_test::write_file(dir / "disk/codex/sessions/r.jsonl", "{}\n");
    fs::create_symlink(dir / "disk/codex", dir / "home/.codex");

    struct Case {
        fs::path path;
        bool allowed;
    };
    const Case cases[] = {
        {dir / "home/.claude/projects/p/real.jsonl", true},    {dir / "home/.claude/projects/p/link.jsonl", false},
        {dir / "home/.claude/elsewhere/notes.jsonl", false},   {dir / "home/.codex/sessions/r.jsonl", true},
        {dir / "home/.claude/projects/p/not-yet.jsonl", true},
    };
    for (const auto& c : cases) {
        // With nothing recorded, home alone admits these paths. The text check passes all five, so
        // a refusal on the next line comes from what is on disk. A file that does not exist yet is
        // still allowed.
        EXPECT_TRUE(is_allowed_transcript_path(c.path.string(), {}, home)) << c.path;
        EXPECT_EQ(is_allowed_on_disk(c.path.string(), {}, home), c.allowed) << c.path;
    }
    // A recorded transcript reached through a link stays readable.
    const server::runtime::Queue<std::string> recorded = {(dir / "home/.claude/projects/p/link.jsonl").string()};
    // The same link was refused above when it was not recorded.
    EXPECT_TRUE(is_allowed_on_disk(recorded[0], recorded, home));
}

TEST(TranscriptImages, OneImageOfOneLine) {
    TempDir dir;
    const fs::path path = dir / "t.jsonl";
    const json first = json::parse(R"({"type":"user","message":{"content":[
        {"type":"image","source":{"type":"base64","media_type":"image/jpeg","data":"SU1H"}},
        {"type":"tool_result","content":[{"type":"image","source":{"type":"base64","data":"VFdP"}}]},
        {"type":"image","source":{"type":"base64","media_type":7}}]}})");
    const std::string line = first.dump() + "\n";
    files_test::write_file(path, line + "{\"type\":\"user\"}\r\n" + "\n" + "not json\n" + "{\"no\":\"feed\"}");

    auto image = read_image(path.string(), 0, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->data, "SU1H");
    EXPECT_EQ(image->media_type, "image/jpeg");
    image = read_image(path.string(), 0, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->data, "VFdP");
    // The second source has no media_type, so image/png is filled in.
    EXPECT_EQ(image->media_type, "image/png");

    struct Case {
        std::uint64_t at;
        std::size_t index;
        std::string error;
    };
    // Offsets are bytes from the start of the file, so the second line begins at the first one's
    // length, line feed included.
    const std::uint64_t second = line.size();
    const std::uint64_t empty = second + 16;
    const Case cases[] = {
        {0, 2, "no-image"},          // the source has no data
        {0, 3, "no-image"},          // no fourth image
        {second, 0, "no-image"},     // a line without images
        {empty, 0, "no-line"},       // an empty line
        {empty + 1, 0, "no-line"},   // not JSON
        {empty + 10, 0, "no-line"},  // no line feed yet
        {5, 0, "no-line"},           // the middle of a line
        {1u << 30, 0, "no-line"},    // past the end
        {~0ull, 0, "no-line"},       // cannot be sought
    };
    // The error is a short code compared as text, so renaming one breaks this table.
    for (const auto& c : cases) EXPECT_EQ(read_image(path.string(), c.at, c.index).error(), c.error) << c.at;
    EXPECT_EQ(read_image((dir / "missing.jsonl").string(), 0, 0).error(), "unreadable");
    fs::create_directories(dir / "folder.jsonl");
    EXPECT_EQ(read_image((dir / "folder.jsonl").string(), 0, 0).error(), "unreadable");

    // Over the size limits: the image is too large, the line is no line.
    EXPECT_EQ(read_image(path.string(), 0, 0, {.max_line_bytes = 1 << 20, .max_image_bytes = 3}).error(), "too-large");
    // Both caps are exceeded now, and the line's error wins: a line over its cap is not searched
    // for images.
    EXPECT_EQ(read_image(path.string(), 0, 0, {.max_line_bytes = 20, .max_image_bytes = 3}).error(), "no-line");
}
