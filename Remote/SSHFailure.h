#pragma once

#include <QString>

// Why an ssh run failed, sorted by whether trying again can help.
struct SSHFailure {
    // needsAttention: only the user can clear it (credentials, host keys, names, identity files).
    enum class Kind { needsAttention, transient };
    Kind kind;
    QString message;  // one line for the user

    bool operator==(const SSHFailure&) const = default;

    // Sorts ssh's error output; the message is its last non-blank line.
    static SSHFailure classify(const QString& errorText);
};
