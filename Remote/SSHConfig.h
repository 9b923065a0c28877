#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The host aliases of the user's ssh configuration, for import as machines. ssh applies
// each alias's own settings later: a machine made from one has the alias as its host.
class SSHConfig {
public:
    static constexpr int deepestInclude = 4;
    // A file larger than this is no configuration (a device, say) and is skipped.
    static constexpr qint64 largestFile = 64 * 1024 * 1024;

    explicit SSHConfig(QString home) : home_(std::move(home)) {}

    // The aliases of <home>/.ssh/config and what it includes, each once, in order of first sight.
    QStringList aliases() const;
    // Adds the file's aliases not yet seen, following its includes.
    void parse(const QString& file, int depth, QSet<QString>& seen, QStringList& aliases) const;
    // The files an Include pattern names, sorted.
    QStringList includedFiles(const QString& pattern) const;

private:
    QString home_;
};
