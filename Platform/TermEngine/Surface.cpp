/*
 * Runs a program on a pseudo-terminal and connects it to a vt::Terminal, the view and the app's
 * runtime. start_program() starts the child and a reader thread; run() polls the child and a
 * wake-up pipe, parses output under `mutex` and writes waiting input. What the terminal reports is
 * queued as actions, which fire_actions() passes on from the reader thread in batches, the next
 * one only after the main loop has let it through allow_actions(). Input and actions have mutexes
 * of their own, so that they can be queued while the terminal is being parsed.
 */
#include "Platform/TermEngine.h"

#include "Platform/TermEngine/SurfacePrivate.h"
#include "Platform/UserAccount.h"
#include "base/base64.h"
#include "child/cwd_url.h"
#include "child/pty.h"
#include "child/shell_integration.h"

#include <QMetaObject>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <utility>

extern char** environ;

namespace te {
namespace {

constexpr std::string_view EXIT_MESSAGE = "\r\nProcess exited. Press any key to close the terminal.";
constexpr std::size_t READ_BATCH = 1024 * 1024;

struct Login {
    std::string shell, home;
};

// The password database's shell and home, then SHELL and HOME.
Login login_of_user(const child::Environment& env) {
    Login login;
    if (const auto account = Platform::UserAccount::current()) {
        login.shell = account->shell;
        login.home = account->home;
    }
    auto variable = [&](const char* name) {
        const auto it = env.find(name);
        return it == env.end() ? std::string() : it->second;
    };
    if (login.shell.empty()) login.shell = variable("SHELL");
    if (login.shell.empty()) login.shell = "/bin/sh";
    // A HOME in the environment wins over the database's home, while SHELL above counts only when
    // the database gave no shell.
    if (const std::string home = variable("HOME"); !home.empty()) login.home = home;
    return login;
}

using Launch = Surface::Private::Launch;

Launch launch_of(const SurfaceConfig& config, const std::string& term) {
    Launch launch;
    child::Command& command = launch.command;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view pair(*entry);
        const auto equals = pair.find('=');
        if (equals != std::string_view::npos && equals > 0)
            command.env[std::string(pair.substr(0, equals))] = std::string(pair.substr(equals + 1));
    }
    // Later assignments win: these replace inherited values, and the config's own variables below
    // can replace these in turn.
    command.env["TERM"] = term;
    command.env["COLORTERM"] = "truecolor";
    for (std::size_t i = 0; i < config.env_var_count; ++i)
        if (config.env_vars[i].key && config.env_vars[i].value)
            command.env[config.env_vars[i].key] = config.env_vars[i].value;

    // Read from the finished environment, so a HOME or SHELL set by the config counts here.
    const Login login = login_of_user(command.env);
    if (config.command) {
        command.args = {"/bin/sh", "-c", config.command};
    } else {
        command.args = {login.shell};
        const std::string name = std::filesystem::path(login.shell).filename().string();
        const auto resources = command.env.find("GHOSTTY_RESOURCES_DIR");
        if (resources != command.env.end() && !resources->second.empty())
            child::integrate_shell(name, resources->second,
                                   login.home.empty() ? std::nullopt : std::optional(login.home), command.env,
                                   command.args);
        // bash's integration reads the login files itself.
        if (!command.env.contains("GHOSTTY_BASH_INJECT")) launch.argv0 = "-" + name;
    }

