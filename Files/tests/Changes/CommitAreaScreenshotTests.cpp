/*
 * Takes a commit area through idle, typing, committing and failure to the details sheet, and saves
 * a picture of each in two themes. The states build on one another in a single fixture, so their
 * order matters. The commit is scripted: a promise holds it open for the spinner picture, then a
 * failing result brings up the card whose button opens the sheet.
 */
#include "Files/Changes/FailureCard.h"
#include "Files/Changes/FailureDetails.h"
#include "Files/tests/Changes/CommitAreaTesting.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The states of the area one after another, each saved as commit-area-<state>-<theme>.png.
void snapStates(const char* theme) {
    CommitAreaFixture fixture(340);
    ASSERT_TRUE(applyBuiltInPaneTheme(fixture.window, theme));
    // "Gruvbox Light" becomes "Gruvbox-Light", giving commit-area-idle-Gruvbox-Light.png.
    const QString suffix = QString::fromUtf8(theme).replace(u' ', u'-');
    const auto snap = [&](const QString& state) {
        // Events run before the fit so that it measures the current content, and again after it so
        // that the new size is laid out.
        QCoreApplication::processEvents();
        fitInWindow(fixture.window, *fixture.area, 340);
        QCoreApplication::processEvents();
        return snapWidget(fixture.window, QStringLiteral("commit-area-%1-%2").arg(state, suffix));
    };
    fixture.changedRepository();
    fixture.git.model.postNotice(QStringLiteral("Fetched."), fixture.project.id);
    // Skips the fade, or the notice would be caught half transparent.
    fixture.area->finishNoticeFade();
    snap("idle");

    fixture.type("Parse empty lines");
    // Two line ends leave the blank line between subject and body.
    for (int line = 0; line < 2; ++line) QTest::keyClick(&fixture.area->messageField(), Qt::Key_Return);
    QTest::keyClicks(&fixture.area->messageField(), "The reader stopped at the first empty line of a block.");
    snap("typing");

    auto [future, fulfil] = Platform::promised<std::optional<GitRun>>();
    Platform::MainExecutor& executor = fixture.git.executor;
    // Stays suspended on the future until fulfil() is called below, which keeps the area in its
    // committing state.
    fixture.git.model.run(GitOperation::commit, fixture.project,
                          [&executor, future = future](auto, QString, GitChanges) -> SourceControlModel::Run {
                              const std::optional<GitRun> run =
                                  co_await Platform::awaited(executor, future, std::optional<GitRun>());
                              co_return run;
                          });
    snap("committing");

    QStringList output;
    for (int line = 1; line <= 30; ++line)
        output << QStringLiteral("tests/parser_test.cpp:%1: expected 3, got 4").arg(line * 7);
    output << QStringLiteral("pre-commit: 30 tests failed");
    fulfil(GitRun{1, {}, output.join(u'\n').toUtf8()});
    fixture.finish();
    ASSERT_NE(fixture.area->failureCard(), nullptr);
    snap("failure");

    fixture.click(*fixture.area->failureCard()->detailsButton());
    ASSERT_NE(fixture.area->details(), nullptr);
    QCoreApplication::processEvents();
    const QImage sheet = snapWidget(*fixture.area->details(), QStringLiteral("commit-area-details-%1").arg(suffix));
    // The image is measured in device pixels: at a ratio of 2 it is 1120 by 760, which divides
    // back to 560 by 380.
    EXPECT_EQ(sheet.size() / sheet.devicePixelRatio(), QSize(560, 380));
}

}  // namespace

TEST(CommitAreaScreenshot, IdleTypingCommittingFailedAndItsDetailsInTwoThemes) {
    for (const char* theme : {"Default Dark", "Gruvbox Light"}) {
        SCOPED_TRACE(theme);
        // A fatal assertion inside leaves only snapStates, so the next theme still runs.
        snapStates(theme);
    }
}
