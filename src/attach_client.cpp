/*
 * Attaches a terminal to a daemon's session and relays between the two, reconnecting when the
 * connection drops. The main thread loops through connect, hello, reply and relay, reading frames
 * from the socket and writing their output to the terminal. Two detached threads, started once
 * after the first successful attach, send typed input and size changes through a shared Link,
 * which holds input back while there is no connection. A local client gives up after repeated
 * failures, while a remote-like one keeps trying.
 */
#include "attach_client.h"

#include "base/utf8.h"
#include "server/files/child_process.h"
#include "server/files/text.h"
#include "server/protocol/file_io.h"
#include "server/session/command.h"
#include "unix_socket.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <system_error>
#include <thread>

namespace attach {

namespace {

using namespace std::chrono_literals;
using protocol::AttachFrame;

constexpr std::size_t kInputChunk = 16384;
constexpr std::size_t kReplyBuffer = 8192;
// A limit of 1 MiB on the reply line, so a peer that never ends it cannot make the buffer grow
// without bound.
constexpr std::size_t kMaxReplyLine = 1 << 20;
constexpr auto kLocalConnectWait = 10s;
constexpr auto kLocalRetry = 50ms;
constexpr auto kRemoteRetry = 300ms;
// A connection made sooner than this shows no notice.
constexpr auto kRemoteNoticeAfter = 1s;
constexpr auto kRemotePause = 1s;
constexpr auto kLossWindow = 10s;
constexpr std::size_t kLossesToGiveUp = 3;
// The exit status when a connection could not be made or kept; refusals and local setup errors end
// with 1.
constexpr int kTemporaryFailure = 75;

// Moves the cursor home, then clears the screen and the scrollback.
constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J\x1b[3J";

class RealTimer final : public Timer {
public:
    Clock::time_point now() override { return Clock::now(); }
    void sleep_for(Clock::duration duration) override { std::this_thread::sleep_for(duration); }
};

// Notices are best effort: a failed write is ignored.
void write_text(int fd, std::string_view text) { (void)protocol::write_all(fd, text); }

std::string connecting_notice() {
    return "\x1b[2m[Tolva] " + std::string(pick_text("正在连接远程机器…", "Connecting to the remote machine…")) +
           "\x1b[0m\r\n";
}

// Lines end in \r\n because the terminal may be in raw mode, where a bare \n does not return to
// the first column.
std::string lost_notice() {
    return "\r\n\x1b[2m[Tolva] " +
           std::string(pick_text("和远程机器的连接断了，正在重新连接…",
                                 "Connection to the remote machine was lost. Reconnecting…")) +
           "\x1b[0m\r\n";
}

// An unset, an empty and a badly encoded variable all count as absent. The value is copied because
// getenv's storage can change with the environment.
std::optional<std::string> valid_variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value || !base::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

// SIGWINCH through a self-pipe: the handler only writes a byte, the resize pump reads.
std::atomic<int> winch_writer{-1};

void on_winch(int) {
    // The handler can interrupt code between a failed call and its look at errno, so errno has to
    // come back unchanged.
    const int saved = errno;
    const int fd = winch_writer.load();
    if (fd >= 0) (void)!::write(fd, "w", 1);  // a full pipe already holds a wake-up
    errno = saved;
}

class WinchSource {
public:
    WinchSource() {
        int fds[2];
        // On failure the object stays unregistered and no resize pump is started; the session
        // still works, but size changes go unnoticed.
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
        struct sigaction action{};
        action.sa_handler = on_winch;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        // Published before the handler is installed, so the first signal already finds a pipe to
        // write to.
        winch_writer.store(fds[1]);
        if (::sigaction(SIGWINCH, &action, nullptr) != 0) {
            // Withdrawn before the pipe is closed, so the variable never names a descriptor that
            // may since have been reused.
            winch_writer.store(-1);
            ::close(fds[0]);
            ::close(fds[1]);
            return;
        }
        reader_ = fds[0];
        writer_ = fds[1];
    }
    ~WinchSource() {
        // Closing the write end ends the resize pump; an unstarted pump leaves the read end here.
        if (writer_ < 0) return;
        // The handler stays installed after this. With -1 in place a later signal does nothing,
        // where the old number might by then belong to another file.
        winch_writer.store(-1);
        ::close(writer_);
        if (reader_ >= 0) ::close(reader_);
    }
    WinchSource(const WinchSource&) = delete;
    WinchSource& operator=(const WinchSource&) = delete;

    bool registered() const { return writer_ >= 0; }
    // The read end goes to the pump, which closes it when it ends.
    int take_reader() { return std::exchange(reader_, -1); }

private:
    int reader_ = -1;
    int writer_ = -1;
};

// The terminal's settings from before raw mode, put back on every way out.
class RawMode {
public:
    void enter(int fd) {
        // When input is a pipe or file nothing is changed, and fd_ stays -1 so that the destructor
        // restores nothing.
        if (!::isatty(fd) || ::tcgetattr(fd, &saved_) != 0) return;
        termios raw = saved_;
        ::cfmakeraw(&raw);
        // A read waits for at least one byte and then returns at once, without a timer, so single
        // keystrokes go out immediately.
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (::tcsetattr(fd, TCSANOW, &raw) == 0) fd_ = fd;
    }
    ~RawMode() {
        if (fd_ >= 0) ::tcsetattr(fd_, TCSANOW, &saved_);
    }

private:
    int fd_ = -1;
    termios saved_{};
};

// Runs detached and may outlive the client, so it shares ownership of the link. The end of input
// ends only this pump: output is still relayed.
void input_pump(std::shared_ptr<Link> link, int fd) {
    std::string chunk(kInputChunk, '\0');
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // Only the n bytes just read are copied out; the buffer keeps its full size for the next
        // read.
        link->send(AttachFrame{AttachFrame::Input{chunk.substr(0, static_cast<std::size_t>(n))}});
    }
}

AttachFrame resize_frame(const protocol::Size& size) {
    return AttachFrame{AttachFrame::Resize{size.cols, size.rows, size.width, size.height}};
}

// Owns the signals descriptor and closes it at the end. The bytes carry no data: the size is read
// from the terminal when a wake-up is handled, so the latest one is sent.
void resize_pump(std::shared_ptr<Link> link, int signals, int terminal) {
    char wakeups[64];
    for (;;) {
        const ssize_t n = ::read(signals, wakeups, sizeof wakeups);  // several deliveries, one resize
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        link->send(resize_frame(window_size(terminal)));
    }
    ::close(signals);
}

// The main thread's side: connect, hello, relay, and the state kept across reconnections.
class Client {
public:
    // The timer is copied into timer_ before it is moved into the link. This holds because timer_
    // is declared before link_, and members are initialised in that order.
    Client(const Options& options, const Streams& streams, std::shared_ptr<Timer> timer)
        : options_(options), streams_(streams), timer_(timer), link_(std::make_shared<Link>(std::move(timer))),
          startup_(valid_variable("TOLVA_STARTUP_COMMAND")) {
        env_ = server::session::captured_environment(server::files::process_environment(), options_.remote_like());
        // Needs env_ filled first, as the directory may fall back to its HOME.
        cwd_ = creation_directory(options_.cwd, env_);
    }

