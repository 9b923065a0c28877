#include "server/core/log.h"

#include "base/fd.h"

#include <fcntl.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <ctime>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace server::log {

namespace {

struct Directive {
    std::string target;  // empty: every target
    int level;           // 0: off
};

struct Filter {
    std::vector<Directive> directives;

    int level_for(std::string_view target) const {
        int level = 0;
        std::size_t best = 0;
        bool matched = false;
        for (const auto& directive : directives) {
            const bool applies =
                directive.target.empty() || target == directive.target ||
                (target.starts_with(directive.target) && target.substr(directive.target.size()).starts_with("::"));
            if (applies && (!matched || directive.target.size() >= best)) {
                level = directive.level;
                best = directive.target.size();
                matched = true;
            }
        }
        return level;
    }
};

std::optional<int> parse_level(std::string_view word) {
    static constexpr std::string_view names[] = {"off", "error", "warn", "info", "debug", "trace"};
    for (int i = 0; i < 6; ++i) {
        if (word.size() != names[i].size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < word.size(); ++k)
            same = same && std::tolower(static_cast<unsigned char>(word[k])) == names[i][k];
        if (same) return i;
    }
    return std::nullopt;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::optional<Filter> parse_filter(std::string_view text) {
    Filter filter;
    while (!text.empty()) {
        const auto comma = text.find(',');
        std::string_view item = trim(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (item.empty()) continue;
        const auto equals = item.find('=');
        if (equals == std::string_view::npos) {
            if (auto level = parse_level(item))
                filter.directives.push_back({"", *level});
            else if (item.find_first_of(" []{}") == std::string_view::npos)
                filter.directives.push_back({std::string(item), 5});
            else
                return std::nullopt;
            continue;
        }
        auto level = parse_level(trim(item.substr(equals + 1)));
        auto target = trim(item.substr(0, equals));
        if (!level || target.empty()) return std::nullopt;
        filter.directives.push_back({std::string(target), *level});
    }
    if (filter.directives.empty()) return std::nullopt;
    return filter;
}

// Opens the log for appending; none when it is a link, not a regular file or not ours.
base::Fd open_log_file(const std::filesystem::path& path) {
    return base::open_own_file(path.c_str(), O_WRONLY | O_APPEND | O_CREAT);
}

// Appends each line to the file; past `rotate_at` bytes the file moves to "<name>.1" and a
// new one starts.
class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    RotatingFileSink(std::filesystem::path path, base::Fd file, std::uint64_t rotate_at)
        : path_(std::move(path)), file_(std::move(file)), rotate_at_(rotate_at) {
        struct stat info{};
        if (::fstat(file_.get(), &info) == 0) size_ = static_cast<std::uint64_t>(info.st_size);
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        if (!file_.valid()) return;
        spdlog::memory_buf_t line;
        formatter_->format(message, line);
        std::string_view rest(line.data(), line.size());
        while (!rest.empty()) {
            const ssize_t written = ::write(file_.get(), rest.data(), rest.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(written));
            size_ += static_cast<std::uint64_t>(written);
        }
        if (size_ >= rotate_at_) rotate();
    }
    void flush_() override {}

private:
    // A rotation that cannot replace the old file or open a new one keeps the log bounded by
    // starting the current file over; it is said once on standard error and tried again at
    // the next rotation.
    void rotate() {
        std::filesystem::path old = path_;
        old += ".1";
        const char* failure = nullptr;
        if (::rename(path_.c_str(), old.c_str()) != 0) {
            failure = "replace the old log";
        } else if (base::Fd fresh = open_log_file(path_); fresh.valid()) {
            file_ = std::move(fresh);
        } else {
            failure = "open a new log";
            ::rename(old.c_str(), path_.c_str());  // the file in hand goes on as the log
        }
        size_ = 0;
        if (!failure) {
            failure_said_ = false;
            return;
        }
        const int error = errno;
        const bool truncated = ::ftruncate(file_.get(), 0) == 0;
        if (!failure_said_)
            std::fprintf(stderr, "tolvad: log rotation could not %s (%s)%s\n", failure, std::strerror(error),
                         truncated ? "; the log starts over" : "");
        failure_said_ = true;
    }

    std::filesystem::path path_;
    base::Fd file_;
    std::uint64_t rotate_at_;
    std::uint64_t size_ = 0;
    bool failure_said_ = false;
};

std::mutex setup_mutex;
std::shared_ptr<spdlog::logger> file_logger;
std::shared_ptr<const Filter> active_filter;
std::atomic<int> max_level{0};

std::string_view level_text(Level level) {
    switch (level) {
    case Level::error: return "ERROR";
    case Level::warn: return " WARN";
    case Level::info: return " INFO";
    case Level::debug: return "DEBUG";
    case Level::trace: return "TRACE";
    }
    return "";
}

std::string utc_now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto seconds = time_point_cast<std::chrono::seconds>(now);
    const auto micros = duration_cast<microseconds>(now - seconds).count();
    const std::time_t t = system_clock::to_time_t(seconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return "<unknown time>";
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec, micros);
}

}  // namespace

std::string bounded_value(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        const std::size_t mark = out.size();
        switch (byte) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F)
                fmt::format_to(std::back_inserter(out), "\\x{:02x}", byte);
            else
                out += static_cast<char>(byte);
        }
        if (out.size() > max_value_bytes) {
            out.resize(mark);
            // Cut before the character this byte continues, never inside it.
            if ((byte & 0xC0) == 0x80) {
                while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
                if (!out.empty()) out.pop_back();
            }
            return out + "…";
        }
    }
    return out;
}

bool open(const std::filesystem::path& path, std::string_view directives, std::uint64_t rotate_at) {
    base::Fd file = open_log_file(path);
    if (!file.valid()) return false;
    auto logger = std::make_shared<spdlog::logger>(
        "tolvad", std::make_shared<RotatingFileSink>(path, std::move(file), rotate_at));
    logger->set_pattern("%v");
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    auto filter = parse_filter(directives).value_or(*parse_filter("info"));
    int highest = 0;
    for (const auto& directive : filter.directives) highest = std::max(highest, directive.level);
    std::lock_guard lock(setup_mutex);
    file_logger = std::move(logger);
    active_filter = std::make_shared<const Filter>(std::move(filter));
    max_level.store(highest);
    return true;
}

void close() {
    std::lock_guard lock(setup_mutex);
    max_level.store(0);
    file_logger.reset();
    active_filter.reset();
}

bool enabled(Level level, std::string_view target) {
    if (static_cast<int>(level) > max_level.load(std::memory_order_relaxed)) return false;
    std::lock_guard lock(setup_mutex);
    return active_filter && static_cast<int>(level) <= active_filter->level_for(target);
}

std::string format_line(Level level, std::string_view target, std::string_view message,
                        std::initializer_list<Field> fields) {
    std::string line = fmt::format("{} {} {}: {}", utc_now(), level_text(level), target, message);
    for (const auto& field : fields) fmt::format_to(std::back_inserter(line), " {}={}", field.name, field.value);
    return line;
}

void write(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
    if (!enabled(level, target)) return;
    std::shared_ptr<spdlog::logger> logger;
    {
        std::lock_guard lock(setup_mutex);
        logger = file_logger;
    }
    if (logger) logger->info(format_line(level, target, message, fields));
}

std::optional<std::uint64_t> RepeatLimit::admit(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (last_ && now - *last_ < std::chrono::seconds(1)) {
        ++held_;
        return std::nullopt;
    }
    last_ = now;
    return std::exchange(held_, 0);
}

}  // namespace server::log
