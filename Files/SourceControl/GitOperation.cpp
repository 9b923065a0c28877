/*
 * Ties the git operations and reset modes to their raw words and failures to their titles. Each
 * enum has a constexpr table of pairs, and the lookups in both directions go through WordTable, so
 * a word is spelled in one place. Titles are kept as untranslated source text and translated when
 * asked for. The hash of a failure is built from the same fields its equality compares.
 */
#include "Files/SourceControl/GitOperation.h"

#include "TolvaCore/Json/WordTable.h"

#include <QCoreApplication>
#include <QHashFunctions>

#include <array>
#include <utility>

namespace {

// A new operation needs a row here and one in failureTitles. The array sizes are deduced from the
// rows, so neither declaration reveals a forgotten one. The word can differ from the enumerator:
// remove is "delete".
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

// The titles failures show under, one per operation.
constexpr std::array failureTitles{
    std::pair{GitOperation::commit, QT_TRANSLATE_NOOP("GitFailure", "Commit Failed")},
    std::pair{GitOperation::rollback, QT_TRANSLATE_NOOP("GitFailure", "Rollback Failed")},
    std::pair{GitOperation::remove, QT_TRANSLATE_NOOP("GitFailure", "Couldn't Delete")},
    std::pair{GitOperation::add, QT_TRANSLATE_NOOP("GitFailure", "Couldn't Add to Git")},
    std::pair{GitOperation::resolve, QT_TRANSLATE_NOOP("GitFailure", "Couldn't Mark as Resolved")},
    std::pair{GitOperation::ignore, QT_TRANSLATE_NOOP("GitFailure", "Couldn't Add to .gitignore")},
    std::pair{GitOperation::push, QT_TRANSLATE_NOOP("GitFailure", "Push Failed")},
    std::pair{GitOperation::pull, QT_TRANSLATE_NOOP("GitFailure", "Update Failed")},
    std::pair{GitOperation::fetch, QT_TRANSLATE_NOOP("GitFailure", "Fetch Failed")},
    std::pair{GitOperation::continueOperation, QT_TRANSLATE_NOOP("GitFailure", "Couldn't Continue")},
    std::pair{GitOperation::abortOperation, QT_TRANSLATE_NOOP("GitFailure", "Couldn't Abort")},
    std::pair{GitOperation::checkout, QT_TRANSLATE_NOOP("GitFailure", "Checkout Failed")},
    std::pair{GitOperation::branch, QT_TRANSLATE_NOOP("GitFailure", "Couldn't Create the Branch")},
    std::pair{GitOperation::tag, QT_TRANSLATE_NOOP("GitFailure", "Couldn't Create the Tag")},
    std::pair{GitOperation::cherryPick, QT_TRANSLATE_NOOP("GitFailure", "Cherry-Pick Failed")},
    std::pair{GitOperation::revert, QT_TRANSLATE_NOOP("GitFailure", "Revert Failed")},
    std::pair{GitOperation::reset, QT_TRANSLATE_NOOP("GitFailure", "Reset Failed")},
    std::pair{GitOperation::merge, QT_TRANSLATE_NOOP("GitFailure", "Merge Failed")},
    std::pair{GitOperation::rebase, QT_TRANSLATE_NOOP("GitFailure", "Rebase Failed")},
    std::pair{GitOperation::initialize, QT_TRANSLATE_NOOP("GitFailure", "Couldn't Initialize the Repository")},
};

// The order of the rows is also the order in which allGitResetModes() lists the modes.
constexpr std::array resetModeNames{
    std::pair{GitResetMode::soft, "soft"},
    std::pair{GitResetMode::mixed, "mixed"},
    std::pair{GitResetMode::hard, "hard"},
    std::pair{GitResetMode::keep, "keep"},
};

}  // namespace

QString rawValue(GitOperation operation) { return WordTable::textIn(operationNames, operation); }

// The inverse of rawValue() over the same table: "delete" gives GitOperation::remove.
std::optional<GitOperation> gitOperation(const QString& rawValue) {
    return WordTable::valueIn<GitOperation>(operationNames, rawValue);
}

QString rawValue(GitResetMode mode) { return WordTable::textIn(resetModeNames, mode); }

const std::vector<GitResetMode>& allGitResetModes() {
    // Filled from the name table on the first call and kept until the program ends, so the
    // returned reference stays valid and the list can't drift from the names.
    static const std::vector<GitResetMode> modes = [] {
        std::vector<GitResetMode> all;
        for (const auto& [mode, name] : resetModeNames) all.push_back(mode);
        return all;
    }();
    return modes;
}

QString GitFailure::title() const {
    // The context must be the "GitFailure" the table's entries are marked with, or no translation
    // is found and the English source text is shown. A failed pull looks up "Update Failed". The
    // temporary UTF-8 bytes live until translate() returns.
    return QCoreApplication::translate("GitFailure", WordTable::textIn(failureTitles, operation).toUtf8().constData());
}

// Equal failures must hash alike, so a field added to GitFailure may be hashed here but nothing
// outside its equality may. A missing hint and an empty one are unequal; hashing has_value() as
// well keeps them apart, since value_or() turns both into an empty string.
size_t qHash(const GitFailure& failure, size_t seed) {
    return qHashMulti(seed, rawValue(failure.operation), failure.message, failure.details, failure.hint.has_value(),
                      failure.hint.value_or(QString()));
}
