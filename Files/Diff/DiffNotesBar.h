#pragma once

#include "Files/Diff/DiffBar.h"

#include <QPointer>

#include <functional>

// The bar above the diff of a target without a commit: how many review notes the diff
// carries, or a hint on how to leave one; and the layout button.
class DiffNotesBar final : public DiffBar {
    Q_OBJECT
public:
    explicit DiffNotesBar(QWidget* parent = nullptr);

    void apply(const CodeTheme& theme, DiffLayout layout, std::function<void(DiffLayout)> choose);

    QuietIconButton& layoutButton() const { return *layoutButton_; }
    QLabel& hint() const { return *hint_; }

private:
    QLabel* hintSymbol_;
    OneLineLabel* hint_;
    QuietIconButton* layoutButton_;
    DiffLayout layout_ = DiffLayout::inlineLayout;
    std::function<void(DiffLayout)> choose_;
};
