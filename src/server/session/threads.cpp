/*
 * Moves bytes between a child's pseudo-terminal master and its session task, and reports the
 * child's end. A reader thread reads output, counts it in ReaderControl and sends it to the
 * session, whose `consumed` calls make room for more. Input passes through InputQueue: the caller
 * writes a chunk itself when nothing is ahead of it, else a writer thread does, started by the
 * first queued item. A coroutine awaits the child's exit. start_pty_threads connects these parts,
 * which share one non-blocking master through duplicates.
 */
#include "server/session/threads.h"

#include "server/core/log.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace server::session {

void ReaderControl::request_pause() {
    {
        std::lock_guard lock(pause_mutex);
        paused = true;
    }
    wake.notify_all();  // a reader waiting for room pauses at once
}

void ReaderControl::resume() {
    {
        std::lock_guard lock(pause_mutex);
        paused = false;
    }
    wake.notify_all();
}

void ReaderControl::consumed(std::size_t bytes) {
    bool room_made;
    {
        std::lock_guard lock(pause_mutex);
        // Notifies only when this call crosses the limit: going from 270000 to 260000 passes
        // 262144, while from 200000 to 190000 no reader can be waiting for room. `bytes` must not
        // exceed in_hand, which is unsigned.
        room_made = in_hand >= reader_output_limit && in_hand - bytes < reader_output_limit;
        in_hand -= bytes;
    }
    if (room_made) wake.notify_all();
}

void ReaderControl::release() {
    {
        std::lock_guard lock(pause_mutex);
        session_gone = true;
    }
    wake.notify_all();
}

void ReaderControl::interrupt() {
    std::lock_guard lock(thread_mutex);
    // read_thread clears `thread` under this same mutex before it ends, so the signal cannot go to
    // the id of a thread that has exited.
    if (thread) ::pthread_kill(*thread, SIGUSR2);
}

void InputQueue::start_writer_on_use(WriterStart start) {
    std::lock_guard lock(mutex_);
    start_writer_ = std::move(start);
}

// `master` must not block: `add` writes to it with mutex_ held, and a blocked write would hold up
// other pushes and the writer's `pop`.
void InputQueue::write_at_once_to(base::Fd master) {
    std::lock_guard lock(mutex_);
    at_once_ = std::move(master);
}

// Stops early on a failure or, without `wait`, on a full master. `add` passes false because it
// holds mutex_; the writer passes true and holds no lock, which is why write_failed_ is atomic.
std::size_t InputQueue::write_out(int master, std::string_view bytes, bool wait) {
    std::size_t done = 0;
    while (!write_failed_ && done < bytes.size()) {
        const ssize_t wrote = ::write(master, bytes.data() + done, bytes.size() - done);
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && errno == EINTR) {
            continue;
        } else if (wrote < 0 && errno == EAGAIN) {
            if (!wait) break;
            pollfd room{master, POLLOUT, 0};
            (void)::poll(&room, 1, -1);
        } else {
            write_failed_ = true;
        }
    }
    return done;
}

void InputQueue::write_popped(int master, const std::string& bytes) {
    write_out(master, bytes, true);
    room_.give_back(bytes.size());
    std::lock_guard lock(mutex_);
    // Cleared only once the chunk is done with: until then `add` queues new chunks behind it
    // instead of writing past it.
    writing_ = false;
}

void InputQueue::push(std::optional<std::string> item) { add(std::move(item), false); }

void InputQueue::push_reserved(std::string bytes) { add(std::move(bytes), true); }

