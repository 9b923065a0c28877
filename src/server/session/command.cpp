#include "server/session/command.h"

#include "base/utf8.h"
#include "server/files/child_process.h"
#include "server/user.h"
#include "vt/utf8.h"

#include <algorithm>
#include <array>
#include <system_error>

namespace server::session {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::string_view, 8> terminal_identity = {
    "TERM", "COLORTERM", "TERM_PROGRAM", "TERM_PROGRAM_VERSION", "GHOSTTY_SHELL_FEATURES",
    "TOLVA_SESSION_ID", "TOLVA_SHELL", "TOLVA_PROMPT"};

constexpr std::array<std::string_view, 5> system_terminfo = {
    "/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo", "/usr/local/share/terminfo"};

constexpr std::array<std::string_view, 13> login_shells = {"sh",   "nu",   "zsh",  "ash",  "ksh",  "csh",  "bash",
                                                           "fish", "dash", "mksh", "tcsh", "pwsh", "xonsh"};

bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}
bool is_dir(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}
bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}
std::string display(const fs::path& path) { return vt::utf8_lossy(path.native()); }


std::optional<std::string> lookup(const Environment& env, const std::string& name) {
    const auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
}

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
    if (term->empty()) {
        env["TERM"] = "xterm-256color";
        return;
    }
    std::vector<fs::path> dirs;
    if (home) dirs.push_back(*home / ".terminfo");
    if (const auto extra = lookup(env, "TERMINFO_DIRS")) {
        std::size_t start = 0;
        while (start <= extra->size()) {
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
    for (const auto key : terminal_identity)
        if (const auto value = lookup(request.env, std::string(key))) env[std::string(key)] = *value;
    std::optional<fs::path> home = host.home;
    if (const auto value = lookup(env, "HOME")) home = fs::path(*value);
    check_terminfo(env, home);
    env.erase("TERMINFO");
    const std::optional<fs::path> exe_dir =
        host.executable ? std::optional(host.executable->parent_path()) : std::nullopt;
    const bool has_parent = exe_dir && exe_dir->has_relative_path() && exe_dir->parent_path() != *exe_dir;
    if (has_parent && is_dir(exe_dir->parent_path() / "ghostty"))
        env["GHOSTTY_RESOURCES_DIR"] = display(exe_dir->parent_path() / "ghostty");
    else
        env.erase("GHOSTTY_RESOURCES_DIR");
    if (exe_dir && path_exists(*exe_dir / "tolva-hook")) env["TOLVA_AGENT_HOOK"] = display(*exe_dir / "tolva-hook");
    return env;
}

void integrate_shell(const std::string& name, const fs::path& resources, const std::optional<std::string>& home,
                     Environment& env, std::vector<std::string>& args) {
    const fs::path engine = resources / "shell-integration";
    const std::optional<fs::path> own = resources.has_relative_path() && resources.parent_path() != resources
                                            ? std::optional(resources.parent_path() / "shell-integration")
                                            : std::nullopt;
    if (name == "bash") {
        if (!is_file(engine / "bash" / "ghostty.bash")) return;
        if (const auto value = lookup(env, "ENV")) env["GHOSTTY_BASH_ENV"] = *value;
        env["ENV"] = own && is_file(*own / "bash" / "tolva.bash") ? display(*own / "bash" / "tolva.bash")
                                                                  : display(engine / "bash" / "ghostty.bash");
        env["GHOSTTY_BASH_INJECT"] = "1";
        if (!env.contains("HISTFILE") && home) {
            env["HISTFILE"] = *home + "/.bash_history";
            env["GHOSTTY_BASH_UNEXPORT_HISTFILE"] = "1";
        }
        args = {args.front(), "--posix"};
    } else if (name == "zsh") {
        if (!is_dir(engine / "zsh")) return;
        if (const auto value = lookup(env, "ZDOTDIR")) env["GHOSTTY_ZSH_ZDOTDIR"] = *value;
        env["ZDOTDIR"] = own && is_file(*own / "zsh" / ".zshenv") ? display(*own / "zsh") : display(engine / "zsh");
    } else if (name == "fish") {
        if (inject_xdg_data_dirs(engine, env) && own && is_dir(*own / "fish" / "vendor_conf.d")) {
            env["TOLVA_SHELL_INTEGRATION_XDG_DIR"] = display(*own);
            env["XDG_DATA_DIRS"] = display(*own) + ":" + lookup(env, "XDG_DATA_DIRS").value_or("");
        }
    } else if (name == "nu") {
        if (inject_xdg_data_dirs(engine, env)) args = {args.front(), "--execute", "use ghostty *"};
    } else if (name == "elvish") {
        inject_xdg_data_dirs(engine, env);
    }
}

}  // namespace

HostFacts HostFacts::current() {
    HostFacts facts;
    facts.environment = files::process_environment();
    const PasswordEntry entry = password_entry();
    if (entry.home) facts.home = fs::path(*entry.home);
    facts.shell = entry.shell;
    std::error_code error;
    if (auto exe = fs::read_symlink("/proc/self/exe", error); !error) facts.executable = std::move(exe);
    return facts;
}

bool inject_xdg_data_dirs(const fs::path& dir, Environment& env) {
    if (!is_dir(dir)) return false;
    env["GHOSTTY_SHELL_INTEGRATION_XDG_DIR"] = display(dir);
    env["XDG_DATA_DIRS"] = display(dir) + ":" + lookup(env, "XDG_DATA_DIRS").value_or("/usr/local/share:/usr/share");
    return true;
}

ChildCommand build_command(const protocol::CreateSession& request, const std::string& hooks_socket,
                           const HostFacts& host) {
    Environment env = request.remote ? remote_environment(request, host) : request.env;
    env.erase("TOLVA_STARTUP_COMMAND");
    env["TOLVA_SOCKET"] = hooks_socket;

    std::string shell;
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
        integrate_shell(name, fs::path(*resources), home, env, args);

    fs::path cwd = "/";
    if (!request.cwd.empty() && is_dir(request.cwd))
        cwd = request.cwd;
    else if (home)
        cwd = *home;
    env["PWD"] = display(cwd);
    if (request.remote && std::find(login_shells.begin(), login_shells.end(), name) != login_shells.end())
        args.push_back("-l");
    return {std::move(args), std::move(cwd), std::move(env)};
}

bool forwarded_name(std::string_view name, bool restricted) {
    return !restricted || std::find(terminal_identity.begin(), terminal_identity.end(), name) != terminal_identity.end();
}

Environment captured_environment(const Environment& process, bool restricted) {
    Environment out;
    for (const auto& [name, value] : process) {
        if (name == "TOLVA_STARTUP_COMMAND" || name == "SHLVL") continue;
        if (!is_valid_utf8(name) || !is_valid_utf8(value) || !forwarded_name(name, restricted)) continue;
        out.emplace(name, value);
    }
    return out;
}

}  // namespace server::session
