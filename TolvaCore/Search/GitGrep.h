#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <vector>

// A project text search as one `git grep` command, and its output read back.
namespace GitGrep {

constexpr int maxCountPerFile = 200;

struct Options {
    QString query;  // as typed, never trimmed
    bool matchCase = false;
    bool wholeWord = false;
    bool regex = false;  // an extended expression, else a fixed string
    QString include;     // comma-separated path patterns; empty: every file
    QString exclude;     // comma-separated path patterns; empty: none
    friend bool operator==(const Options&, const Options&) = default;
};

struct Match {
    QString path;  // as git prints it
    qint64 line = 0;
    QString text;  // the whole line without its terminator
    friend bool operator==(const Match&, const Match&) = default;
};

// The arguments after `git`: in a working tree (tracked and untracked files) or in a plain
// folder.
QStringList arguments(const Options& options, bool untracked);

struct Parsed {
    std::vector<Match> matches;
    bool truncated = false;  // a readable record followed the limit-th match
};
Parsed parse(QByteArrayView output, int limit);

// The steps of the pathspecs.
QStringList patterns(const QString& text);
QStringList globs(const QString& pattern);
QStringList pathspecs(const QString& include, const QString& exclude);

}  // namespace GitGrep

size_t qHash(const GitGrep::Options& options, size_t seed = 0);
size_t qHash(const GitGrep::Match& match, size_t seed = 0);
