#include "TolvaCore/Git/WorkspaceHost.h"

QString GitRun::failureText() const {
    QStringList kept;
    for (const QString& line : error.trimmed().split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(QStringLiteral("hint:"))) kept.append(trimmed);
    }
    return kept.join(u'\n');
}

QFuture<std::optional<QByteArray>> WorkspaceGit::runGit(const QStringList& arguments, const QString& directory,
                                                        double timeout) {
    return git(arguments, directory, timeout, std::nullopt)
        .then([](const std::optional<GitRun>& run) -> std::optional<QByteArray> {
            if (!run || !run->succeeded()) return std::nullopt;
            return run->output;
        });
}

namespace CopyName {

QString make(const QString& name, bool isDirectory, const std::function<bool(const QString&)>& exists) {
    if (!exists(name)) return name;
    const qsizetype dot = isDirectory ? -1 : name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString candidate = stem + QStringLiteral(" copy") + extension;
    for (int number = 2; exists(candidate); ++number)
        candidate = stem + QStringLiteral(" copy %1").arg(number) + extension;
    return candidate;
}

}  // namespace CopyName