    // Each pass is one connection, and the result is the process's exit status. The socket belongs
    // to a local object, so every continue or return closes it.
    int run() {
        for (;;) {
            // Kept for the whole pass: the daemon draws the screen for this size, and later checks
            // compare the terminal with it.
            const protocol::Size asked = window_size(streams_.input);
            const protocol::Hello hello = attach_hello(options_, asked, creation());
            const auto fd = connect_daemon();
            if (!fd) return fd.error();
            base::Fd connection(*fd);
            protocol::BufferedReader reader(*fd, kReplyBuffer);

            const auto reply = exchange(*fd, reader, hello);
            if (!reply) {
                if (!options_.remote_like()) return kTemporaryFailure;
                show_lost_notice();
                timer_->sleep_for(kRemotePause);
                continue;
            }
            if (const auto* error = std::get_if<protocol::AttachReply::Error>(&reply->value)) {
                // A local client that was attached before ends without a message. Otherwise the
                // refusal is printed and ends the client, a remote-like one included.
                if (!options_.remote_like() && attached_before_) return kTemporaryFailure;
                write_text(streams_.output, "tolva: " + error->message + "\r\n");
                return 1;
            }

            // The daemon has accepted the hello, so the startup command must not go out with a
            // later one. After a failed exchange it is still there for the next try.
            startup_.reset();
            if (resized_since(asked)) continue;
            // The link gets its own duplicate, so the writing side and the reading side can each
            // be closed without closing the other's descriptor.
            const int writer = ::fcntl(*fd, F_DUPFD_CLOEXEC, 0);
            if (writer < 0) return kTemporaryFailure;
            // The terminal stays in its normal mode until an attach has succeeded. Later passes
            // find the pumps already running.
            if (!attached_before_ && !start_terminal()) return 1;
            attached_before_ = true;
            link_->connect(writer, resize_frame(window_size(streams_.input)));
            write_text(streams_.output, kClearScreen);

            const Relayed relayed = relay(reader, asked);
            if (relayed.ended) return *relayed.ended;

            connection.reset();
            // From here on typed input is held back in the link until the next connect().
            link_->disconnect();
            // Asking for a fresh screen is not a loss and must not count towards giving up.
            if (relayed.redraw) continue;
            // Losses at 0, 4 and 9 seconds make three within the window: a local client ends
            // there, a remote-like one waits a second and goes on.
            if (count_loss() >= kLossesToGiveUp) {
                if (!options_.remote_like()) return kTemporaryFailure;
                timer_->sleep_for(kRemotePause);
            }
            lost_notice_shown_ = false;
        }
    }

private:
    std::optional<protocol::CreateSession> creation() const {
        // A guest never asks for a session to be created. A client that is not remote asks only
        // until its first attach, so reconnecting does not request a new session in place of one
        // that has ended.
        if (options_.guest || (attached_before_ && !options_.remote)) return std::nullopt;
        return protocol::CreateSession{cwd_, env_, startup_, options_.remote};
    }

