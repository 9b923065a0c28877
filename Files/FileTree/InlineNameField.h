#pragma once

#include "Platform/Desktop/LocalEventMonitor.h"

#include <QLineEdit>
#include <QString>

#include <functional>
#include <memory>

// The one-line field in which a name is typed inside a tree row. Once in a window it takes the
// focus and selects the name (for files perhaps without the extension); it ends once, in a
// later turn of the event loop: Return or a click outside commits the text as typed, Escape
// cancels. A click just right of it, where the row's Done and Cancel buttons sit, does not end
// it by itself.
class InlineNameField final : public QLineEdit {
    Q_OBJECT
public:
    // The strip right of the field that holds the row's buttons.
    static constexpr int buttonsStrip = 52;
    static constexpr int horizontalSlop = 6;
    static constexpr int verticalSlop = 4;

    InlineNameField(const QString& initial, bool selectsStem, std::function<void(const QString&)> commit,
                    std::function<void()> cancel, QWidget* parent = nullptr);
    ~InlineNameField() override;

    // The length selected first: the name without its extension when asked, else all of it.
    static int stemLength(const QString& name, bool selectsStem);
    void handleClick(const QWidget* window, const QPoint& globalPosition);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void beginEditing();
    void finish(std::function<void()> ending);

    bool selectsStem_;
    std::function<void(const QString&)> commit_;
    std::function<void()> cancel_;
    bool finished_ = false;
    bool endedByClick_ = false;
    bool isEditing_ = false;
    std::unique_ptr<Platform::LocalEventMonitor> monitor_;
};
