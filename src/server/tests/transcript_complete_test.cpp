/*
 * Runs path and command completion, front-matter parsing and icon storage against real files,
 * links, FIFOs and git repositories in temporary directories. Listings go through a FileListCache,
 * which the caller owns and passes by reference, so a test chooses between a kept listing and a
 * fresh one by the cache it hands over. Where age matters the cache reads a clock variable that
 * the test moves by hand. Tasks are driven to their end one at a time, except where two listings
 * must overlap on one runtime. Results are compared in order, so ranking is checked along with
 * content.
 */
#include "server/complete/complete.h"
#include "server/files/icons.h"
#include "server/tests/files_fixture.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <map>

using namespace files_test;
using namespace server::complete;

namespace {

// A completion's task run to its end on a runtime of its own.
template <typename T>
T ran(server::runtime::Task<T> task) {
    // Nothing but the caller's cache carries over between calls, since this runtime is gone on
    // return. Whatever the task refers to must outlive the call.
    server::runtime::Runtime runtime(1, 1);
    return runtime.block_on(std::move(task));
}

// The commands listed afresh, without a listing kept from before.
std::vector<protocol::Item> listed_commands(std::string_view agent, const std::optional<std::string>& folder,
                                            const std::optional<std::string>& home, std::string_view query) {
    // With a new cache each time, files written between two calls show up at once instead of after
    // the reuse period.
    FileListCache cache;
    return list_commands(cache, agent, folder, home, query);
}

std::vector<std::string> texts(const std::vector<protocol::Item>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.text);
    return out;
}

}  // namespace

TEST(TranscriptCompletions, RankingFollowsCategoryLengthAndBytes) {
    // The names overlap on purpose: "read" begins three file names, sits inside "thread_test.cpp"
    // and differs in case from "README.md".
    const std::vector<std::string> files = {"src/reader.cpp", "docs/readme-old.txt",   "README.md", "Makefile",
                                            "src/",           "tests/thread_test.cpp", "build.sh"};
    const auto ranked = [&](std::string_view query) {
        std::vector<std::string> out;
        for (const std::size_t i : rank(files, query)) out.push_back(files[i]);
        return out;
    };
    // Names starting with the query, then names containing it, then paths, then subsequences.
    EXPECT_EQ(ranked("read"), (std::vector<std::string>{"README.md", "src/reader.cpp", "docs/readme-old.txt",
                                                        "tests/thread_test.cpp"}));
    // Only a subsequence match is possible: r, d, m, e occur in that order in "readme", while
    // "src/reader.cpp" has no m.
    EXPECT_EQ(ranked("rdme"), (std::vector<std::string>{"README.md", "docs/readme-old.txt"}));
    // One query, three ranks: the name "src/" starts with it, "src/reader.cpp" has it in its path,
    // and "tests/thread_test.cpp" merely has s, r and c in order.
    EXPECT_EQ(ranked("src"), (std::vector<std::string>{"src/", "src/reader.cpp", "tests/thread_test.cpp"}));
    // An empty query offers the top level only, shortest first. "Makefile" and "build.sh" both
    // have 8 characters, so bytes decide, and 'M' sorts before 'b'.
    EXPECT_EQ(ranked(""), (std::vector<std::string>{"src/", "Makefile", "build.sh", "README.md"}));
    EXPECT_EQ(ranked("zz"), std::vector<std::string>{});

    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i) many.push_back("f" + std::to_string(i));
    // All 40 names match, so the 30 comes from the cap on results.
    EXPECT_EQ(rank(many, "f").size(), 30u);

    EXPECT_TRUE(is_subsequence("échelle", "éhl"));
    // 0xC3 is the first byte of "é" in UTF-8, so a comparison by bytes would wrongly find it.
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
    // Only README.md is tracked. The other files are untracked and must be listed all the same,
    // apart from the ignored one.
    shell("git -C " + quoted(repo) + " add README.md");

    auto now = std::chrono::steady_clock::now();
    // The cache reads `now` by reference, so moving the variable ages its listings without any
    // sleep.
    FileListCache cache([&] { return now; });
    // The folders above listed files are candidates too.
    EXPECT_EQ(texts(ran(list_files(cache, repo.string(), ""))),
              (std::vector<std::string>{"src/", "README.md", ".gitignore"}));
    // Ranking is done per query over the kept listing, so a new query needs no new listing.
    EXPECT_EQ(texts(ran(list_files(cache, repo.string(), "main"))), (std::vector<std::string>{"src/main.cpp"}));

    // Younger than 10 seconds the listing is reused; older, it is made again.
    write_file(repo / "NEWS", "x");
    now += std::chrono::seconds(9);
    // NEWS is on disk by now, yet the listing made 9 seconds ago does not have it.
    EXPECT_EQ(texts(ran(list_files(cache, repo.string(), "news"))), std::vector<std::string>{});
    // This makes the age exactly 10 seconds, which already counts as old.
    now += std::chrono::seconds(1);
    EXPECT_EQ(texts(ran(list_files(cache, repo.string(), "news"))), (std::vector<std::string>{"NEWS"}));

    // Not a repository: walked, leaving out dot-folders and build output.
    const fs::path plain = dir / "plain";
    write_file(plain / "a.txt", "x");
    write_file(plain / "lib/b.txt", "x");
    write_file(plain / "node_modules/c.txt", "x");
    write_file(plain / ".cache/d.txt", "x");
    // Followed, this link would lead back into its own parent without end.
    fs::create_symlink(plain, plain / "loop");
    auto walked = texts(ran(list_files(cache, plain.string(), "txt")));
    EXPECT_EQ(walked, (std::vector<std::string>{"a.txt", "lib/b.txt"}));
    // "lib/" has its slash because a listed file lies below it. The link and the two folders that
    // are not entered appear as bare names. "lib/" and "loop" tie at 4 characters, so bytes
    // decide.
    EXPECT_EQ(texts(ran(list_files(cache, plain.string(), ""))),
              (std::vector<std::string>{"lib/", "loop", "a.txt", ".cache", "node_modules"}));

    // Without a folder there is nothing to list, and an unknown kind has no candidates. Both give
    // an empty answer rather than an error.
    EXPECT_TRUE(ran(complete(cache, "file", "", "claude", std::nullopt, std::nullopt)).empty());
    EXPECT_TRUE(ran(complete(cache, "other", "", "claude", plain.string(), std::nullopt)).empty());
}

