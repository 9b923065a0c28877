#pragma once

#include "TolvaUI/Composer/BoundTextView.h"

#include <QUuid>

#include <optional>

// The commit message editor: Ctrl+Return submits, its height follows its text from three lines
// to ten (it scrolls beyond), a new focus token takes the keyboard focus once, and a disabled
// field can be neither edited nor selected and keeps its text in the secondary colour.
class CommitMessageField final : public BoundTextView {
    Q_OBJECT
public:
    static constexpr int inset = 5;
    static constexpr int linePadding = 1;
    static constexpr int minimumLines = 3;
    static constexpr int maximumLines = 10;
    static constexpr int unproposedWidth = 240;

    explicit CommitMessageField(QWidget* parent = nullptr);

    void setFieldEnabled(bool enabled);
    bool isFieldEnabled() const { return !isReadOnly(); }
    // A token not acted on before takes the focus, on the next turn of the event loop, when the
    // field is shown by then; either way it is never acted on again.
    void requestFocus(const std::optional<QUuid>& token);

protected:
    bool event(QEvent* event) override;

private:
    void shade();
    std::optional<QUuid> appliedFocus_;
};
