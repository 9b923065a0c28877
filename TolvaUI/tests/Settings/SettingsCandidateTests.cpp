/*
 * Covers a stored number that picks a settings form, the small switch that displays it, and the
 * tint for settings switches. The switch and the reader share one defaults store, so a change made
 * by either a direct write or a key press must show in both. Key presses are sent to an unrelated
 * widget, to see which ones the switch takes first.
 */
#include "Platform/UserDefaults.h"
#include "TolvaCore/Theme/ThemeColor.h"
#include "TolvaUI/Settings/SettingsCandidate.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Counts digits only, since a key click with modifiers also delivers the modifier keys themselves.
class KeyRecorder final : public QWidget {
public:
    KeyRecorder() { setFocusPolicy(Qt::StrongFocus); }
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_1 || event->key() == Qt::Key_2) keys.append(event->key());
    }
};

// The folder is declared first because the defaults file lies in it. Each test gets its own, so
// nothing is stored at the start.
struct Candidate : ::testing::Test {
    QTemporaryDir dir;
    Platform::UserDefaults defaults{dir.filePath("defaults.ini")};
};

}  // namespace

TEST_F(Candidate, ReadsTwoWhenAbsentAndShowsWhatIsStored) {
    EXPECT_EQ(SettingsFormCandidate::read(defaults), 2);
    SettingsCandidateSwitch label(defaults);
    EXPECT_EQ(label.text(), "2");
    defaults.setValue(SettingsFormCandidate::key, 3);
    // The same label as before the write, so it follows the store by itself.
    EXPECT_EQ(label.text(), "3");
    EXPECT_EQ(SettingsFormCandidate::read(defaults), 3);
    // A value that is no number reads as the default, 2.
    defaults.setValue(SettingsFormCandidate::key, "x");
    EXPECT_EQ(SettingsFormCandidate::read(defaults), 2);
}

TEST_F(Candidate, ControlAltDigitsAreSwallowedOnlyWhileTheSwitchShows) {
    KeyRecorder terminal;  // stands for any focused view of another window
    terminal.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&terminal));
    auto* corner = new SettingsCandidateSwitch(defaults);
    corner->show();
    // Sent to the other widget, not the switch, which must still catch it.
    QTest::keyClick(&terminal, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(SettingsFormCandidate::read(defaults), 1);
    EXPECT_EQ(corner->text(), "1");
    // Control and Alt must be held with nothing more and nothing less, so each of these goes
    // through to the widget.
    for (Qt::KeyboardModifiers others :
         {Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier,
          Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, Qt::KeyboardModifiers(Qt::ControlModifier)})
        QTest::keyClick(&terminal, Qt::Key_2, others);
    EXPECT_EQ(SettingsFormCandidate::read(defaults), 1);
    QTest::keyClick(&terminal, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(SettingsFormCandidate::read(defaults), 2);
    EXPECT_EQ(terminal.keys.size(), 3);  // only the three other combinations

    corner->hide();
    QTest::keyClick(&terminal, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(SettingsFormCandidate::read(defaults), 2);
    EXPECT_EQ(terminal.keys.size(), 4);  // reaches the view now
    delete corner;
}

TEST(SettingsSwitchTint, FollowsTheAccentWhereItStandsOutFromWhite) {
    InterfaceStyle style;
    EXPECT_EQ(settingsSwitchTint(style), std::nullopt);
    const QColor grey = QColor::fromRgbF(0.55, 0.55, 0.55);
    EXPECT_EQ(settingsSwitchTint(ThemeColor{255, 255, 255}), grey);
    EXPECT_EQ(settingsSwitchTint(ThemeColor{0, 0, 0}), QColor(0, 0, 0));
    // The ratio is white's luminance over the colour's, each plus 0.05: 1.05 / 0.89 is 1.18, too
    // close to white, so grey is used. The next colour's 1.05 / 0.76 is 1.38, enough to keep it.
    EXPECT_EQ(settingsSwitchTint(ThemeColor{236, 236, 236}), grey);                   // luminance 0.84, ratio 1.18
    EXPECT_EQ(settingsSwitchTint(ThemeColor{219, 219, 219}), QColor(219, 219, 219));  // luminance 0.71, ratio 1.38
    style.update("Default Dark");
    EXPECT_EQ(settingsSwitchTint(style), QColor("#0a84ff"));
    // The theme still has its accent, but once it is not followed there is no tint again.
    style.setFollowsThemeAccent(false);
    EXPECT_EQ(settingsSwitchTint(style), std::nullopt);
}