TEST(TranscriptCompletions, AgentCommandsWithTheirDescriptions) {
    TempDir dir;
    const fs::path home = dir / "home";
    const fs::path project = dir / "project";
    ::unsetenv("CODEX_HOME");
    // The quotes around the description are not part of it, and the name is the file's stem behind
    // "prompts:".
    write_file(home / ".codex/prompts/review.md", "---\ndescription: \"Review the diff\"\n---\nbody\n");
    write_file(home / ".codex/prompts/notes.txt", "x");
    write_file(home / ".codex/prompts/plain.md", "no front matter\n");
    EXPECT_EQ(listed_commands("codex", std::nullopt, home.string(), ""),
              (std::vector<protocol::Item>{{"prompts:plain", std::nullopt}, {"prompts:review", "Review the diff"}}));
    // CODEX_HOME takes the place of the home's ".codex" instead of adding to it, so "plain" and
    // "review" vanish while it is set. The variable belongs to the whole process and has to be
    // unset again for what runs later.
    write_file(dir / "codex-home/prompts/other.md", "x");
    ::setenv("CODEX_HOME", (dir / "codex-home").c_str(), 1);
    EXPECT_EQ(texts(listed_commands("codex", std::nullopt, home.string(), "")),
              (std::vector<std::string>{"prompts:other"}));
    ::unsetenv("CODEX_HOME");

    // Windows line ends and single quotes must both be stripped, and the subfolder becomes the
    // prefix in "git:commit".
    write_file(project / ".claude/commands/git/commit.md", "---\r\nname: c\r\ndescription: 'Commit it'\r\n---\r\n");
    write_file(project / ".claude/commands/git/notes.txt", "x");
    write_file(project / ".claude/commands/deploy.md", "x");
    // A skill is named after its folder, and the description of 200 characters is cut to 160.
    write_file(project / ".claude/skills/pdf/SKILL.md", "---\ndescription: " + std::string(200, 'd') + "\n---\n");
    // A skill folder without a SKILL.md yields no item.
    write_file(project / ".claude/skills/empty/other.md", "x");
    write_file(home / ".claude/commands/deploy.md", "---\ndescription: from home\n---\n");
    write_file(home / ".claude/commands/home-only.md", "x");
    const auto items = listed_commands("claude", project.string(), home.string(), "");
    // Skills and commands of project and home are ranked together by length: 3, 6, 9 and 10
    // characters.
    EXPECT_EQ(texts(items), (std::vector<std::string>{"pdf", "deploy", "home-only", "git:commit"}));
    EXPECT_EQ(items[0].detail, std::string(160, 'd'));
    EXPECT_EQ(items[1].detail, std::nullopt);  // the project's command hides the home's
    EXPECT_EQ(items[3].detail, "Commit it");
    // The folders hold commands, but none belong to this agent.
    EXPECT_TRUE(listed_commands("gemini", project.string(), home.string(), "").empty());
    // The temporary cache lives until the end of the full expression, by which time `ran` has
    // finished the task that refers to it.
    EXPECT_EQ(texts(ran(complete(*std::make_unique<FileListCache>(), "command", "comm", "claude", project.string(),
                                 std::nullopt))),
              (std::vector<std::string>{"git:commit"}));
}

