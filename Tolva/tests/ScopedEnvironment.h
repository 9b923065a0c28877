/*
 * Changes environment variables for the length of a scope and remembers whether each was set, so
 * that one that was missing is removed again, not left empty.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <optional>
#include <utility>

// Sets (or, with none, removes) process environment variables and restores them on exit.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, std::optional<QByteArray>>> changes) {
        for (const auto& [name, value] : changes) {
            saved_.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
            set(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) set(name, value);
    }
    // A copy would put the old values back a second time, possibly over later changes.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void set(const char* name, const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // Keeps the name pointers as given, so the names must outlive the object, as string literals
    // do.
    QList<std::pair<const char*, std::optional<QByteArray>>> saved_;
};