    // The connection to this user's own daemon, or the status to end with.
    std::expected<int, int> connect_daemon() {
        const auto start = timer_->now();
        bool notice_shown = false;
        for (;;) {
            auto fd = unix_socket::connect(options_.paths.socket);
            if (fd) {
                auto own = unix_socket::own_daemon(*fd, options_.paths);
                // Reaching a socket whose owner check fails ends the client at once, without
                // another try.
                if (own) return *own;
                write_text(streams_.error, "tolva: " + own.error().text() + "\n");
                return std::unexpected(1);
            }
            const auto waited = timer_->now() - start;
            if (!options_.remote_like()) {
                // Tested after an attempt, so at least one is always made. Only the local client
                // has this limit.
                if (waited >= kLocalConnectWait) {
                    write_text(streams_.error, "tolva: 连不上后台进程 tolvad：" + fd.error().text() + "\n");
                    return std::unexpected(kTemporaryFailure);
                }
                timer_->sleep_for(kLocalRetry);
                continue;
            }
            // With a retry every 300 ms, and attempts that take no time, the notice comes at the
            // fifth attempt, 1.2 s in, and once per call.
            if (!notice_shown && waited >= kRemoteNoticeAfter) {
                write_text(streams_.output, connecting_notice());
                notice_shown = true;
            }
            timer_->sleep_for(kRemoteRetry);
        }
    }

