#pragma once

#include "LocalTestHost.h"

#include "Platform/Process/ProcessRunner.h"

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>

namespace GitTesting {

// An empty repository "r" on main in a temporary folder whose home is its own, for the
// benchmarks to fill with a history of their size; read through a host like the tests'.
class ScratchRepository {
public:
    ScratchRepository() {
        QDir(dir_.path()).mkpath(QStringLiteral("r"));
        git({"init", "-q", "-b", "main"});
    }

    QString root() const { return dir_.filePath(QStringLiteral("r")); }
    const std::shared_ptr<LocalTestHost>& host() const { return host_; }

    // git's output in the repository; none when it could not run. Big histories take their time.
    QByteArray git(const QStringList& arguments, const std::optional<QByteArray>& input = std::nullopt) const {
        const auto outcome = Platform::ProcessRunner::run({.program = QStringLiteral("git"),
                                                           .arguments = QStringList{"-C", root()} + arguments,
                                                           .directory = std::nullopt,
                                                           .environment = environment(dir_.path()),
                                                           .input = input,
                                                           .timeout = std::chrono::minutes(10)});
        return outcome ? outcome->output : QByteArray();
    }

private:
    QTemporaryDir dir_;
    std::shared_ptr<LocalTestHost> host_ = std::make_shared<LocalTestHost>(environment(dir_.path()));
};

}  // namespace GitTesting
