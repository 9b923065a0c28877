#pragma once

#include "Agents/Setup/AgentPlugin.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

// Files and plug-in sources for the tests of the agents' setup.
namespace SetupTesting {

inline QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes the file, making its folders.
inline void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

inline QByteArray fixture(const QString& name) { return contents(QStringLiteral(TOLVA_TEST_DATA "/") + name); }

// Small stand-ins for the shipped plug-ins, each with the marker.
inline const AgentPlugin::Sources& sources() {
    static const AgentPlugin::Sources fakes{{"opencode-v1.js", "// Managed by Tolva v1"},
                                            {"opencode-v2-tui.js", "// Managed by Tolva tui"},
                                            {"opencode-v2-server.js", "// Managed by Tolva server"},
                                            {"amp.ts", "// Managed by Tolva amp"}};
    return fakes;
}

}  // namespace SetupTesting
