#include "Files/Editor/EditorText.h"

#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <array>
#include <utility>

namespace EditorText {

namespace {

constexpr QChar byteOrderMark(0xFEFF);
constexpr char byteOrderMarkProperty[] = "tolvaByteOrderMark";
constexpr char firstBreakProperty[] = "tolvaFirstLineBreak";

// The characters QTextCursor::insertText breaks blocks at, each kept as a block's user state
// (its index here); a state of -1 marks a block made by editing.
const std::array<QString, 6>& breaks() {
    static const std::array<QString, 6> all{
        QStringLiteral("\n"),   QStringLiteral("\r\n"), QStringLiteral("\r"),
        QString(QChar(0x2029)), QString(QChar(0xFDD0)), QString(QChar(0xFDD1)),
    };
    return all;
}

// Every break is below U+000E or from U+2029 on: most characters are passed over by a comparison
// or two, where megabytes are read at each load.
bool mayBreak(QChar character) { return character.unicode() <= u'\r' || character.unicode() >= 0x2029; }

// The break starting at the offset, as an index of breaks(); none there.
std::optional<int> breakAt(QStringView text, qsizetype offset) {
    switch (text.at(offset).unicode()) {
    case u'\n': return 0;
    case u'\r': return offset + 1 < text.size() && text.at(offset + 1) == u'\n' ? 1 : 2;
    case 0x2029: return 3;
    case 0xFDD0: return 4;
    case 0xFDD1: return 5;
    default: return std::nullopt;
    }
}

// Records how each line of `text`, put into the document from `block` on, ended; the
// last block ends the text and has no break. The first break's kind, if any.
std::optional<int> recordBreaks(QTextBlock block, QStringView text) {
    std::optional<int> first;
    for (qsizetype offset = 0; offset < text.size() && block.isValid(); ++offset) {
        if (!mayBreak(text[offset])) continue;
        const auto found = breakAt(text, offset);
        if (!found) continue;
        if (!first) first = *found;
        block.setUserState(*found);
        block = block.next();
        if (*found == 1) ++offset;
    }
    for (; block.isValid(); block = block.next()) block.setUserState(-1);
    return first;
}

}  // namespace

DecodedText decode(QByteArrayView bytes) {
    // Stateless: a sequence cut off at the end is an error, not a state kept for later.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return {std::move(text), TextEncoding::utf8};
    return {QString::fromLatin1(bytes), TextEncoding::latin1};
}

std::optional<QByteArray> encode(const QString& text, TextEncoding encoding) {
    // The encoders would write a stand-in for what they cannot encode, so that is checked
    // first: a character past Latin-1, a surrogate without its pair.
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar character = text.at(index);
        if (encoding == TextEncoding::latin1) {
            if (character.unicode() > 0xFF) return std::nullopt;
        } else if (character.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()) {
            ++index;
        } else if (character.isSurrogate()) {
            return std::nullopt;
        }
    }
    return encoding == TextEncoding::utf8 ? text.toUtf8() : text.toLatin1();
}

void load(QTextDocument& document, const QString& text) {
    const bool marked = text.startsWith(byteOrderMark);
    const QString shown = marked ? text.mid(1) : text;
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    cursor.insertText(shown);
    document.setProperty(byteOrderMarkProperty, marked);

    document.setProperty(firstBreakProperty, recordBreaks(document.begin(), shown).value_or(0));
}

QString rawText(const QTextDocument& document) {
    const quint8 fallback = firstBreak(document);
    QString text;
    const bool marked = hasByteOrderMark(document);
    text.reserve(document.characterCount() + (marked ? 1 : 0));
    if (marked) text += byteOrderMark;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        text += block.text();
        if (!block.next().isValid()) break;
        text += breaks().at(breakAfter(block, fallback));
    }
    return text;
}

quint8 firstBreak(const QTextDocument& document) { return quint8(document.property(firstBreakProperty).toInt()); }

quint8 breakAfter(const QTextBlock& block, quint8 firstBreak) {
    const int state = block.userState();
    return state >= 0 && state < int(breaks().size()) ? quint8(state) : firstBreak;
}

bool append(QTextDocument& document, QStringView before, QStringView tail) {
    if (before.isEmpty() || tail.isEmpty() || (before.endsWith(u'\r') && tail.startsWith(u'\n'))) return false;
    const bool hadBreak = document.blockCount() > 1;
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    // The tail's first line goes on the document's last one.
    const QTextBlock block = cursor.block();
    cursor.insertText(tail.toString());
    const std::optional<int> first = recordBreaks(block, tail);
    if (!hadBreak && first) document.setProperty(firstBreakProperty, *first);
    return true;
}

namespace {

// The text shares `whole`, where one is given and no break is to be rewritten.
ShownText shownBreaksOf(QStringView text, const QString* whole) {
    ShownText shown;
    // Runs between breaks that are not line feeds go in whole: megabytes are read at each load.
    qsizetype copied = 0;
    bool isCopied = false;
    for (qsizetype offset = 0; offset < text.size(); ++offset) {
        if (!mayBreak(text[offset])) continue;
        const auto found = breakAt(text, offset);
        if (!found) continue;
        shown.breaks.push_back(quint8(*found));
        if (*found == 0) continue;
        if (!std::exchange(isCopied, true)) shown.text.reserve(text.size());
        shown.text += text.sliced(copied, offset - copied);
        shown.text += u'\n';
        if (*found == 1) ++offset;
        copied = offset + 1;
    }
    if (!isCopied && whole)
        shown.text = *whole;
    else
        shown.text += text.sliced(copied);
    return shown;
}

}  // namespace

ShownText shownBreaks(QStringView text) { return shownBreaksOf(text, nullptr); }

bool hasByteOrderMark(const QTextDocument& document) { return document.property(byteOrderMarkProperty).toBool(); }

std::optional<ShownText> shownText(bool marked, const QString& fileText) {
    if (marked && !fileText.startsWith(byteOrderMark)) return std::nullopt;
    if (marked) return shownBreaks(QStringView(fileText).sliced(1));
    return shownBreaksOf(fileText, &fileText);
}

}  // namespace EditorText
