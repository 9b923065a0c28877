// Keyboard and text input of the terminal surface view, and its Edit actions.

#include "Terminal/Surface/TerminalPasteboard.h"
#include "Terminal/Surface/TerminalSurfaceView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

#include <cstring>

namespace {

// Letters, digits and function keys are mapped by their distance from the start of their range, so
// both enums must list these in the same unbroken order: Key_C is 2 past Key_A and becomes
// vt::Key::A plus 2. A key outside the ranges and the table, such as punctuation, is UNIDENTIFIED
// and has to be told apart by its text and codepoint.
vt::Key physicalKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<vt::Key>(static_cast<int>(vt::Key::A) + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<vt::Key>(static_cast<int>(vt::Key::DIGIT_0) + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return static_cast<vt::Key>(static_cast<int>(vt::Key::F1) + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return vt::Key::ENTER;
    case Qt::Key_Escape: return vt::Key::ESCAPE;
    // Qt names Shift+Tab Key_Backtab, yet it is the same physical key; the Shift travels in the
    // modifiers.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return vt::Key::TAB;
    case Qt::Key_Space: return vt::Key::SPACE;
    case Qt::Key_Backspace: return vt::Key::BACKSPACE;
    case Qt::Key_Up: return vt::Key::ARROW_UP;
    case Qt::Key_Down: return vt::Key::ARROW_DOWN;
    case Qt::Key_Left: return vt::Key::ARROW_LEFT;
    case Qt::Key_Right: return vt::Key::ARROW_RIGHT;
    case Qt::Key_Home: return vt::Key::HOME;
    case Qt::Key_End: return vt::Key::END;
    case Qt::Key_PageUp: return vt::Key::PAGE_UP;
    case Qt::Key_PageDown: return vt::Key::PAGE_DOWN;
    case Qt::Key_Insert: return vt::Key::INSERT;
    case Qt::Key_Delete: return vt::Key::DELETE;
    default: return vt::Key::UNIDENTIFIED;
    }
}

// In this range Qt's key codes equal the ASCII characters, which lets the callers turn a key
// straight into a QChar. Arrows, Return and the like have far higher codes and fall out.
bool isLatinKey(int key) { return key >= 0x20 && key <= 0x7e; }

// The character of the key with Shift only, as the keyboard prints it (Qt names letters in
// capitals).
QString characterWithoutControl(const QKeyEvent& event) {
    const int key = event.key();
    if (!isLatinKey(key)) return {};
    const QChar c(key);
    // Key_A gives "a", or "A" with Shift; digits and punctuation have no lower case and stay as
    // they are.
    return (event.modifiers() & Qt::ShiftModifier) ? QString(c) : QString(c.toLower());
}

// The text the engine gets: a control character (Ctrl+C gives U+0003) becomes the key's own
// character, which the engine then encodes with the modifiers.
QString engineText(const QKeyEvent& event) {
    const QString text = event.text();
    // For Ctrl+C the text is U+0003 and the key 0x43, so the result is "c". Return's "\r" is a
    // control character too, but its key is not a Latin one, so the text comes out empty and the
    // keycode alone describes it.
    if (text.size() == 1 && text.at(0).unicode() < 0x20) return characterWithoutControl(event);
    return text;
}

// Shift is ignored here: Key_A gives 'a' (0x61) whether or not it is held. Keys without a
// character, the arrows for one, give 0.
char32_t unshiftedCodepoint(const QKeyEvent& event) {
    const int key = event.key();
    if (isLatinKey(key)) return QChar(key).toLower().unicode();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return U'\r';
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return U'\t';
    case Qt::Key_Escape: return 0x1b;
    case Qt::Key_Backspace: return 0x7f;
    default: return 0;
    }
}

// What a plain key reports to the session: Return, Escape, Space, a letter or a digit.
std::optional<QString> keyPressName(const QKeyEvent& event) {
    // A held key is reported once, for its first press. Shift is not in the list, so Shift+A still
    // reports, as "A".
    if (event.isAutoRepeat() || (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return std::nullopt;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("\r");
    case Qt::Key_Escape: return QStringLiteral("\x1b");
    case Qt::Key_Space: return QStringLiteral(" ");
    default: break;
    }
    const QString c = characterWithoutControl(event);
    if (c.size() == 1 && c.at(0).isLetterOrNumber()) return c;
    return std::nullopt;
}

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_AltGr;
}

// The right-hand modifier key an X11 scan code names, 0 for the others.
te::Mods rightSideOf(quint32 scanCode) {
    switch (scanCode) {
    case 62: return te::MODS_SHIFT_RIGHT;
    case 105: return te::MODS_CTRL_RIGHT;
    case 108: return te::MODS_ALT_RIGHT;
    case 134: return te::MODS_SUPER_RIGHT;
    default: return 0;
    }
}

// Super is the answer for whatever is not named, so this may be asked only about keys that
// isModifierKey() accepts, as modifierKey() does.
te::Mods modifierBit(int key) {
    switch (key) {
    case Qt::Key_Shift: return te::MODS_SHIFT;
    case Qt::Key_Control: return te::MODS_CTRL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return te::MODS_ALT;
    default: return te::MODS_SUPER;
    }
}

// Masking with these drops Qt's other flags, such as the keypad one, which would otherwise upset
// the comparisons with an exact set of modifiers.
constexpr Qt::KeyboardModifiers chordModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

}  // namespace

