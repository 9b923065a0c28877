#pragma once

#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/LineNumberRuler.h"
#include "TolvaCore/Theme/CodeTheme.h"
#include "TolvaUI/Chat/ChatCodeHighlighter.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class CodeTextView;
class QScrollBar;

// Keeps the vertical positions of several code views equal; only the vertical one.
class ScrollSync : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void add(CodeNSTextView& textView);

private:
    void follow(QScrollBar* source, int value);
    std::vector<QPointer<QScrollBar>> bars_;
    bool isSyncing_ = false;
};

// The caller's handle on a code view: scrolling to a line and starting a note on the
// selected lines. Does nothing once the view is gone.
class CodeTextController {
public:
    void scroll(int toLine) const;
    bool annotateSelectedLines() const;

private:
    friend class CodeTextView;
    QPointer<CodeTextView> view_;
};

// A read-only, selectable code text with its gutter: the diff view's code surface. The
// caller's text carries the fonts, colours, links, line backgrounds and the card marks
// (`CodeNSTextView::codeCardProperty` on the characters of the line that holds a card);
// each card id becomes one card widget over its line, whose row grows to the card's
// height plus 8. Cards exist for the lines near sight only, made a few a turn, those in view
// first. A long text shows at once, its formats on the lines in view first and on
// the rest a slice at a time after; the runs must then be in line order.
class CodeTextView : public QWidget, private LineAnnotationDelegate {
    Q_OBJECT
public:
    struct Inputs {
        AttributedCode text = {};
        // Lines [first, last) whose formats the runs hold, the rest to come; none: every line.
        std::optional<std::pair<int, int>> formattedLines = {};
        CodeTheme theme = {};
        GutterLabels gutter = {};  // none: lines 1, 2, 3 …
        bool singleColumn = false;
        ScrollSync* scrollSync = nullptr;
        // None: no notes; else it outlives the view or the next inputs.
        CodeAnnotations* annotations = nullptr;
        CodeTextController* controller = nullptr;
        std::function<void(const QUrl&)> onLink = {};
        std::function<void(const QString&)> onOpenLink = {};
    };

    explicit CodeTextView(const Inputs& inputs, QWidget* parent = nullptr);
    // A long text goes after the view: its document taken apart across later turns, its letters
    // and formats freed on the pool.
    ~CodeTextView() override;

    // Takes new inputs; an equal text leaves the text, selection and scroll position alone.
    void apply(const Inputs& inputs);
    // Takes a new text alone, as `apply` does: other formats of the same letters keep the
    // selection and scroll position.
    void applyText(const AttributedCode& text, std::optional<std::pair<int, int>> formattedLines);

    CodeNSTextView& textView() const { return *textView_; }
    void scroll(int toLine);
    bool annotateSelectedLines();
    // The row height of a card once it reported its height.
    std::optional<double> cardRowHeight(const QString& id) const;
    QWidget* card(const QString& id) const { return cards_.value(id); }

    // A card sits this far inside its row, on each side.
    static constexpr int cardInset = 8;
    static constexpr int cardMinimumWidth = 280;
    // The lines filled in one turn of the event loop.
    static constexpr int sliceLines = 500;
    // The cards made in one turn of the event loop.
    static constexpr size_t cardsPerTurn = 6;
    // Whether lines are still waiting for their text or formats.
    bool isFilling() const { return !unformatted_.empty() || (shownText_ && filled_ < shownText_->text.size()); }

signals:
    // A card's row took a new height.
    void cardHeightDidChange(const QString& id, double rowHeight);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool canAnnotate(int line) override;
    void showBand(std::optional<CodeNSTextView::LineRange> band) override;
    void beginAnnotation(int first, int last) override;

    void replaceText(const AttributedCode& text, std::optional<std::pair<int, int>> formatted);
    // The end of the line `count` lines after the one ending at `end` (-1: before the first),
    // before its line break; the text's end past the last line.
    qsizetype lineEndAfter(qsizetype end, int count) const;
    // Lines [first, last) without formats.
    void clearFormats(int first, int last);
    // Formats lines [first, last) with the shown text's runs.
    void formatLines(int first, int last);
    void scheduleSlice();
    void fillNextSlice();
    void syncCards();
    // Cards for the card lines in [first, last] that have none, a few in this turn.
    void makeCards(int first, int last);
    void scheduleCardSync();
    void scheduleCardLayout();
    // The step in a later turn, once however often it is asked for before then.
    void scheduleOnce(bool& isScheduled, void (CodeTextView::*step)());
    void layoutCards();
    void cardHeightChanged(const QString& id, double height);
    void applyCardHeights();
    void applyCardHeight(const QString& id, double height);
    // Finds the card marks of the shown text and their lines, once per text.
    void indexCards();
    // The line a card sits on once it is filled: the first that carries its id.
    std::optional<int> cardBlock(const QString& id) const;

    CodeNSTextView* textView_;
    std::function<void(const QUrl&)> onLink_;
    CodeAnnotations* annotations_ = nullptr;
    std::optional<AttributedCode> shownText_;
    std::optional<std::pair<int, int>> shownFormatted_;
    // The shown text's part in the document and the line ranges waiting for their formats;
    // a new text cancels the slices of the old.
    qsizetype filled_ = 0;
    std::vector<std::pair<int, int>> unformatted_;
    // The lines of the shown text that carry a card mark, in line order, each with its card id,
    // and the lines of each id.
    std::vector<std::pair<int, QString>> cardRows_;
    QHash<QString, QList<int>> cardBlocks_;
    quint64 filling_ = 0;
    bool reformats_ = false;
    QHash<QString, QPointer<QWidget>> cards_;
    QHash<QString, double> heights_;
    bool isLayoutScheduled_ = false;
    bool isSyncScheduled_ = false;
};
