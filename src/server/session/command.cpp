/*
 * Builds what a session's child is started with: arguments, working directory and environment. A
 * local request's own environment is the starting point, while a remote one starts from the
 * daemon's, with only the terminal identity variables taken from the client. The shell is chosen
 * next, and its file name decides both the shell integration and the login flag. The host's facts
 * are passed in as a value, so the building reads the process environment and password entry only
 * through them, though it still checks the file system for directories and terminfo.
 */
#include "server/session/command.h"

#include "base/utf8.h"
#include "child/shell_integration.h"
#include "server/files/child_process.h"
#include "server/core/user.h"

#include <algorithm>
#include <array>
#include <system_error>

namespace server::session {
namespace fs = std::filesystem;
namespace {

// Read on both sides: a restricted client forwards only these names, and a remote session takes
// only these from its request.
constexpr std::array<std::string_view, 8> terminal_identity = {
    "TERM",        "COLORTERM",   "TERM_PROGRAM", "TERM_PROGRAM_VERSION", "GHOSTTY_SHELL_FEATURES", "TOLVA_SESSION_ID",
    "TOLVA_SHELL", "TOLVA_PROMPT"};

constexpr std::array<std::string_view, 5> system_terminfo = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                                                             "/usr/lib/terminfo", "/usr/local/share/terminfo"};

// Compared with the shell's whole file name, so a name such as zsh-5.9 does not match and gets no
// login flag.
constexpr std::array<std::string_view, 13> login_shells = {"sh",   "nu",   "zsh",  "ash",  "ksh",  "csh",  "bash",
                                                           "fish", "dash", "mksh", "tcsh", "pwsh", "xonsh"};

// The error_code overload does not throw on a file system error: a path that cannot be examined
// counts as absent.
bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

std::optional<std::string> lookup(const Environment& env, const std::string& name) {
    const auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
}

// Entries are filed under the first character or under its hex code: xterm is looked for as
// x/xterm and as 78/xterm. The name must not be empty, since its first character is read.
bool terminfo_has(const fs::path& dir, const std::string& term) {
    const unsigned char first = static_cast<unsigned char>(term.front());
    constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned value = first; value; value >>= 4) hex.insert(hex.begin(), digits[value & 0xF]);
    return path_exists(dir / std::string(1, term.front()) / term) || path_exists(dir / hex / term);
}

// TERM stays only when some terminfo directory of this host describes it.
void check_terminfo(Environment& env, const std::optional<fs::path>& home) {
    const auto term = lookup(env, "TERM");
    if (!term) return;
    // An empty name has to be settled here, before terminfo_has reads its first character. A TERM
    // that is not set at all stays unset.
    if (term->empty()) {
        env["TERM"] = "xterm-256color";
        return;
    }
    std::vector<fs::path> dirs;
    if (home) dirs.push_back(*home / ".terminfo");
    if (const auto extra = lookup(env, "TERMINFO_DIRS")) {
        std::size_t start = 0;
        while (start <= extra->size()) {
            // A search without a further colon is clamped to the length, which ends the loop: a:b
            // gives a from 0 to 1, then b from 2 to 3, and start becomes 4.
            const auto end = std::min(extra->find(':', start), extra->size());
            dirs.emplace_back(extra->substr(start, end - start));
            start = end + 1;
        }
    }
    for (const auto dir : system_terminfo) dirs.emplace_back(dir);
    for (const auto& dir : dirs)
        if (terminfo_has(dir, *term)) return;
    env["TERM"] = "xterm-256color";
}

