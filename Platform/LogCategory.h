#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

namespace Platform {

// A logging category named "<subsystem>.<category>" that keeps its name alive,
// which QLoggingCategory itself leaves to the caller.
class LogCategory {
public:
    LogCategory(const QString& subsystem, const char* category);

    LogCategory(const LogCategory&) = delete;
    LogCategory& operator=(const LogCategory&) = delete;

    const QLoggingCategory& category() const { return category_; }
    // For the qCDebug()/qCWarning() family of macros.
    const QLoggingCategory& operator()() const { return category_; }

private:
    QByteArray name_;
    QLoggingCategory category_;
};

}  // namespace Platform
