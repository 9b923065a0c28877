#pragma once

#include "TolvaCore/Git/WorkspaceHost.h"

#include <QString>

#include <chrono>
#include <optional>

// The progress of a running transfer as the bar shows it.
struct TransferStatus {
    TransferProgress progress;
    std::optional<double> bytesPerSecond;  // over the last 3 seconds

    // None without a positive rate.
    std::optional<std::chrono::duration<double>> remaining() const {
        if (!bytesPerSecond || *bytesPerSecond <= 0) return std::nullopt;
        const qint64 left = std::max<qint64>(0, progress.total - progress.completed);
        return std::chrono::duration<double>(double(left) / *bytesPerSecond);
    }
    friend bool operator==(const TransferStatus&, const TransferStatus&) = default;
};

// The one upload, download or failure a file tree shows.
struct FileTransfer {
    enum class Kind { uploading, downloading, uploaded, downloaded, failed };

    Kind kind = Kind::failed;
    qint64 count = 0;  // uploading, uploaded: the number of items
    QString text;      // downloading: the entry's name; downloaded: the local path; failed: the message
    std::optional<TransferStatus> status;  // uploading, downloading: none until the first report

    static FileTransfer uploading(qint64 count) { return {Kind::uploading, count, {}, std::nullopt}; }
    static FileTransfer downloading(QString name) { return {Kind::downloading, 0, std::move(name), std::nullopt}; }
    static FileTransfer uploaded(qint64 count) { return {Kind::uploaded, count, {}, std::nullopt}; }
    static FileTransfer downloaded(QString localPath) {
        return {Kind::downloaded, 0, std::move(localPath), std::nullopt};
    }
    static FileTransfer failed(QString message) { return {Kind::failed, 0, std::move(message), std::nullopt}; }

    bool isActive() const { return kind == Kind::uploading || kind == Kind::downloading; }
    friend bool operator==(const FileTransfer&, const FileTransfer&) = default;
};