    const char* wanted = config.working_directory;
    // A folder the user may not enter would make the start fail, so it gives way to the home
    // folder and then to the root.
    if (wanted && *wanted && child::directory_exists(wanted) && ::access(wanted, X_OK) == 0)
        command.cwd = wanted;
    else if (!login.home.empty() && ::access(login.home.c_str(), X_OK) == 0)
        command.cwd = login.home;
    else
        command.cwd = "/";
    // Set last, so that an inherited PWD does not contradict the folder the program starts in.
    command.env["PWD"] = command.cwd.string();
    return launch;
}

// Output callbacks of the terminal, on the reader thread inside write().
Surface::Private& of(void* userdata) { return *static_cast<Surface::Private*>(userdata); }

// Called with `mutex` held by the reader, like the other callbacks here. They take only
// output_mutex or actions_mutex, so code that holds one of those must not go on to wait for
// `mutex`.
void on_write_pty(vt::Terminal&, void* userdata, std::string_view bytes) {
    Surface::Private& d = of(userdata);
    std::lock_guard lock(d.output_mutex);
    // A program that keeps asking without reading the answers cannot grow the queue without end;
    // further answers are dropped. No wake() is needed, as run() looks at the queue again before
    // it next polls.
    if (d.output.size() < Surface::Private::ANSWER_ROOM) d.output.append(bytes);
}

void on_progress(vt::Terminal&, void* userdata, const vt::ProgressReport& report) {
    PendingAction pending;
    pending.action.tag = ActionTag::PROGRESS_REPORT;
    // The cast relies on both enumerations giving the same states the same values.
    pending.action.progress_report.state = static_cast<ProgressState>(report.state);
    pending.action.progress_report.progress = report.progress ? static_cast<std::int8_t>(*report.progress) : -1;
    of(userdata).post_action(std::move(pending));
}

void on_prompt(vt::Terminal&, void* userdata, const vt::SemanticPrompt& mark) {
    if (mark.kind != vt::SemanticPrompt::Kind::COMMAND_FINISHED) return;
    PendingAction pending;
    pending.action.tag = ActionTag::COMMAND_FINISHED;
    const int code = mark.exit_code.value_or(-1);
    // -1 stands for unknown. A code that does not fit 16 bits becomes -1 too, instead of wrapping:
    // 40000 would otherwise turn negative.
    pending.action.command_finished.exit_code = static_cast<std::int16_t>(code < -1 || code > 32767 ? -1 : code);
    of(userdata).post_action(std::move(pending));
}

void on_clipboard_write(vt::Terminal&, void* userdata, const vt::ClipboardWrite& write) {
    auto text = base::base64_decode(write.data);
    if (!text) return;
    // "p" names the primary selection; any other name, or none, the clipboard.
    const bool primary = write.selection.find('p') != std::string_view::npos;
    // "p" goes to the primary selection alone, an empty name to the clipboard alone, and "pc" to
    // both, as it has a letter other than 'p'.
    const bool clipboard = write.selection.empty() || write.selection.find_first_not_of('p') != std::string_view::npos;
    Surface::Private& d = of(userdata);
    if (clipboard) d.post_clipboard_write(*text, CLIPBOARD_STANDARD);
    if (primary) d.post_clipboard_write(std::move(*text), CLIPBOARD_SELECTION);
}

void on_clipboard_read(vt::Terminal&, void* userdata, std::string_view) {
    Surface::Private& d = of(userdata);
    // One read waits at a time: a program asking again meanwhile is not asked about again.
    if (d.program_read_waits.exchange(true)) return;
    // The request is made on the main loop. A queued call is dropped when its context object is
    // destroyed, so it cannot run on a surface that is gone.
    QMetaObject::invokeMethod(
        &d.context, [&d] { d.request_clipboard(CLIPBOARD_REQUEST_OSC_52_READ); }, Qt::QueuedConnection);
}

// The position in this list is cast to a MouseShape, so the order must stay that of the
// enumeration.
constexpr std::array<std::string_view, 34> SHAPE_NAMES = {
    "default",     "context-menu", "help",          "pointer",     "progress",   "wait",       "cell",
    "crosshair",   "text",         "vertical-text", "alias",       "copy",       "move",       "no-drop",
    "not-allowed", "grab",         "grabbing",      "all-scroll",  "col-resize", "row-resize", "n-resize",
    "e-resize",    "s-resize",     "w-resize",      "ne-resize",   "nw-resize",  "se-resize",  "sw-resize",
    "ew-resize",   "ns-resize",    "nesw-resize",   "nwse-resize", "zoom-in",    "zoom-out"};

void on_pointer_shape(vt::Terminal&, void* userdata, std::string_view name) {
    // A name not in the list posts nothing, and the pointer stays as it is.
    for (std::size_t i = 0; i < SHAPE_NAMES.size(); ++i) {
        if (SHAPE_NAMES[i] != name) continue;
        PendingAction pending;
        pending.action.tag = ActionTag::MOUSE_SHAPE;
        pending.action.mouse_shape = static_cast<MouseShape>(i);
        of(userdata).post_action(std::move(pending));
    }
}

}  // namespace

SurfaceConfig surface_config_new() { return SurfaceConfig{}; }

