#pragma once

// Hook messages as tolva-hook frames them, and waiting on the real event loop.

#include "TestSupport/Patience.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QThread>
#include <QUuid>

#include <functional>
#include <optional>

namespace hook_test {

inline QByteArray message(const QUuid& session, const QString& agent, const QByteArray& payload,
                          std::optional<qint32> pid = std::nullopt) {
    QByteArray header = R"({"version": 1, "agent": ")" + agent.toUtf8() + R"(", "session": ")" +
                        session.toString(QUuid::WithoutBraces).toUtf8() + '"';
    if (pid) header += R"(, "pid": )" + QByteArray::number(*pid);
    return header + "}\n" + payload;
}

// Runs the event loop until the condition holds.
inline bool waitFor(const std::function<bool()>& condition) { return Testing::eventually(condition); }

}  // namespace hook_test