// A host's session: the daemon's environment, with the client's terminal identity.
Environment remote_environment(const protocol::CreateSession& request, const HostFacts& host) {
    Environment env = host.environment;
    // A name the client did not send keeps the daemon's value, if there is one.
    for (const auto key : terminal_identity)
        if (const auto value = lookup(request.env, std::string(key))) env[std::string(key)] = *value;
    std::optional<fs::path> home = host.home;
    if (const auto value = lookup(env, "HOME")) home = fs::path(*value);
    check_terminfo(env, home);
    // The check above does not look in TERMINFO, so a value inherited from the daemon must not
    // steer the child's lookup elsewhere.
    env.erase("TERMINFO");
    const std::optional<fs::path> exe_dir =
        host.executable ? std::optional(host.executable->parent_path()) : std::nullopt;
    // An executable in /opt/app/bin leads to /opt/app/ghostty; one directly in the root has no
    // directory above to look in.
    const bool has_parent = exe_dir && exe_dir->has_relative_path() && exe_dir->parent_path() != *exe_dir;
    if (has_parent && child::directory_exists(exe_dir->parent_path() / "ghostty"))
        env["GHOSTTY_RESOURCES_DIR"] = child::display(exe_dir->parent_path() / "ghostty");
    else
        env.erase("GHOSTTY_RESOURCES_DIR");
    if (exe_dir && path_exists(*exe_dir / "tolva-hook"))
        env["TOLVA_AGENT_HOOK"] = child::display(*exe_dir / "tolva-hook");
    return env;
}

}  // namespace

HostFacts HostFacts::current() {
    HostFacts facts;
    facts.environment = files::process_environment();
    const PasswordEntry entry = password_entry();
    if (entry.home) facts.home = fs::path(*entry.home);
    facts.shell = entry.shell;
    std::error_code error;
    // When the link cannot be read, executable stays empty, and a remote session then gets no
    // GHOSTTY_RESOURCES_DIR.
    if (auto exe = fs::read_symlink("/proc/self/exe", error); !error) facts.executable = std::move(exe);
    return facts;
}

ChildCommand build_command(const protocol::CreateSession& request, const std::string& hooks_socket,
                           const HostFacts& host) {
    Environment env = request.remote ? remote_environment(request, host) : request.env;
    env.erase("TOLVA_STARTUP_COMMAND");
    env["TOLVA_SOCKET"] = hooks_socket;

    std::string shell;
    // Extracting also removes the variable, so the choice of shell is not passed on to the child.
    if (auto chosen = env.extract("TOLVA_SHELL"))
        shell = std::move(chosen.mapped());
    else if (host.shell)
        shell = *host.shell;
    else
        shell = lookup(env, "SHELL").value_or("/bin/sh");
    const std::optional<std::string> home = lookup(env, "HOME");
    std::vector<std::string> args = {shell};
    const std::string name = fs::path(shell).filename().string();
    if (const auto resources = lookup(env, "GHOSTTY_RESOURCES_DIR"))
        child::integrate_shell(name, fs::path(*resources), home, env, args);

    fs::path cwd = "/";
    if (!request.cwd.empty() && child::directory_exists(request.cwd))
        cwd = request.cwd;
    else if (home)
        cwd = *home;
    // Set once the directory is settled, replacing an inherited PWD that would name another place.
    env["PWD"] = child::display(cwd);
    if (request.remote && std::find(login_shells.begin(), login_shells.end(), name) != login_shells.end())
        args.push_back("-l");
    return {std::move(args), std::move(cwd), std::move(env)};
}

bool forwarded_name(std::string_view name, bool restricted) {
    return !restricted ||
           std::find(terminal_identity.begin(), terminal_identity.end(), name) != terminal_identity.end();
}

Environment captured_environment(const Environment& process, bool restricted) {
    Environment out;
    for (const auto& [name, value] : process) {
        // SHLVL counts nested shells; leaving it out keeps the client's depth from carrying over
        // into the session.
        if (name == "TOLVA_STARTUP_COMMAND" || name == "SHLVL") continue;
        if (!base::is_valid_utf8(name) || !base::is_valid_utf8(value) || !forwarded_name(name, restricted)) continue;
        out.emplace(name, value);
    }
    return out;
}

}  // namespace server::session
