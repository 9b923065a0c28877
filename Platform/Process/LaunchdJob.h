#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <optional>

namespace Platform {

// The per-user service job that keeps the local daemon running beyond the application:
// a transient unit of the user's systemd manager, reached through systemctl and
// systemd-run. Every call blocks its caller while those run.
class LaunchdJob {
public:
    enum class Status { running, notRunning, notLoaded, unknown };

    // What one run of a manager command produced, its texts decoded as UTF-8.
    struct Result {
        qint32 status = 0;
        QString output;
        QString errors;
    };

    // The unit is "<label>.service"; failures are logged to the given category.
    LaunchdJob(QString label, const QLoggingCategory& log);

    Status status() const;
    // Starts the job running the given command line (its program first); true once the
    // manager has taken it.
    bool install(const QStringList& arguments) const;
    // Stops the job and forgets a failed one; true when it is gone within 3 seconds.
    bool remove() const;
    // Runs a manager command (its program first); none when it could not be started.
    std::optional<Result> run(const QStringList& command) const;

    // Whether this user has a service manager that answers, so a job can be kept there.
    static bool userManagerAnswers();

private:
    QString unit() const { return label_ + QStringLiteral(".service"); }

    QString label_;
    const QLoggingCategory& log_;
};

}  // namespace Platform
