/*
 * Builds failure cards and detail sheets from GitFailure values made in the test and reads back
 * what they show: labels, buttons, tooltips and the clipboard. The card decides from the details
 * alone whether it offers a details button, and the sheet falls back to the message when there are
 * no details. The widgets are created anew for each case, so no state passes between cases.
 */
#include "Files/Changes/FailureCard.h"
#include "Files/Changes/FailureDetails.h"
#include "TolvaUI/Controls/QuietIconButton.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The message is fixed so that tests can compare it as a literal, while operation, details and
// hint vary.
GitFailure failure(GitOperation operation, const QString& details, std::optional<QString> hint = std::nullopt) {
    return {operation, QStringLiteral("error: the message"), details, std::move(hint)};
}

// Gathers the texts of labels at any depth in the card, in the order findChildren returns them.
// The title test compares the whole list, so an extra label or another order of creation fails it.
QStringList texts(const QWidget& card) {
    QStringList shown;
    for (const QLabel* label : card.findChildren<QLabel*>())
        if (!label->text().isEmpty()) shown << label->text();
    return shown;
}

}  // namespace

TEST(FailureCard, LongDetailsAreMoreThanThreeLinesOrThreeHundredCharacters) {
    const QString e = QStringLiteral("e\u0301");  // one character of two code units
    struct Case {
        const char* name;
        QString details;
        bool isLong;
    };
    // Cases sit on both sides of each limit. The decomposed e repeated 300 times is 600 code units
    // but still 300 characters, so counting with QString::size() would wrongly make it long.
    const Case cases[] = {
        {"empty", "", false},
        {"three lines", "one\ntwo\nthree", false},
        {"four lines", "one\ntwo\nthree\nfour", true},
        {"blank lines are not counted", "one\n\n\ntwo\r\n\r\nthree\n", false},
        {"every kind of line break", "one\rtwo\vthree\ffour", true},
        {"next line and the separators", QStringLiteral("one\u0085two\u2028three\u2029four"), true},
        {"carriage return and line feed is one break", "one\r\ntwo\r\nthree", false},
        {"300 characters", QString(300, u'x'), false},
        {"301 characters", QString(301, u'x'), true},
        {"300 characters of two code units", e.repeated(300), false},
        {"301 characters of two code units", e.repeated(301), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailureCard::hasLongDetails(c.details), c.isLong);
        FailureCard card(failure(GitOperation::commit, c.details), [] {}, [] {});
        // The button pointer is null for short details, so callers have to test it before use.
        EXPECT_EQ(card.detailsButton() != nullptr, c.isLong);
    }
}

TEST(FailureCard, ShowsTheTitleTheHintAndTheMessage) {
    struct Case {
        GitOperation operation;
        std::optional<QString> hint;
        QStringList shown;
    };
    const Case cases[] = {
        {GitOperation::initialize, std::nullopt, {"Couldn't Initialize the Repository", "error: the message"}},
        {GitOperation::pull, "Pull first.", {"Update Failed", "Pull first.", "error: the message"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.front().toStdString());
        int dismissed = 0;
        // The last callback is the dismiss one, and it counts its calls so that a click reported
        // twice would fail too.
        FailureCard card(failure(c.operation, "", c.hint), [] {}, [&] { ++dismissed; });
        EXPECT_EQ(texts(card), c.shown);
        EXPECT_EQ(card.dismissButton().toolTip(), "Dismiss");
        card.show();
        QTest::mouseClick(&card.dismissButton(), Qt::LeftButton);
        EXPECT_EQ(dismissed, 1);
    }
}

TEST(FailureCard, TheMessageShowsAtMostThreeLines) {
    GitFailure many = failure(GitOperation::push, "");
    many.message = QStringLiteral("1\n2\n3\n4\n5\n6");
    FailureCard card(many, [] {}, [] {});
    card.resize(300, 200);
    card.show();
    // Six lines would need twice this height. The bound comes from the label's own font metrics,
    // which keeps it independent of the font installed.
    EXPECT_LE(card.message().height(), 3 * card.message().fontMetrics().lineSpacing());
    EXPECT_TRUE(card.message().textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST(FailureDetails, WithoutDetailsTheSheetAndCopyUseTheMessage) {
    FailureDetails sheet(failure(GitOperation::fetch, ""));
    EXPECT_EQ(sheet.text().toPlainText(), "error: the message");
    EXPECT_TRUE(sheet.text().isReadOnly());
    sheet.show();
    QTest::mouseClick(&sheet.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "error: the message");
    // Copying has to leave the sheet open, while OK hides it.
    EXPECT_TRUE(sheet.isVisible());
    QTest::mouseClick(&sheet.okButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
}
