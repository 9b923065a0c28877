/*
 * Prepares and runs git reads under the settings that confinement::confined_read works out.
 * prepared passes it the arguments and a callback that can run a listing command first, then
 * builds the process request from the arguments and settings it returns. request hands that
 * request out unstarted, while run starts it at once and makes the listing and the read share one
 * deadline. Both give none when the read can't be prepared, except that run answers a listing that
 * used up the time with the listing's own outcome.
 */
#include "TolvaCore/Git/ReadingGit.h"

#include "base/git_confinement.h"

#include <algorithm>

namespace ReadingGit {
namespace {

namespace confinement = base::git_confinement;
using Platform::ProcessRunner;

std::vector<std::string> standard(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& item : list) out.push_back(item.toStdString());
    return out;
}

QStringList qt(const std::vector<std::string>& list) {
    QStringList out;
    for (const std::string& item : list) out << QString::fromStdString(item);
    return out;
}

// A deadline already passed gives 0, not a negative time-out.
std::chrono::milliseconds left(std::chrono::steady_clock::time_point deadline) {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
}

// The environment with the settings, after any the user's environment already hands git; a read
// takes no lock it can do without, so that it writes nothing.
QStringList confined(QStringList environment, const std::vector<confinement::Setting>& settings) {
    environment.removeIf([](const QString& entry) { return entry.startsWith(u"GIT_OPTIONAL_LOCKS="); });
    environment << QStringLiteral("GIT_OPTIONAL_LOCKS=0");
    const QString count = QStringLiteral("GIT_CONFIG_COUNT=");
    // Git reads its numbered settings from 0 up to this count, so numbering new ones without
    // regard to an inherited count would overwrite the user's. With duplicate entries the last one
    // counts.
    std::optional<std::string> inherited;
    for (const QString& entry : environment)
        if (entry.startsWith(count)) inherited = entry.mid(count.size()).toStdString();
    for (const auto& [name, value] : confinement::environment(settings, inherited)) {
        // The "=" belongs to the key so that replacing GIT_CONFIG_KEY_1 leaves GIT_CONFIG_KEY_10
        // alone. The old entry is removed first, which keeps each name in the list once.
        const QString key = QString::fromStdString(name) + u'=';
        environment.removeIf([&](const QString& entry) { return entry.startsWith(key); });
        environment << key + QString::fromStdString(value);
    }
    return environment;
}

// The time a read's listing may take: the read's own, which the listing's time-out then ends, or
// one of the listing's alone.
struct ListingTime {
    std::chrono::milliseconds timeout;
    bool shared;
};

// The confined read of `arguments`; `listed` keeps how the listing ended.
std::expected<ProcessRunner::Request, confinement::Unstarted> prepared(const QString& program, const QString& directory,
                                                                       const QStringList& arguments,
                                                                       QStringList environment, ListingTime time,
                                                                       std::optional<ProcessRunner::Outcome>& listed) {
    const auto read = confinement::confined_read(standard(arguments), [&](const confinement::ListingRun& listing) {
        // `listed` stays empty when no listing is run; once set, the outcome inside may still lack
        // a result, and the callback then returns none.
        listed = ProcessRunner::run({
            .program = program,
            .arguments = QStringList{QStringLiteral("-C"), directory} + qt(listing.arguments),
            .directory = std::nullopt,
            .environment = confined(environment, listing.settings),
            .input = std::nullopt,
            .timeout = time.timeout,
            .outputLimit = qsizetype(listing.max_output),
        });
        if (!*listed) return std::optional<confinement::Listed>();
        const auto& result = **listed;
        // A time-out is passed on only when the time was shared. A listing that overran a limit of
        // its own has not used up the read's time.
        return std::optional(confinement::Listed{result.status, result.output.toStdString(), result.outputCut,
                                                 time.shared && result.timedOut});
    });
    if (!read) return std::unexpected(read.error());
    // The callback refers to `environment` and copies it for its own run, so it may be moved away
    // only now that confined_read has returned.
    return ProcessRunner::Request{
        .program = program,
        .arguments = QStringList{QStringLiteral("-C"), directory} + qt(read->arguments),
        .directory = std::nullopt,
        .environment = confined(std::move(environment), read->settings),
        .input = std::nullopt,
        .timeout = std::nullopt,
    };
}

}  // namespace

std::optional<ProcessRunner::Request> request(const QString& program, const QString& directory,
                                              const QStringList& arguments, QStringList environment) {
    std::optional<ProcessRunner::Outcome> listed;
    // A stream has no time-out of its own; its listing still waits no longer than this.
    auto read =
        prepared(program, directory, arguments, std::move(environment), {std::chrono::seconds(10), false}, listed);
    if (!read) return std::nullopt;
    return std::move(*read);
}

std::optional<ProcessRunner::Outcome> run(const QString& program, const QString& directory,
                                          const QStringList& arguments, QStringList environment,
                                          std::chrono::steady_clock::time_point deadline,
                                          std::optional<QByteArray> input) {
    std::optional<ProcessRunner::Outcome> listed;
    auto read = prepared(program, directory, arguments, std::move(environment), {left(deadline), true}, listed);
    // The caller gets the listing's outcome in place of the read's and so sees the run as ended by
    // its time-out, though the read itself was never started.
    if (!read && read.error() == confinement::Unstarted::out_of_time) {
        // What the listing wrote is none of the read's.
        if (*listed) (*listed)->output.clear();
        return listed;
    }
    if (!read) return std::nullopt;
    // Given to the read alone; the listing ran without input.
    read->input = std::move(input);
    // Measured again after the listing: with 5 seconds to the deadline, a listing that took 2
    // leaves the read 3.
    read->timeout = left(deadline);
    return ProcessRunner::run(*read);
}

}  // namespace ReadingGit
