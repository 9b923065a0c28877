/*
 * Models one tool call as a closed set of alternatives in a variant, each holding just the text
 * that describes it. The static factories move their arguments into the matching alternative, and
 * a reader branches on which one `value` holds. Equality compares the alternative first and its
 * members second, so an edit and a write of the same file differ.
 */
#pragma once

#include <QString>

#include <optional>
#include <variant>

// A tool call of an agent, in terms the interface can show.
struct AgentAction {
    struct Command {
        QString command;
        std::optional<QString> description;
        // The variant's own comparison needs an equality operator on each alternative, so a new
        // one must define it too.
        friend bool operator==(const Command&, const Command&) = default;
    };
    struct Edit {
        QString file;
        friend bool operator==(const Edit&, const Edit&) = default;
    };
    struct Write {
        QString file;
        friend bool operator==(const Write&, const Write&) = default;
    };
    struct Read {
        QString file;
        friend bool operator==(const Read&, const Read&) = default;
    };
    struct Search {
        QString pattern;
        friend bool operator==(const Search&, const Search&) = default;
    };
    struct FindFiles {
        QString pattern;
        friend bool operator==(const FindFiles&, const FindFiles&) = default;
    };
    // The factory stores its string as given, so the caller must already have reduced a full
    // address to its host.
    struct Fetch {
        QString host;
        friend bool operator==(const Fetch&, const Fetch&) = default;
    };
    struct WebSearch {
        QString query;
        friend bool operator==(const WebSearch&, const WebSearch&) = default;
    };
    struct Delegate {
        QString task;
        QString type;
        friend bool operator==(const Delegate&, const Delegate&) = default;
    };
    // None and an empty string are distinct values here and compare unequal.
    struct UpdatePlan {
        std::optional<QString> current;
        friend bool operator==(const UpdatePlan&, const UpdatePlan&) = default;
    };
    struct Tool {
        QString name;
        friend bool operator==(const Tool&, const Tool&) = default;
    };

    using Value =
        std::variant<Command, Edit, Write, Read, Search, FindFiles, Fetch, WebSearch, Delegate, UpdatePlan, Tool>;
    // A default-constructed action holds an empty Command, the first alternative; reordering the
    // list changes that and each alternative's index().
    Value value;

    static AgentAction command(QString command, std::optional<QString> description = std::nullopt) {
        return {Command{std::move(command), std::move(description)}};
    }
    // The alternative is named explicitly because several hold a single QString, and the string
    // alone could not select one.
    static AgentAction edit(QString file) { return {Edit{std::move(file)}}; }
    static AgentAction write(QString file) { return {Write{std::move(file)}}; }
    static AgentAction read(QString file) { return {Read{std::move(file)}}; }
    static AgentAction search(QString pattern) { return {Search{std::move(pattern)}}; }
    static AgentAction findFiles(QString pattern) { return {FindFiles{std::move(pattern)}}; }
    static AgentAction fetch(QString host) { return {Fetch{std::move(host)}}; }
    static AgentAction webSearch(QString query) { return {WebSearch{std::move(query)}}; }
    static AgentAction delegate(QString task, QString type) { return {Delegate{std::move(task), std::move(type)}}; }
    // Unlike a command's description, the argument has no default, so a caller without a current
    // step passes std::nullopt.
    static AgentAction updatePlan(std::optional<QString> current) { return {UpdatePlan{std::move(current)}}; }
    static AgentAction tool(QString name) { return {Tool{std::move(name)}}; }

    friend bool operator==(const AgentAction&, const AgentAction&) = default;
};
