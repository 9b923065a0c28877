#include "server/complete/complete.h"
#include "server/files/icons.h"
#include "server/tests/files_fixture.h"

using namespace files_test;
using namespace server::complete;

namespace {

std::vector<std::string> texts(const std::vector<protocol::Item>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.text);
    return out;
}

}  // namespace

TEST(TranscriptCompletions, RankingFollowsCategoryLengthAndBytes) {
    const std::vector<std::string> files = {"src/reader.cpp", "docs/readme-old.txt", "README.md", "Makefile",
                                            "src/", "tests/thread_test.cpp", "build.sh"};
    const auto ranked = [&](std::string_view query) {
        std::vector<std::string> out;
        for (const std::size_t i : rank(files, query)) out.push_back(files[i]);
        return out;
    };
    // Names starting with the query, then names containing it, then paths, then subsequences.
    EXPECT_EQ(ranked("read"), (std::vector<std::string>{"README.md", "src/reader.cpp", "docs/readme-old.txt",
                                                         "tests/thread_test.cpp"}));
    EXPECT_EQ(ranked("rdme"), (std::vector<std::string>{"README.md", "docs/readme-old.txt"}));
    EXPECT_EQ(ranked("src"), (std::vector<std::string>{"src/", "src/reader.cpp", "tests/thread_test.cpp"}));
    EXPECT_EQ(ranked(""), (std::vector<std::string>{"src/", "Makefile", "build.sh", "README.md"}));
    EXPECT_EQ(ranked("zz"), std::vector<std::string>{});

    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i) many.push_back("f" + std::to_string(i));
    EXPECT_EQ(rank(many, "f").size(), 30u);

    EXPECT_TRUE(is_subsequence("échelle", "éhl"));
    EXPECT_FALSE(is_subsequence("é", "\xc3"));  // characters, not bytes
    EXPECT_TRUE(is_subsequence("abc", ""));
}

TEST(TranscriptCompletions, FilesOfARepositoryAndOfAPlainFolder) {
    TempDir dir;
    const fs::path repo = dir / "repo";
    make_repository(repo);
    write_file(repo / "README.md", "x");
    write_file(repo / "src/main.cpp", "x");
    write_file(repo / "ignored.log", "x");
    write_file(repo / ".gitignore", "*.log\n");
    shell("git -C " + quoted(repo) + " add README.md");

    auto now = std::chrono::steady_clock::now();
    FileListCache cache([&] { return now; });
    // The folders above listed files are candidates too.
    EXPECT_EQ(texts(list_files(cache, repo.string(), "")),
              (std::vector<std::string>{"src/", "README.md", ".gitignore"}));
    EXPECT_EQ(texts(list_files(cache, repo.string(), "main")), (std::vector<std::string>{"src/main.cpp"}));

    // Younger than 10 seconds the listing is reused; older, it is made again.
    write_file(repo / "NEWS", "x");
    now += std::chrono::seconds(9);
    EXPECT_EQ(texts(list_files(cache, repo.string(), "news")), std::vector<std::string>{});
    now += std::chrono::seconds(1);
    EXPECT_EQ(texts(list_files(cache, repo.string(), "news")), (std::vector<std::string>{"NEWS"}));

    // Not a repository: walked, leaving out dot-folders and build output.
    const fs::path plain = dir / "plain";
    write_file(plain / "a.txt", "x");
    write_file(plain / "lib/b.txt", "x");
    write_file(plain / "node_modules/c.txt", "x");
    write_file(plain / ".cache/d.txt", "x");
    fs::create_symlink(plain, plain / "loop");
    auto walked = texts(list_files(cache, plain.string(), "txt"));
    EXPECT_EQ(walked, (std::vector<std::string>{"a.txt", "lib/b.txt"}));
    EXPECT_EQ(texts(list_files(cache, plain.string(), "")),
              (std::vector<std::string>{"lib/", "loop", "a.txt", ".cache", "node_modules"}));

    EXPECT_TRUE(complete(cache, "file", "", "claude", std::nullopt, std::nullopt).empty());
    EXPECT_TRUE(complete(cache, "other", "", "claude", plain.string(), std::nullopt).empty());
}

