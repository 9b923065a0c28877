#pragma once

// A real tolvad in a temporary folder and a client of its workspace connections; shared by
// the tests and the benchmarks.

#include "base/fd.h"
#include "base/spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

extern char** environ;

namespace files_test {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "tolva-files-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = fs::canonical(pattern);
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// One connection to the daemon's socket, closed at the end.
class Connection {
public:
    explicit Connection(const fs::path& socket) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
        connected_ = ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    bool connected() const { return connected_; }

    // A connection that a child process makes and hands over, so that the daemon counts it
    // for another program than this one.
    static Connection of_another_program(const fs::path& socket) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return Connection(base::Fd());
        base::Fd ours(pair[0]), theirs(pair[1]);
        const pid_t child = ::fork();
        if (child == 0) {
            Connection made(socket);
            pass_descriptor(theirs.get(), made.fd_.get());
            ::_exit(0);
        }
        theirs.reset();
        base::Fd received(receive_descriptor(ours.get()));
        int status = 0;
        if (child > 0) ::waitpid(child, &status, 0);
        return Connection(std::move(received));
    }

    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    void send_request(const nlohmann::json& request) {
        send(nlohmann::json{{"role", "workspace"}, {"protocol", 1}, {"request", request}}.dump() + "\n");
    }
    void end_sending() { ::shutdown(fd_.get(), SHUT_WR); }
    // Receiving gives up after `limit` without a byte.
    void receive_within(std::chrono::seconds limit) {
        const timeval timeout{static_cast<time_t>(limit.count()), 0};
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }

    // Up to `limit` bytes, or everything until the daemon ends the stream.
    std::string receive(std::size_t limit = SIZE_MAX) {
        std::string out;
        char buffer[65536];
        while (out.size() < limit) {
            const ssize_t n = ::recv(fd_.get(), buffer, std::min(sizeof buffer, limit - out.size()), 0);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

    // The line up to its line feed, read a byte at a time so that nothing behind it is taken.
    std::string line() {
        std::string out;
        for (char byte = 0; byte != '\n';) {
            if (::recv(fd_.get(), &byte, 1, 0) != 1) break;
            out += byte;
        }
        return out;
    }

private:
    explicit Connection(base::Fd fd) : fd_(std::move(fd)), connected_(fd_.valid()) {}

    // One byte, with room for one descriptor beside it.
    struct DescriptorMessage {
        char byte = 0;
        iovec data{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        DescriptorMessage() {
            message.msg_iov = &data;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
        }
        DescriptorMessage(const DescriptorMessage&) = delete;
        DescriptorMessage& operator=(const DescriptorMessage&) = delete;
    };

    static void pass_descriptor(int channel, int fd) {
        DescriptorMessage passed;
        cmsghdr* header = CMSG_FIRSTHDR(&passed.message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
        ::sendmsg(channel, &passed.message, MSG_NOSIGNAL);
    }

    static int receive_descriptor(int channel) {
        DescriptorMessage received;
        if (::recvmsg(channel, &received.message, MSG_CMSG_CLOEXEC) != 1) return -1;
        const cmsghdr* header = CMSG_FIRSTHDR(&received.message);
        if (!header || header->cmsg_type != SCM_RIGHTS) return -1;
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
        return fd;
    }

    base::Fd fd_;
    bool connected_ = false;
};

struct Reply {
    std::string line;  // without its line feed
    nlohmann::json json;
    std::string body;  // everything after the line
};

inline Reply split_reply(const std::string& received) {
    Reply reply;
    const auto end = received.find('\n');
    reply.line = received.substr(0, end);
    reply.json = nlohmann::json::parse(reply.line, nullptr, false);
    if (end != std::string::npos) reply.body = received.substr(end + 1);
    return reply;
}

class Daemon {
public:
    Daemon() {
        const std::string program = TOLVA_BUILD_DIR "/libexec/tolva/tolvad";
        const std::string dir = (dir_ / "daemon").string();
        std::vector<std::string> args{program, "server", "--dir", dir};
        const std::vector<char*> argv = base::null_terminated(args);
        ::setenv("TOLVAD_PLAIN_ENVIRONMENT", "1", 1);
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
        for (int i = 0; i < 12000 && !Connection(socket()).connected(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // An application connection keeps the daemon from exiting while idle.
        keeper_ = std::make_unique<Connection>(socket());
        keeper_->send(R"({"role":"control","protocol":1})"
                      "\n");
    }
    ~Daemon() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status;
        ::waitpid(pid_, &status, 0);
    }
    fs::path socket() const { return dir_ / "daemon" / "daemon.sock"; }
    const TempDir& files() const { return files_; }

    // One request, its body, and the whole answer.
    Reply ask(const nlohmann::json& request, std::string_view body = {}) const {
        Connection connection(socket());
        connection.send_request(request);
        connection.send(body);
        return split_reply(connection.receive());
    }

private:
    TempDir dir_;
    TempDir files_;
    pid_t pid_ = -1;
    std::unique_ptr<Connection> keeper_;
};

}  // namespace files_test
