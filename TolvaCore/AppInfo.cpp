/*
 * Holds the identity of the running build and keeps a symbolic link to its bundle up to date. The
 * map constructor picks a value or a fallback for each key and delegates to the member-wise
 * constructor, which normalizes the channel; the URL scheme and version text are derived from
 * those members on demand. The link update uses none of that data and works directly on the file
 * system.
 */
#include "TolvaCore/AppInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

QString rawValue(AppEnvironment environment) {
    return environment == AppEnvironment::prod ? QStringLiteral("prod") : QStringLiteral("dev");
}

// An empty channel becomes none here, so versionDescription() need only test for presence.
AppInfo::AppInfo(QString bundleID, QString displayName, QString version, QString build, AppEnvironment environment,
                 std::optional<QString> channel)
    : bundleID(std::move(bundleID)), displayName(std::move(displayName)), version(std::move(version)),
      build(std::move(build)), environment(environment),
      channel(channel && !channel->isEmpty() ? std::move(channel) : std::nullopt) {}

namespace {

std::optional<QString> textValue(const QVariantMap& info, const QString& key) {
    const QVariant value = info.value(key);
    // The stored type is checked, not converted: a number under a version key counts as missing
    // and takes the fallback.
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

}  // namespace

AppInfo::AppInfo(const QVariantMap& info)
    : AppInfo(textValue(info, "CFBundleIdentifier").value_or(Platform::Bundle::developmentIdentifier()),
              textValue(info, "CFBundleDisplayName").value_or(textValue(info, "CFBundleName").value_or("Tolva")),
              textValue(info, "CFBundleShortVersionString").value_or("0.0.0"),
              textValue(info, "CFBundleVersion").value_or("0"),
              textValue(info, environmentKey) == QStringLiteral("prod") ? AppEnvironment::prod : AppEnvironment::dev,
              textValue(info, channelKey)) {
    // A constructor that delegates can't initialize members as well, so this one is assigned
    // afterwards.
    site = textValue(info, siteKey).value_or(QString());
}

const AppInfo& AppInfo::development() {
    static const AppInfo info(Platform::Bundle::developmentIdentifier(), QStringLiteral("Tolva Dev"),
                              QStringLiteral("0.1.0"), QStringLiteral("1"), AppEnvironment::dev, std::nullopt);
    return info;
}

QString AppInfo::urlScheme() const {
    return environment == AppEnvironment::prod ? QStringLiteral("tolva") : QStringLiteral("tolva-dev");
}

QString AppInfo::versionDescription() const {
    if (!channel) return version;
    return version + u' ' + channel->left(1).toUpper() + channel->mid(1);
}

std::optional<QUrl> AppBundleLink::update(const QUrl& link, const QUrl& target) {
    const QString linkPath = link.toLocalFile();
    const QByteArray linkBytes = QFile::encodeName(linkPath);
    const QByteArray targetBytes = QFile::encodeName(target.toLocalFile());

    struct stat status{};
    if (::lstat(linkBytes.constData(), &status) == 0) {
        if (!S_ISLNK(status.st_mode)) return std::nullopt;  // never replace a real file or folder
        QByteArray destination(PATH_MAX, '\0');
        const ssize_t length = ::readlink(linkBytes.constData(), destination.data(), destination.size());
        // readlink writes no terminator, so just the returned length is compared; a link already
        // at the target is left alone.
        if (length >= 0 && destination.left(length) == targetBytes) return link;
    }

    const QFileInfo info(linkPath);
    // Built in the link's own folder because rename can't cross file systems, with a fresh UUID so
    // that concurrent updates don't collide.
    const QString temporary = info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'-' +
                              QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray temporaryBytes = QFile::encodeName(temporary);
    // The old link stays in place until the rename swaps it atomically; a failure at any step
    // falls through to removing the temporary link.
    if (QDir().mkpath(info.absolutePath()) && ::symlink(targetBytes.constData(), temporaryBytes.constData()) == 0 &&
        ::rename(temporaryBytes.constData(), linkBytes.constData()) == 0)
        return link;
    ::unlink(temporaryBytes.constData());
    return std::nullopt;
}
