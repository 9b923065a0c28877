/*
 * Checks the table that turns Mac key symbols into this platform's shortcuts, one set for general
 * use and one for the terminal, and the hints that show them within text. The first test goes
 * through the whole table for clashes, the second fixes the rule with chosen keys, and the third
 * checks what is replaced in a sentence and what is left.
 */
#include "Platform/KeyEquivalents.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Platform::KeyEquivalents;

namespace {

// The portable form does not change with platform or language, so it can be compared with fixed
// strings.
QString text(const QKeySequence& sequence) {
    return sequence.toString(QKeySequence::PortableText);
}

}  // namespace

TEST(KeyEquivalents, EveryKeyIsUniqueInBothSetsAndNoTerminalKeyIsPlainControlOrControlAlt) {
    QSet<QString> standards;
    QSet<QString> terminals;
    for (const Entry& entry : table()) {
        const QKeySequence key = standard(entry.key);
        ASSERT_FALSE(key.isEmpty()) << entry.key.toStdString();
        EXPECT_FALSE(standards.contains(text(key))) << entry.key.toStdString();
        standards << text(key);
        const QKeySequence inTerminal = terminal(entry.key);
        // Some keys have no terminal form; these must not count as duplicates of one another.
        if (inTerminal.isEmpty()) continue;
        EXPECT_FALSE(terminals.contains(text(inTerminal))) << entry.key.toStdString();
        terminals << text(inTerminal);
        // With Shift required, plain combinations such as Ctrl+C stay free for the program in the
        // terminal.
        EXPECT_TRUE(inTerminal[0].keyboardModifiers().testFlag(Qt::ShiftModifier)) << entry.key.toStdString();
    }
}

// The command symbol becomes Ctrl, and the terminal form adds Shift; where Shift is already there,
// it adds Alt instead. So ⌘N gives Ctrl+N and Ctrl+Shift+N, while ⇧⌘N gives Ctrl+Shift+N and
// Ctrl+Alt+Shift+N. By this rule ⇧⌘Q and ⌥⌘Q would share one terminal key, a clash that the
// uniqueness test reports if both enter the table.
TEST(KeyEquivalents, TheTwoSetsFollowTheRule) {
    struct Case {
        const char* key;
        const char* standard;
        const char* terminal;
    };
    const Case cases[] = {
        {"⌘N", "Ctrl+N", "Ctrl+Shift+N"},
        {"⇧⌘N", "Ctrl+Shift+N", "Ctrl+Alt+Shift+N"},
        {"⌘D", "Ctrl+D", "Ctrl+Shift+D"},
        {"⇧⌘D", "Ctrl+Shift+D", "Ctrl+Alt+Shift+D"},
        {"⌘W", "Ctrl+W", "Ctrl+Shift+W"},
        {"⌘T", "Ctrl+T", "Ctrl+Shift+T"},
        {"⇧⌘T", "Ctrl+Shift+T", "Ctrl+Alt+Shift+T"},
        {"⌘L", "Ctrl+L", "Ctrl+Shift+L"},
        {"⇧⌘L", "Ctrl+Shift+L", "Ctrl+Alt+Shift+L"},
        {"⌘C", "Ctrl+C", "Ctrl+Shift+C"},
        {"⇧⌘C", "Ctrl+Shift+C", "Ctrl+Alt+Shift+C"},
        {"⌘V", "Ctrl+V", "Ctrl+Shift+V"},
        {"⌘A", "Ctrl+A", "Ctrl+Shift+A"},
        {"⌘[", "Ctrl+[", "Ctrl+Shift+["},
        {"⇧⌘]", "Ctrl+Shift+]", "Ctrl+Alt+Shift+]"},
        {"⌘Q", "Ctrl+Q", "Ctrl+Shift+Q"},
        {"⌥⌘Q", "Ctrl+Alt+Q", "Ctrl+Alt+Shift+Q"},
        {"⌥⌘S", "Ctrl+Alt+S", "Ctrl+Alt+Shift+S"},
        {"⌘,", "Ctrl+,", "Ctrl+Shift+,"},
        {"⌘1", "Ctrl+1", "Ctrl+Shift+1"},
        // Undo, Redo and Cut stay with the terminal; a view's key has no terminal form.
        {"⌘Z", "Ctrl+Z", ""},
        {"⇧⌘Z", "Ctrl+Shift+Z", ""},
        {"⌘X", "Ctrl+X", ""},
        {"⌘↩", "Ctrl+Return", ""},
        // Not in the table.
        {"⌘K", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(standard(QString::fromUtf8(c.key))), c.standard) << c.key;
        EXPECT_EQ(text(terminal(QString::fromUtf8(c.key))), c.terminal) << c.key;
    }
}

// Symbols are replaced only where they lead up to a key, with the text around them kept, even
// directly before a comma that is the key itself. A modifier followed by a space is left as it is.
TEST(KeyEquivalents, HintsShowThisPlatformsKeysAndKeepEveryOtherCharacter) {
    const std::pair<const char*, const char*> cases[] = {
        {"⌘N", "Ctrl+N"},
        {"Press ⇧⌘C to copy", "Press Ctrl+Shift+C to copy"},
        {"⌥⌘Q quits; ⌘↩ commits", "Ctrl+Alt+Q quits; Ctrl+Return commits"},
        {"按 ⌘, 打开设置", "按 Ctrl+, 打开设置"},
        {"⇧ alone, ⌘ and a space", "⇧ alone, ⌘ and a space"},
        {"no keys", "no keys"},
        {"", ""},
    };
    for (const auto& [given, shown] : cases) EXPECT_EQ(hint(QString::fromUtf8(given)), QString::fromUtf8(shown)) << given;
}
