#pragma once

#include "Platform/Async/MainExecutor.h"
#include "Platform/SoftwareUpdate/Feed.h"

#include <QByteArray>
#include <QFile>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
struct crypto_sign_ed25519ph_state;

namespace Platform {

class UserDefaults;

using SoftwareUpdate::UpdateItem;

// What the updater asks of the application and tells it, always on the main thread.
class SoftwareUpdaterDelegate {
public:
    virtual ~SoftwareUpdaterDelegate() = default;
    // The channels whose items may be offered; items without a channel always may.
    virtual QSet<QString> allowedChannels() const = 0;
    // An update is about to be offered. A scheduled check leaves it to the application
    // (`shownInWindow` false); a check the user asked for shows it in the updater's window.
    virtual void willPresentUpdate(const UpdateItem& item, bool shownInWindow) = 0;
    // The user is looking at the update in the updater's window.
    virtual void userDidTurnToUpdate() = 0;
    // The updater's window has finished with the update.
    virtual void updateSessionDidEnd() = 0;
    // Reported before the updater asks the application to quit for the new build.
    virtual void willRelaunch() = 0;
};

// Keeps the application up to date from a signed feed: a daily check while automatic
// checks are on, checks the user asks for (shown in the updater's window, which follows
// `stage`), downloading to a folder of the user's own, and installing by swapping the
// install root for the package's tree. Nothing unverified is installed: the feed and each
// package must carry a valid Ed25519 signature of the build's key. Main thread only.
class SoftwareUpdater final : public QObject {
    Q_OBJECT

public:
    struct Configuration {
        QUrl feed;
        // 32 bytes; any other value makes every check fail.
        QByteArray publicKey;
        QString currentVersion;
        QString installRoot;
        // The program to start after an update, below the install root.
        QString program;
        QString downloadDirectory;
    };

    enum class Stage { idle, checking, upToDate, available, downloading, installing, installed, failed };

    // The automatic-check setting in the user defaults; absent until the user chooses.
    static inline const QString automaticChecksKey = QStringLiteral("automaticUpdateChecks");
    static constexpr std::chrono::hours checkInterval{24};

    // Starts at once: with automatic checks on, the first check is posted right away.
    SoftwareUpdater(Configuration configuration, UserDefaults& defaults, MainExecutor& executor,
                    SoftwareUpdaterDelegate& delegate, const QLoggingCategory& log, QObject* parent = nullptr);
    ~SoftwareUpdater() override;

    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);

    // A check the user asked for; the window comes forward (`sessionStarted`).
    void checkForUpdates();

    // The window's state.
    Stage stage() const { return stage_; }
    const std::optional<UpdateItem>& update() const { return update_; }
    qint64 received() const { return received_; }
    // A sentence saying what failed, in the failed stage.
    const QString& failure() const { return failure_; }
    const Configuration& configuration() const { return configuration_; }

    // The window's actions. install() downloads the offered update, checks it and swaps
    // it in; relaunch() reports, then asks the application to quit, and starts the new
    // build as the application exits; endSession() closes the window's business (a
    // download in progress is dropped).
    void install();
    void relaunch();
    void cancelRelaunch();
    void endSession();

signals:
    void stageChanged();
    void progressChanged();
    void sessionStarted();
    // The application should quit now, so that the new build can take over.
    void terminationRequested();

private:
    void scheduleCheck(MainExecutor::Duration delay);
    void fetchFeed(bool userInitiated);
    void feedFetched(bool userInitiated, const std::expected<std::vector<UpdateItem>, QString>& items);
    void downloadFinished();
    void installDownloaded();
    void dropDownload();
    void setStage(Stage stage);
    void fail(const QString& reason);
    void relaunchOnExit();

    Configuration configuration_;
    UserDefaults& defaults_;
    MainExecutor& executor_;
    SoftwareUpdaterDelegate& delegate_;
    const QLoggingCategory& log_;
    std::unique_ptr<QNetworkAccessManager> network_;
    ScheduledAction nextCheck_;
    QPointer<QNetworkReply> feedReply_;
    QPointer<QNetworkReply> download_;
    QFile package_;
    std::unique_ptr<crypto_sign_ed25519ph_state> packageSignature_;
    Stage stage_ = Stage::idle;
    std::optional<UpdateItem> update_;
    qint64 received_ = 0;
    QString failure_;
    bool relaunchPending_ = false;
};

}  // namespace Platform
