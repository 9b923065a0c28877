#include "server/protocol/handoff.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/base64.h"

namespace protocol {
namespace {

constexpr std::size_t read_piece = 64u << 10;
constexpr std::string_view sessions_member = "sessions";

base::Error unreadable(std::string message) { return base::Error(std::move(message)).context("交接文件认不得"); }

// The file is the daemon's own and as large as its sessions make it: a value is bounded by
// its length alone, as each takes at least one byte of it.
template <class T>
base::Result<T> decoded(std::string_view text) {
    auto value = decode_document<T>(text, ReadLimits{.max_values = text.size()});
    if (!value) return base::fail(unreadable(value.error().message));
    return std::move(*value);
}

// Base64 of pieces of any length, three bytes at a time: what is left over waits for the next.
class Base64Stream {
public:
    std::string encoded(std::string piece) {
        held_ += piece;
        const std::size_t whole = held_.size() - held_.size() % 3;
        std::string text = base::base64_encode(std::string_view(held_).substr(0, whole));
        held_.erase(0, whole);
        return text;
    }
    std::string rest() { return base::base64_encode(std::exchange(held_, {})); }

private:
    std::string held_;
};

// Reads the file's text a piece at a time and finds where each value ends: the members
// beside the sessions are copied whole, and each session record alone. The values' own
// syntax is left to their decoding.
class Scanner {
public:
    // Reads from where `fd` stands, `start` bytes into the file.
    explicit Scanner(int fd, std::uint64_t start = 0) : fd_(fd), before_(start) {}

    // The next character without taking it, or -1 at the end (or a read error, kept).
    int peek() {
        if (at_ == buffer_.size() && !refill()) return -1;
        return static_cast<unsigned char>(buffer_[at_]);
    }
    int take() {
        const int c = peek();
        if (c >= 0) ++at_;
        return c;
    }
    int next_token() {
        while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r') ++at_;
        return peek();
    }
    const std::optional<base::Error>& read_error() const { return read_error_; }
    // Where the next character stands in the file.
    std::uint64_t offset() const { return before_ + at_; }

    // Copies one value, from its first character, to `out`. The string value of an object's
    // member named `emptied` is read through and copied as the empty string.
    base::Result<> copy_value(std::string& out, std::string_view emptied = {}) {
        const int first = next_token();
        if (first < 0) return base::fail(unreadable("EOF while parsing a value"));
        if (first == '"') return copy_string(&out);
        if (first != '{' && first != '[') {
            while (peek() >= 0 && std::string_view(" \t\r\n,]}").find(static_cast<char>(peek())) == std::string::npos)
                out += static_cast<char>(take());
            return {};
        }
        const std::string name = emptied.empty() ? std::string() : "\"" + std::string(emptied) + "\"";
        enum class Member { other, named, emptied } member = Member::other;  // at the object's own level
        std::size_t depth = 0;
        do {
            const int c = peek();
            if (c < 0) return base::fail(unreadable("EOF while parsing a value"));
            const bool own_level = depth == 1 && first == '{' && !name.empty();
            if (c == '"') {
                if (own_level && member == Member::emptied) {
                    if (auto skipped = copy_string(nullptr); !skipped) return skipped;
                    out += "\"\"";
                    member = Member::other;
                    continue;
                }
                const std::size_t from = out.size();
                if (auto copied = copy_string(&out); !copied) return copied;
                if (own_level) member = std::string_view(out).substr(from) == name ? Member::named : Member::other;
                continue;
            }
            if (own_level && c != ' ' && c != '\t' && c != '\n' && c != '\r')
                member = member == Member::named && c == ':' ? Member::emptied : Member::other;
            out += static_cast<char>(take());
            if (c == '{' || c == '[')
                ++depth;
            else if (c == '}' || c == ']')
                --depth;
        } while (depth > 0);
        return {};
    }

private:
    // Copies one string to `out`, or only reads through it without one.
    base::Result<> copy_string(std::string* out) {
        auto keep = [&](std::string_view text) {
            if (out) out->append(text);
        };
        const char quote = static_cast<char>(take());
        keep({&quote, 1});
        for (;;) {
            // A run without quotes or escapes at once: a screen's snapshot is most of the file.
            const std::string_view held = std::string_view(buffer_).substr(at_);
            const std::string_view to_quote = held.substr(0, std::min(held.find('"'), held.size()));
            const std::string_view run = to_quote.substr(0, std::min(to_quote.find('\\'), to_quote.size()));
            keep(run);
            at_ += run.size();
            const int c = take();
            if (c < 0) return base::fail(unreadable("EOF while parsing a string"));
            const char taken = static_cast<char>(c);
            keep({&taken, 1});
            if (c == '"') return {};
            if (c == '\\') {
                const int escaped = take();
                if (escaped < 0) return base::fail(unreadable("EOF while parsing a string"));
                const char next = static_cast<char>(escaped);
                keep({&next, 1});
            }
        }
    }

