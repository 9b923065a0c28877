/*
 * Turns shortcuts written as Mac glyphs into Qt key sequences, in one set for ordinary focus and
 * one for a focused terminal. The table of entries is parsed once, on first use, and both sets are
 * worked out from it together, because the key one command gets depends on which others are
 * listed. Lookups then go by the glyph text, and hints in running text are rendered through the
 * same sets so that they agree with the menus.
 */
#include "Platform/Desktop/KeyEquivalents.h"

#include <QHash>

#include <optional>

namespace Platform::KeyEquivalents {

namespace {

// The command glyph becomes Ctrl, which leaves the Mac's control glyph to stand for Meta.
std::optional<Qt::KeyboardModifier> modifier(QChar glyph) {
    switch (glyph.unicode()) {
    case u'⌘': return Qt::ControlModifier;
    case u'⇧': return Qt::ShiftModifier;
    case u'⌥': return Qt::AltModifier;
    case u'⌃': return Qt::MetaModifier;
    default: return std::nullopt;
    }
}

std::optional<Qt::Key> key(QChar glyph) {
    switch (glyph.unicode()) {
    case u'↩': return Qt::Key_Return;
    case u'⌫': return Qt::Key_Backspace;
    case u'⎋': return Qt::Key_Escape;
    case u'⇥': return Qt::Key_Tab;
    case u'←': return Qt::Key_Left;
    case u'→': return Qt::Key_Right;
    case u'↑': return Qt::Key_Up;
    case u'↓': return Qt::Key_Down;
    default: break;
    }
    if (glyph.isSpace() || modifier(glyph)) return std::nullopt;
    // Upper-casing makes "⌘q" and "⌘Q" the same key; Shift comes only from its glyph.
    const QKeySequence sequence(QString(glyph.toUpper()));
    if (sequence.isEmpty()) return std::nullopt;
    return sequence[0].key();
}

// Reads modifier glyphs and one key from `text` at `position`; none unless both are there.
std::optional<QKeyCombination> parse(QStringView text, qsizetype& position) {
    // Scanning works on a copy, and `position` moves only on success, so a caller can carry on
    // from where it was. "⌥⌘S" at 0 gives Ctrl+Alt+S and leaves `position` at 3.
    Qt::KeyboardModifiers modifiers;
    qsizetype at = position;
    while (at < text.size()) {
        const auto found = modifier(text[at]);
        if (!found) break;
        modifiers |= *found;
        ++at;
    }
    // At least one modifier is required, otherwise each plain letter in a hint would read as a
    // key.
    if (!modifiers || at >= text.size()) return std::nullopt;
    const auto pressed = key(text[at]);
    if (!pressed) return std::nullopt;
    position = at + 1;
    return QKeyCombination(modifiers, *pressed);
}

std::optional<QKeyCombination> combination(QStringView key) {
    qsizetype position = 0;
    const auto parsed = parse(key, position);
    // The whole text must be one shortcut: "⌘C" followed by a space stops at 2 of 3 and is
    // refused.
    if (!parsed || position != key.size()) return std::nullopt;
    return parsed;
}

// Decides which commands keep a key while a terminal has the focus: all menu ones, and of text
// editing just copy, paste and select all. Modifiers must be exactly Ctrl, so "⇧⌘Z" or "⌥⌘F" don't
// qualify.
bool hasTerminalKey(const Entry& entry) {
    if (entry.use == Use::view) return false;
    if (entry.use == Use::menu) return true;
    const auto parsed = combination(entry.key);
    return parsed && parsed->keyboardModifiers() == Qt::ControlModifier &&
           (parsed->key() == Qt::Key_C || parsed->key() == Qt::Key_V || parsed->key() == Qt::Key_A);
}

struct Sets {
    QHash<QString, QKeyCombination> standard;
    QHash<QString, QKeyCombination> terminal;
};

// Four passes over the table, in a fixed order: collect the shifted forms, settle the standard
// keys, then place terminal keys that already have Shift, and last those without. The later passes
// read the standard set, so it must be complete before them.
const Sets& sets() {
    static const Sets built = [] {
        Sets sets;
        // The shifted forms that a terminal gives the keys without Shift.
        QList<QKeyCombination> shiftedInTerminal;
        for (const Entry& entry : table()) {
            const auto parsed = combination(entry.key);
            if (parsed && hasTerminalKey(entry) && !parsed->keyboardModifiers().testFlag(Qt::ShiftModifier))
                shiftedInTerminal << QKeyCombination(parsed->keyboardModifiers() | Qt::ShiftModifier, parsed->key());
        }
        // A key with Shift that one of those takes adds Alt in every focus, so that a key
        // means one command wherever the focus is.
        for (const Entry& entry : table()) {
            auto parsed = combination(entry.key);
            if (!parsed) continue;
            // "⌘C" takes Ctrl+Shift+C in a terminal, so "⇧⌘C" becomes Ctrl+Alt+Shift+C here. "⇧⌘K"
            // stays Ctrl+Shift+K, as the table has no "⌘K".
            if (shiftedInTerminal.contains(*parsed))
                parsed = QKeyCombination(parsed->keyboardModifiers() | Qt::AltModifier, parsed->key());
            sets.standard.insert(entry.key, *parsed);
        }
        // Items with Shift move first, so the shifted forms they leave are free.
        QList<QKeyCombination> taken;
        for (const Entry& entry : table()) {
            const auto found = sets.standard.constFind(entry.key);
            if (found == sets.standard.constEnd() || !hasTerminalKey(entry) ||
                !found->keyboardModifiers().testFlag(Qt::ShiftModifier))
                continue;
            // "⇧⌘K" gets Ctrl+Alt+Shift+K in a terminal. A key that was given Alt above, such as
            // "⇧⌘C", comes out unchanged and so is the same in both sets.
            const QKeyCombination moved(found->keyboardModifiers() | Qt::AltModifier, found->key());
            sets.terminal.insert(entry.key, moved);
            taken << moved;
        }
        for (const Entry& entry : table()) {
            const auto found = sets.standard.constFind(entry.key);
            if (found == sets.standard.constEnd() || !hasTerminalKey(entry) ||
                found->keyboardModifiers().testFlag(Qt::ShiftModifier))
                continue;
            // "⌘C" becomes Ctrl+Shift+C, which leaves plain Ctrl+C to the terminal.
            QKeyCombination shifted(found->keyboardModifiers() | Qt::ShiftModifier, found->key());
            if (taken.contains(shifted))
                shifted = QKeyCombination(shifted.keyboardModifiers() | Qt::AltModifier, shifted.key());
            sets.terminal.insert(entry.key, shifted);
            taken << shifted;
        }
        return sets;
    }();
    return built;
}

// The glyph text itself is the lookup key, so the order of modifiers matters: "⇧⌘C" is found,
// "⌘⇧C" is not and gives an empty sequence.
QKeySequence lookUp(const QHash<QString, QKeyCombination>& set, QStringView key) {
    const auto found = set.constFind(key.toString());
    return found == set.constEnd() ? QKeySequence() : QKeySequence(*found);
}

}  // namespace

// A new entry can move an existing one: adding "⌘K" as a menu item would turn the standard key of
// "⇧⌘K" into Ctrl+Alt+Shift+K.
const QList<Entry>& table() {
    static const QList<Entry> entries = {
        // Application menu.
        {QStringLiteral("⌘,"), Use::menu},
        {QStringLiteral("⌘Q"), Use::menu},
        {QStringLiteral("⌥⌘Q"), Use::menu},
        // File menu.
        {QStringLiteral("⌘N"), Use::menu},
        {QStringLiteral("⇧⌘N"), Use::menu},
        {QStringLiteral("⌘T"), Use::menu},
        {QStringLiteral("⌘D"), Use::menu},
        {QStringLiteral("⇧⌘D"), Use::menu},
        {QStringLiteral("⌘O"), Use::menu},
        {QStringLiteral("⌘J"), Use::menu},
        {QStringLiteral("⌘S"), Use::menu},
        {QStringLiteral("⌥⌘S"), Use::menu},
        {QStringLiteral("⌘W"), Use::menu},
        {QStringLiteral("⇧⌘W"), Use::menu},
        // Edit menu.
        {QStringLiteral("⌘Z"), Use::textEditing},
        {QStringLiteral("⇧⌘Z"), Use::textEditing},
        {QStringLiteral("⌘X"), Use::textEditing},
        {QStringLiteral("⌘C"), Use::textEditing},
        {QStringLiteral("⌘V"), Use::textEditing},
        {QStringLiteral("⌘A"), Use::textEditing},
        {QStringLiteral("⌘F"), Use::textEditing},
        {QStringLiteral("⌥⌘F"), Use::textEditing},
        {QStringLiteral("⌘G"), Use::textEditing},
        {QStringLiteral("⌘E"), Use::textEditing},
        {QStringLiteral("⇧⌘A"), Use::menu},
        // View menu.
        {QStringLiteral("⌘L"), Use::menu},
        {QStringLiteral("⇧⌘E"), Use::menu},
        {QStringLiteral("⇧⌘F"), Use::menu},
        {QStringLiteral("⇧⌘G"), Use::menu},
        {QStringLiteral("⇧⌘V"), Use::menu},
        {QStringLiteral("⇧⌘C"), Use::menu},
        // Git menu.
        {QStringLiteral("⇧⌘K"), Use::menu},
        {QStringLiteral("⇧⌘T"), Use::menu},
        {QStringLiteral("⌥⌘Z"), Use::menu},
        {QStringLiteral("⇧⌘L"), Use::menu},
        // Window menu.
        {QStringLiteral("⇧⌘["), Use::menu},
        {QStringLiteral("⇧⌘]"), Use::menu},
        {QStringLiteral("⌘["), Use::menu},
        {QStringLiteral("⌘]"), Use::menu},
        {QStringLiteral("⌘1"), Use::menu},
        {QStringLiteral("⌘2"), Use::menu},
        {QStringLiteral("⌘3"), Use::menu},
        {QStringLiteral("⌘4"), Use::menu},
        {QStringLiteral("⌘5"), Use::menu},
        {QStringLiteral("⌘6"), Use::menu},
        {QStringLiteral("⌘7"), Use::menu},
        {QStringLiteral("⌘8"), Use::menu},
        {QStringLiteral("⌘9"), Use::menu},
        // Views: submitting a commit message.
        {QStringLiteral("⌘↩"), Use::view},
    };
    return entries;
}

QKeySequence standard(QStringView key) { return lookUp(sets().standard, key); }

// Empty for entries without a terminal key, such as "⌘F" or "⌘↩", as well as for texts outside the
// table.
QKeySequence terminal(QStringView key) { return lookUp(sets().terminal, key); }

// Replaces each shortcut within the text and copies the rest: "Commit (⌘↩)" becomes "Commit
// (Ctrl+Return)". Shortcuts outside the table are written just as parsed, without the Alt that
// `sets` may add.
QString hint(const QString& text) {
    QString rendered;
    qsizetype position = 0;
    while (position < text.size()) {
        const qsizetype start = position;
        if (const auto parsed = parse(text, position)) {
            // A key of the table shows as the menus have it.
            const QKeySequence inTable = standard(QStringView(text).sliced(start, position - start));
            rendered += (inTable.isEmpty() ? QKeySequence(*parsed) : inTable).toString(QKeySequence::PortableText);
            continue;
        }
        // A failed parse hasn't moved `position`, so one character is copied and the scan tries
        // again after it; a lone "⌘" at the end stays as it is.
        rendered += text[position++];
    }
    return rendered;
}

}  // namespace Platform::KeyEquivalents