TEST(TranscriptCompletions, AgentCommandsWithTheirDescriptions) {
    TempDir dir;
    const fs::path home = dir / "home";
    const fs::path project = dir / "project";
    ::unsetenv("CODEX_HOME");
    write_file(home / ".codex/prompts/review.md", "---\ndescription: \"Review the diff\"\n---\nbody\n");
    write_file(home / ".codex/prompts/notes.txt", "x");
    write_file(home / ".codex/prompts/plain.md", "no front matter\n");
    EXPECT_EQ(list_commands("codex", std::nullopt, home.string(), ""),
              (std::vector<protocol::Item>{{"prompts:plain", std::nullopt}, {"prompts:review", "Review the diff"}}));
    write_file(dir / "codex-home/prompts/other.md", "x");
    ::setenv("CODEX_HOME", (dir / "codex-home").c_str(), 1);
    EXPECT_EQ(texts(list_commands("codex", std::nullopt, home.string(), "")),
              (std::vector<std::string>{"prompts:other"}));
    ::unsetenv("CODEX_HOME");

    write_file(project / ".claude/commands/git/commit.md", "---\r\nname: c\r\ndescription: 'Commit it'\r\n---\r\n");
    write_file(project / ".claude/commands/git/notes.txt", "x");
    write_file(project / ".claude/commands/deploy.md", "x");
    write_file(project / ".claude/skills/pdf/SKILL.md", "---\ndescription: " + std::string(200, 'd') + "\n---\n");
    write_file(project / ".claude/skills/empty/other.md", "x");
    write_file(home / ".claude/commands/deploy.md", "---\ndescription: from home\n---\n");
    write_file(home / ".claude/commands/home-only.md", "x");
    const auto items = list_commands("claude", project.string(), home.string(), "");
    EXPECT_EQ(texts(items), (std::vector<std::string>{"pdf", "deploy", "home-only", "git:commit"}));
    EXPECT_EQ(items[0].detail, std::string(160, 'd'));
    EXPECT_EQ(items[1].detail, std::nullopt);  // the project's command hides the home's
    EXPECT_EQ(items[3].detail, "Commit it");
    EXPECT_TRUE(list_commands("gemini", project.string(), home.string(), "").empty());
    EXPECT_EQ(texts(complete(*std::make_unique<FileListCache>(), "command", "comm", "claude", project.string(),
                             std::nullopt)),
              (std::vector<std::string>{"git:commit"}));
}

TEST(TranscriptCompletions, DescriptionsOfMarkdownFiles) {
    TempDir dir;
    struct Case {
        std::string text;
        std::optional<std::string> description;
    };
    const Case cases[] = {
        {"---\ndescription: plain\n---\n", "plain"},
        {"  ---  \ntitle: x\ndescription:   \"'both'\"  \n", "both"},
        {"---\ndescription: \"\"\n---\n", std::nullopt},
        {"---\ntitle: x\n---\ndescription: after\n", std::nullopt},
        {"---\n" + std::string(40, '\n') + "description: too far\n", std::nullopt},
        {"---\n" + std::string(39, '\n') + "description: in reach\n", "in reach"},
        {"---\ndescription: " + std::string(170, 'e') + "é\n", std::string(160, 'e')},
        {"---\ndescription: " + std::string(159, 'e') + "éé\n", std::string(159, 'e') + "é"},
        {"description: no front matter\n", std::nullopt},
    };
    for (const auto& c : cases) {
        write_file(dir / "f.md", c.text);
        EXPECT_EQ(markdown_description((dir / "f.md").string()), c.description) << c.text;
    }
    EXPECT_EQ(markdown_description((dir / "missing.md").string()), std::nullopt);
}

TEST(TranscriptProjectIcons, ReadAndPrune) {
    TempDir dir;
    const std::string hash(64, 'a');
    const std::string other(64, 'b');
    write_file(dir / ("icons/" + hash + ".png"), "PNG");
    write_file(dir / ("icons/" + other + ".png"), "old");
    write_file(dir / "icons/notes.txt", "x");
    EXPECT_EQ(server::icons::read_icon(dir.path(), hash), "UE5H");
    EXPECT_EQ(server::icons::read_icon(dir.path(), hash.substr(1)), std::nullopt);
    std::string upper = hash;
    upper[3] = 'A';
    EXPECT_EQ(server::icons::read_icon(dir.path(), upper), std::nullopt);
    EXPECT_EQ(server::icons::read_icon(dir.path(), std::string(64, 'c')), std::nullopt);

    server::icons::prune_icons(dir.path(), {hash});
    EXPECT_TRUE(fs::exists(dir / ("icons/" + hash + ".png")));
    EXPECT_FALSE(fs::exists(dir / ("icons/" + other + ".png")));
    EXPECT_FALSE(fs::exists(dir / "icons/notes.txt"));
    server::icons::prune_icons(dir.path(), {});
    EXPECT_TRUE(fs::is_empty(dir / "icons"));
    server::icons::prune_icons(dir / "nowhere", {});
}

TEST(TranscriptCompletions, AncestorFolders) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"src/app/main.rs", {"src/", "src/app/"}},
        {"a/d.txt", {"a/"}},
        {"README.md", {}},
    };
    for (const auto& [path, folders] : cases) EXPECT_EQ(ancestor_dirs(path), folders) << path;
}

TEST(TranscriptCompletions, ListingsStopAtFiftyThousandPaths) {
    TempDir dir;
    const fs::path folder = dir / "many";
    fs::create_directories(folder);
    for (int i = 0; i < 50010; ++i) std::ofstream(folder / ("f" + std::to_string(i)));
    FileListCache walked;
    EXPECT_EQ(walked.paths(folder.string())->size(), max_listed_paths);
    make_repository(folder);  // now git lists them as untracked files
    FileListCache listed;
    EXPECT_EQ(listed.paths(folder.string())->size(), max_listed_paths);
    EXPECT_EQ(list_files(listed, folder.string(), "f").size(), max_items);
}
