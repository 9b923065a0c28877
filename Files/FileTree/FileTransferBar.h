#pragma once

#include "Files/FileTree/FileTransfer.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class FileTreeModel;
class QLabel;
class QProgressBar;
class QPushButton;
struct FileNode;

// The strip under a file tree that shows its one transfer: what runs or ended, a progress bar
// with bytes, speed and time left while it runs, "Show in Files" for a download and a close
// button once it has ended. It also asks for the files to upload and where downloads go.
class FileTransferBar final : public QWidget {
    Q_OBJECT
public:
    explicit FileTransferBar(std::function<void()> dismiss, QWidget* parent = nullptr);

    void setTransfer(const FileTransfer& transfer);

    static QString title(const FileTransfer& transfer);
    // 0 without a total, else completed over total, at most 1.
    static double fraction(const TransferProgress& progress);
    // The bytes, the speed and the time left, as far as they are known.
    static QString detail(const TransferStatus& status);
    static QString byteCount(qint64 bytes);
    static QString timeLeft(std::chrono::duration<double> remaining);

    // The panels; only a confirmed choice goes to the model.
    static void chooseUpload(const QString& folder, FileTreeModel& model);
    static void chooseDownloadDestination(const FileNode& node, FileTreeModel& model);
    static void chooseDownloadFolder(const QList<FileNode>& nodes, FileTreeModel& model);
    static QString uploadMessage(const QString& folder);
    static QString downloadFolderMessage(qsizetype count);

    // For tests: what the bar shows now.
    QString shownTitle() const;
    QString shownDetail() const;
    bool showsProgress() const;
    bool showsClose() const;
    bool showsReveal() const;
    QString iconSymbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class StateIcon;

    FileTransfer transfer_;
    QString symbol_;  // empty while a spinner turns
    StateIcon* icon_;
    QLabel* title_;
    QProgressBar* progress_;
    QLabel* detail_;
    QPushButton* reveal_;
    QWidget* close_;
};
