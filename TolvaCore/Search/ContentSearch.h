#pragma once

#include "Platform/Async/MainExecutor.h"
#include "Platform/Async/MainTask.h"
#include "TolvaCore/Git/TextRange.h"
#include "TolvaCore/Git/WorkspaceHost.h"
#include "TolvaCore/Search/GitGrep.h"
#include "TolvaCore/Search/MatchHighlighter.h"
#include "TolvaCore/TextLocation.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// One matching line as the search list shows it: the line cut to a snippet around its first
// match, with the matches marked inside the snippet.
struct ContentSearchMatch {
    static constexpr int snippetLength = 240;
    static constexpr int leadLimit = 24;
    static constexpr int leadContext = 12;

    QString path;
    TextLocation location;  // the first match within the whole line; column and length 0 without one
    QString text;
    std::vector<TextRange> highlights;  // in `text`

    ContentSearchMatch(const GitGrep::Match& match, const MatchHighlighter& highlighter);
    QString id() const { return path + u':' + QString::number(location.line); }
    friend bool operator==(const ContentSearchMatch&, const ContentSearchMatch&) = default;
};

struct ContentSearchFile {
    QString path;
    std::vector<ContentSearchMatch> matches;  // in git's order
    friend bool operator==(const ContentSearchFile&, const ContentSearchFile&) = default;
};

// A project's text search: a quarter of a second after the query or an option last
// changed it runs `git grep` in the root and publishes the matching lines grouped by file.
// Lives on the main thread.
class ContentSearch : public QObject {
    Q_OBJECT
public:
    static constexpr int matchLimit = 5000;
    static constexpr std::chrono::milliseconds debounce{250};
    static constexpr double runTimeout = 60;

    enum class Phase { idle, searching, done, failed };
    struct State {
        Phase phase = Phase::idle;
        QString message;  // why it failed
        friend bool operator==(const State&, const State&) = default;
    };

    ContentSearch(QString root, std::shared_ptr<WorkspaceGit> host,
                  Platform::MainExecutor& executor = Platform::MainExecutor::main());

    const QString& query() const { return options_.query; }
    bool matchCase() const { return options_.matchCase; }
    bool wholeWord() const { return options_.wholeWord; }
    bool regex() const { return options_.regex; }
    const QString& include() const { return options_.include; }
    const QString& exclude() const { return options_.exclude; }
    const GitGrep::Options& options() const { return options_; }
    void setQuery(const QString& query);
    void setMatchCase(bool matchCase);
    void setWholeWord(bool wholeWord);
    void setRegex(bool regex);
    void setInclude(const QString& include);
    void setExclude(const QString& exclude);

    // The view's own: the model never reads them, nor changes them.
    bool showsFilters() const { return showsFilters_; }
    void setShowsFilters(bool shows);
    const QSet<QString>& collapsed() const { return collapsed_; }
    void setCollapsed(const QSet<QString>& collapsed);

    const State& state() const { return state_; }
    const std::vector<ContentSearchFile>& files() const { return files_; }
    int matchCount() const { return matchCount_; }
    bool truncated() const { return truncated_; }
    const QString& root() const { return root_; }

    // Searches at once, dropping a pending search.
    void searchNow();
    // Searches in the caller's task: not dropped by later changes.
    QFuture<void> search();

signals:
    void optionsChanged();
    void viewStateChanged();
    void resultChanged();

private:
    struct Found {
        std::vector<ContentSearchFile> files;
        int matchCount = 0;
        bool truncated = false;
    };
    // git's output as files of marked matches; on any thread.
    static Found found(const QByteArray& output, const GitGrep::Options& options);
    template <class T>
    void setOption(T GitGrep::Options::* field, const T& value);
    void scheduleSearch(Platform::MainExecutor::Duration delay);
    // `task` is the scheduled search's number, none for a search of the caller's.
    Platform::Task<> run(GitGrep::Options options, std::optional<quint64> task);
    void setState(State state);
    bool isCancelled(const std::optional<quint64>& task) const { return task && *task != task_; }

    QString root_;
    std::shared_ptr<WorkspaceGit> host_;
    Platform::MainExecutor& executor_;
    GitGrep::Options options_;
    bool showsFilters_ = false;
    QSet<QString> collapsed_;
    State state_;
    std::vector<ContentSearchFile> files_;
    int matchCount_ = 0;
    bool truncated_ = false;
    Platform::ScheduledAction pending_;
    quint64 task_ = 0;  // the number of the latest scheduled search
};
