#pragma once

#include "Files/Diff/DiffBar.h"
#include "Files/Documents/DocumentTarget.h"
#include "TolvaUI/Controls/QuietIconButton.h"

#include <QPointer>

#include <functional>
#include <optional>

class QLabel;

// The bar over the diff of a commit or of one file of it: which commit it is (short hash,
// subject, author and date; for a whole commit also the rest of the message) and, over a
// shown diff, the layout button.
class CommitDiffBar final : public DiffBar {
    Q_OBJECT
public:
    static constexpr int bodyLines = 8;
    static constexpr int wholeCommitPadding = 8;
    static constexpr int detailSpacing = 4;
    static constexpr double hashPoints = 12;

    explicit CommitDiffBar(QWidget* parent = nullptr);

    // Without a layout (the empty states) the bar has no layout button; `choose` takes the
    // layout a press picks.
    void apply(const CommitReference& commit, bool isWholeCommit, const CodeTheme& theme,
               std::optional<DiffLayout> layout, std::function<void(DiffLayout)> choose);

    QuietIconButton* layoutButton() const { return layoutButton_; }
    static QString shortHash(const QString& hash);
    static QString tooltipDate(const QDateTime& date);
    static QString detailDate(const QDateTime& date);

private:
    QLabel* label(const QString& text, const QColor& colour);
    QLabel* hashLabel(const QString& hash);
    void clear();

    QPointer<QuietIconButton> layoutButton_;
};
