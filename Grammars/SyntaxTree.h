#pragma once

#include "Grammars/Grammar.h"
#include "Grammars/Highlight.h"
#include "Grammars/LineStarts.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct SyntaxLayer;

// The parse of one text that goes on changing, with the languages injected into it. One
// owner at a time; the text handed in is not changed behind its back.
class SyntaxTree {
public:
    // None when the grammar has no configuration, the parser refuses its language or
    // `interruption` (as `setInterruption` takes it) stopped the parse of any layer.
    static std::unique_ptr<SyntaxTree> make(Grammar grammar, const QString& text, const size_t* interruption = nullptr);
    ~SyntaxTree();
    SyntaxTree(const SyntaxTree&) = delete;
    SyntaxTree& operator=(const SyntaxTree&) = delete;

    // Replaces `oldLength` units at `location` with `inserted`. The incremental reparse waits
    // for the next highlights, so edits in a row are parsed once.
    void edit(qsizetype location, qsizetype oldLength, const QString& inserted);
    // The highlights of captures touching text[location, location + length); a negative
    // location is an empty range.
    std::vector<Highlight> highlights(qsizetype location, qsizetype length);

    // While `*flag` is not 0 a reparse stops, in every layer, and the next highlights parse
    // again: its owner sets it when newer edits are on the way. The flag outlives the tree.
    void setInterruption(const size_t* flag);
    // Before the reparse of edits, the highlights of text[location, location + length) from a
    // parse of the text's top-level nodes around it alone: none unless every edit falls among
    // them, they are at most `longest` units and they parse without errors, for then the
    // whole parse hardly ever reads them otherwise.
    std::optional<std::vector<Highlight>> nearbyHighlights(qsizetype location, qsizetype length,
                                                           qsizetype longest) const;

    Grammar grammar() const { return grammar_; }
    const QString& text() const { return text_; }
    const LineStarts& lines() const { return lines_; }

private:
    SyntaxTree(Grammar grammar, std::unique_ptr<SyntaxLayer> root, QString text);

    Grammar grammar_;
    std::unique_ptr<SyntaxLayer> root_;
    QString text_;
    LineStarts lines_;
};
