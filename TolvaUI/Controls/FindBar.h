#pragma once

#include "TolvaCore/Theme/CodeTheme.h"
#include "TolvaUI/Controls/TextReplacement.h"
#include "TolvaUI/Controls/TextSearch.h"

#include <QColor>
#include <QList>
#include <QPalette>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractScrollArea;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextDocument;

// The find bar of a text view, along its top edge: the view's text starts below it while it
// is open. Ctrl+F in the view opens it with the selection, or else the last text searched in
// any view, as the search text; the matches are found as the text is typed (ignoring case),
// a slice at a time, and the first at or after the place the search began is selected; the
// matches in sight are marked and the count shows once it is known. Enter and Shift+Enter
// go to the next and previous match, wrapping around, and so do Ctrl+G and Shift+Ctrl+G,
// also with the bar closed; Escape closes it and gives the focus back to the view, the
// current match left selected. An editable view's bar replaces too. The view stays its owner.
class FindBar final : public QWidget {
    Q_OBJECT
public:
    // Gives the view's text the room the open bar takes at its top.
    using TopMargin = std::function<void(int height)>;

    FindBar(QPlainTextEdit& view, TopMargin setTopMargin);
    FindBar(QTextEdit& view, TopMargin setTopMargin);

    // The bar's commands as the Edit menu offers them, with their keys in the shortcut table.
    struct Command {
        QString id;
        QString title;
        QString key;
        void (FindBar::*run)();
        // Offered only by a bar that replaces.
        bool replaces;
    };
    static const QList<Command>& commands();
    // The bar of the text view `widget` is, or of the bar `widget` is in; none elsewhere.
    static FindBar* of(QWidget* widget);
    bool offers(const Command& command) const;

    // The bar in the theme's colours, the matches in its yellow.
    void applyTheme(const CodeTheme& theme);

    void open();
    void close();
    void findNext();
    void findPrevious();
    // The selection becomes the text searched, in this view and in the others.
    void useSelectionForFind();
    // Scrolls the view to its selection.
    void jumpToSelection();
    // Replaces the selected match and goes to the next one.
    void replace();
    // Every match, as one step of the view's undo history, once the search has found every match.
    void replaceAll();

    QLineEdit& field() const { return *field_; }
    QLineEdit& replaceField() const { return *replaceField_; }
    // Whether the open bar offers replacing: only an editable view's does.
    bool offersReplace() const;
    const TextSearch& search() const { return search_; }
    // The count of matches, what Replace All did or that it is under way, or nothing while the
    // count is not known.
    QString status() const;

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
        std::function<QTextCursor(QPoint)> cursorAt;
        std::function<QRect(const QTextCursor&)> rectOf;
        std::function<bool()> isReadOnly;
        TopMargin setTopMargin;
    };
    template <typename View>
    static Target targetOf(View& view, TopMargin setTopMargin);
    explicit FindBar(Target target);

    // A step to the match next to `from`, taken once the search has looked far enough.
    struct Seek {
        QTextCursor from;
        bool forward;
    };
    QString query() const;
    void restart();
    void replaced(bool whole);
    void seek(int from, bool forward);
    void searchChanged();
    void textChanged();
    void takeSeek();
    void select(int start);
    void mark();
    std::vector<int> visibleMatches() const;
    void showStatus();
    void showFoundSelection();
    void setViewPalette(const QPalette& palette);
    void place();
    // The command the key runs here.
    const Command* commandOf(const QKeyEvent& key) const;

    Target target_;
    TextSearch search_;
    QLineEdit* field_;
    QLabel* status_;
    QWidget* replaceRow_;
    QLineEdit* replaceField_;
    std::optional<Seek> seek_;
    // Where the typed text is looked for first.
    QTextCursor origin_;
    // The match last selected, which a new document in the view is searched from.
    int selected_ = 0;
    std::vector<int> marked_;
    std::optional<int> replaced_;
    bool replacesWhenFound_ = false;
    std::unique_ptr<TextReplacement> replacement_;
    // The view's selection as the replacement will leave it.
    std::pair<int, int> keptSelection_;
    QTimer replacingNote_;
    // The palette the view's owner set, none when it follows its window's; the bar's found
    // selection stands in for it while the bar is open.
    std::optional<QPalette> ownPalette_;
    bool isSettingPalette_ = false;
    QColor background_;
    QColor line_;
    QColor matchFill_;
    QColor currentFill_;
    QColor currentInk_;
};
