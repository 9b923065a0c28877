#pragma once

// The blocking threads of a session, the reader and the writer of the pseudo-terminal
// master, and the wait for the child's end.

#include "server/session/commands.h"
#include "server/session/pty.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace server::session {

// Output the reader may have handed over that the session task has not taken in yet.
// Past it the reader waits, so a fast child blocks on its full pseudo-terminal instead of
// the daemon holding its output.
inline constexpr std::size_t reader_output_limit = 256u << 10;

// Shared by the session task and its reader: the task asks the reader to pause (a
// hand-off), wakes a blocked read with SIGUSR2 through the recorded thread, and gives the
// reader room as it takes output in.
struct ReaderControl {
    std::mutex pause_mutex;
    bool paused = false;
    std::size_t in_hand = 0;
    bool session_gone = false;
    std::condition_variable wake;
    std::mutex thread_mutex;
    std::optional<pthread_t> thread;

    void request_pause();
    void resume();
    // SIGUSR2 to the reader while it runs, so a blocking read returns.
    void interrupt();
    // The session task has taken in `bytes` of the reader's output.
    void consumed(std::size_t bytes);
    // The session task has ended: the reader no longer waits for it to take output in.
    void release();
};

// Input a session holds for its child and has not written yet. Past it, attach clients
// stop reading Input until the writer drains, as a terminal does for a program that does
// not read.
inline constexpr std::size_t input_limit = 1u << 20;

// The writer's input: chunks for the child, and drain markers (none). The writer thread
// blocks on it; attach clients reserve room before they hand Input to the session.
// A chunk that finds nothing waiting before it is written to the master at once, as far as
// the program takes it, so a key reaches the program without waking a thread; only what
// waits goes to the writer. The writer starts with the first item it gets: most sessions
// sit idle or are typed into, and a thread costs resident memory for its stack and
// allocator arena.
class InputQueue {
public:
    // Starts the writer; called once, with the first item. Dropped unused once every
    // sender is gone.
    using WriterStart = std::function<base::Result<>()>;
    void start_writer_on_use(WriterStart start);
    // The master, not blocking, for chunks written at once.
    void write_at_once_to(base::Fd master);
    // The writer writes a chunk it popped: all of it, waiting for the program to take it,
    // unless a write has failed, when it is dropped.
    void write_popped(int master, const std::string& bytes);
    void push(std::optional<std::string> item);
    // Bytes a client reserved room for.
    void push_reserved(std::string bytes);
    // The next item; nothing once the queue is empty and every sender is gone.
    std::optional<std::optional<std::string>> pop();
    // Counts `bytes` of a client's input, after waiting while the queue is full.
    runtime::Task<void> reserve(std::size_t bytes) { return room_.take(bytes); }
    // Counts `bytes` when `reserve` would not wait; false, counting nothing, when it would.
    bool try_reserve(std::size_t bytes) { return room_.try_enter(bytes); }
    // Room a client reserved for input that is not typed after all.
    void release(std::size_t bytes) { room_.give_back(bytes); }
    // Room reserved for `reserved` bytes now holds `bytes`, which encoding made of them.
    void resize_reservation(std::size_t reserved, std::size_t bytes) {
        if (bytes > reserved)
            room_.add(bytes - reserved);
        else
            room_.give_back(reserved - bytes);
    }
    void add_sender();
    void drop_sender();

private:
    void add(std::optional<std::string> item, bool counted);
    // Writes what the program takes of `bytes`, all of it when `wait` (for room); how much.
    // A failed write drops the rest and every later chunk.
    std::size_t write_out(int master, std::string_view bytes, bool wait);

    std::mutex mutex_;
    std::condition_variable ready_;
    WriterStart start_writer_;
    bool writer_failed_ = false;  // its thread did not start: input is dropped
    std::atomic<bool> write_failed_{false};
    base::Fd at_once_;
    bool writing_ = false;  // the writer holds a popped chunk
    runtime::Queue<std::optional<std::string>> items_;
    std::size_t senders_ = 0;
    runtime::Budget room_{input_limit};  // bytes pushed or reserved and not yet written
};

class InputSender {
public:
    explicit InputSender(std::shared_ptr<InputQueue> queue) : queue_(std::move(queue)) { queue_->add_sender(); }
    InputSender(const InputSender& other) : queue_(other.queue_) { queue_->add_sender(); }
    InputSender& operator=(const InputSender&) = delete;
    ~InputSender() {
        if (queue_) queue_->drop_sender();
    }
    void send(std::string bytes) const { queue_->push(std::move(bytes)); }
    void send_reserved(std::string bytes) const { queue_->push_reserved(std::move(bytes)); }
    void send_drain_marker() const { queue_->push(std::nullopt); }
    const std::shared_ptr<InputQueue>& queue() const { return queue_; }

private:
    std::shared_ptr<InputQueue> queue_;
};

void read_thread(base::Fd master, std::shared_ptr<ReaderControl> control, SessionSender session);
void write_thread(std::shared_ptr<InputQueue> input, SessionSender session, base::Fd master);

// The reader's buffer, one read's most.
inline constexpr std::size_t reader_buffer_size = 65536;
// The stack of a session's threads: they block in a read, a write or a wait and call little,
// and a default stack of 8 MiB may be backed by huge pages.
inline constexpr std::size_t session_thread_stack = 256u << 10;

// How often the wait for a child's end looks again once its process descriptor has failed it.
inline constexpr std::chrono::milliseconds child_exit_look_interval{100};

// The child's end, awaited through its process descriptor `process` on the session's executor,
// so an idle session keeps no thread for it, then sent to `session`. Without a descriptor the
// process is gone already.
runtime::Task<void> wait_for_exit(pid_t pid, std::optional<base::Fd> process, SessionSender session);

// Starts a detached thread named `name` (as far as the system's 15 bytes allow) on a stack of
// `session_thread_stack`.
base::Result<> start_named_thread(std::string name, std::function<void()> body);

// Starts the reader of a session and the wait for its child's end on `executor`, and
// readies its writer for the first input; the threads each have their own duplicate of the
// master and are named after the session (as far as the system's 15 bytes allow).
base::Result<> start_pty_threads(const std::string& id, int master, pid_t pid, std::shared_ptr<ReaderControl> control,
                                 std::shared_ptr<InputQueue> input, const SessionSender& session,
                                 runtime::Executor executor);

}  // namespace server::session
