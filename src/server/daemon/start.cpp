#include "server/daemon/start.h"

#include "base/spawn.h"
#include "server/core/command_line.h"
#include "server/core/descriptor_room.h"
#include "server/handoff/descriptors.h"
#include "server/core/log.h"
#include "server/daemon/run.h"
#include "server/runtime/runtime.h"
#include "server/core/user.h"
#include "server/files/child_process.h"

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace server {

namespace {

bool valid_bundle_id(const std::string& id) {
    if (id.empty() || id.front() == '.') return false;
    for (unsigned char c : id)
        if (!std::isalnum(c) && c != '-' && c != '.') return false;
    return true;
}

void print_error(const std::string& text) { std::fprintf(stderr, "tolvad: %s\n", text.c_str()); }

base::Result<std::filesystem::path> own_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return base::fail(base::Error::os(error.value()));
    return path;
}

// Starts the daemon in a new session with null standard streams; it is never waited for.
base::Result<pid_t> start_detached_child(const std::filesystem::path& program, const DaemonPaths& paths) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with("TOLVAD_DETACHED=")) env.emplace_back(*entry);
    env.emplace_back("TOLVAD_DETACHED=1");
    const std::vector<char*> envp = base::null_terminated(env);
    std::vector<std::string> args{program.string(), "server", "--dir", paths.dir.string()};
    const std::vector<char*> argv = base::null_terminated(args);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    const int status = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (status != 0) return base::fail(base::Error::os(status).context("起不了 tolvad"));
    return child;
}

}  // namespace

base::Result<> make_daemon_directory(const std::filesystem::path& dir) {
    const std::filesystem::path folder = dir.has_filename() ? dir : dir.parent_path();  // "a/b/" is "a/b"
    std::error_code error;
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
    if (error) return base::fail(base::Error::os(error.value()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return base::fail(base::Error::os(errno));
    return {};
}

base::Result<> check_daemon_directory(const std::filesystem::path& dir) {
    struct stat info{};
    if (::stat(dir.c_str(), &info) != 0) return base::fail(base::Error::os(errno).context("开不了 " + dir.string()));
    if (!S_ISDIR(info.st_mode)) return base::fail(base::Error::os(ENOTDIR).context("开不了 " + dir.string()));
    if (info.st_uid != ::geteuid()) return base::fail("不用 " + dir.string() + "：这个目录不归当前用户");
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return base::fail("不用 " + dir.string() + "：组或其他用户能写这个目录");
    return {};
}

bool socket_accepts(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

base::Result<> spawn_detached(const DaemonPaths& paths) {
    if (socket_accepts(paths.socket)) return {};
    if (auto made = make_daemon_directory(paths.dir); !made) return made;
    auto program = own_executable();
    if (!program) return base::fail(program.error());
    auto child = start_detached_child(*program, paths);
    if (!child) return base::fail(child.error());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline) return base::fail("tolvad 5 秒内没起来");
        if (socket_accepts(paths.socket)) return {};
        int status = 0;
        if (*child > 0 && waitpid(*child, &status, WNOHANG) == *child) {
            *child = 0;  // reaped; one more attempt right away
            if (socket_accepts(paths.socket)) return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int start(std::span<const std::string> args) {
    std::filesystem::path dir;
    if (auto value = option_value(args, "--dir")) {
        dir = *value;
    } else if (auto bundle = option_value(args, "--app")) {
        std::optional<std::filesystem::path> home;
        if (const char* env = std::getenv("HOME"); env && *env)
            home = env;
        else
            home = user_home();
        if (!valid_bundle_id(*bundle) || !home) {
            print_error("认不出 " + *bundle + " 的数据目录");
            return 1;
        }
        dir = *home / "Library/Application Support" / *bundle / "tolvad";
    } else {
        print_usage();
        return 2;
    }

    const DaemonPaths paths = daemon_paths(dir);
    if (has_flag(args, "--detach")) {
        if (auto started = spawn_detached(paths); !started) {
            print_error(started.error().text());
            return 1;
        }
        return 0;
    }

    unsetenv("TOLVAD_DETACHED");
    if (auto made = make_daemon_directory(dir); !made) {
        print_error("建不了 " + dir.string() + "：" + made.error().text());
        return 1;
    }
    // Before anything in the folder is opened, the log first of all.
    if (auto trusted = check_daemon_directory(dir); !trusted) {
        print_error(trusted.error().text());
        return 1;
    }
    std::optional<std::filesystem::path> handoff;
    if (auto value = option_value(args, "--handoff")) {
        handoff = *value;
        handoff::note_inherited_descriptors();  // before the log file and the runtime open theirs
    }
    const char* directives = std::getenv("TOLVAD_LOG");
    log::open(paths.log, directives ? directives : "info");
    raise_descriptor_limit();

    // A session's threads allocate little, and an arena of their own costs every idle session
    // pages: all threads share as many arenas as the runtime has workers.
    ::mallopt(M_ARENA_MAX, static_cast<int>(runtime::Runtime::default_workers()));
    // Each connection's buffers come from the arena of the one worker it runs on, where what a
    // grown buffer let go of serves no other: large blocks go back to the system at once.
    ::mallopt(M_MMAP_THRESHOLD, 256 << 10);
    std::unique_ptr<runtime::Runtime> runtime;
    try {
        runtime = std::make_unique<runtime::Runtime>();
    } catch (const std::exception& error) {
        log::error(log::entry, "异步运行时起不来", {{"err", error.what()}});
        return 1;
    }
    base::Result<> result = runtime->block_on(run(paths, handoff, RunOptions{}));
    files::end_running_children();
    runtime->shutdown();
    if (!result) {
        log::error(log::entry, "tolvad 退出", {{"err", result.error().text()}});
        print_error(result.error().text());
        return 1;
    }
    return 0;
}

}  // namespace server
