/*
 * Turns the HTML found in Markdown into styled runs without building a tree: a single pass cuts it
 * at angle brackets, decodes the text between tags and acts on br and img alone. Other tags vanish
 * while their text stays. A whole HTML block also loses its comments and outer white space, and is
 * appended only if something visible is left.
 */
#include "Files/Editor/MarkdownRendering.h"

#include <QRegularExpression>

namespace {

// `name=` with its value double-quoted, single-quoted or bare.
QRegularExpression attributePattern(const QString& name) {
    // The value lands in group 1, 2 or 3 according to its quoting; attribute() relies on that
    // order.
    return QRegularExpression(QRegularExpression::escape(name) +
                                  QStringLiteral(R"re(\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"),
                              QRegularExpression::CaseInsensitiveOption);
}

// The value of the first attribute the pattern finds anywhere in a tag.
QString attribute(const QString& tag, const QRegularExpression& pattern) {
    const QRegularExpressionMatch match = pattern.match(tag);
    if (!match.hasMatch()) return {};
    for (int group = 1; group <= 3; ++group)
        if (match.capturedStart(group) >= 0) return match.captured(group);
    return {};
}

bool isBlankOrBreaks(const StyledText& text) {
    for (const StyledRun& run : text)
        for (const QChar c : run.text)
            if (!c.isSpace() && c != QChar::LineSeparator) return false;
    return true;
}

bool isTrimmed(QChar c) { return c.isSpace() || c == QChar::LineSeparator || c == QChar::ParagraphSeparator; }

// The text without white space and line breaks at both ends; the runs keep their formats.
StyledText trimmed(StyledText text) {
    // White space can span several runs, so a run that becomes empty is removed and the next one
    // is cut, until a character remains or the text is used up.
    while (!text.isEmpty()) {
        QString& first = text.front().text;
        qsizetype cut = 0;
        while (cut < first.size() && isTrimmed(first[cut])) ++cut;
        first.remove(0, cut);
        if (!first.isEmpty()) break;
        text.removeFirst();
    }
    while (!text.isEmpty()) {
        QString& last = text.back().text;
        qsizetype keep = last.size();
        while (keep > 0 && isTrimmed(last[keep - 1])) --keep;
        last.truncate(keep);
        if (!last.isEmpty()) break;
        text.removeLast();
    }
    return text;
}

}  // namespace

QString MarkdownRendering::decodeEntities(QString text) {
    text.replace(QStringLiteral("&nbsp;"), QString(QChar(0x00A0)));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    // The ampersand comes last: earlier, &amp;lt; would become &lt; and then be decoded a second
    // time into a bare bracket.
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

void MarkdownRendering::appendHTML(const QString& html, StyledText& into, const MarkdownStyle& style) {
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    static const QRegularExpression tagSeparators(QStringLiteral("[ /\n]"));
    // Made once: a pattern is compiled again for every new expression.
    static const QRegularExpression source = attributePattern(QStringLiteral("src"));
    static const QRegularExpression alt = attributePattern(QStringLiteral("alt"));
    qsizetype at = 0;
    while (at < html.size()) {
        // With no further bracket, the rest of the input is text and the loop ends after adding
        // it.
        const qsizetype open = html.indexOf(u'<', at);
        const QString text = html.mid(at, open < 0 ? -1 : open - at);
        if (!text.isEmpty())
            into << StyledRun{decodeEntities(text).replace(whiteSpace, QStringLiteral(" ")), attributes(style)};
        if (open < 0) return;
        const qsizetype close = html.indexOf(u'>', open + 1);
        // A tag that is never closed takes the rest of the input as its content, and the pass ends
        // there.
        const QString tag = html.mid(open + 1, close < 0 ? -1 : close - open - 1);
        at = close < 0 ? html.size() : close + 1;
        // Splitting at the slash as well makes "br", "br/" and "br /" all give the name br.
        const QStringList pieces = tag.split(tagSeparators, Qt::SkipEmptyParts);
        const QString name = pieces.isEmpty() ? QString() : pieces.first().toLower();
        if (name == u"br")
            into << StyledRun{QString(QChar::LineSeparator), attributes(style)};
        else if (name == u"img")
            into << imagePlaceholder(attribute(tag, source), attribute(tag, alt), style);
    }
}

void MarkdownRendering::appendHTMLBlock(const QString& html, bool quoted, double indent) {
    static const QRegularExpression comments(QStringLiteral(R"(<!--[\s\S]*?-->)"));
    static const QRegularExpression centred(QStringLiteral(R"(align\s*=\s*["']?center)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Comments go before the tags are read, since a > inside one would end it early and let its
    // remainder through as text.
    const QString withoutComments = QString(html).remove(comments);
    MarkdownStyle style;
    style.color = quoted ? dimmed() : foreground();
    StyledText text;
    appendHTML(withoutComments, text, style);
    // An image's placeholder has visible characters, so a block holding just a picture is kept.
    if (isBlankOrBreaks(text)) return;
    // One centred element anywhere centres the whole block.
    const Qt::Alignment alignment = withoutComments.contains(centred) ? Qt::AlignHCenter : Qt::AlignLeading;
    appendBlock(trimmed(std::move(text)), {0, 10, indent, indent, std::nullopt, alignment, 1.3});
}
