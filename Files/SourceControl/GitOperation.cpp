#include "Files/SourceControl/GitOperation.h"

#include "TolvaCore/WordTable.h"

#include <QHashFunctions>

#include <array>
#include <utility>

namespace {

constexpr std::array operationNames{
    std::pair{GitOperation::commit, "commit"},
    std::pair{GitOperation::rollback, "rollback"},
    std::pair{GitOperation::remove, "delete"},
    std::pair{GitOperation::add, "add"},
    std::pair{GitOperation::resolve, "resolve"},
    std::pair{GitOperation::ignore, "ignore"},
    std::pair{GitOperation::push, "push"},
    std::pair{GitOperation::pull, "pull"},
    std::pair{GitOperation::fetch, "fetch"},
    std::pair{GitOperation::continueOperation, "continueOperation"},
    std::pair{GitOperation::abortOperation, "abortOperation"},
    std::pair{GitOperation::checkout, "checkout"},
    std::pair{GitOperation::branch, "branch"},
    std::pair{GitOperation::tag, "tag"},
    std::pair{GitOperation::cherryPick, "cherryPick"},
    std::pair{GitOperation::revert, "revert"},
    std::pair{GitOperation::reset, "reset"},
    std::pair{GitOperation::merge, "merge"},
    std::pair{GitOperation::rebase, "rebase"},
    std::pair{GitOperation::initialize, "initialize"},
};

constexpr std::array resetModeNames{
    std::pair{GitResetMode::soft, "soft"},
    std::pair{GitResetMode::mixed, "mixed"},
    std::pair{GitResetMode::hard, "hard"},
    std::pair{GitResetMode::keep, "keep"},
};

}  // namespace

QString rawValue(GitOperation operation) {
    return WordTable::textIn(operationNames, operation);
}

std::optional<GitOperation> gitOperation(const QString& rawValue) {
    return WordTable::valueIn<GitOperation>(operationNames, rawValue);
}

QString rawValue(GitResetMode mode) {
    return WordTable::textIn(resetModeNames, mode);
}

std::optional<GitResetMode> gitResetMode(const QString& rawValue) {
    return WordTable::valueIn<GitResetMode>(resetModeNames, rawValue);
}

const std::vector<GitResetMode>& allGitResetModes() {
    static const std::vector<GitResetMode> modes = [] {
        std::vector<GitResetMode> all;
        for (const auto& [mode, name] : resetModeNames) all.push_back(mode);
        return all;
    }();
    return modes;
}

size_t qHash(const GitFailure& failure, size_t seed) {
    return qHashMulti(seed, rawValue(failure.operation), failure.message, failure.details, failure.hint.has_value(),
                      failure.hint.value_or(QString()));
}
