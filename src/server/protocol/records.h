#pragma once

// The plain records that describe sessions and what runs in them.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "server/protocol/bounds.h"
#include "server/protocol/codec.h"

namespace protocol {

struct ProcessInfo {
    std::string name{};
    std::optional<std::string> executable{};
    std::vector<std::string> arguments{};

    static constexpr std::string_view record_name = "ProcessInfo";
    static constexpr auto fields() {
        return std::tuple{schema::required("name", &ProcessInfo::name),
                          schema::optional("executable", &ProcessInfo::executable),
                          schema::defaulted("arguments", &ProcessInfo::arguments)};
    }
    bool operator==(const ProcessInfo&) const = default;
};

struct SessionInfo {
    std::string id{};
    std::optional<std::int32_t> foreground{};
    std::optional<ProcessInfo> process{};
    std::optional<std::string> directory{};
    std::optional<std::string> title{};
    std::optional<std::string> project{};
    std::optional<std::string> driver{};
    bool driver_kept = false;

    static constexpr std::string_view record_name = "SessionInfo";
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &SessionInfo::id),
                          schema::optional("foreground", &SessionInfo::foreground).written_null().needs_element(),
                          schema::optional("process", &SessionInfo::process),
                          schema::optional("directory", &SessionInfo::directory),
                          schema::optional("title", &SessionInfo::title),
                          schema::optional("project", &SessionInfo::project),
                          schema::optional("driver", &SessionInfo::driver),
                          schema::defaulted("driver_kept", &SessionInfo::driver_kept).only_if_true()};
    }
    bool operator==(const SessionInfo&) const = default;
};

// A terminal size: cells, then pixels.
struct Size {
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;

    static constexpr std::string_view record_name = "Size";
    static constexpr auto fields() {
        return std::tuple{schema::required("cols", &Size::cols), schema::required("rows", &Size::rows),
                          schema::required("width", &Size::width), schema::required("height", &Size::height)};
    }
    bool operator==(const Size&) const = default;
};

// How an attach client wants a missing session created.
struct CreateSession {
    std::string cwd{};
    std::map<std::string, std::string> env{};
    std::optional<std::string> startup{};
    bool remote = false;

    static constexpr std::string_view record_name = "CreateSession";
    static constexpr auto fields() {
        return std::tuple{
            schema::required("cwd", &CreateSession::cwd, bounds::path),
            schema::required("env", &CreateSession::env, bounds::environment),
            schema::optional("startup", &CreateSession::startup, bounds::typed).written_null().needs_element(),
            schema::defaulted("remote", &CreateSession::remote)};
    }
    bool operator==(const CreateSession&) const = default;
};

// The environment of the last local attach that created a session ("template.json"),
// given to the sessions that create requests make.
struct Template {
    std::map<std::string, std::string> env{};
    bool remote = false;

    static constexpr std::string_view record_name = "Template";
    static constexpr auto fields() {
        return std::tuple{schema::required("env", &Template::env), schema::defaulted("remote", &Template::remote)};
    }
    bool operator==(const Template&) const = default;
};

// A rename or close made from another device, waiting for the application.
struct SessionEdit {
    std::string id{};
    std::string session{};
    std::string change{};  // "rename" or "close"
    std::optional<std::string> name{};

    static constexpr std::string_view record_name = "SessionEdit";
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &SessionEdit::id), schema::required("session", &SessionEdit::session),
                          schema::required("change", &SessionEdit::change),
                          schema::optional("name", &SessionEdit::name)};
    }
    bool operator==(const SessionEdit&) const = default;
};

// One row of an agent transcript; `row` is kept as it came.
struct TranscriptRow {
    std::uint64_t at = 0;
    nlohmann::json row{};

    static constexpr std::string_view record_name = "TranscriptRow";
    static constexpr auto fields() {
        return std::tuple{schema::required("at", &TranscriptRow::at), schema::required("row", &TranscriptRow::row)};
    }
    bool operator==(const TranscriptRow&) const = default;
};

// One completion candidate.
struct Item {
    std::string text{};
    std::optional<std::string> detail{};

    static constexpr std::string_view record_name = "Item";
    static constexpr auto fields() {
        return std::tuple{schema::required("text", &Item::text), schema::optional("detail", &Item::detail)};
    }
    bool operator==(const Item&) const = default;
};

}  // namespace protocol
