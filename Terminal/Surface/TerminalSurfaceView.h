#pragma once

// The widget that owns one terminal engine surface: it hands the engine its size, scale,
// visibility and focus, and passes on keys, text input, mouse, drops and typed text.
// The owner (the terminal session) holds it, installs its callbacks and frees its surface
// before dropping it; a host widget only borrows it for display.

#include "Platform/TermEngine.h"
#include "Terminal/Surface/X11DirectPaint.h"
#include "TolvaUI/Controls/AlertPresenter.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QMimeData;

// The engine's modifier bits for Qt's modifiers; `rightSides` holds the MODS_*_RIGHT bits of
// the modifier keys held on the right.
te::Mods ghosttyMods(Qt::KeyboardModifiers modifiers, te::Mods rightSides = 0);

class TerminalSurfaceView : public QWidget {
    Q_OBJECT

public:
    // What the view asks its owner; left out, no agent is in the foreground.
    class Source {
    public:
        virtual ~Source() = default;
        virtual bool isAgentInForeground() const { return false; }

        // The source that answers nothing.
        static Source& none();
    };

    // Runs `command` (none: the user's login shell) in `workingDirectory` with `environment`
    // added to the application's. Without the engine, or when the surface cannot start, the
    // view stays empty: surface() is null. The source outlives the view's surface.
    TerminalSurfaceView(const QUrl& workingDirectory, const QMap<QString, QString>& environment,
                        const std::optional<QString>& command, Source& source = Source::none());
    ~TerminalSurfaceView() override;

    // While one is held, views keep their new sizes to themselves and hand them on once the last
    // goes: the window is moving a terminal through panes it only passes, whose sizes are not its own.
    class SizeHold {
    public:
        SizeHold();
        ~SizeHold();
        SizeHold(const SizeHold&) = delete;
        SizeHold& operator=(const SizeHold&) = delete;
    };

    te::Surface* surface() const { return surface_.get(); }
    // Types the text into the terminal.
    void sendText(const QString& text);
    // Releases the surface; afterwards the view is an empty one. Freeing again does nothing.
    void freeSurface();
    // Shows the alert window-modally on the view's window and reports whether its first button was
    // chosen. False, showing nothing, without a window or while an alert of this view is up.
    bool presentAlert(const Alert& alert, std::function<void(bool allowed)> completion);
    // Whether the view is shown in a window.
    bool isInWindow() const;
    // Takes the keyboard focus, now when shown or else as it shows; until another terminal
    // takes the focus, the other terminals of its window no longer take it by showing again.
    void requestFocus();

    // The Edit menu's actions and the two scroll commands.
    void copy();
    void paste();
    void selectAll();
    void scrollToBottom();

    // Set by the runtime from the engine's reports.
    QSizeF cellSize() const { return cellSize_; }
    void setCellSize(const QSizeF& size) { cellSize_ = size; }
    Qt::CursorShape pointerShape() const { return pointerShape_; }
    void setPointerShape(Qt::CursorShape shape);
    // Hides the pointer over the view until it moves.
    void hidePointerUntilMoved();
    // The engine's way to repaint only what changed on the screen: at once (a key's echo), or
    // with the window's next paint.
    Q_INVOKABLE void updateRegion(const QRegion& region, bool now);

    // Terminals on remote machines only: dropped and pasted files go here instead of being typed.
    std::function<void(const QList<QUrl>& files)> onFileDrop;

signals:
    void onExit();
    void onDirectoryChange(const QUrl& directory);
    void onTitleChange(const QString& title);
    void onCommandFinish(std::optional<std::int16_t> exitCode);
    void onProgressChange(bool active);
    void onKeyPress(const QString& key);
    void onCopy();
    void onOpenLink(const QString& link);
    void onHoverLink(const std::optional<QString>& link);
    void onVisibilityChange(bool visible);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    // Sizes wait until the layout has settled: each pass that places a split or the side
    // panel would otherwise reach the program as a size of its own.
    void updateSize();
    // The views whose sizes wait for the holds to go, while any is held.
    static int& sizeHolds();
    static QList<QPointer<TerminalSurfaceView>>& heldSizes();
    void applySize();
    void updateScale();
    void setFocused(bool focused);
    void setVisibility(bool visible);
    // The terminal last asked to take the focus.
    static QPointer<TerminalSurfaceView>& requested();
    // Whether the engine took the button.
    bool mouseButton(const QMouseEvent& event, te::MouseState state);
    te::Mods mods(Qt::KeyboardModifiers modifiers) const;
    // Whether the terminal takes the key before any shortcut.
    bool takesShortcut(const QKeyEvent& event) const;
    bool pastesImageToAgent(const QKeyEvent& event);
    void sendKey(const QKeyEvent& event, te::KeyAction action, bool withText, bool composing);
    void sendTextKey(const QString& text);
    bool modifierKey(const QKeyEvent& event, bool pressed);
    void syncPreedit(bool clearIfNeeded);
    void bindingAction(const char* name);
    QRect imeRect() const;

    Source& source_;
    std::unique_ptr<te::Surface> surface_;
    QString markedText_;
    std::optional<int> swallowedKeyUp_;
    bool focused_ = false;
    bool visible_ = false;
    QSizeF cellSize_;
    Qt::CursorShape pointerShape_ = Qt::IBeamCursor;
    std::optional<Alert> presentedAlert_;
    te::Mods rightSides_ = 0;
    double scale_ = 0;
    bool sizeAsked_ = false, sized_ = false;
    bool pointerHidden_ = false;
    X11DirectPaint directPaint_;
};
