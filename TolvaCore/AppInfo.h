#pragma once

#include "Platform/Bundle.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

enum class AppEnvironment { dev, prod };

QString rawValue(AppEnvironment environment);

// Which build is running, read once from the bundle's Info.json.
struct AppInfo {
    QString bundleID;
    QString displayName;
    QString version;
    QString build;
    AppEnvironment environment = AppEnvironment::dev;
    // Never an empty text.
    std::optional<QString> channel;
    // The product web site, "" when the build names none.
    QString site;

    static inline const QString environmentKey = QStringLiteral("TolvaEnvironment");
    static inline const QString channelKey = QStringLiteral("TolvaReleaseChannel");
    static inline const QString siteKey = QStringLiteral("TolvaSite");

    AppInfo(QString bundleID, QString displayName, QString version, QString build, AppEnvironment environment,
            std::optional<QString> channel);
    // Missing and non-text values fall back member by member; never fails.
    explicit AppInfo(const QVariantMap& infoDictionary);
    explicit AppInfo(const Platform::Bundle& bundle) : AppInfo(bundle.infoDictionary()) {}

    // A development build, for previews and tests.
    static const AppInfo& development();

    bool operator==(const AppInfo&) const = default;

    // The scheme of the links handed back to the application.
    QString urlScheme() const;
    // "1.4.0", or "1.4.0 Beta" with a channel.
    QString versionDescription() const;
};

// The link in the application's folder that points into the running bundle.
namespace AppBundleLink {
// Makes `link` a symbolic link to `target`, replacing another link in one rename.
// Gives the link's location when it points at the target on return; none on any
// failure, and none without touching it when something other than a link is there.
std::optional<QUrl> update(const QUrl& link, const QUrl& target);
}  // namespace AppBundleLink