// Needs a live surface: a key that the first two rules don't settle is put to the engine,
// described as sendKey() would describe it, and taken if the engine has a binding for it.
bool TerminalSurfaceView::takesShortcut(const QKeyEvent& event) const {
    const Qt::KeyboardModifiers held = event.modifiers() & chordModifiers;
    // Plain Ctrl and Ctrl+Alt keys are the terminal's; Ctrl+Shift ones are the menus'. F10, which
    // opens the menus elsewhere, is its program's (a file manager's or a monitor's Quit).
    if ((held & Qt::ControlModifier) && !(held & (Qt::ShiftModifier | Qt::MetaModifier))) return true;
    if (event.key() == Qt::Key_F10 && !held) return true;
    const QByteArray text = engineText(event).toUtf8();
    te::KeyInput input;
    input.mods = mods(event.modifiers());
    input.keycode = physicalKey(event.key());
    input.text = text.constData();
    input.unshifted_codepoint = unshiftedCodepoint(event);
    return surface_->key_is_binding(input);
}

void TerminalSurfaceView::sendKey(const QKeyEvent& event, te::KeyAction action, bool withText, bool composing) {
    // The input holds just a pointer into these bytes, so they must live until key() has returned.
    const QByteArray text = withText ? engineText(event).toUtf8() : QByteArray();
    te::KeyInput input;
    input.action = action;
    input.mods = mods(event.modifiers());
    // Only Shift goes into the text Qt gives; the engine applies the others itself.
    input.consumed_mods = input.mods & te::MODS_SHIFT;
    input.keycode = physicalKey(event.key());
    // A control character is left to the engine, which encodes the key.
    input.text = !text.isEmpty() && static_cast<unsigned char>(text.at(0)) >= 0x20 ? text.constData() : nullptr;
    input.unshifted_codepoint = unshiftedCodepoint(event);
    input.composing = composing;
    surface_->key(input);
}

// Types text that no single key stands for, such as an input method's commit. No keycode or
// modifiers are set, and no release follows.
void TerminalSurfaceView::sendTextKey(const QString& text) {
    if (!surface_ || text.isEmpty()) return;
    const QByteArray bytes = text.toUtf8();
    te::KeyInput input;
    input.action = te::KEY_PRESS;
    input.text = bytes.constData();
    surface_->key(input);
}

// Turns Ctrl+V into a file hand-over when the clipboard holds files, the view has a file handler
// and an agent is in the foreground. False means nothing was done and the key should go on to the
// program as usual.
bool TerminalSurfaceView::pastesImageToAgent(const QKeyEvent& event) {
    if (event.isAutoRepeat() || !markedText_.isEmpty()) return false;
    if ((event.modifiers() & chordModifiers) != Qt::ControlModifier || event.key() != Qt::Key_V) return false;
    if (!onFileDrop || !source_.isAgentInForeground()) return false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const auto files = data ? TerminalPasteboard::pastedFiles(*data) : std::nullopt;
    if (!files) return false;
    // The program never saw this press, so its repeats and its release must be held back as well.
    // Setting it before the callback also covers a release that arrives while the callback runs.
    swallowedKeyUp_ = event.key();
    onFileDrop(*files);
    return true;
}

// True for every modifier key, even when nothing was sent, so that the callers go no further with
// it.
bool TerminalSurfaceView::modifierKey(const QKeyEvent& event, bool pressed) {
    if (!isModifierKey(event.key())) return false;
    // Qt gives left and right the same key, so the scan code decides. This runs before the check
    // below, because a side pressed or let go during composition must still be recorded.
    if (const te::Mods side = rightSideOf(event.nativeScanCode())) {
        if (pressed)
            rightSides_ |= side;
        else
            rightSides_ &= static_cast<te::Mods>(~side);
    }
    if (!surface_ || !markedText_.isEmpty()) return true;
    te::KeyInput input;
    input.action = pressed ? te::KEY_PRESS : te::KEY_RELEASE;
    input.mods = mods(event.modifiers());
    // Qt reports the modifiers from before the key; the key's own bit follows the key.
    const te::Mods bit = modifierBit(event.key());
    // The right-hand bits lie six places above the plain ones. Right Ctrl has just put
    // MODS_CTRL_RIGHT into rightSides_, so both bits are added; left Ctrl on its own adds
    // MODS_CTRL only.
    if (pressed) input.mods |= bit | (rightSides_ & (bit << 6));
    input.consumed_mods = input.mods & te::MODS_SHIFT;
    surface_->key(input);
    return true;
}