TEST(TranscriptCompletions, DescriptionsOfMarkdownFiles) {
    TempDir dir;
    struct Case {
        std::string text;
        std::optional<std::string> description;
    };
    // The limits are tested on both sides. After the opening fence, 39 blank lines put the
    // description on the 40th line, which is still read; 40 blank lines put it on the 41st, which
    // is not. Length is counted in characters: 159 e's and one "é" make 160, though 161 bytes, and
    // the second "é" is cut. A closing fence is not required, but nothing after one counts.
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
        // Every case overwrites the same file, so each result has to come from a new read.
        write_file(dir / "f.md", c.text);
        EXPECT_EQ(markdown_description((dir / "f.md").string()), c.description) << c.text;
    }
    EXPECT_EQ(markdown_description((dir / "missing.md").string()), std::nullopt);
}

TEST(TranscriptProjectIcons, ReadAndPrune) {
    TempDir dir;
    // A well-formed name has 64 characters. The reads below vary one condition at a time: 63
    // characters, one capital letter, and a valid name with no file.
    const std::string hash(64, 'a');
    const std::string other(64, 'b');
    write_file(dir / ("icons/" + hash + ".png"), "PNG");
    write_file(dir / ("icons/" + other + ".png"), "old");
    write_file(dir / "icons/notes.txt", "x");
    // The icon comes back in base64: the three bytes "PNG" become these four characters.
    EXPECT_EQ(server::icons::read_icon(dir.path(), hash), "UE5H");
    EXPECT_EQ(server::icons::read_icon(dir.path(), hash.substr(1)), std::nullopt);
    std::string upper = hash;
    upper[3] = 'A';
    EXPECT_EQ(server::icons::read_icon(dir.path(), upper), std::nullopt);
    EXPECT_EQ(server::icons::read_icon(dir.path(), std::string(64, 'c')), std::nullopt);

    // The list names what to keep. Everything else in the folder goes, even a file that is no
    // icon.
    server::icons::prune_icons(dir.path(), {hash});
    EXPECT_TRUE(fs::exists(dir / ("icons/" + hash + ".png")));
    EXPECT_FALSE(fs::exists(dir / ("icons/" + other + ".png")));
    EXPECT_FALSE(fs::exists(dir / "icons/notes.txt"));
    // An empty list keeps nothing, but the folder itself stays.
    server::icons::prune_icons(dir.path(), {});
    EXPECT_TRUE(fs::is_empty(dir / "icons"));
    // A directory without an icons folder must not make the call throw.
    server::icons::prune_icons(dir / "nowhere", {});
}

