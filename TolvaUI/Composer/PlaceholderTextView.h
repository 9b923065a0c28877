#pragma once

#include "TolvaCore/Chat/ChatAttachment.h"

#include <QPlainTextEdit>

#include <functional>
#include <vector>

// A plain text view that draws a placeholder while it is empty, reports every change of an
// input method's composition, sends on Ctrl+Return, and hands files and pictures pasted
// into it to its owner instead of inserting them. It knows nothing of chats.
class PlaceholderTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PlaceholderTextView(QWidget* parent = nullptr);

    // Drawn in the empty view.
    void setPlaceholder(const QString& placeholder);
    const QString& placeholder() const { return placeholder_; }

    // Offered the attachments of a paste; true means they were taken and nothing else is
    // pasted. A text that would make the view too long to edit comfortably is offered as a
    // file. Without it a paste inserts text as usual.
    void setOnPasteFiles(std::function<bool(std::vector<ChatAttachment>)> hook) { onPasteFiles_ = std::move(hook); }
    // An input method's composition is open.
    bool hasMarkedText() const;

signals:
    // Ctrl+Return, consumed whether or not anyone listens.
    void onCommandReturn();
    // The composition was set, changed, committed or cancelled.
    void onMarkedTextChange();
    // A pasted text too long to type was too large to attach as well: nothing was pasted.
    void onPasteTooLarge(const QString& fileName);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static bool isCommandReturn(const QKeyEvent& event);
    QString placeholder_;
    std::function<bool(std::vector<ChatAttachment>)> onPasteFiles_;
};
