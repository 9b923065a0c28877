#pragma once

// Folder metadata kept by a gvfs metadata service of the test's own: a private bus started
// with the variables gvfs finds its bus and files by, so that the service the bus starts on
// demand keeps its files in a folder of the test run. GIO stays connected to that bus once it
// has read through it, and ends the process when its bus goes away, so the bus lasts until the
// test process ends. The variables are put back after each test.

#include "Platform/tests/PrivateBus.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

class FolderMetadata {
public:
    FolderMetadata() : savedData_(qgetenv("XDG_DATA_HOME")), savedBus_(qgetenv("DBUS_SESSION_BUS_ADDRESS")) {
        if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty() ||
            !QFileInfo::exists(QStringLiteral("/usr/libexec/gvfsd-metadata"))) {
            unavailable_ = QStringLiteral("gvfs's metadata service or the gio tool is not installed");
            return;
        }
        const Service& service = Service::shared();
        if (!service.bus->isRunning()) {
            unavailable_ = QStringLiteral("dbus-daemon did not start");
            return;
        }
        qputenv("XDG_DATA_HOME", QFile::encodeName(service.data.path()));
        qputenv("DBUS_SESSION_BUS_ADDRESS", service.bus->address().toUtf8());
    }
    ~FolderMetadata() {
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
    // One bus and metadata folder for the test process; the bus is never stopped by the test.
    struct Service {
        QTemporaryDir data;
        PrivateBus* bus = nullptr;
        Service() {
            const QByteArray saved = qgetenv("XDG_DATA_HOME");
            qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
            bus = new PrivateBus(true);
            restore("XDG_DATA_HOME", saved);
        }
        static const Service& shared() {
            static const Service service;
            return service;
        }
    };

    static void restore(const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    QByteArray savedData_;
    QByteArray savedBus_;
    std::optional<QString> unavailable_;
};
