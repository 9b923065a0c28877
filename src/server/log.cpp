#include "server/log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <optional>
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
            const bool applies = directive.target.empty() || target == directive.target ||
                                 (target.starts_with(directive.target) &&
                                  target.substr(directive.target.size()).starts_with("::"));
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
            if (auto level = parse_level(item)) filter.directives.push_back({"", *level});
            else if (item.find_first_of(" []{}") == std::string_view::npos) filter.directives.push_back({std::string(item), 5});
            else return std::nullopt;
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

bool open(const std::filesystem::path& path, std::string_view directives) {
    std::shared_ptr<spdlog::logger> logger;
    try {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), false);
        logger = std::make_shared<spdlog::logger>("tolvad", std::move(sink));
    } catch (const spdlog::spdlog_ex&) {
        return false;
    }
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

}  // namespace server::log
