/*
 * Makes a shell load the integration scripts by rewriting the environment and arguments it will
 * start with. Each supported shell has its own way in: a startup file for bash and zsh, the data
 * folder search path for fish, nu and elvish. Values that get replaced are kept in GHOSTTY_
 * variables or behind the new entry. Files are checked first, so a missing script leaves that
 * shell's setup alone, and this has to run before the child is started.
 */
#include "child/shell_integration.h"

#include "vt/utf8.h"

#include <system_error>

namespace child {
namespace fs = std::filesystem;
namespace {

bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Keeps an unset variable apart from one set to an empty string.
std::optional<std::string> lookup(const Environment& env, const std::string& name) {
    const auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
}

}  // namespace

std::string display(const fs::path& path) { return vt::utf8_lossy(path.native()); }

bool directory_exists(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool inject_xdg_data_dirs(const fs::path& dir, Environment& env) {
    if (!directory_exists(dir)) return false;
    env["GHOSTTY_SHELL_INTEGRATION_XDG_DIR"] = display(dir);
    // The fallback is the XDG default for an unset variable; once it is set, programs no longer
    // add those folders themselves.
    env["XDG_DATA_DIRS"] = display(dir) + ":" + lookup(env, "XDG_DATA_DIRS").value_or("/usr/local/share:/usr/share");
    return true;
}

void integrate_shell(const std::string& name, const fs::path& resources, const std::optional<std::string>& home,
                     Environment& env, std::vector<std::string>& args) {
    const fs::path engine = resources / "shell-integration";
    // For "/opt/app/ghostty" the engine's scripts are in "/opt/app/ghostty/shell-integration" and
    // ours in "/opt/app/shell-integration". An empty path or "/" has no sibling folder, so there
    // is none.
    const std::optional<fs::path> own = resources.has_relative_path() && resources.parent_path() != resources
                                            ? std::optional(resources.parent_path() / "shell-integration")
                                            : std::nullopt;
    if (name == "bash") {
        if (!is_file(engine / "bash" / "ghostty.bash")) return;
        // Saved before the next statement overwrites it.
        if (const auto value = lookup(env, "ENV")) env["GHOSTTY_BASH_ENV"] = *value;
        env["ENV"] = own && is_file(*own / "bash" / "tolva.bash") ? display(*own / "bash" / "tolva.bash")
                                                                  : display(engine / "bash" / "ghostty.bash");
        env["GHOSTTY_BASH_INJECT"] = "1";
        // In POSIX mode bash would default to ~/.sh_history, so the usual file is named
        // explicitly. A HISTFILE that is already set wins.
        if (!env.contains("HISTFILE") && home) {
            env["HISTFILE"] = *home + "/.bash_history";
            env["GHOSTTY_BASH_UNEXPORT_HISTFILE"] = "1";
        }
        // An interactive bash reads the file named by ENV only in POSIX mode. Arguments after the
        // program are dropped.
        args = {args.front(), "--posix"};
    } else if (name == "zsh") {
        if (!directory_exists(engine / "zsh")) return;
        if (const auto value = lookup(env, "ZDOTDIR")) env["GHOSTTY_ZSH_ZDOTDIR"] = *value;
        // zsh reads .zshenv from ZDOTDIR, so our folder is chosen only when it holds that file.
        env["ZDOTDIR"] = own && is_file(*own / "zsh" / ".zshenv") ? display(*own / "zsh") : display(engine / "zsh");
    } else if (name == "fish") {
        if (inject_xdg_data_dirs(engine, env) && own && directory_exists(*own / "fish" / "vendor_conf.d")) {
            env["TOLVA_SHELL_INTEGRATION_XDG_DIR"] = display(*own);
            // The engine's folder is already in front, so ours ends up first: ours, the engine's,
            // then the earlier list.
            env["XDG_DATA_DIRS"] = display(*own) + ":" + lookup(env, "XDG_DATA_DIRS").value_or("");
        }
    } else if (name == "nu") {
        if (inject_xdg_data_dirs(engine, env)) args = {args.front(), "--execute", "use ghostty *"};
    } else if (name == "elvish") {
        inject_xdg_data_dirs(engine, env);
    }
}

}  // namespace child
