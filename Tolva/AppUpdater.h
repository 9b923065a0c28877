#pragma once

#include "Platform/Async/MainExecutor.h"
#include "Platform/SoftwareUpdate.h"
#include "Tolva/UpdaterDelegate.h"
#include "TolvaCore/Settings/AppUpdates.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

struct AppInfo;
namespace Platform {
class Bundle;
class UserDefaults;
}  // namespace Platform

// The application's side of updating. Only a build that carries both the feed's address
// ("TolvaUpdateFeed") and the signing key ("TolvaUpdatePublicKey") in its Info.json has a
// software updater; it offers the build's channel only, announces what scheduled checks
// find in a card of its own, asks once whether to check automatically, and stamps the
// moment it relaunches for an update so that the quit flow can tell that quit from the
// user's. Main thread only.
class AppUpdater final : public QObject, public AppUpdates {
    Q_OBJECT

public:
    struct Notice {
        enum class Kind { available, consent };
        Kind kind;
        // The text naming the update, for `available`.
        QString text;

        static Notice available(QString text) { return {Kind::available, std::move(text)}; }
        static Notice consent() { return {Kind::consent, {}}; }
        bool operator==(const Notice&) const = default;
    };

    static inline const QString feedKey = QStringLiteral("TolvaUpdateFeed");
    static inline const QString publicKeyKey = QStringLiteral("TolvaUpdatePublicKey");
    // A quit this soon after the relaunch request is the updater's.
    static constexpr std::chrono::seconds relaunchWindow{120};

    AppUpdater(const AppInfo& info, const Platform::Bundle& bundle, Platform::UserDefaults& defaults,
               Platform::MainExecutor& executor = Platform::MainExecutor::main(), QObject* parent = nullptr);
    ~AppUpdater() override;

    // None when this build can't update itself.
    Platform::SoftwareUpdater* controller() const { return controller_.get(); }
    UpdaterDelegate& delegate() { return delegate_; }

    const std::optional<Notice>& notice() const { return notice_; }
    void setNotice(std::optional<Notice> notice);
    void dismissNotice();
    // Clears the card and checks as the user asked, in the updater's window.
    void updateNow();

    bool isRelaunchingForUpdate() const;
    void cancelRelaunch();

    bool checksAutomatically() const override;
    void setChecksAutomatically(bool on) override;
    void checkNow() override;

signals:
    void noticeChanged();

private:
    void announce(std::optional<QString> text);

    UpdaterDelegate delegate_;
    Platform::UserDefaults& defaults_;
    Platform::MainExecutor& executor_;
    std::optional<Notice> notice_;
    std::optional<Platform::MainExecutor::Clock::time_point> relaunchRequestedAt_;
    std::unique_ptr<Platform::SoftwareUpdater> controller_;
};
