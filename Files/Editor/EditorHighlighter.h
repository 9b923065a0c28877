#pragma once

#include "Grammars/Grammar.h"
#include "Grammars/Highlight.h"
#include "TolvaCore/Theme/CodeTheme.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CodeNSTextView;

// Colours the syntax of one editor's text: a syntax tree of the text is kept and reparsed
// on a queue of its own, and only the visible lines with a screenful above and below are
// coloured, as formats of the blocks' layouts, so colouring never edits the document:
// no undo step, no modification, no change signal. A pass whose text changed before its
// answer came back is dropped and another one follows. Main thread.
class EditorHighlighter : public QObject {
    Q_OBJECT
public:
    // Texts longer than this are not coloured at all.
    static constexpr qsizetype longestText = 4'194'304;
    // What is coloured before the view has any visible area.
    static constexpr qsizetype unlaidRange = 20'000;
    // Past this, a text's first lines are coloured from a parse of this much of it alone
    // while the whole is parsed, and after an edit the lines in sight from a parse of at most
    // this much around them while the whole is parsed again: what lies beyond hardly ever
    // changes how they read, and the whole parse's colours replace theirs.
    static constexpr qsizetype firstLinesParse = 65'536;

    EditorHighlighter(CodeNSTextView& textView, const QString& fileName, CodeTheme theme);
    ~EditorHighlighter() override;

    // One edit of the document: `oldLength` units at `location` became `newLength` units.
    void textDidChange(qsizetype location, qsizetype oldLength, qsizetype newLength);
    // The view shows another document: its text is parsed afresh.
    void documentReplaced();
    // Starts a pass for the visible lines unless they are coloured already.
    void highlightVisibleRange();
    void setTheme(const CodeTheme& theme);
    // Removes every colour this highlighter set.
    void clear();

    std::optional<Grammar> grammar() const { return grammar_; }
    bool isEnabled() const { return isEnabled_; }
    bool isComputing() const { return isComputing_; }
    // The passes answered so far, applied or dropped.
    int passes() const { return passes_; }

    // The lines a pass colours now, in document positions [start, end).
    std::pair<qsizetype, qsizetype> visibleLineRange() const;

protected:
    // A resized or newly shown view has other lines in sight.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Worker;
    // Disjoint, ordered ranges of positions whose colours are up to date.
    class ColoredRanges {
    public:
        void clear() { ranges_.clear(); }
        void add(qsizetype start, qsizetype end);
        bool contains(qsizetype start, qsizetype end) const;

    private:
        std::vector<std::pair<qsizetype, qsizetype>> ranges_;
    };

    void colourFirstLines(const QString& text);
    void colourNearEdits();
    // Sets the colours of [start, end); false when the text is shorter now.
    bool paint(const std::vector<Highlight>& highlights, qsizetype start, qsizetype end);

    QPointer<CodeNSTextView> textView_;
    std::optional<Grammar> grammar_;
    std::unique_ptr<Worker> worker_;
    CodeTheme theme_;
    quint64 revision_ = 0;
    ColoredRanges colored_;
    bool isComputing_ = false;
    bool needsAnotherPass_ = false;
    bool isEnabled_ = false;
    int passes_ = 0;
};