TEST(TranscriptCompletions, AncestorFolders) {
    // Folders come outermost first, each with its slash. The path itself is left out, so a file at
    // the top has none.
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
    // Ten files more than the limit. The temporary stream creates an empty file and closes it at
    // once, so no descriptors pile up.
    for (int i = 0; i < 50010; ++i) std::ofstream(folder / ("f" + std::to_string(i)));
    FileListCache walked;
    EXPECT_EQ(ran(listed_paths(walked, folder.string()))->size(), max_listed_paths);
    make_repository(folder);  // now git lists them as untracked files
    // A second cache is needed, since the first would hand back the walked listing of this same
    // folder while it is young.
    FileListCache listed;
    EXPECT_EQ(ran(listed_paths(listed, folder.string()))->size(), max_listed_paths);
    EXPECT_EQ(ran(list_files(listed, folder.string(), "f")).size(), max_items);
}

// Whatever a project's commands folder holds, the completion answers, reads only regular files,
// and follows no link out of the project (links in the user's own folder are the user's).
TEST(TranscriptCompletions, AHostileCommandsFolderIsAnsweredWithoutWaitOrLoop) {
    TempDir dir;
    const fs::path project = dir / "project";
    const fs::path home = dir / "home";
    const fs::path commands = project / ".claude/commands";
    write_file(dir / "outside.md", "---\ndescription: outside\n---\n");
    write_file(commands / "plain.md", "---\ndescription: plain\n---\n");
    // Opening a FIFO for reading blocks until a writer comes, and none ever does here.
    ASSERT_EQ(::mkfifo((commands / "fifo.md").c_str(), 0600), 0);
    // Reading this one for a description would never reach an end of file.
    fs::create_symlink("/dev/zero", commands / "zero.md");
    fs::create_symlink("loop-b.md", commands / "loop-a.md");
    fs::create_symlink("loop-a.md", commands / "loop-b.md");
    fs::create_symlink(dir / "outside.md", commands / "out.md");
    // Two links to "." would give 2^k paths at depth k.
    fs::create_symlink(".", commands / "x");
    fs::create_symlink(".", commands / "y");
    fs::path deep = commands;
    // Twelve folders down, past the depth of eight that is searched, so "deepest" must not turn
    // up.
    for (int depth = 0; depth < 12; ++depth) deep /= "d";
    write_file(deep / "deepest.md", "x");
    // Here the skills folder is itself a FIFO, so listing it must not wait either.
    ASSERT_EQ(::mkfifo((project / ".claude/skills").c_str(), 0600), 0);
    write_file(home / ".claude/skills/mine/SKILL.md", "---\ndescription: mine\n---\n");
    fs::create_directories(home / ".claude/commands");
    fs::create_symlink(dir / "outside.md", home / ".claude/commands/linked.md");

    const auto items = listed_commands("claude", project.string(), home.string(), "");
    std::map<std::string, std::optional<std::string>> found;
    for (const auto& item : items) found[item.text] = item.detail;
    // A file that may not be read is still offered by name, only without a description. "out" and
    // "linked" point to the same file: the project's link is not followed, the home's is.
    const std::map<std::string, std::optional<std::string>> expected = {
        {"plain", "plain"},       {"fifo", std::nullopt}, {"zero", std::nullopt}, {"loop-a", std::nullopt},
        {"loop-b", std::nullopt}, {"out", std::nullopt},  {"mine", "mine"},       {"linked", "outside"},
    };
    EXPECT_EQ(found, expected) << "nothing below eight folders, nor through x or y";
}

// A repository naming a program in every place git reads one: the "@" completion runs none.
TEST(TranscriptCompletions, FilesOfAHostileRepositoryRunNoProgramItNames) {
    TempDir dir;
    const fs::path repo = dir / "repo";
    // It lies outside the repository and must not exist after the listing. If it does, the failure
    // prints its content.
    const fs::path marker = dir / "ran";
    make_hostile_repository(repo, marker);
    FileListCache cache;
    EXPECT_EQ(texts(ran(list_files(cache, repo.string(), "plain"))), (std::vector<std::string>{"plain.txt"}));
    EXPECT_FALSE(fs::exists(marker)) << read_file(marker);
}