    // An unsent hello, a missing or overlong line and an unreadable reply all give an empty
    // result. The reader is the caller's because it may already have buffered frames that follow
    // the reply, which relay() must then read from it.
    static std::optional<protocol::AttachReply> exchange(int fd, protocol::BufferedReader& reader,
                                                         const protocol::Hello& hello) {
        if (!unix_socket::send_all(fd, hello.serialize() + "\n")) return std::nullopt;
        auto line = reader.read_line(kMaxReplyLine);
        if (!line || !*line) return std::nullopt;
        auto reply = protocol::AttachReply::deserialize(**line);
        if (!reply) return std::nullopt;
        return std::move(*reply);
    }

    // Raw mode and the two pumps, once for the life of the process.
    bool start_terminal() {
        raw_mode_.enter(streams_.input);
        try {
            // Detached because the pump blocks in a read that may never return, so joining it
            // would keep the process from ending.
            std::thread(input_pump, link_, streams_.input).detach();
            if (winch_.registered()) std::thread(resize_pump, link_, winch_.take_reader(), streams_.input).detach();
        } catch (const std::system_error&) {
            write_text(streams_.error, "failed to spawn thread\n");
            return false;
        }
        return true;
    }

    // The screen comes drawn for the size the hello gave: drawn into a terminal that has
    // changed size since, it would land rows off. Asked again, it comes right.
    bool resized_since(const protocol::Size& asked) const {
        const protocol::Size now = window_size(streams_.input);
        // A change in pixel size alone does not count: rows and columns decide where the drawing
        // lands.
        return now.cols != asked.cols || now.rows != asked.rows;
    }

    // How a connection's frames ended: with the session's exit status (0 when the terminal
    // cannot be written), with the screen to be asked for again, or else with the
    // connection lost.
    struct Relayed {
        std::optional<int> ended;
        bool redraw = false;
    };

    Relayed relay(protocol::BufferedReader& reader, const protocol::Size& asked) {
        bool screen_written = false;
        for (;;) {
            auto next = protocol::read_frame(reader);
            if (!next) return {};
            // Something other than an attach frame is treated as a lost connection. Attach frames
            // that are neither output nor exit are passed over.
            const auto* frame = std::get_if<AttachFrame>(&*next);
            if (!frame) return {};
            if (const auto* output = std::get_if<AttachFrame::Output>(&frame->value)) {
                if (!protocol::write_all(streams_.output, output->bytes)) return {0};
                // The first output is the screen; a size taken while it was being written
                // reached the terminal before all of it did.
                if (!std::exchange(screen_written, true) && resized_since(asked)) return {std::nullopt, true};
            } else if (const auto* exit = std::get_if<AttachFrame::Exit>(&frame->value)) {
                return {exit->status};
            }
        }
    }

    // Records a loss now; the number of losses within the window, this one included.
    std::size_t count_loss() {
        const auto now = timer_->now();
        // The loss just added is 0 old, so the loop below stops before the queue is empty. Losses
        // at 0, 8 and 12 seconds leave two, as 12 - 0 exceeds the window; one exactly 10 seconds
        // old still counts.
        losses_.push_back(now);
        while (now - losses_.front() > kLossWindow) losses_.pop_front();
        return losses_.size();
    }

    void show_lost_notice() {
        // Repeated failures within one outage show a single notice. run() clears the flag when an
        // attached connection is lost.
        if (lost_notice_shown_) return;
        write_text(streams_.output, lost_notice());
        lost_notice_shown_ = true;
    }

