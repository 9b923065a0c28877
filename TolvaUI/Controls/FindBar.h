#pragma once

#include "TolvaCore/Theme/CodeTheme.h"

#include <QColor>
#include <QList>
#include <QPalette>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QAbstractScrollArea;
class QLineEdit;
class QPlainTextEdit;
class QTextDocument;

// The find bar of a text view, over its top right corner. Ctrl+F in the view opens it with
// the selection as the search text; the matches are marked as the text is typed (ignoring
// case) and the first at or after the place the search began is selected; Enter and
// Shift+Enter go to the next and previous match, wrapping around; Escape closes it and gives
// the focus back to the view, the current match left selected. The view stays its owner.
class FindBar final : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QPlainTextEdit& view);
    explicit FindBar(QTextEdit& view);

    // The bar in the theme's colours, the matches in its yellow.
    void applyTheme(const CodeTheme& theme);

    void open();
    void close();
    void findNext();
    void findPrevious();

    QLineEdit& field() const { return *field_; }
    // Document positions and lengths of the matches, in text order.
    const QList<std::pair<int, int>>& matches() const { return matches_; }

    static constexpr int widest = 320;
    static constexpr int inset = 8;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the bar needs of a text view; the two kinds of view share no base that has it.
    struct Target {
        QAbstractScrollArea* view;
        std::function<QTextDocument*()> document;
        std::function<QTextCursor()> cursor;
        std::function<void(const QTextCursor&)> setCursor;
        std::function<void(const QList<QTextEdit::ExtraSelection>&)> setMarks;
    };
    template <typename View>
    static Target targetOf(View& view);
    explicit FindBar(Target target);

    void place();
    void search();
    // Selects the match, or nothing when there is none.
    void select(std::optional<int> index);
    void mark();
    void showFoundSelection();
    void setViewPalette(const QPalette& palette);
    void scheduleSearch();

    Target target_;
    QLineEdit* field_;
    QList<std::pair<int, int>> matches_;
    std::optional<int> current_;
    // Where the typed text is looked for first.
    int origin_ = 0;
    bool isSearchScheduled_ = false;
    // The palette the view's owner set, none when it follows its window's; the bar's found
    // selection stands in for it while the bar is open.
    std::optional<QPalette> ownPalette_;
    bool isSettingPalette_ = false;
    QColor background_;
    QColor border_;
    QColor matchFill_;
    QColor currentFill_;
    QColor currentInk_;
};