Surface::Surface() : d_(std::make_unique<Private>()) {}

std::unique_ptr<Surface> Surface::create(App& app, const SurfaceConfig& config) {
    std::unique_ptr<Surface> surface(new Surface());
    Private& d = *surface->d_;
    d.owner = surface.get();
    // Set before the first early return: the destructor, which also runs on a surface given up
    // halfway, removes it from the app's list.
    d.app = app.d_.get();
    d.view = config.platform_view;
    d.userdata = config.userdata;
    // The surface's own copy, so the font size below changes no other surface.
    d.config = app.d_->config->clone();
    d.scale = config.scale_factor > 0 ? config.scale_factor : 1;
    d.scheme = app.d_->scheme;
    if (config.font_size > 0) {
        d.config->load_text("font-size = " + std::to_string(config.font_size));
        d.config->finalize();
    }

    // A size to begin with; the program itself is started later by start_program(), with the size
    // given there.
    auto terminal = vt::Terminal::create(80, 24);
    if (!terminal) return nullptr;
    d.terminal = std::move(*terminal);
    d.terminal->set_userdata(&d);
    d.terminal->set_write_pty(on_write_pty);
    d.terminal->set_progress_report(on_progress);
    d.terminal->set_semantic_prompt(on_prompt);
    d.terminal->set_clipboard_write(on_clipboard_write);
    d.terminal->set_clipboard_read(on_clipboard_read);
    d.terminal->set_pointer_shape(on_pointer_shape);
    d.terminal->set_color_scheme(d.scheme == COLOR_SCHEME_DARK);

    int wake[2];
    // Neither end may block: wake() must return even when the pipe is full, and run() empties it
    // by reading until a read fails.
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    d.wake_read = base::Fd(wake[0]);
    d.wake_write = base::Fd(wake[1]);

    d.launch = launch_of(config, d.config->values().term);
    // Typed before the program runs, it waits for it.
    if (config.initial_input) d.send(config.initial_input);

    d.update_metrics();
    app.d_->surfaces.push_back(surface.get());
    // Actions wait for one turn of the main loop, so the caller can register the surface first.
    QMetaObject::invokeMethod(
        &d.context,
        [&d] {
            // Until this is set, run() leaves actions in their queue. The wake-up makes it look
            // again at what gathered meanwhile.
            d.ready = true;
            d.wake();
        },
        Qt::QueuedConnection);
    return surface;
}

