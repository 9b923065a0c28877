#pragma once

// How the application lays out its projects, sessions and worktree tasks. The names and
// titles in it are shown, and one past its bound is cut there, as the daemon cuts its own.

#include <optional>
#include <string>
#include <vector>

#include "server/protocol/bounds.h"
#include "server/protocol/codec.h"

namespace protocol {

struct LayoutResume {
    std::string agent{};
    std::optional<std::string> title{};
    std::string command{};
    std::optional<std::string> directory{};

    static constexpr std::string_view record_name = "LayoutResume";
    static constexpr auto fields() {
        return std::tuple{schema::required("agent", &LayoutResume::agent, bounds::word),
                          schema::optional("title", &LayoutResume::title, bounds::name).cut_past_bound(),
                          schema::required("command", &LayoutResume::command, bounds::path),
                          schema::optional("directory", &LayoutResume::directory, bounds::path)};
    }
    bool operator==(const LayoutResume&) const = default;
};

struct LayoutSession {
    std::string id{};
    std::optional<std::string> name{};
    std::optional<LayoutResume> resume{};
    std::optional<std::string> task{};

    static constexpr std::string_view record_name = "LayoutSession";
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &LayoutSession::id, bounds::id),
                          schema::optional("name", &LayoutSession::name, bounds::name).cut_past_bound(),
                          schema::optional("resume", &LayoutSession::resume),
                          schema::optional("task", &LayoutSession::task, bounds::id)};
    }
    bool operator==(const LayoutSession&) const = default;
};

struct LayoutTask {
    std::string id{};
    std::string name{};
    std::string branch{};
    std::string path{};
    std::optional<std::string> state{};

    static constexpr std::string_view record_name = "LayoutTask";
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &LayoutTask::id, bounds::id),
                          schema::required("name", &LayoutTask::name, bounds::name).cut_past_bound(),
                          schema::required("branch", &LayoutTask::branch, bounds::name).cut_past_bound(),
                          schema::required("path", &LayoutTask::path, bounds::path),
                          schema::optional("state", &LayoutTask::state, bounds::word)};
    }
    bool operator==(const LayoutTask&) const = default;
};

struct LayoutProject {
    std::string id{};
    std::string name{};
    std::string path{};
    std::vector<LayoutSession> sessions{};
    bool closed = false;
    std::optional<std::string> icon{};
    std::optional<std::string> icon_dark{};
    std::vector<LayoutTask> tasks{};

    static constexpr std::string_view record_name = "LayoutProject";
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &LayoutProject::id, bounds::id),
                          schema::required("name", &LayoutProject::name, bounds::name).cut_past_bound(),
                          schema::required("path", &LayoutProject::path, bounds::path),
                          schema::defaulted("sessions", &LayoutProject::sessions, bounds::sessions),
                          schema::defaulted("closed", &LayoutProject::closed).only_if_true(),
                          schema::optional("icon", &LayoutProject::icon, bounds::id),
                          schema::optional("icon_dark", &LayoutProject::icon_dark, bounds::id),
                          schema::defaulted("tasks", &LayoutProject::tasks, bounds::tasks).only_if_not_empty()};
    }
    bool operator==(const LayoutProject&) const = default;
};

}  // namespace protocol
