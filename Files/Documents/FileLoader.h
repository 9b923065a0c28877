#pragma once

#include "Files/Documents/DocumentTarget.h"
#include "Files/Editor/EditorText.h"
#include "Platform/Files/DirectoryWatcher.h"
#include "Platform/Async/MainExecutor.h"
#include "Platform/Async/MainTask.h"
#include "TolvaCore/Git/WorkspaceHost.h"

#include <QObject>

#include <memory>

// What a file document shows, decided from what its host reads.
struct FileContent {
    enum class Kind { loading, text, quickLook, tooLarge, binary, unreadable };
    Kind kind = Kind::loading;
    DecodedText text;  // text
    QString path;      // quickLook: the file on this computer (a copy for a remote file)
    std::optional<QString> stamp;
    qint64 size = 0;  // tooLarge, binary
    bool operator==(const FileContent&) const = default;

    static FileContent of(Kind kind, qint64 size = 0);
    static FileContent decoded(DecodedText text, std::optional<QString> stamp);
    static FileContent shown(QString path, std::optional<QString> stamp);
};

// Reads an open file document and follows it while it is shown: a directory watcher on its
// folder for a file on this computer, a poll every 10 seconds for a remote one, whose stamp
// spares an unchanged file a new read. Changes during a pass cost exactly one more pass.
// Main thread only.
class FileLoader final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 firstRead = 65'536;
    static constexpr qint64 largestText = 10'485'760;
    static constexpr qint64 largestCopy = 52'428'800;
    static constexpr qint64 binaryProbe = 8'192;
    static constexpr std::chrono::milliseconds watchLatency{300};
    static constexpr std::chrono::seconds pollInterval{10};

    FileLoader(QUuid document, DocumentTarget target, std::shared_ptr<WorkspaceHost> host,
               Platform::MainExecutor& executor = Platform::MainExecutor::main(), QObject* parent = nullptr);
    ~FileLoader() override;

    const FileContent& content() const { return content_; }
    const DocumentTarget& target() const { return target_; }
    // A sign that the file may have changed: a pass, or one more after the running one.
    void changed();
    int passes() const { return passes_; }

    // True when the file's extension goes to Quick Look without being read.
    static bool isShownWithoutReading(const QString& path);
    // A NUL byte among the first bytes.
    static bool looksBinary(const QByteArray& data);

signals:
    void contentChanged();

private:
    Platform::Task<> run();
    Platform::Task<> reload();
    Platform::Task<bool> showQuickLook(std::optional<QString> stamp);
    Platform::Task<bool> showBinary(qint64 size, std::optional<QString> stamp);
    void setContent(FileContent content);
    void watch();
    void poll();

    QUuid document_;
    DocumentTarget target_;
    std::shared_ptr<WorkspaceHost> host_;
    Platform::MainExecutor& executor_;
    FileContent content_;
    std::optional<QString> stamp_;
    bool isLoading_ = false;
    bool pending_ = false;
    int passes_ = 0;
    std::unique_ptr<Platform::DirectoryWatcher> watcher_;
    Platform::ScheduledAction poll_;
};
