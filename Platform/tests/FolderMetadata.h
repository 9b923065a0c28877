#pragma once

// Folder metadata kept by a gvfs metadata service of the test's own: a private bus started
// with the variables gvfs finds its bus and files by, so that the service the bus starts on
// demand keeps its files in the test's folder. The variables are put back afterwards.

#include "Platform/tests/PrivateBus.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class FolderMetadata {
public:
    FolderMetadata()
        : savedData_(qgetenv("XDG_DATA_HOME")), savedBus_(qgetenv("DBUS_SESSION_BUS_ADDRESS")) {
        if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty() ||
            !QFileInfo::exists(QStringLiteral("/usr/libexec/gvfsd-metadata"))) {
            unavailable_ = QStringLiteral("gvfs's metadata service or the gio tool is not installed");
            return;
        }
        qputenv("XDG_DATA_HOME", QFile::encodeName(data_.path()));
        bus_ = std::make_unique<PrivateBus>();
        if (!bus_->isRunning()) {
            unavailable_ = QStringLiteral("dbus-daemon did not start");
            return;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().toUtf8());
    }
    ~FolderMetadata() {
        bus_.reset();
        restore("XDG_DATA_HOME", savedData_);
        restore("DBUS_SESSION_BUS_ADDRESS", savedBus_);
    }

    // Why no metadata can be kept here, if it can't.
    const std::optional<QString>& unavailable() const { return unavailable_; }

    // Sets a folder's custom icon the way a file manager does, through gvfs; the error, if any.
    std::optional<QString> setCustomIcon(const QString& folder, const QString& value) {
        QProcess gio;
        gio.start(QStringLiteral("gio"), {"set", folder, "metadata::custom-icon", value});
        if (!gio.waitForFinished(60000)) return QStringLiteral("gio did not finish");
        if (gio.exitCode() != 0) return QString::fromUtf8(gio.readAllStandardError());
        return std::nullopt;
    }

private:
    static void restore(const char* name, const QByteArray& value) {
        if (value.isNull()) qunsetenv(name);
        else qputenv(name, value);
    }

    QByteArray savedData_;
    QByteArray savedBus_;
    QTemporaryDir data_;
    std::unique_ptr<PrivateBus> bus_;
    std::optional<QString> unavailable_;
};
