/*
 * Fetches the update feed, picks the newest item, downloads its package while hashing it, and
 * hands the verified file to a worker thread that installs it. stage_ decides which step may come
 * next: install() needs available, relaunch() needs installed, and a feed the user asked for
 * counts only while checking. feedReply_ and download_ name the replies still of interest, and
 * signals from others are ignored. Apart from the install itself, the work runs in callbacks on
 * the updater's own thread. The new build is started from aboutToQuit, once relaunch() has set
 * relaunchPending_.
 */
#include "Platform/SoftwareUpdate.h"

#include "Platform/SoftwareUpdate/Installer.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QThread>

#include <sodium.h>

namespace Platform {

namespace {

// Turns a reason into a sentence: "the download failed" becomes "The download failed."
QString sentence(const QString& reason) { return reason.left(1).toUpper() + reason.mid(1) + u'.'; }

}  // namespace

SoftwareUpdater::SoftwareUpdater(Configuration configuration, UserDefaults& defaults, MainExecutor& executor,
                                 SoftwareUpdaterDelegate& delegate, const QLoggingCategory& log, QObject* parent)
    : QObject(parent), configuration_(std::move(configuration)), defaults_(defaults), executor_(executor),
      delegate_(delegate), log_(log), network_(std::make_unique<QNetworkAccessManager>()) {
    // A result of 1 means the library was already initialised, so only negative values are
    // failures.
    if (sodium_init() < 0) qFatal("libsodium cannot start");
    if (automaticallyChecks()) scheduleCheck(MainExecutor::Duration::zero());
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SoftwareUpdater::relaunchOnExit);
}

SoftwareUpdater::~SoftwareUpdater() {
    // The scheduled callback holds this and must not run after destruction.
    nextCheck_.cancel();
    dropDownload();
}

bool SoftwareUpdater::automaticallyChecks() const { return defaults_.boolValue(automaticChecksKey, false); }

void SoftwareUpdater::setAutomaticallyChecks(bool on) {
    defaults_.setValue(automaticChecksKey, on);
    // Cancelling first keeps a single chain of checks when the setting is turned on twice. Turning
    // it on checks at once instead of after a day.
    nextCheck_.cancel();
    if (on) scheduleCheck(MainExecutor::Duration::zero());
}

void SoftwareUpdater::scheduleCheck(MainExecutor::Duration delay) {
    nextCheck_ = executor_.schedule(delay, [this] {
        // Rearming comes before the check, so the chain goes on whether this check is skipped,
        // fails or finds something.
        scheduleCheck(checkInterval);
        // The window's business comes first; the next day's check will look again.
        if (stage_ == Stage::idle && !feedReply_) fetchFeed(false);
    });
}

void SoftwareUpdater::checkForUpdates() {
    // A download, an install or a finished install is kept as it is, and only the window is
    // brought forward. From the other stages the old offer is dropped and a new check begins.
    switch (stage_) {
    case Stage::downloading:
    case Stage::installing:
    case Stage::installed: break;
    default:
        update_.reset();
        setStage(Stage::checking);
        fetchFeed(true);
    }
    emit sessionStarted();
}

void SoftwareUpdater::fetchFeed(bool userInitiated) {
    if (feedReply_) feedReply_->abort();
    QNetworkRequest request(configuration_.feed);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = network_->get(request);
    feedReply_ = reply;
    connect(reply, &QNetworkReply::readyRead, this, [reply] {
        // Nothing is read from the reply before it finishes, so bytesAvailable() is the whole
        // amount received so far. The abort makes the reply finish with an error, which then takes
        // the ordinary failure path below.
        if (reply->bytesAvailable() > SoftwareUpdate::maximumFeedSize) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, userInitiated] {
        reply->deleteLater();
        if (reply != feedReply_) return;
        feedReply_.clear();
        if (reply->error() != QNetworkReply::NoError) {
            feedFetched(userInitiated,
                        std::unexpected(QStringLiteral("the update feed can't be read: %1").arg(reply->errorString())));
            return;
        }
        feedFetched(userInitiated,
                    SoftwareUpdate::decodeFeed(reply->readAll(), configuration_.publicKey, configuration_.feed));
    });
}