Surface::~Surface() {
    Private& d = *d_;
    // The order matters: the flag first, then the wake-up, as the reader may be sleeping in poll()
    // without a timeout, then the join. Only after it may the things the reader uses be taken
    // apart.
    d.stopping = true;
    d.wake();
    if (d.reader.joinable()) d.reader.join();
    std::erase(d.app->surfaces, this);
    d.master.reset();
    // The child may take a while to end after its terminal closes, so it is waited for off this
    // thread and leaves no zombie. The thread copies the pid and touches nothing of the surface.
    if (d.pid > 0 && !d.reaped) std::thread([pid = d.pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

void* Surface::userdata() const { return d_->userdata; }

void Surface::Private::wake() {
    const char byte = 1;
    (void)!::write(wake_write.get(), &byte, 1);
}

void Surface::Private::send(std::string_view bytes) {
    if (bytes.empty()) return;
    {
        // Held over both the write and the append, so bytes from two callers cannot mix. If the
        // program takes 4 of 10 bytes, the other 6 are queued and run() polls for room to write
        // them.
        std::lock_guard lock(output_mutex);
        // Straight to the program when nothing waits before it: a key takes no detour
        // through the reader. What the program does not take yet waits for the reader.
        if (output.empty() && master.valid()) {
            ssize_t wrote;
            do wrote = ::write(master.get(), bytes.data(), bytes.size());
            while (wrote < 0 && errno == EINTR);
            if (wrote > 0) bytes.remove_prefix(static_cast<std::size_t>(wrote));
        }
        if (bytes.empty()) return;
        output.append(bytes);
    }
    wake();
}

void Surface::Private::post_action(PendingAction action) {
    {
        std::lock_guard lock(actions_mutex);
        // One action of each tag waits at a time. A newer one replaces the older in its place in
        // the queue, so a program that sets its title a hundred times between batches causes one
        // report.
        const auto same =
            std::ranges::find(actions, action.action.tag, [](const PendingAction& p) { return p.action.tag; });
        if (same != actions.end()) {
            *same = std::move(action);
            return;
        }
        // Asked before the push, as afterwards something always waits.
        const bool first = nothing_waits();
        actions.push_back(std::move(action));
        // One wake-up for all that waits; a batch out wakes the reader when it comes back.
        if (actions_out || !first) return;
    }
    wake();
}

void Surface::Private::post_clipboard_write(std::string text, ClipboardKind to) {
    {
        std::lock_guard lock(actions_mutex);
        const bool first = nothing_waits();
        // Index 1 is the selection and 0 the clipboard, as fire_actions() reads them. A newer text
        // replaces one not yet written.
        clipboard_writes[to == CLIPBOARD_SELECTION] = std::move(text);
        if (actions_out || !first) return;
    }
    wake();
}

// Call with actions_mutex held, as it reads both queues.
bool Surface::Private::nothing_waits() const {
    return actions.empty() && std::ranges::none_of(clipboard_writes, [](const auto& w) { return w.has_value(); });
}

void Surface::Private::mark_dirty() {
    // Only the change from clean to dirty calls the runtime; further calls are silent until the
    // flag has been cleared.
    if (!dirty.exchange(true) && app->runtime.wakeup_cb) app->runtime.wakeup_cb(app->runtime.userdata);
}

void Surface::Private::mark_changed() {
    // Set before mark_dirty(), so that whoever it wakes already finds the flag. invalidate() keeps
    // the same order.
    whole = true;
    mark_dirty();
}

void Surface::Private::invalidate() {
    stale = true;
    mark_changed();
}

void Surface::Private::flush_output() {
    std::lock_guard lock(output_mutex);
    while (!output.empty() && master.valid()) {
        const std::string_view waiting = output.front();
        const ssize_t wrote = ::write(master.get(), waiting.data(), waiting.size());
        if (wrote > 0) {
            output.consume(static_cast<std::size_t>(wrote));
        } else if (wrote < 0 && errno == EINTR) {
            continue;
        } else {
            // A full pipe leaves the rest for the next round, when poll() reports room. After any
            // other error nobody will read it, and keeping it would make run() poll for writing
            // forever.
            if (wrote < 0 && errno != EAGAIN) output.clear();  // the program is gone
            break;
        }
    }
}

void Surface::Private::start_program(std::uint16_t cols, std::uint16_t rows, std::uint16_t width,
                                     std::uint16_t height) {
    // Takes the launch out of its optional, so this may be called only once, and only after
    // create() has filled it.
    const Launch started_as = *std::exchange(launch, std::nullopt);
    if (auto started = child::start_child(started_as.command, cols, rows, started_as.argv0, width, height)) {
        // Made non-blocking below, because send(), flush_output() and parse_waiting() all count on
        // EAGAIN instead of waiting for the program.
        master = std::move(started->master);
        pid = started->pid;
        ::fcntl(master.get(), F_SETFL, ::fcntl(master.get(), F_GETFL) | O_NONBLOCK);
    } else {
        // Shown as a program that could not run.
        reaped = true;
        // `reaped` is already set, so run() does not wait for a child that never was. 127 is the
        // code shells give for a command not found.
        PendingAction pending;
        pending.action.tag = ActionTag::SHOW_CHILD_EXITED;
        pending.action.child_exited.exit_code = 127;
        post_action(std::move(pending));
    }
    // Started after a failure too, since this thread is what delivers the action just queued.
    reader = std::thread([this] { run(); });
}

void Surface::Private::run() {
    std::string buffer(READ_CHUNK, '\0');
    bool open = master.valid();
    while (!stopping) {
        bool pending_output;
        {
            std::lock_guard lock(output_mutex);
            pending_output = !output.empty();
        }
        pollfd fds[2] = {{wake_read.get(), POLLIN, 0}, {master.get(), POLLIN, 0}};
        if (pending_output) fds[1].events |= POLLOUT;
        // Once the terminal is closed only the pipe is watched, and the timeout of 50 ms brings
        // the loop round to child_exited(). The program's entry is then not polled, and its
        // revents stay 0.
        const int count = ::poll(fds, open ? 2 : 1, open ? -1 : 50);
        if (count < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            char drain[256];
            // Emptied before the work below: a wake-up that comes during that work leaves a new
            // byte, and the next poll() returns at once.
            while (::read(wake_read.get(), drain, sizeof drain) > 0) {}
        }
        if (stopping) break;
        if (open) {
            flush_output();
            // A hang-up or error is handled by reading as well. Output may still be waiting, and
            // only the read that finds the end closes the terminal here.
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                // All that waits is parsed before the view hears of it, in reads that each
                // hold the terminal briefly; a flood still shows, every READ_BATCH bytes.
                std::size_t parsed = 0;
                while (parsed < READ_BATCH) {
                    std::lock_guard lock(mutex);
                    const std::optional<std::size_t> got = parse_waiting(buffer);
                    if (!got) open = false;
                    if (!got || *got == 0) break;
                    parsed += *got;
                }
                if (parsed > 0) mark_dirty();
            }
        }
        // Comes before the exit, so a last title set by the program is queued ahead of the report
        // that it ended.
        report_title_and_pwd();
        if (!open && !reaped) child_exited();
        if (ready) fire_actions();
    }
}

// Call with `mutex` held. Returns the bytes parsed, 0 when nothing waits at the moment, and none
// when the program's side is closed or the read failed.
std::optional<std::size_t> Surface::Private::parse_waiting(std::string& buffer) {
    ssize_t got;
    do got = ::read(master.get(), buffer.data(), buffer.size());
    while (got < 0 && errno == EINTR);
    if (got < 0 && errno == EAGAIN) return 0;
    if (got <= 0) return std::nullopt;
    // Both counts are taken before write(), as what it changed is known only by comparing. With
    // 998 rows before, 5 pushed and 1000 after, the history grew by 2, so 3 old rows are gone.
    const std::int64_t before = history_rows();
    const std::uint64_t pushed_before = terminal->scrollback_pushed();
    terminal->write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    // A view scrolled back keeps showing the same rows and the selection its text: once the history
    // is full, each row pushed in pushes the oldest out, and its length stays.
    const auto pushed = static_cast<std::int64_t>(terminal->scrollback_pushed() - pushed_before);
    // Zero is the bottom, which follows new output. A view scrolled back by 5 moves to 8 when 3
    // rows are pushed in, but no further than the history reaches.
    if (viewport > 0) viewport = std::min(viewport + pushed, history_rows());
    follow_rows_gone(std::max<std::int64_t>(0, pushed - (history_rows() - before)));
    return static_cast<std::size_t>(got);
}

void Surface::Private::follow_rows_gone(std::int64_t gone) {
    if (gone == 0) return;
    // Rows count from the oldest one kept, so each row lost moves both ends up by one. With 4
    // gone, ends at rows 2 and 7 become -2 and 3; the first is then put at the start of row 0 and
    // the selection lives on.
    anchor.row -= gone;
    head.row -= gone;
    // What is left of a selection starts at the oldest row; one wholly gone is no more.
    if (std::max(anchor, head).row < 0) has_selection = false;
    for (CellPoint* end : {&anchor, &head})
        if (end->row < 0) *end = {0, 0};
}

void Surface::Private::report_title_and_pwd() {
    std::string title, pwd;
    {
        // Copied under the lock and compared after it, so the terminal is not held while actions
        // are queued.
        std::lock_guard lock(mutex);
        title = terminal->title();
        pwd = terminal->pwd();
    }
    if (title != last_title) {
        last_title = title;
        PendingAction pending;
        pending.action.tag = ActionTag::SET_TITLE;
        pending.text = title;
        post_action(std::move(pending));
    }
    if (pwd != last_pwd) {
        // Remembered even when no path comes out of it, so a URL that cannot be used is not parsed
        // again on every round.
        last_pwd = pwd;
        if (auto path = child::cwd_from_url(pwd)) {
            PendingAction pending;
            pending.action.tag = ActionTag::PWD;
            pending.text = std::move(*path);
            post_action(std::move(pending));
        }
    }
}

void Surface::Private::child_exited() {
    int status = 0;
    // Must not block, as this thread still has wake-ups and actions to serve. On a result of 0
    // `reaped` stays false and run() asks again on its next round.
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == 0) return;  // the program closed its terminal but runs on: look again soon
    reaped = true;
    PendingAction pending;
    pending.action.tag = ActionTag::SHOW_CHILD_EXITED;
    // A program ended by a signal reports 128 plus its number, as shells do: 137 for SIGKILL. If
    // waitpid() failed, the exit code keeps its default.
    if (got == pid)
        pending.action.child_exited.exit_code =
            static_cast<std::uint32_t>(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    post_action(std::move(pending));
}

void Surface::Private::fire_actions() {
    std::vector<PendingAction> due;
    std::array<std::optional<std::string>, 2> writes;
    {
        std::lock_guard lock(actions_mutex);
        // One batch at a time: while one is out, new actions gather and merge in the queue until
        // allow_actions().
        if (actions_out || nothing_waits()) return;
        // Taken out under the lock and worked through without it, so the callbacks below can take
        // their time while others go on posting.
        due.swap(actions);
        writes.swap(clipboard_writes);
        actions_out = true;
    }
    if (writes[0]) write_clipboard(*writes[0], CLIPBOARD_STANDARD);
    if (writes[1]) write_clipboard(*writes[1], CLIPBOARD_SELECTION);
    const RuntimeConfig& runtime = app->runtime;
    for (PendingAction& pending : due) {
        Action& action = pending.action;
        // A title or folder that went and came back within one batch is no change.
        if (action.tag == ActionTag::SET_TITLE && std::exchange(reported_title, pending.text) == pending.text) continue;
        if (action.tag == ActionTag::PWD && std::exchange(reported_pwd, pending.text) == pending.text) continue;
        // The pointers are set only now, when the text no longer moves: moving a PendingAction can
        // move a short string's characters. They are valid just for the callback, so a runtime
        // that needs the text later must copy it.
        if (action.tag == ActionTag::SET_TITLE) action.title = pending.text.c_str();
        if (action.tag == ActionTag::PWD) action.pwd = pending.text.c_str();
        if (action.tag == ActionTag::MOUSE_OVER_LINK)
            action.mouse_over_link = {pending.text.c_str(), pending.text.size()};
        if (action.tag == ActionTag::OPEN_URL) action.open_url = {0, pending.text.c_str(), pending.text.size()};
        const bool handled =
            runtime.action_cb && runtime.action_cb(app->owner, Target{TargetTag::SURFACE, owner}, action);
        // Nobody showed the exit, so the terminal itself does: the message is written as output,
        // the view goes to the bottom to show it, and the next key is to close the surface.
        if (action.tag == ActionTag::SHOW_CHILD_EXITED && !handled) {
            {
                std::lock_guard lock(mutex);
                terminal->write(EXIT_MESSAGE);
                viewport = 0;
            }
            close_on_key = true;
            mark_dirty();
        }
    }
    // Queued behind what the runtime posted for this batch.
    QMetaObject::invokeMethod(
        &context, [this, fired = std::chrono::steady_clock::now()] { actions_taken(fired); }, Qt::QueuedConnection);
}

void Surface::Private::actions_taken(std::chrono::steady_clock::time_point fired) {
    // At most one batch goes out per display frame. With a frame of 16 ms, a main loop that gets
    // here after 5 ms waits 11 more, and one that needed 20 allows the next batch at once.
    const auto left = display_frame() - (std::chrono::steady_clock::now() - fired);
    if (left <= left.zero()) {
        allow_actions();
        return;
    }
    // Rounded up, as rounding down would let the next batch out before the frame is over.
    QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(left), Qt::PreciseTimer, &context,
                       [this] { allow_actions(); });
}

void Surface::Private::allow_actions() {
    bool waiting;
    {
        std::lock_guard lock(actions_mutex);
        actions_out = false;
        // Whatever was posted while the batch was out woke nobody, so the reader has to be woken
        // here or it would sleep on those actions.
        waiting = !nothing_waits();
    }
    if (waiting) wake();
}

std::int32_t Surface::foreground_pid() const { return child::foreground_group(d_->master.get()).value_or(0); }

bool Surface::needs_confirm_quit() const {
    const std::int32_t group = foreground_pid();
    // True when a group other than the started program's own is in the foreground, such as an
    // editor run from the shell. A shell waiting at its prompt needs no question, and neither does
    // a terminal with no foreground group, which gives 0.
    return group > 0 && group != d_->pid;
}

}  // namespace te
