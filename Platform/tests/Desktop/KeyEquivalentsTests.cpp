/*
 * Checks the table that turns Mac key symbols into this platform's keys, in one set for general
 * use and one for when a terminal has the focus. Two tests walk the whole table and look for
 * clashes within a set and between the two. The others compare fixed examples, first key by key
 * and then inside running text, where hint() replaces the symbols it finds.
 */
#include "Platform/Desktop/KeyEquivalents.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

using namespace Platform::KeyEquivalents;

namespace {

// The portable form does not change with language or platform, so it can serve as a hash key and
// be compared with literals.
QString text(const QKeySequence& sequence) { return sequence.toString(QKeySequence::PortableText); }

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
        // An empty sequence means the key has no terminal form. Several entries have none, so they
        // would count as duplicates of one another, and inTerminal[0] needs a key to be there.
        if (inTerminal.isEmpty()) continue;
        EXPECT_FALSE(terminals.contains(text(inTerminal))) << entry.key.toStdString();
        terminals << text(inTerminal);
        // Plain Ctrl and Ctrl+Alt combinations are input for the program in the terminal, as
        // Ctrl+C is its interrupt; Shift keeps the two apart.
        EXPECT_TRUE(inTerminal[0].keyboardModifiers().testFlag(Qt::ShiftModifier)) << entry.key.toStdString();
    }
}

// Ctrl+Shift+T must not be New Terminal in a terminal and Update Project elsewhere.
TEST(KeyEquivalents, AKeyMeansOneCommandWhereverTheFocusIs) {
    QHash<QString, QString> commandOf;
    for (const Entry& entry : table())
        for (const QKeySequence& key : {standard(entry.key), terminal(entry.key)}) {
            if (key.isEmpty()) continue;
            const QString shown = text(key);
            // A key not seen before falls back to the entry itself and passes, as does an entry
            // whose two forms are equal, like ⇧⌘N. Were ⇧⌘T given Ctrl+Shift+T, the map would
            // already hold ⌘T for it and the check would fail.
            const QString other = commandOf.value(shown, entry.key);
            EXPECT_EQ(other, entry.key) << shown.toStdString() << " serves " << other.toStdString() << " and "
                                        << entry.key.toStdString();
            commandOf.insert(shown, entry.key);
        }
}

// ⌘ becomes Ctrl, ⌥ Alt and ⇧ Shift, and the terminal form adds Shift. ⌘N so takes Ctrl+Shift+N in
// a terminal, which pushes ⇧⌘N on to Ctrl+Alt+Shift+N in both sets. ⇧⌘K keeps Ctrl+Shift+K, as ⌘K
// is not in the table, and adds Alt in a terminal because it has Shift already.
TEST(KeyEquivalents, TheTwoSetsFollowTheRule) {
    struct Case {
        const char* key;
        const char* standard;
        const char* terminal;
    };
    const Case cases[] = {
        {"⌘N", "Ctrl+N", "Ctrl+Shift+N"},
        {"⇧⌘N", "Ctrl+Alt+Shift+N", "Ctrl+Alt+Shift+N"},
        {"⌘D", "Ctrl+D", "Ctrl+Shift+D"},
        {"⇧⌘D", "Ctrl+Alt+Shift+D", "Ctrl+Alt+Shift+D"},
        {"⌘W", "Ctrl+W", "Ctrl+Shift+W"},
        {"⌘T", "Ctrl+T", "Ctrl+Shift+T"},
        {"⇧⌘T", "Ctrl+Alt+Shift+T", "Ctrl+Alt+Shift+T"},
        {"⌘L", "Ctrl+L", "Ctrl+Shift+L"},
        {"⇧⌘L", "Ctrl+Alt+Shift+L", "Ctrl+Alt+Shift+L"},
        {"⌘C", "Ctrl+C", "Ctrl+Shift+C"},
        {"⇧⌘C", "Ctrl+Alt+Shift+C", "Ctrl+Alt+Shift+C"},
        {"⌘V", "Ctrl+V", "Ctrl+Shift+V"},
        {"⌘A", "Ctrl+A", "Ctrl+Shift+A"},
        {"⌘[", "Ctrl+[", "Ctrl+Shift+["},
        {"⇧⌘]", "Ctrl+Alt+Shift+]", "Ctrl+Alt+Shift+]"},
        // A key with Shift that no terminal key takes stays as it is.
        {"⇧⌘K", "Ctrl+Shift+K", "Ctrl+Alt+Shift+K"},
        {"⌘Q", "Ctrl+Q", "Ctrl+Shift+Q"},
        {"⌥⌘Q", "Ctrl+Alt+Q", "Ctrl+Alt+Shift+Q"},
        {"⌥⌘S", "Ctrl+Alt+S", "Ctrl+Alt+Shift+S"},
        {"⌘,", "Ctrl+,", "Ctrl+Shift+,"},
        {"⌘1", "Ctrl+1", "Ctrl+Shift+1"},
        // Undo, Redo and Cut stay with the terminal; a view's key has no terminal form.
        {"⌘Z", "Ctrl+Z", ""},
        {"⇧⌘Z", "Ctrl+Shift+Z", ""},
        {"⌘X", "Ctrl+X", ""},
        // So do the searching keys; Find Previous shares Show Changes' key and its terminal form.
        {"⌘F", "Ctrl+F", ""},
        {"⌥⌘F", "Ctrl+Alt+F", ""},
        {"⌘G", "Ctrl+G", ""},
        {"⌘E", "Ctrl+E", ""},
        {"⇧⌘G", "Ctrl+Shift+G", "Ctrl+Alt+Shift+G"},
        {"⌘↩", "Ctrl+Return", ""},
        // Not in the table.
        {"⌘K", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(standard(QString::fromUtf8(c.key))), c.standard) << c.key;
        EXPECT_EQ(text(terminal(QString::fromUtf8(c.key))), c.terminal) << c.key;
    }
}

TEST(KeyEquivalents, HintsShowThisPlatformsKeysAndKeepEveryOtherCharacter) {
    // A key in the table shows its standard form, so ⇧⌘C gains Alt; one outside it, like ⇧⌘J, is
    // spelled out symbol by symbol. A modifier with no key right after it stays as written.
    const std::pair<const char*, const char*> cases[] = {
        {"⌘N", "Ctrl+N"},
        {"Press ⇧⌘C to switch", "Press Ctrl+Alt+Shift+C to switch"},
        {"Press ⇧⌘K to push", "Press Ctrl+Shift+K to push"},
        {"Not in the table: ⇧⌘J", "Not in the table: Ctrl+Shift+J"},
        {"⌥⌘Q quits; ⌘↩ commits", "Ctrl+Alt+Q quits; Ctrl+Return commits"},
        {"按 ⌘, 打开设置", "按 Ctrl+, 打开设置"},
        {"⇧ alone, ⌘ and a space", "⇧ alone, ⌘ and a space"},
        {"no keys", "no keys"},
        {"", ""},
    };
    for (const auto& [given, shown] : cases)
        EXPECT_EQ(hint(QString::fromUtf8(given)), QString::fromUtf8(shown)) << given;
}