    // Held by reference, so the options must outlive the client.
    const Options& options_;
    const Streams streams_;
    std::shared_ptr<Timer> timer_;
    std::shared_ptr<Link> link_;
    std::optional<std::string> startup_;
    std::map<std::string, std::string> env_;
    std::string cwd_;
    bool attached_before_ = false;
    bool lost_notice_shown_ = false;
    std::deque<Clock::time_point> losses_;
    RawMode raw_mode_;
    WinchSource winch_;
};

}  // namespace

std::shared_ptr<Timer> real_timer() { return std::make_shared<RealTimer>(); }

int run(const Options& options, const Streams& streams, std::shared_ptr<Timer> timer) {
    // The client is a temporary: its destructor has put the terminal's settings back before the
    // caller gets the status.
    return Client(options, streams, std::move(timer)).run();
}

// Tries the given directory, the current one, HOME from the given environment, and last the root.
// Looking up the current directory can fail, for instance when it has been deleted, and the error
// code keeps that from throwing.
std::string creation_directory(const std::optional<std::string>& cwd, const std::map<std::string, std::string>& env) {
    if (cwd) return *cwd;
    std::error_code error;
    const auto current = std::filesystem::current_path(error);
    if (!error) return server::files::lossy_utf8(current.native());
    if (auto home = env.find("HOME"); home != env.end()) return home->second;
    return "/";
}

// The first usable variable decides even when it is not Chinese: LC_ALL=C with LANG=zh_CN gives
// English.
std::string_view pick_text(std::string_view chinese, std::string_view english) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (auto value = valid_variable(name)) return value->starts_with("zh") ? chinese : english;
    return english;
}

protocol::Size window_size(int fd) {
    winsize size{};
    // Some terminals report a size of zero. That is taken like a failed call, so callers never see
    // a dimension of 0 in rows or columns.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row != 0 && size.ws_col != 0)
        return {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
    return {80, 24, 0, 0};
}

protocol::Hello attach_hello(const Options& options, const protocol::Size& size,
                             std::optional<protocol::CreateSession> create) {
    protocol::Hello::Attach attach;
    attach.session = options.session;
    attach.cols = size.cols;
    attach.rows = size.rows;
    attach.width = size.width;
    attach.height = size.height;
    attach.create = std::move(create);
    // Both flags follow from being a guest and are set together.
    attach.watch = options.guest;
    attach.drive = options.guest;
    return protocol::Hello{std::move(attach)};
}

// Called with the mutex held. Only input is kept, as connect() sends the current size anyway. A
// chunk that would pass the limit is dropped whole rather than cut, and the time noted is that of
// the oldest kept input.
void Link::keep_pending(const AttachFrame& frame) {
    const auto* input = std::get_if<AttachFrame::Input>(&frame.value);
    if (!input || pending_.size() + input->bytes.size() > kMaxPending) return;
    if (!pending_since_) pending_since_ = timer_->now();
    pending_ += input->bytes;
}

void Link::send(const AttachFrame& frame) {
    // Both pumps send through here; the lock keeps their frames from mixing on the socket.
    std::lock_guard lock(mutex_);
    if (writer_.valid() && unix_socket::send_all(writer_.get(), frame.encode())) return;
    // After a failed send the connection is given up for writing, so later input is held back too
    // and its order is kept.
    writer_.reset();
    keep_pending(frame);
}

// Takes ownership of the writer. The lock is held throughout, so newly typed input cannot overtake
// the size or the input kept from before.
void Link::connect(int writer, const AttachFrame& size) {
    std::lock_guard lock(mutex_);
    writer_.reset(writer);
    // Taken out before anything is sent: input that is too old, or whose sending fails, is
    // discarded and not replayed on a later connection.
    const std::string pending = std::exchange(pending_, {});
    const auto since = std::exchange(pending_since_, std::nullopt);
    if (!unix_socket::send_all(writer_.get(), size.encode())) return;
    // The age is that of the oldest kept byte, so once it is past the limit everything held back
    // goes, newer keys included.
    if (!pending.empty() && since && timer_->now() - *since <= kPendingAge)
        (void)unix_socket::send_all(writer_.get(), AttachFrame{AttachFrame::Input{pending}}.encode());
}

void Link::disconnect() {
    std::lock_guard lock(mutex_);
    writer_.reset();
}

}  // namespace attach
