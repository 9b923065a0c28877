#pragma once

// Hook messages as tolva-hook frames them, and waiting on the real event loop.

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
                          std::optional<qint32> pid = std::nullopt)
{
    QByteArray header = R"({"version": 1, "agent": ")" + agent.toUtf8() + R"(", "session": ")" +
                        session.toString(QUuid::WithoutBraces).toUtf8() + '"';
    if (pid)
        header += R"(, "pid": )" + QByteArray::number(*pid);
    return header + "}\n" + payload;
}

// Runs the event loop until the condition holds; bounds fit a heavily loaded machine.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 20000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace hook_test
