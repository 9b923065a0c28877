#pragma once

#include "Remote/SSHFailure.h"

#include <QString>

#include <variant>

// The error of every remote operation.
struct RemoteError {
    // The host's operating system or processor is not one we serve.
    struct Unsupported {
        QString message;
        bool operator==(const Unsupported&) const = default;
    };
    // Every other failure of a remote operation.
    struct Install {
        QString message;
        bool operator==(const Install&) const = default;
    };
    std::variant<SSHFailure, Unsupported, Install> failure;

    bool operator==(const RemoteError&) const = default;
    QString description() const;
    static RemoteError install(QString message) { return {Install{std::move(message)}}; }
};
