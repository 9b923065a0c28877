#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// The host aliases of the user's ssh configuration, for import as machines. ssh applies
// each alias's own settings later: a machine made from one has the alias as its host.
class SSHConfig {
public:
    static constexpr int deepestInclude = 4;
    // One import reads at most this many files and this many bytes in all (so a device, a
    // huge file or an include of everything is no endless read); what lies past is left out
    // with a note.
    static constexpr int mostFiles = 1000;
    static constexpr qint64 mostBytes = 64 * 1024 * 1024;

    // What one import read: the aliases, each once in order of first sight, the files read
    // (each once, whatever includes it again) and a note for each file left out at a bound.
    struct Reading {
        QStringList aliases;
        QStringList files;
        QStringList notes;
        QSet<QString> seen;
        qint64 bytes = 0;
    };

    // `stopped` is asked as the reading goes; once it says yes the reading ends where it stands.
    explicit SSHConfig(QString home, std::function<bool()> stopped = {})
        : home_(std::move(home)), stopped_(std::move(stopped)) {}

    // <home>/.ssh/config and what it includes.
    Reading read() const;
    // Adds the file's aliases not yet seen, following its includes.
    void parse(const QString& file, int depth, Reading& reading) const;
    // The files an Include pattern names, sorted.
    QStringList includedFiles(const QString& pattern) const;

private:
    bool stopped() const { return stopped_ && stopped_(); }

    QString home_;
    std::function<bool()> stopped_;
};
