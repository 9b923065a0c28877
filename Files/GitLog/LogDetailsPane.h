#pragma once

#include "Files/Documents/DocumentTarget.h"
#include "Files/GitLog/GitLogController.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QVBoxLayout;

// The right pane of the log: the files the commit in focus changed and, below them, its
// message, hash, author, date and the branches that contain it.
class LogDetailsPane final : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(const DocumentTarget& target, bool pinned)>;
    static constexpr int informationHeight = 200;
    static constexpr int containingShown = 8;
    // The most of a message's title or body the pane lays out; the whole can be copied.
    static constexpr qsizetype messageShown = 5000;

    LogDetailsPane(std::shared_ptr<GitLogController> controller, OpenDocument document, QString prefix,
                   std::shared_ptr<WorkspaceHost> host, Open open, QWidget* parent = nullptr);

    // The last selected commit among the loaded ones.
    static std::optional<GitCommit> focusedCommit(const GitLogController& controller);
    // The message's first text line, and the rest trimmed.
    static std::pair<QString, QString> titleAndBody(const QString& message);
    // A part of the message as the pane shows it: cut after `messageShown` characters, an
    // ellipsis where it was cut.
    static QString shownPart(const QString& part);
    static QString fileCountText(std::size_t count);
    static QString containingText(const QStringList& names);
    static QString dateText(const QDateTime& date);

private:
    void rebuild();
    QWidget* fileArea(const GitCommit& commit);
    QWidget* information(const GitCommit& commit);
    DocumentTarget fileTarget(const GitCommit& commit, const GitCommitDetails& details,
                              const GitFileChange& file) const;

    std::shared_ptr<GitLogController> controller_;
    OpenDocument document_;
    QString prefix_;
    std::shared_ptr<WorkspaceHost> host_;
    Open open_;
    QVBoxLayout* layout_;
    QString shownHash_;
};