void SoftwareUpdater::feedFetched(bool userInitiated, const std::expected<std::vector<UpdateItem>, QString>& items) {
    // The user may have ended the session while the feed was on its way; the answer then has no
    // window to go to.
    if (userInitiated && stage_ != Stage::checking) return;
    if (!items) {
        qCWarning(log_).noquote() << QStringLiteral("检查更新失败：%1").arg(items.error());
        if (userInitiated) fail(items.error());
        return;
    }
    const auto newest =
        SoftwareUpdate::newestUpdate(*items, configuration_.currentVersion, delegate_.allowedChannels());
    // A scheduled check tells the delegate and leaves stage_ and update_ untouched, so install()
    // still needs a check by the user. Its failures are only logged.
    if (!userInitiated) {
        if (newest) delegate_.willPresentUpdate(*newest, false);
        return;
    }
    if (!newest) {
        setStage(Stage::upToDate);
        return;
    }
    // Set before the stage changes, because whoever handles stageChanged may read update().
    update_ = newest;
    delegate_.willPresentUpdate(*newest, true);
    setStage(Stage::available);
    delegate_.userDidTurnToUpdate();
}

void SoftwareUpdater::install() {
    if (stage_ != Stage::available || !update_) return;
    // Tested before the download, so that an install root that can't be replaced costs no traffic.
    if (!SoftwareUpdate::canReplace(configuration_.installRoot)) {
        fail(QStringLiteral("the update can't be installed, because the folder %1 isn't writable")
                 .arg(QDir::toNativeSeparators(configuration_.installRoot)));
        return;
    }
    if (!QDir().mkpath(configuration_.downloadDirectory)) {
        fail(QStringLiteral("the folder for downloads can't be made"));
        return;
    }
    package_.setFileName(
        QDir(configuration_.downloadDirectory).filePath(QStringLiteral("update-%1.tar.gz").arg(update_->version)));
    if (!package_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(QStringLiteral("the update can't be saved: %1").arg(package_.errorString()));
        return;
    }
    // libsodium's multi-part signing (Ed25519ph) takes the package piece by piece, so it is never
    // held in memory whole. The state must see exactly the bytes written to the file, in order.
    packageSignature_ = std::make_unique<crypto_sign_ed25519ph_state>();
    crypto_sign_init(packageSignature_.get());
    received_ = 0;
    setStage(Stage::downloading);

    QNetworkReply* reply = network_->get(QNetworkRequest(update_->url));
    download_ = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply != download_) return;
        const QByteArray bytes = reply->readAll();
        received_ += bytes.size();
        // Stops at the first excess: with a stated length of 1000, a piece that brings the total
        // to 1001 is neither hashed nor written. The abort leads to downloadFinished(), which
        // names the reason from received_.
        if (received_ > update_->length) {
            reply->abort();
            return;
        }
        crypto_sign_update(packageSignature_.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                           size_t(bytes.size()));
        if (package_.write(bytes) != bytes.size()) reply->abort();
        emit progressChanged();
    });
    connect(reply, &QNetworkReply::finished, this, &SoftwareUpdater::downloadFinished);
}