    bool refill() {
        if (read_error_) return false;
        before_ += buffer_.size();
        buffer_.resize(read_piece);
        at_ = 0;
        for (;;) {
            const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) read_error_ = base::Error::os(errno);
            buffer_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            return got > 0;
        }
    }

    int fd_;
    std::uint64_t before_;  // the bytes of the file before the buffer
    std::string buffer_;
    std::size_t at_ = 0;
    std::optional<base::Error> read_error_;
};

// A session record's text and where it begins in the file.
using SessionText = std::function<base::Result<>(std::string_view, std::uint64_t)>;

// The records of a "sessions" array, each given to `each` on its own, their member `emptied`
// emptied; the array's place in the rest of the record is left as "[]".
base::Result<> scan_sessions(Scanner& scanner, std::string& rest, const SessionText& each, std::string_view emptied) {
    rest += "[]";
    scanner.take();
    if (scanner.next_token() == ']') return scanner.take(), base::Result<>{};
    for (;;) {
        std::string record;
        scanner.next_token();
        const std::uint64_t at = scanner.offset();
        if (auto copied = scanner.copy_value(record, emptied); !copied) return copied;
        if (auto taken = each(record, at); !taken) return taken;
        const int after = scanner.next_token();
        scanner.take();
        if (after == ']') return {};
        if (after < 0) return base::fail(unreadable("EOF while parsing a list"));
        if (after != ',') return base::fail(unreadable("expected `,` or `]`"));
    }
}

// The whole text but the session records, which go to `each` one at a time, their member
// `emptied` emptied. The record may be an object with its members in any order or the array
// of its members' values.
base::Result<std::string> scan(Scanner& scanner, const SessionText& each, std::string_view emptied = {}) {
    std::string rest;
    const int open = scanner.next_token();
    if (open != '{' && open != '[') {
        for (int c; (c = scanner.take()) >= 0;) rest += static_cast<char>(c);
        return rest;
    }
    const char close = open == '{' ? '}' : ']';
    rest += static_cast<char>(scanner.take());
    if (scanner.next_token() == close) return rest += static_cast<char>(scanner.take());
    for (std::size_t index = 0;; ++index) {
        bool sessions = index == 4;
        if (open == '{') {
            std::string name;
            if (auto copied = scanner.copy_value(name); !copied) return base::fail(std::move(copied.error()));
            sessions = name == "\"" + std::string(sessions_member) + "\"";
            rest += name;
            if (scanner.next_token() != ':') return base::fail(unreadable("expected `:`"));
            rest += static_cast<char>(scanner.take());
        }
        if (sessions && scanner.next_token() == '[') {
            if (auto scanned = scan_sessions(scanner, rest, each, emptied); !scanned)
                return base::fail(std::move(scanned.error()));
        } else if (auto copied = scanner.copy_value(rest); !copied) {
            return base::fail(std::move(copied.error()));
        }
        const int after = scanner.next_token();
        if (after < 0)
            return base::fail(unreadable(open == '{' ? "EOF while parsing an object" : "EOF while parsing a list"));
        rest += static_cast<char>(scanner.take());
        if (after == close) break;
        if (after != ',') return base::fail(unreadable(open == '{' ? "expected `,` or `}`" : "expected `,` or `]`"));
    }
    // Trailing text stays for the decoding to refuse.
    for (int c; (c = scanner.take()) >= 0;) rest += static_cast<char>(c);
    return rest;
}

}  // namespace

