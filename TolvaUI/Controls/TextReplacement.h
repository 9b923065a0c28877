#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <vector>

class QTextDocument;

// Every match of a document replaced as one run of its undo history, which one Undo takes back
// (`SteppedUndo`). The text is read a few milliseconds a turn, the replaced lines made away from
// the main thread, then put in from the last a few milliseconds a turn, each line edited within
// itself: the text system keeps its blocks, so neither the edit nor its undo takes lines apart
// and makes them again. Dropped with its owner; an edit by anyone else stops it.
class TextReplacement final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds sliceWork{4};
    // The most characters a slice's edits spread over: the text system lays out again every
    // line between the first and the last edit of a step, as it puts it in and takes it back.
    static constexpr int sliceSpan = 1 << 16;

    // The matches to replace: their starts, in text order and not overlapping, each `length` long.
    struct Matches {
        std::vector<int> starts;
        int length;
        QString with;
    };
    // A line's stretch from its first match to the end of its last, in the text as it was, and
    // what it becomes.
    struct Piece {
        int from;
        int to;
        QString text;
        friend bool operator==(const Piece&, const Piece&) = default;
    };

    // Begins at once; `matches` has at least one start.
    TextReplacement(QTextDocument& document, Matches matches, QObject* parent = nullptr);

    // The pieces of the lines of `text` that hold matches, in text order, `text` being the
    // document's from the first match to the end of the last (lines parted as the text system
    // parts them).
    static std::vector<Piece> pieces(QStringView text, const Matches& matches);
    // Where a position of the text as it was is once every match is replaced; inside a match,
    // after its replacement.
    int moved(int position) const;
    const Matches& matches() const { return matches_; }
    // Turns spent reading the text and putting pieces in, for tests.
    int slices() const { return slices_; }
    void setSliceWork(std::chrono::nanoseconds work) { sliceWork_ = work; }

signals:
    // The pieces are made and about to go in, the text still as it was.
    void puttingIn();
    // Every piece is in; or, when not `whole`, the text was edited meanwhile and the rest left.
    void finished(bool whole);

private:
    // Reads the text from the first match to the end of the last a few milliseconds a turn.
    void read(int from);
    void putIn(std::vector<Piece> pieces);
    void putInSlice(int run);
    bool isUntouched() const;

    QPointer<QTextDocument> document_;
    Matches matches_;
    QString text_;
    std::vector<Piece> pieces_;
    // The document's revision after the last of our edits: any other edit moves it.
    int revision_;
    // What the document could undo before the first piece went in.
    int undoFrom_ = 0;
    int slices_ = 0;
    std::chrono::nanoseconds sliceWork_ = sliceWork;
};