void SoftwareUpdater::downloadFinished() {
    QNetworkReply* reply = download_;
    // dropDownload() clears download_ before it aborts, so a dropped download ends here without
    // reporting a failure.
    if (!reply || sender() != reply) return;
    reply->deleteLater();
    download_.clear();
    // close() returns nothing, so flush() is what shows whether the last buffered bytes were
    // written.
    const bool flushed = package_.flush();
    package_.close();
    const bool complete = reply->error() == QNetworkReply::NoError && received_ == update_->length;
    // The signature is checked only for a complete download, since a short one could not match.
    // The call takes no lengths: it reads 64 bytes of signature and 32 of key, so both arrays must
    // hold that many by now.
    const bool verified =
        complete && crypto_sign_final_verify(
                        packageSignature_.get(), reinterpret_cast<const unsigned char*>(update_->signature.constData()),
                        reinterpret_cast<const unsigned char*>(configuration_.publicKey.constData())) == 0;
    packageSignature_.reset();
    // Comes before the signature test, so that a broken transfer is not reported as an invalid
    // signature.
    if (!complete || !flushed) {
        const QString reason = received_ > update_->length
                                   ? QStringLiteral("the download is larger than the feed says")
                                   : QStringLiteral("the download failed: %1").arg(reply->errorString());
        dropDownload();
        fail(reason);
        return;
    }
    if (!verified) {
        dropDownload();
        fail(QStringLiteral("the update's signature is not valid, so it was not installed"));
        return;
    }
    installDownloaded();
}

void SoftwareUpdater::installDownloaded() {
    setStage(Stage::installing);
    // The worker fills this and the finished handler reads it. The handler runs only after the
    // worker's function has returned, so no lock is needed.
    auto result = std::make_shared<std::expected<void, QString>>();
    // The file name and configuration are captured as copies, so the worker doesn't touch the
    // updater's fields.
    QThread* worker = QThread::create([result, package = package_.fileName(), configuration = configuration_] {
        *result = SoftwareUpdate::installPackage(package, configuration.installRoot, configuration.program);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &QThread::finished, this, [this, result] {
        // The package is removed whether the install succeeded or failed.
        dropDownload();
        if (!*result) {
            qCWarning(log_).noquote() << QStringLiteral("装不上更新：%1").arg(result->error());
            fail(result->error());
            return;
        }
        setStage(Stage::installed);
    });
    worker->start();
}

void SoftwareUpdater::relaunch() {
    if (stage_ != Stage::installed) return;
    delegate_.willRelaunch();
    // Set before the signal, because a handler may begin quitting before the emit returns.
    relaunchPending_ = true;
    emit terminationRequested();
}

// The stage stays installed, so relaunch() can be called again.
void SoftwareUpdater::cancelRelaunch() { relaunchPending_ = false; }

void SoftwareUpdater::relaunchOnExit() {
    // On an ordinary quit the flag is false and nothing is started. Clearing it as it is read
    // allows one start per relaunch().
    if (!std::exchange(relaunchPending_, false)) return;
    const QString program = QDir(configuration_.installRoot).filePath(configuration_.program);
    if (!QProcess::startDetached(program, QCoreApplication::arguments().mid(1)))
        qCWarning(log_).noquote() << QStringLiteral("新版本启动不了：%1").arg(program);
}

void SoftwareUpdater::endSession() {
    // A running install can't be broken off, so it keeps its stage. In idle there is no session to
    // end, and the delegate hears nothing.
    if (stage_ == Stage::idle || stage_ == Stage::installing) return;
    dropDownload();
    update_.reset();
    setStage(Stage::idle);
    delegate_.updateSessionDidEnd();
}

void SoftwareUpdater::dropDownload() {
    if (download_) {
        QNetworkReply* reply = download_;
        // Cleared first because abort() emits finished at once, and downloadFinished() must find
        // no current download.
        download_.clear();
        reply->abort();
        reply->deleteLater();
    }
    packageSignature_.reset();
    if (package_.isOpen()) package_.close();
    if (!package_.fileName().isEmpty()) package_.remove();
}

void SoftwareUpdater::setStage(Stage stage) {
    if (stage_ == stage) return;
    stage_ = stage;
    emit stageChanged();
}

void SoftwareUpdater::fail(const QString& reason) {
    // Set before the stage, so that failure() already holds the new text when stageChanged is
    // emitted.
    failure_ = sentence(reason);
    setStage(Stage::failed);
}

}  // namespace Platform
