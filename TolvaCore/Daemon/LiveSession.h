#pragma once

#include "TolvaCore/Agents/ForegroundProcess.h"

#include <QString>
#include <QUuid>

#include <optional>

// The phone that currently sizes a session's terminal.
struct PhoneDriver {
    QString name;
    bool isKept = false;  // the phone keeps its own terminal size
    friend bool operator==(const PhoneDriver&, const PhoneDriver&) = default;
};

// What the daemon last reported of one session, as the terminals' link keeps it.
struct LiveSession {
    std::optional<qint32> foreground;
    std::optional<ProcessCommandLine> process;
    std::optional<QString> directory;
    std::optional<QString> title;
    std::optional<QUuid> project;
    std::optional<PhoneDriver> driver;
    friend bool operator==(const LiveSession&, const LiveSession&) = default;
};