void TerminalSurfaceView::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (modifierKey(*event, true) || !surface_) return;
    if (event->isAutoRepeat() && swallowedKeyUp_ == event->key()) return;
    // Ctrl+Shift chords are menu commands; one no menu took does nothing.
    const Qt::KeyboardModifiers held = event->modifiers() & chordModifiers;
    // Just the letters are dropped; Ctrl+Shift with a digit or an arrow still goes to the engine.
    if ((held & Qt::ControlModifier) && (held & Qt::ShiftModifier) && event->key() >= Qt::Key_A &&
        event->key() <= Qt::Key_Z)
        return;
    if (pastesImageToAgent(*event)) return;
    // Keys typed into a composition are not reported, since they belong to the input method.
    if (markedText_.isEmpty())
        if (const auto name = keyPressName(*event)) emit onKeyPress(*name);
    const te::KeyAction action = event->isAutoRepeat() ? te::KEY_REPEAT : te::KEY_PRESS;
    const bool composing = !markedText_.isEmpty();
    // While the input method composes, a control key (Return, say) is its own.
    const QString text = event->text();
    // Keys without text, such as arrows, pass this test and reach the engine marked as composing.
    if (composing && text.size() == 1 && text.at(0).unicode() < 0x20) return;
    sendKey(*event, action, true, composing);
}

void TerminalSurfaceView::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    // A held key can produce releases between its repeats; the engine gets only the final one.
    if (modifierKey(*event, false) || !surface_ || event->isAutoRepeat()) return;
    if (swallowedKeyUp_ == event->key()) {
        swallowedKeyUp_.reset();
        return;
    }
    sendKey(*event, te::KEY_RELEASE, false, false);
}

// Hands the engine the text being composed. With none, a null text of length 0 removes what it
// shows, but only if the caller asks for that.
void TerminalSurfaceView::syncPreedit(bool clearIfNeeded) {
    if (!surface_) return;
    if (!markedText_.isEmpty()) {
        const QByteArray bytes = markedText_.toUtf8();
        surface_->preedit(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    } else if (clearIfNeeded) {
        surface_->preedit(nullptr, 0);
    }
}

void TerminalSurfaceView::inputMethodEvent(QInputMethodEvent* event) {
    event->accept();
    if (const QString commit = event->commitString(); !commit.isEmpty()) {
        // The composed text leaves the screen before the commit is typed, or both would show at
        // once. After a commit with an empty preedit string the comparison below finds nothing
        // changed and sends no second update.
        if (!markedText_.isEmpty()) {
            markedText_.clear();
            syncPreedit(true);
        }
        sendTextKey(commit);
    }
    if (event->preeditString() != markedText_) {
        markedText_ = event->preeditString();
        syncPreedit(true);
    }
}

QRect TerminalSurfaceView::imeRect() const {
    double x = 0, y = 0, w = cellSize_.width(), h = cellSize_.height();
    if (surface_) surface_->ime_point(&x, &y, &w, &h);
    // Without a surface this is one cell at the origin. Rounding goes outwards: x 10.4 with width
    // 8.4 ends at 18.8 and becomes x 10, width 9.
    return QRectF(x, y, w, std::max(h, cellSize_.height())).toAlignedRect();
}

QVariant TerminalSurfaceView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return imeRect();
    // The input method is shown no editable text, so the cursor and anchor stay at 0 to match the
    // empty surrounding text.
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: return 0;
    case Qt::ImSurroundingText: return QString();
    case Qt::ImCurrentSelection: {
        te::Text selection;
        if (!surface_ || !surface_->read_selection(&selection)) return QString();
        // The engine's text is copied into the QString first, because free_text() gives its buffer
        // back.
        const QString text = QString::fromUtf8(selection.text, static_cast<qsizetype>(selection.text_len));
        surface_->free_text(&selection);
        return text;
    }
    default: return QWidget::inputMethodQuery(query);
    }
}

// Edit actions.

void TerminalSurfaceView::bindingAction(const char* name) {
    if (surface_) surface_->binding_action(name, std::strlen(name));
}

void TerminalSurfaceView::copy() { bindingAction("copy_to_clipboard"); }

void TerminalSurfaceView::selectAll() { bindingAction("select_all"); }

void TerminalSurfaceView::scrollToBottom() { bindingAction("scroll_to_bottom"); }

// Files go to the file handler if there is one, else their local paths are typed, escaped, into
// the terminal. Anything else on the clipboard is left to the engine's own paste.
void TerminalSurfaceView::paste() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const auto files = data ? TerminalPasteboard::pastedFiles(*data) : std::nullopt;
    if (!files) return bindingAction("paste_from_clipboard");
    if (onFileDrop) return onFileDrop(*files);
    QStringList paths;
    for (const QUrl& file : *files) paths << file.toLocalFile();
    sendText(TerminalPasteboard::escapedPathList(paths));
}
