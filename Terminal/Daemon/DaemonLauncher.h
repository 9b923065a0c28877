#pragma once

#include <QString>

#include <functional>
#include <stop_token>
#include <variant>

// How a daemon is started when its socket does not answer.
struct DaemonLauncher {
    // Through the per-user service job with this label, else directly.
    struct Launchd {
        QString label;
        QString bundleID;
    };
    // The owner brings the daemon up (an ssh machine's connection); true: connect again
    // at once, false: wait. Called on the link's thread; it returns soon once the token
    // asks it to stop, as the link's end waits for it.
    struct External {
        std::function<bool(std::stop_token)> bringUp;
    };
    // `server --detach` every time.
    struct Spawn {};

    std::variant<Launchd, External, Spawn> value;

    // This machine's daemon: a service job of the user's manager when one answers, else
    // started directly.
    static DaemonLauncher local(const QString& bundleID);
};
