#pragma once

// A theme and readers of rendered Markdown for the renderer's and the preview's tests.

#include "Files/Editor/MarkdownRenderer.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace markdown_test {

inline CodeTheme theme(bool withBlue = true) {
    CodeTheme theme;
    theme.foreground = {0xe0, 0xe0, 0xe0};
    theme.background = {0x10, 0x10, 0x10};
    theme.isDark = true;
    theme.palette = {{1, {0xcc, 0, 0}}, {2, {0, 0xcc, 0}}, {3, {0xcc, 0xcc, 0}}, {5, {0xcc, 0, 0xcc}}};
    if (withBlue) theme.palette.insert(4, {0x33, 0x66, 0xff});
    return theme;
}

struct Piece {
    QString text;
    QTextCharFormat format;
    QTextBlock block;
};

// Every piece of text in order, tables and frames included.
inline QList<Piece> runs(const QTextDocument& document) {
    QList<Piece> all;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            all << Piece{it.fragment().text(), it.fragment().charFormat(), block};
    return all;
}

// The first run holding the text.
inline Piece run(const QTextDocument& document, const QString& text) {
    for (const Piece& piece : runs(document))
        if (piece.text.contains(text)) return piece;
    return {};
}

// The blocks that hold text, their texts in order.
inline QStringList lines(const QTextDocument& document) {
    QStringList texts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (!block.text().isEmpty()) texts << block.text();
    return texts;
}

// Where two renderings first differ, block by block: text, formats, the frames around; empty
// when they are the same.
inline QString firstDifference(const QTextDocument& one, const QTextDocument& other) {
    QTextBlock a = one.begin();
    QTextBlock b = other.begin();
    for (int number = 0; a.isValid() || b.isValid(); ++number, a = a.next(), b = b.next()) {
        const QString where = QStringLiteral("block %1 (%2 | %3): ").arg(number).arg(a.text(), b.text());
        if (a.isValid() != b.isValid()) return where + "one ends first";
        if (a.text() != b.text()) return where + "text";
        if (a.blockFormat() != b.blockFormat()) return where + "block format";
        // Which of its document's objects a box's cell belongs to is the text system's own count.
        const auto ownFormat = [](QTextCharFormat format) {
            format.clearProperty(QTextFormat::ObjectIndex);
            return format;
        };
        if (ownFormat(a.charFormat()) != ownFormat(b.charFormat())) return where + "block's character format";
        if (one.frameAt(a.position())->frameFormat() != other.frameAt(b.position())->frameFormat())
            return where + "frame";
        auto x = a.begin();
        auto y = b.begin();
        for (; !x.atEnd() && !y.atEnd(); ++x, ++y)
            if (x.fragment().text() != y.fragment().text() || x.fragment().charFormat() != y.fragment().charFormat())
                return where + "run " + x.fragment().text();
        if (x.atEnd() != y.atEnd()) return where + "runs";
    }
    return {};
}

inline QStringList values(const QTextDocument& document, int property) {
    QStringList found;
    for (const Piece& piece : runs(document))
        if (piece.format.hasProperty(property)) {
            const QString value = piece.format.property(property).toString();
            if (found.isEmpty() || found.back() != value) found << value;
        }
    return found;
}

// The source of the picture whose placeholder holds the first run with the text; none if no
// placeholder does.
inline QString pictureOf(const RenderedMarkdown& rendered, const QString& text) {
    const int at = rendered.text->find(text).selectionStart();
    for (auto source = rendered.pictures.cbegin(); source != rendered.pictures.cend(); ++source)
        for (const auto& [start, length] : source.value())
            if (at >= start && at < start + length) return source.key();
    return {};
}

// The pictures' sources in text order, once for placeholders of one source in a row.
inline QStringList pictures(const RenderedMarkdown& rendered) {
    QList<std::pair<int, QString>> placed;
    for (auto source = rendered.pictures.cbegin(); source != rendered.pictures.cend(); ++source)
        for (const auto& range : source.value()) placed.push_back({range.first, source.key()});
    std::sort(placed.begin(), placed.end());
    QStringList sources;
    for (const auto& [start, source] : placed)
        if (sources.isEmpty() || sources.back() != source) sources << source;
    return sources;
}

// A changelog's sections: a heading and a list each.
inline QString changelogSections(int count) {
    QString sections;
    for (int section = 0; section < count; ++section)
        sections += QStringLiteral("## 1.%1.0\n\n- Fixed %1\n\n").arg(section);
    return sections;
}

inline std::shared_ptr<QTextDocument> render(const QString& markdown, const CodeTheme& with = theme()) {
    return RenderedMarkdown::render(markdown, with).text;
}

inline QColor color(const ThemeColor& c, double alpha = 1) {
    QColor result(c.red, c.green, c.blue);
    result.setAlphaF(float(alpha));
    return result;
}

}  // namespace markdown_test
