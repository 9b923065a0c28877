#pragma once

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

#include <vector>

class QTextCursor;

// The inline markdown of one block's text: emphasis, strong text, code spans, strikethrough
// and links (bare web and mail addresses too). Block syntax is not read: line feeds and the
// spaces that start a line stay as written.
namespace ChatInlineMarkdown {

enum Mark : int { emphasis = 1, strong = 2, code = 4, strikethrough = 32 };

struct Run {
    QString text;
    int marks = 0;
    QString link;  // empty when the run is no link
    friend bool operator==(const Run&, const Run&) = default;
};

// Maximal runs of equal marks and link, in order; their texts joined give the shown text.
std::vector<Run> parse(const QString& text);
// The runs of each text, as parse gives them, from one pass of the parser over all of them.
std::vector<std::vector<Run>> parseEach(const QStringList& texts);

// The runs of a message's texts, converted together and kept by text; a text not among
// them is converted when first asked for.
class Converted {
public:
    explicit Converted(const QStringList& texts = {});
    const std::vector<Run>& runs(const QString& text);

private:
    QHash<QString, std::vector<Run>> runs_;
};

// The formats of runs over one base format, each set of marks made once, so that a text's
// runs go in with formats ready rather than built per run.
class Formats {
public:
    Formats(QTextCharFormat base, QColor codeBackground, QColor link);

    // Appends the runs: code in the 12-pt code font on the code background, strong text
    // bold, emphasis italic, links as anchors in the link colour.
    void append(QTextCursor& cursor, const std::vector<Run>& runs);

private:
    const QTextCharFormat& marked(int marks);

    QTextCharFormat base_;
    QColor codeBackground_;
    QColor link_;
    std::vector<std::pair<int, QTextCharFormat>> made_;
};

}  // namespace ChatInlineMarkdown
