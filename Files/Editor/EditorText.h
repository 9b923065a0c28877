#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

class QTextBlock;
class QTextDocument;

// The encodings a file is edited in: the one it was read with is tried first when saving.
enum class TextEncoding { utf8, latin1 };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::utf8;
    bool operator==(const DecodedText&) const = default;
};

// A file's text as it sits in a QTextDocument. The document turns every line break into a
// block break and drops a leading byte order mark, so what each block ended with and the
// mark are kept here, and the file's own text is built back from the blocks: a save
// changes no byte that was not edited.
namespace EditorText {

// UTF-8 with a leading byte order mark kept as U+FEFF. In a text that is mostly UTF-8 (a byte
// order mark, or as many characters of several bytes as bytes that are not UTF-8), each stray
// byte reads as a surrogate of its own, U+DC80 to U+DCFF, and is written back as that byte: no
// UTF-8 decodes to a lone surrogate, and edits beside it leave it as it is. Any other text that
// is not UTF-8 reads as Latin-1, which keeps every byte.
DecodedText decode(QByteArrayView bytes);
// None when the text holds a character the encoding lacks.
std::optional<QByteArray> encode(const QString& text, TextEncoding encoding);
// Where the first character the encoding lacks stands; none when it has them all.
std::optional<qsizetype> unencodable(QStringView text, TextEncoding encoding);

// Replaces the document's whole text (an ordinary edit, undoable until the caller clears
// the history) and records how each line ended.
void load(QTextDocument& document, const QString& text);
// The file's text: the mark, each block's text and its own break; a block made by editing
// ends like the file's first line.
QString rawText(const QTextDocument& document);
// Adds `tail` after the document's text, which holds the file text `before`, as loading the
// whole would show it; false, touching nothing, where it can't: a first text, or a break
// that the seam would join.
bool append(QTextDocument& document, QStringView before, QStringView tail);
// A file text as the document shows it: each break one line feed; and what each break was,
// in order, as the document keeps it for the line it ends.
struct ShownText {
    QString text;
    std::vector<quint8> breaks;
};
// A piece of file text as the document shows it.
ShownText shownBreaks(QStringView text);
// Whether the document's file starts with a byte order mark, which it keeps apart.
bool hasByteOrderMark(const QTextDocument& document);
// The document's own text for a file text that it holds, without the mark. None when the
// document could never hold it (it keeps a mark, `marked`, that the text lacks).
std::optional<ShownText> shownText(bool marked, const QString& fileText);
// How the file's first line ends, as in the ShownText's breaks: a block made by editing ends so.
quint8 firstBreak(const QTextDocument& document);
// What the file has after a block of the document that is not its last, as in the ShownText's
// breaks, given the document's first break.
quint8 breakAfter(const QTextBlock& block, quint8 firstBreak);

}  // namespace EditorText
