/*
 * Connects the software updater with the notice card and the quit flow. The constructor makes the
 * updater only when the bundle has what it needs; otherwise controller_ stays null and the calls
 * that would use it skip it. Signals of the delegate feed announce(), which shows or clears the
 * card, and stamp the relaunch time that isRelaunchingForUpdate() compares with the clock.
 */
#include "Tolva/AppUpdater.h"

#include "Platform/Bundle.h"
#include "Platform/Files/TemporaryDirectory.h"
#include "Platform/UserDefaults.h"
#include "Tolva/Startup/AppDependencies.h"
#include "TolvaCore/AppInfo.h"
#include "TolvaCore/TolvaLog.h"

namespace {

QString infoText(const Platform::Bundle& bundle, const QString& key) {
    const QVariant value = bundle.infoDictionary().value(key);
    // A missing key or a value of another type counts as empty: the number 5 is not read as the
    // text "5".
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

}  // namespace

AppUpdater::AppUpdater(const AppInfo& info, const Platform::Bundle& bundle, Platform::UserDefaults& defaults,
                       Platform::MainExecutor& executor, QObject* parent)
    : QObject(parent), delegate_(info.channel), defaults_(defaults), executor_(executor) {
    const QString feed = infoText(bundle, feedKey);
    const QString publicKey = infoText(bundle, publicKeyKey);
    // Leaving here also skips the connections and the consent question, so no card is up at the
    // start.
    if (feed.isEmpty() || publicKey.isEmpty() || AppDependencies::isRunningTests()) return;

    const auto temporary = Platform::userTemporaryDirectory();
    // controller_ is the last member, so it is destroyed before the delegate it is given.
    controller_ = std::make_unique<Platform::SoftwareUpdater>(
        Platform::SoftwareUpdater::Configuration{
            QUrl(feed), Platform::SoftwareUpdate::decodePublicKey(publicKey).value_or(QByteArray()), info.build,
            bundle.rootPath(), QStringLiteral("bin/Tolva"),
            temporary ? *temporary + QStringLiteral("/updates") : QString()},
        defaults_, executor_, delegate_, TolvaLog::app());
    connect(&delegate_, &UpdaterDelegate::onUpdate, this,
            [this](std::optional<QString> text) { announce(std::move(text)); });
    connect(&delegate_, &UpdaterDelegate::onRelaunch, this, [this] { relaunchRequestedAt_ = executor_.now(); });
    // Any stored value, on or off, counts as an answer; only a missing one raises the question.
    if (!defaults_.contains(Platform::SoftwareUpdater::automaticChecksKey)) setNotice(Notice::consent());
}

AppUpdater::~AppUpdater() = default;

void AppUpdater::setNotice(std::optional<Notice> notice) {
    if (notice_ == notice) return;
    notice_ = std::move(notice);
    emit noticeChanged();
}

void AppUpdater::dismissNotice() { setNotice(std::nullopt); }

void AppUpdater::updateNow() {
    setNotice(std::nullopt);
    if (controller_) controller_->checkForUpdates();
}

bool AppUpdater::isRelaunchingForUpdate() const {
    // With the window at 120 seconds, a request 119 seconds old still counts and one exactly 120
    // seconds old does not.
    return relaunchRequestedAt_ && executor_.now() - *relaunchRequestedAt_ < relaunchWindow;
}

void AppUpdater::cancelRelaunch() {
    // Without the reset, a quit by the user within the window would still pass for the updater's.
    relaunchRequestedAt_.reset();
    if (controller_) controller_->cancelRelaunch();
}

bool AppUpdater::checksAutomatically() const { return controller_ && controller_->automaticallyChecks(); }

void AppUpdater::setChecksAutomatically(bool on) {
    if (!controller_) return;
    controller_->setAutomaticallyChecks(on);
    // Either choice answers the consent question, so its card goes; a card naming an update stays.
    if (notice_ && notice_->kind == Notice::Kind::consent) setNotice(std::nullopt);
}

void AppUpdater::checkNow() {
    if (controller_) controller_->checkForUpdates();
}

void AppUpdater::announce(std::optional<QString> text) {
    if (text) {
        setNotice(Notice::available(std::move(*text)));
        return;
    }
    // No text withdraws only an update's card; an open consent question stays up.
    if (notice_ && notice_->kind == Notice::Kind::available) setNotice(std::nullopt);
}