void InputQueue::add(std::optional<std::string> item, bool counted) {
    WriterStart start;
    {
        std::lock_guard lock(mutex_);
        // After a failed write chunks are dropped but drain markers still pass; after a failed
        // writer start both are dropped.
        if (writer_failed_ || (item && write_failed_)) {
            if (item && counted) room_.give_back(item->size());
            return;
        }
        // Writing here needs an empty queue and no popped chunk in the writer's hands, or these
        // bytes would overtake earlier ones.
        if (item && items_.empty() && !writing_ && at_once_.valid()) {
            const std::size_t done = write_out(at_once_.get(), *item, false);
            // Of a reserved 10-byte chunk with 4 bytes taken, 4 go back and 6 stay counted until
            // the writer is done. An unreserved chunk counts just its remaining 6 below.
            if (counted) room_.give_back(write_failed_ ? item->size() : done);
            if (write_failed_ || done == item->size()) return;
            item->erase(0, done);  // the rest waits for the program, in the writer
        }
        if (item && !counted) room_.add(item->size());
        items_.push_back(std::move(item));
        // Taken under the lock, so a single caller gets the function; called after the unlock, so
        // starting a thread holds up no other push.
        start = std::exchange(start_writer_, nullptr);
    }
    ready_.notify_one();
    if (!start) return;
    if (auto started = start(); !started) {
        log::error(log::session, "写线程没能开始，输入丢弃", {{"err", started.error().text()}});
        std::lock_guard lock(mutex_);
        writer_failed_ = true;
        for (const auto& held : items_)
            if (held) room_.give_back(held->size());
        items_.clear();
    }
}

// The outer optional is empty at the end of input, the inner one for a drain marker. Items left
// when the last sender goes are still handed out first.
std::optional<std::optional<std::string>> InputQueue::pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !items_.empty() || senders_ == 0; });
    if (items_.empty()) return std::nullopt;
    auto item = std::move(items_.front());
    items_.pop_front();
    // Set under the same lock as the removal; otherwise `add` could see an empty queue and write
    // ahead of the chunk just popped.
    writing_ = item.has_value();
    return item;
}

void InputQueue::add_sender() {
    std::lock_guard lock(mutex_);
    ++senders_;
}

void InputQueue::drop_sender() {
    WriterStart unused;  // holds the session's sender and a master: let them go outside the lock
    {
        std::lock_guard lock(mutex_);
        if (--senders_ == 0) unused = std::exchange(start_writer_, nullptr);
    }
    ready_.notify_all();
}

void read_thread(base::Fd master, std::shared_ptr<ReaderControl> control, SessionSender session) {
    {
        std::lock_guard lock(control->thread_mutex);
        control->thread = ::pthread_self();
    }
    // Held only while output flows, and not zero-filled: an idle reader keeps no buffer, and
    // its stack is the page or two its calls reach, not a buffer's page and the calls below it.
    std::unique_ptr<char[]> buffer;
    for (;;) {
        {
            std::unique_lock lock(control->pause_mutex);
            // Room is checked before the read, whose size is not known yet, so in_hand can pass
            // the limit by almost a buffer: 262143 plus 65536 makes 327679.
            control->wake.wait(lock, [&] {
                return control->paused || control->session_gone || control->in_hand < reader_output_limit;
            });
            if (control->paused) {
                lock.unlock();
                if (session.try_send(ReaderPaused{})) break;
                lock.lock();
                control->wake.wait(lock, [&] { return !control->paused; });
                continue;
            }
        }
        if (!buffer) buffer.reset(new char[reader_buffer_size]);
        const ssize_t got = ::read(master.get(), buffer.get(), reader_buffer_size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) {
            // The master does not block, for input written at once: wait here instead. A
            // pause's signal interrupts the wait as it did the read.
            buffer.reset();
            pollfd ready{master.get(), POLLIN, 0};
            (void)::poll(&ready, 1, -1);
            continue;
        }
        if (got <= 0) break;
        {
            std::lock_guard lock(control->pause_mutex);
            // Counted before the send: the session could otherwise call `consumed` first and take
            // the unsigned count below zero.
            control->in_hand += static_cast<std::size_t>(got);
        }
        if (session.try_send(Output{std::string(buffer.get(), static_cast<std::size_t>(got))})) break;
    }
    {
        std::lock_guard lock(control->thread_mutex);
        control->thread.reset();
    }
    session.try_send(ReaderEnded{});
}

