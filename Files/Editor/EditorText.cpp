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

// A byte that is not UTF-8 in a UTF-8 text: the lone surrogate that stands for it.
constexpr char16_t strayBase = 0xDC00;
bool isStray(QStringView text, qsizetype index) {
    const char16_t unit = text[index].unicode();
    return unit >= strayBase + 0x80 && unit <= strayBase + 0xFF && (index == 0 || !text[index - 1].isHighSurrogate());
}

// The length of the UTF-8 character at `at`, 0 when the bytes there are not one: no overlong
// forms, no surrogates, nothing past U+10FFFF.
qsizetype utf8Length(QByteArrayView bytes, qsizetype at) {
    const auto byte = [&](qsizetype offset) { return quint8(bytes[at + offset]); };
    const quint8 lead = byte(0);
    const qsizetype length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
    if (length == 0 || at + length > bytes.size()) return 0;
    const quint8 low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const quint8 high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (byte(1) < low || byte(1) > high) return 0;
    for (qsizetype offset = 2; offset < length; ++offset)
        if (byte(offset) < 0x80 || byte(offset) > 0xBF) return 0;
    return length;
}

// UTF-8 with each stray byte kept; none when the text is not mostly UTF-8.
std::optional<QString> decodeKeepingStrayBytes(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size());
    qsizetype multibyte = 0;
    qsizetype stray = 0;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype run = at;
        while (at < bytes.size() && quint8(bytes[at]) < 0x80) ++at;
        text += QLatin1StringView(bytes.sliced(run, at - run));
        if (at == bytes.size()) break;
        if (const qsizetype length = utf8Length(bytes, at)) {
            // By hand: the converter would drop a byte order mark.
            char32_t code = quint8(bytes[at]) & (0x7F >> length);
            for (qsizetype offset = 1; offset < length; ++offset)
                code = code << 6 | (quint8(bytes[at + offset]) & 0x3F);
            if (QChar::requiresSurrogates(code)) {
                text += QChar(QChar::highSurrogate(code));
                text += QChar(QChar::lowSurrogate(code));
            } else {
                text += QChar(char16_t(code));
            }
            ++multibyte;
            at += length;
        } else {
            text += QChar(char16_t(strayBase + quint8(bytes[at])));
            ++stray;
            ++at;
        }
    }
    if (bytes.startsWith("\xEF\xBB\xBF") || (multibyte > 0 && multibyte >= stray)) return text;
    return std::nullopt;
}

}  // namespace

DecodedText decode(QByteArrayView bytes) {
    // Stateless: a sequence cut off at the end is an error, not a state kept for later.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return {std::move(text), TextEncoding::utf8};
    if (std::optional<QString> kept = decodeKeepingStrayBytes(bytes)) return {std::move(*kept), TextEncoding::utf8};
    return {QString::fromLatin1(bytes), TextEncoding::latin1};
}

std::optional<qsizetype> unencodable(QStringView text, TextEncoding encoding) {
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar character = text.at(index);
        if (encoding == TextEncoding::latin1) {
            if (character.unicode() > 0xFF) return index;
        } else if (character.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()) {
            ++index;
        } else if (character.isSurrogate() && !isStray(text, index)) {
            return index;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> encode(const QString& text, TextEncoding encoding) {
    // The encoders would write a stand-in for what they cannot encode, so that is checked first.
    if (unencodable(text, encoding)) return std::nullopt;
    if (encoding == TextEncoding::latin1) return text.toLatin1();
    QByteArray bytes;
    qsizetype written = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (!text.at(index).isLowSurrogate() || !isStray(text, index)) continue;
        if (written == 0) bytes.reserve(text.size());
        bytes += QStringView(text).sliced(written, index - written).toUtf8();
        bytes += char(text.at(index).unicode() - strayBase);
        written = index + 1;
    }
    if (written == 0) return text.toUtf8();
    bytes += QStringView(text).sliced(written).toUtf8();
    return bytes;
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