// A git that hangs over one folder holds no other folder's completion.
TEST(TranscriptCompletions, AHungListingHoldsNoOtherFolder) {
    TempDir dir;
    const fs::path hung = dir / "hung";
    const fs::path plain = dir / "plain";
    make_repository(hung);
    make_repository(plain);
    write_file(plain / "README.md", "x");
    // The name has to be free, as mkfifo does not replace an existing file.
    fs::remove(hung / ".git/index");
    ASSERT_EQ(::mkfifo((hung / ".git/index").c_str(), 0600), 0);  // git waits to read it

    server::runtime::Runtime runtime(2, 1);
    FileListCache cache;
    // co_spawn starts this listing at once and lets it run on beside the next one. `ran` could not
    // do that, since it waits for the end.
    auto held =
        boost::asio::co_spawn(runtime.executor(), list_files(cache, hung.string(), ""), boost::asio::use_future);
    EXPECT_EQ(texts(runtime.block_on(list_files(cache, plain.string(), "read"))),
              (std::vector<std::string>{"README.md"}));
    // A wait of zero only polls, which shows that the other folder was answered while this one was
    // still held.
    EXPECT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the hung git still waits";
    // A writer that closes at once lets git read an empty index, which it refuses: the folder
    // is walked.
    ::close(::open((hung / ".git/index").c_str(), O_WRONLY | O_CLOEXEC));
    EXPECT_EQ(texts(held.get()), (std::vector<std::string>{".git"}));
}

// A user's commands folder linked from dotfiles, and links between its folders, are followed,
// each folder once; a project's links to folders are not.
TEST(TranscriptCompletions, TheUsersLinkedCommandFoldersAreFollowedEachOnce) {
    TempDir dir;
    const fs::path home = dir / "home";
    const fs::path project = dir / "project";
    const fs::path dotfiles = dir / "dotfiles";
    write_file(dotfiles / "git/commit.md", "---\ndescription: Commit it\n---\n");
    write_file(dotfiles / "review.md", "x");
    fs::create_directories(home / ".claude/commands");
    // The commands get their prefix from the link's name, "mine", not from the folder it points
    // to.
    fs::create_directory_symlink(dotfiles, home / ".claude/commands/mine");
    fs::create_directory_symlink("..", dotfiles / "git/up");  // a loop through the link's target
    // This leads back to the commands folder itself. As each folder is taken once, no "again:"
    // names appear.
    fs::create_directory_symlink(".", home / ".claude/commands/again");
    write_file(project / ".claude/commands/plain.md", "x");
    fs::create_directory_symlink(dotfiles, project / ".claude/commands/theirs");

    const auto items = listed_commands("claude", project.string(), home.string(), "");
    std::map<std::string, std::optional<std::string>> found;
    for (const auto& item : items) found[item.text] = item.detail;
    const std::map<std::string, std::optional<std::string>> expected = {
        {"plain", std::nullopt}, {"mine:review", std::nullopt}, {"mine:git:commit", "Commit it"}};
    EXPECT_EQ(found, expected);
}

TEST(TranscriptCompletions, CommandListingsAreReusedWhileYoung) {
    TempDir dir;
    const fs::path project = dir / "project";
    write_file(project / ".claude/commands/first.md", "x");
    auto now = std::chrono::steady_clock::now();
    FileListCache cache([&] { return now; });
    const auto listed = [&] { return texts(list_commands(cache, "claude", project.string(), std::nullopt, "")); };
    EXPECT_EQ(listed(), (std::vector<std::string>{"first"}));
    write_file(project / ".claude/commands/second.md", "x");
    // At 9 seconds the old list is still given, and one second later, at exactly 10, it is made
    // anew.
    now += std::chrono::seconds(9);
    EXPECT_EQ(listed(), (std::vector<std::string>{"first"}));
    now += std::chrono::seconds(1);
    EXPECT_EQ(listed(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(texts(list_commands(cache, "claude", project.string(), std::nullopt, "sec")),
              (std::vector<std::string>{"second"}));
    // The cache holds a young listing for claude on this very folder, which must not be handed to
    // codex.
    EXPECT_TRUE(list_commands(cache, "codex", project.string(), std::nullopt, "").empty()) << "another agent's own";
}
