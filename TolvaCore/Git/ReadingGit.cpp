#include "TolvaCore/Git/ReadingGit.h"

#include "base/git_confinement.h"

#include <algorithm>

namespace ReadingGit {
namespace {

namespace confinement = server::git_confinement;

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

std::optional<std::chrono::milliseconds> left(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (!deadline) return std::nullopt;
    return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      *deadline - std::chrono::steady_clock::now()));
}

// The environment with the settings, after any the user's environment already hands git; a read
// takes no lock it can do without, so that it writes nothing.
QStringList confined(QStringList environment, const std::vector<confinement::Setting>& settings) {
    environment.removeIf([](const QString& entry) { return entry.startsWith(u"GIT_OPTIONAL_LOCKS="); });
    environment << QStringLiteral("GIT_OPTIONAL_LOCKS=0");
    const QString count = QStringLiteral("GIT_CONFIG_COUNT=");
    std::optional<std::string> inherited;
    for (const QString& entry : environment)
        if (entry.startsWith(count)) inherited = entry.mid(count.size()).toStdString();
    for (const auto& [name, value] : confinement::environment(settings, inherited)) {
        const QString key = QString::fromStdString(name) + u'=';
        environment.removeIf([&](const QString& entry) { return entry.startsWith(key); });
        environment << key + QString::fromStdString(value);
    }
    return environment;
}

}  // namespace

std::optional<Platform::ProcessRunner::Request> request(const QString& program, const QString& directory,
                                                        const QStringList& arguments, QStringList environment,
                                                        std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::vector<confinement::Setting> settings = confinement::settings();
    const auto listed = Platform::ProcessRunner::run({
        .program = program,
        .arguments = QStringList{QStringLiteral("-C"), directory} + qt(confinement::filter_listing()),
        .directory = std::nullopt,
        .environment = confined(environment, settings),
        .input = std::nullopt,
        // A read without a time-out of its own, a stream, still waits no longer than this to start.
        .timeout = deadline ? left(deadline) : std::optional(std::chrono::milliseconds(10'000)),
        .outputLimit = qsizetype(1) << 20,
    });
    if (listed && listed->outputCut) return std::nullopt;
    // A listing that fails switches none off: the read then meets whatever made it fail.
    if (listed && listed->status == 0) {
        const auto off = confinement::filters_off(std::string_view(listed->output.constData(), listed->output.size()));
        settings.insert(settings.end(), off.begin(), off.end());
    }
    return Platform::ProcessRunner::Request{
        .program = program,
        .arguments = QStringList{QStringLiteral("-C"), directory} +
                     qt(confinement::reading_arguments(standard(arguments))),
        .directory = std::nullopt,
        .environment = confined(std::move(environment), settings),
        .input = std::nullopt,
        .timeout = left(deadline),
    };
}

}  // namespace ReadingGit
