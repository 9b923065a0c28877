#pragma once

#include "Files/Changes/ChangesEnvironment.h"
#include "Files/ReviewNotes/ReviewNotesModel.h"
#include "Files/SourceControl/LoginShellEnvironment.h"
#include "Files/tests/SourceControl/SourceControlTesting.h"
#include "Platform/UserDefaults.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QTemporaryDir>

// A delivery that offers `offered` and hands each prompt to `answer`.
struct ScriptedDelivery final : ReviewDelivery {
    ReviewTargets offered;
    std::function<QFuture<std::optional<QString>>(const QString& prompt)> answer;

    ReviewTargets targets(const QUuid&) const override { return offered; }
    QFuture<std::optional<QString>> send(const QString& prompt, const ReviewDestination&, const QUuid&) override {
        return answer(prompt);
    }
};

// The models a changes list works with: source control over real repositories on the fake
// clock, review notes in memory, user defaults and a login shell of its own, and a delivery when
// a test sets one.
struct ChangesTestModels {
    SourceControlFixture git;
    QTemporaryDir folder;
    Platform::UserDefaults defaults{folder.filePath("defaults.ini")};
    ReviewNotesModel notes{std::make_shared<InMemoryReviewNoteStore>(), git.executor};
    ReviewDelivery* delivery = nullptr;
    // Commits run in this shell's environment, never the user's own.
    LoginShellEnvironment loginShell{{QStringLiteral("/bin/sh"), folder.path()}};

    ChangesEnvironment environment() {
        return {git.monitor, git.model, notes, delivery, defaults, InterfaceStyle::shared()};
    }
};