base::Result<HandoffWriter> HandoffWriter::open(const std::string& path, const Handoff& head) {
    Handoff members = head;
    members.sessions.clear();
    std::string text = encode_document(members, false);
    text.resize(text.size() - 2);  // the empty array's "]" and the record's "}" come last
    auto file = PrivateFile::create(path);
    if (!file) return base::fail(std::move(file.error()).context("写不了 " + path));
    HandoffWriter writer(path, std::move(*file));
    if (auto written = writer.put(text); !written) return base::fail(std::move(written.error()));
    return writer;
}

base::Result<> HandoffWriter::put(std::string_view bytes) { return file_.write(bytes); }

base::Result<> HandoffWriter::write(const SessionHandoff& record, const SnapshotPieces& snapshot) {
    SessionHandoff members = record;
    members.snapshot.clear();
    const std::string text = encode_document(members, false);
    // A record the next build could not read would cost its session: the upgrade stops
    // here instead, while the sessions can still go on. Its snapshot is base64, always read.
    if (auto checked = decoded<SessionHandoff>(text); !checked) return base::fail(std::move(checked.error()));
    // Before "snapshot" only "id", "master_fd", "pid", "size", "client_size" and "project"
    // come, and inside their strings every quote is escaped: the first match is the member.
    constexpr std::string_view empty_snapshot = R"("snapshot":"")";
    const std::size_t value = text.find(empty_snapshot) + empty_snapshot.size() - 1;
    if (auto written = put(first_ ? "" : ","); !written) return written;
    first_ = false;
    if (auto written = put(std::string_view(text).substr(0, value)); !written) return written;
    Base64Stream base64;
    for (std::string piece; !(piece = snapshot()).empty();)
        if (auto written = put(base64.encoded(std::move(piece))); !written) return written;
    if (auto written = put(base64.rest()); !written) return written;
    return put(std::string_view(text).substr(value));
}

base::Result<> HandoffWriter::finish() {
    if (auto written = put("]}"); !written) return written;
    if (auto committed = file_.commit(false); !committed)
        return base::fail(std::move(committed.error()).context("写不了 " + path_));
    return {};
}

base::Result<HandoffReader> HandoffReader::open(const std::string& path) {
    base::Fd file = base::open_own_file(path.c_str(), O_RDONLY);
    const int open_error = errno;
    ::unlink(path.c_str());  // before decoding, so a bad file does not come back at the next start
    if (!file.valid()) return base::fail(base::Error::os(open_error).context("读不了 " + path));
    Scanner scanner(file.get());
    std::vector<SessionHandoff> sessions;
    std::vector<std::uint64_t> offsets;
    // The snapshots, most of the file, are read through here and decoded only when their
    // sessions are rebuilt.
    auto rest = scan(
        scanner,
        [&](std::string_view text, std::uint64_t at) -> base::Result<> {
            auto record = decoded<SessionHandoff>(text);
            if (!record) return base::fail(std::move(record.error()));
            sessions.push_back(std::move(*record));
            offsets.push_back(at);
            return {};
        },
        "snapshot");
    if (scanner.read_error()) return base::fail(base::Error(*scanner.read_error()).context("读不了 " + path));
    if (!rest) return base::fail(std::move(rest.error()));
    auto head = decoded<Handoff>(*rest);
    if (!head) return base::fail(std::move(head.error()));
    if (head->version != kHandoffVersion)
        return base::fail("交接文件的版本是 " + std::to_string(head->version) + "，这个 tolvad 认不得");
    return HandoffReader(std::move(file), std::move(*head), std::move(sessions), std::move(offsets));
}

base::Result<SessionHandoff> HandoffReader::session(std::size_t index) {
    if (index >= offsets_.size()) return base::fail(unreadable("no such session"));
    const auto at = static_cast<off_t>(offsets_[index]);
    if (::lseek(file_.get(), at, SEEK_SET) != at) return base::fail(base::Error::os(errno));
    Scanner scanner(file_.get(), offsets_[index]);
    std::string text;
    auto copied = scanner.copy_value(text);
    if (scanner.read_error()) return base::fail(base::Error(*scanner.read_error()));
    if (!copied) return base::fail(std::move(copied.error()));
    return decoded<SessionHandoff>(text);
}

}  // namespace protocol