// A wait through the descriptor that ends while the child runs (the descriptor lost) goes on
// by looking without blocking: the executor serves other sessions too.
runtime::Task<void> wait_for_exit(pid_t pid, std::optional<base::Fd> process, SessionSender session) {
    if (process) {
        runtime::asio::posix::stream_descriptor descriptor(co_await runtime::asio::this_coro::executor,
                                                           process->release());
        boost::system::error_code ignored;  // readable or not, waitpid says how the child ended
        co_await descriptor.async_wait(runtime::asio::posix::stream_descriptor::wait_read,
                                       runtime::asio::redirect_error(runtime::use_awaitable, ignored));
    }
    int status = 0;
    for (bool warned = false;; warned = true) {
        pid_t done;
        do done = ::waitpid(pid, &status, WNOHANG);
        while (done < 0 && errno == EINTR);
        if (done != 0) {
            ChildExited exited;
            // An exit code of 3 stays 3, and death by signal 9 gives 137. When waitpid fails there
            // is no status to decode, and ChildExited goes out as constructed.
            if (done == pid) exited.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            session.try_send(std::move(exited));
            co_return;
        }
        if (!warned) log::warn(log::session, "子进程的描述符失效，改为隔一会儿看一次", {{"pid", pid}});
        co_await runtime::sleep_for(child_exit_look_interval);
    }
}

void write_thread(std::shared_ptr<InputQueue> input, SessionSender session, base::Fd master) {
    while (auto item = input->pop()) {
        if (!*item) {
            // A marker comes out after the chunks queued ahead of it were written or dropped, so
            // the session learns that none of them is still waiting.
            if (session.try_send(WriterDrained{})) break;
            continue;
        }
        input->write_popped(master.get(), **item);
    }
    input.reset();
    master.reset();
}

namespace {

struct ThreadStart {
    std::string name;
    std::function<void()> body;
};

void* run_named_thread(void* argument) {
    const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    // The kernel keeps 15 bytes of a thread's name.
    ::pthread_setname_np(::pthread_self(), start->name.substr(0, 15).c_str());
    start->body();
    return nullptr;
}

}  // namespace

base::Result<> start_named_thread(std::string name, std::function<void()> body) {
    pthread_attr_t attributes;
    if (const int failed = ::pthread_attr_init(&attributes)) return base::fail(base::Error::os(failed));
    int failed = ::pthread_attr_setstacksize(&attributes, session_thread_stack);
    if (!failed) failed = ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(name), std::move(body)});
    pthread_t thread;
    if (!failed) failed = ::pthread_create(&thread, &attributes, run_named_thread, start.get());
    ::pthread_attr_destroy(&attributes);
    if (failed) return base::fail(base::Error::os(failed));
    start.release();  // the thread owns it now
    return {};
}

base::Result<> start_pty_threads(const std::string& id, int master, pid_t pid, std::shared_ptr<ReaderControl> control,
                                 std::shared_ptr<InputQueue> input, const SessionSender& session,
                                 runtime::Executor executor) {
    std::optional<base::Fd> process;
    // With ESRCH `process` stays empty, and wait_for_exit goes straight to waitpid.
    if (const int opened = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); opened >= 0)
        process.emplace(opened);
    else if (errno != ESRCH)
        return base::fail(base::Error::os(errno));
    auto reader_fd = duplicate(master);
    if (!reader_fd) return base::fail(std::move(reader_fd.error()));
    auto writer_fd = duplicate(master);
    if (!writer_fd) return base::fail(std::move(writer_fd.error()));
    auto at_once_fd = duplicate(master);
    if (!at_once_fd) return base::fail(std::move(at_once_fd.error()));
    // For every duplicate: they share the one open master.
    if (const int flags = ::fcntl(master, F_GETFL); flags < 0 || ::fcntl(master, F_SETFL, flags | O_NONBLOCK) < 0)
        return base::fail(base::Error::os(errno));
    input->write_at_once_to(std::move(*at_once_fd));
    auto shared_reader = std::make_shared<base::Fd>(std::move(*reader_fd));
    auto shared_writer = std::make_shared<base::Fd>(std::move(*writer_fd));
    if (auto started = start_named_thread(
            "pty-read-" + id,
            [shared_reader, control, session] { read_thread(std::move(*shared_reader), control, session); });
        !started)
        return started;
    // Comes after the steps that can fail, so an error return leaves no wait running.
    runtime::spawn_on(std::move(executor), wait_for_exit(pid, std::move(process), session));
    // The queue stores the closure below, so a shared_ptr to the queue inside it would keep the
    // queue alive through itself.
    std::weak_ptr<InputQueue> queue = input;
    input->start_writer_on_use([name = "pty-write-" + id, shared_writer, queue, session] {
        return start_named_thread(name, [shared_writer, queue, session] {
            if (auto input = queue.lock()) write_thread(std::move(input), session, std::move(*shared_writer));
        });
    });
    return {};
}

}  // namespace server::session
