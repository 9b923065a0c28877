/*
 * Converts inline Markdown nodes into styled runs by walking the tree with a stack of styles, from
 * which each run takes its character format. Plain text passes through link detection, inline HTML
 * through appendHTML, and images become bracketed placeholders. Formats are cached by style, so
 * runs that look alike share one.
 */
#include "Files/Editor/MarkdownRendering.h"

#include "TolvaCore/TextLink.h"
#include "TolvaUI/Markdown/MarkdownTree.h"
#include "TolvaUI/Style.h"

#include <QCoreApplication>

StyledText MarkdownRendering::inlineText(cmark_node* node, const MarkdownStyle& style) {
    return inlineChildren(cmark_node_first_child(node), style);
}

StyledText MarkdownRendering::inlineChildren(cmark_node* first, const MarkdownStyle& style) {
    StyledText text;
    for (cmark_node* child = first; child; child = cmark_node_next(child)) appendInline(child, style, text);
    return text;
}

void MarkdownRendering::appendInline(cmark_node* node, const MarkdownStyle& style, StyledText& into) {
    // The style of each open node, innermost last.
    QList<MarkdownStyle> styles{style};
    const auto enter = [&](cmark_node* current) {
        const auto literal = [current] { return QString::fromUtf8(cmark_node_get_literal(current)); };
        // This reference is good only until the push at the end, which can move the list's
        // storage; the new style is therefore built in a separate copy.
        const MarkdownStyle& outer = styles.back();
        MarkdownStyle inner = outer;
        switch (cmark_node_get_type(current)) {
        case CMARK_NODE_TEXT: into << detectLinks(literal(), outer); break;
        case CMARK_NODE_EMPH: inner.italic = true; break;
        case CMARK_NODE_STRONG: inner.weight = QFont::Bold; break;
        case CMARK_NODE_CODE:
            // A code node has no children to inherit the style, so its text is added here with the
            // inner style, while other leaves use the outer one.
            inner.code = true;
            into << StyledRun{literal(), attributes(inner)};
            break;
        case CMARK_NODE_LINK: {
            const QString url = QString::fromUtf8(cmark_node_get_url(current));
            // An empty address clears the link, even one taken over from an outer node.
            inner.link = url.isEmpty() ? std::nullopt : std::optional(url);
            break;
        }
        case CMARK_NODE_IMAGE:
            into << imagePlaceholder(QString::fromUtf8(cmark_node_get_url(current)), plainText(current), outer);
            // The children are the alt text, already read by plainText, and must not appear again.
            // No style has been pushed at this point, so the callback that pops must not run for
            // this node.
            return MarkdownTree::Step::over;
        case CMARK_NODE_SOFTBREAK: into << StyledRun{QStringLiteral(" "), attributes(outer)}; break;
        case CMARK_NODE_LINEBREAK: into << StyledRun{QString(QChar::LineSeparator), attributes(outer)}; break;
        case CMARK_NODE_HTML_INLINE: appendHTML(literal(), into, outer); break;
        default:
            if (MarkdownTree::isKind(current, "strikethrough")) inner.strike = true;
        }
        // Leaves push a style too, which keeps one push for each pop.
        styles << inner;
        return MarkdownTree::Step::into;
    };
    MarkdownTree::walk(node, enter, [&](cmark_node*) { styles.removeLast(); });
}

QTextCharFormat MarkdownRendering::attributes(const MarkdownStyle& style) const {
    // The cache is keyed without the link: a document with hundreds of different addresses in one
    // style needs a single entry, and the address is set on the returned copy.
    MarkdownStyle unlinked = style;
    unlinked.link.reset();
    const auto made =
        std::find_if(formats_.cbegin(), formats_.cend(), [&](const auto& known) { return known.first == unlinked; });
    QTextCharFormat format = made != formats_.cend()
                                 ? made->second
                                 : formats_
                                       .emplaceBack(unlinked,
                                                    [&] {
                                                        QTextCharFormat plain;
                                                        QFont font = style.code
                                                                         ? codeFont(style.size * 0.88, style.weight)
                                                                         : systemFont(style.size, style.weight);
                                                        if (style.italic) font.setItalic(true);
                                                        plain.setFont(font, QTextCharFormat::FontPropertiesAll);
                                                        plain.setForeground(style.color);
                                                        if (style.code) plain.setBackground(shade());
                                                        if (style.strike) plain.setFontStrikeOut(true);
                                                        return plain;
                                                    }())
                                       .second;
    if (style.link) {
        format.setAnchor(true);
        format.setAnchorHref(*style.link);
        // Set after the cached part, so a link's colour replaces the style's own.
        format.setForeground(linkColor());
    }
    return format;
}

StyledText MarkdownRendering::detectLinks(const QString& text, const MarkdownStyle& style) const {
    const QTextCharFormat plain = attributes(style);
    // Text inside a link keeps that link and code stays literal. The two substring tests spare
    // ordinary text the cost of the detector.
    if (style.link || style.code || (!text.contains(u"://") && !text.contains(u"www."))) return {{text, plain}};
    StyledText runs;
    qsizetype done = 0;
    for (const TextLinkMatch& match : TextLinkDetector::matches(text)) {
        const auto link = TextLink::fromString(match.text);
        // A match passed over here leaves done where it was, so its characters go out unchanged
        // with the next plain run.
        if (!link || link->kind != TextLink::Kind::external) continue;
        const QString scheme = link->url.scheme().toLower();
        if (scheme != u"http" && scheme != u"https" && scheme != u"mailto") continue;
        // In a text of 23 characters with a match at 4 of length 15, this adds characters 0 to 4,
        // the link follows, done becomes 19, and the last four are added after the loop.
        if (match.location > done) runs << StyledRun{text.mid(done, match.location - done), plain};
        QTextCharFormat linked = plain;
        linked.setAnchor(true);
        linked.setAnchorHref(link->url.toString());
        linked.setForeground(linkColor());
        runs << StyledRun{match.text, linked};
        done = match.location + match.length;
    }
    if (done < text.size()) runs << StyledRun{text.mid(done), plain};
    return runs;
}

StyledRun MarkdownRendering::imagePlaceholder(const QString& source, const QString& alt,
                                              const MarkdownStyle& style) const {
    MarkdownStyle shown = style;
    shown.color = dimmed();
    // A picture from the web links to its source, unless it already stands inside a link, which
    // then keeps its own target.
    if ((source.startsWith(u"http://") || source.startsWith(u"https://")) && !style.link) shown.link = source;
    const QString label = alt.isEmpty() ? QCoreApplication::translate("MarkdownPreview", "Image") : alt;
    // Neighbouring placeholders get alternating property values. With equal formats, Qt's text
    // document would join two adjacent ones into a single fragment, and they could no longer be
    // told apart.
    const int turn = placeholders_++ % 2;
    const auto placeholderFormat = [&](int of) {
        QTextCharFormat format = attributes(shown);
        format.setProperty(MarkdownProperty::placeholder, of);
        return format;
    };
    // The address is part of a linked format, so these are made for each picture and stay out of
    // the shared list.
    if (shown.link) return {u'[' + label + u']', placeholderFormat(turn), source};
    // Shared by every placeholder of the style: a paragraph of pictures is held whole as runs
    // before it goes in, and a format each would be a copy each.
    const auto made = std::find_if(placeholderFormats_.cbegin(), placeholderFormats_.cend(),
                                   [&](const auto& known) { return known.first == shown; });
    // Both variants are made together the first time a style is seen, and the turn then picks one
    // of them.
    const std::array<QTextCharFormat, 2>& formats =
        made != placeholderFormats_.cend()
            ? made->second
            : placeholderFormats_.emplaceBack(shown, std::array{placeholderFormat(0), placeholderFormat(1)}).second;
    // The source travels with the run, as the label shows only the alt text.
    return {u'[' + label + u']', formats[turn], source};
}

// Flattens a node to unformatted text, used for the alt text of images. Emphasis and links add
// nothing themselves, but their children are walked, so the words inside them remain.
QString MarkdownRendering::plainText(cmark_node* node) {
    QString text;
    MarkdownTree::walk(node, [&text](cmark_node* current) {
        switch (cmark_node_get_type(current)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE: text += QString::fromUtf8(cmark_node_get_literal(current)); break;
        // Code keeps its backticks, so it can still be recognised in the plain result.
        case CMARK_NODE_CODE: text += u'`' + QString::fromUtf8(cmark_node_get_literal(current)) + u'`'; break;
        case CMARK_NODE_SOFTBREAK: text += u' '; break;
        case CMARK_NODE_LINEBREAK: text += u'\n'; break;
        default: break;
        }
        return MarkdownTree::Step::into;
    });
    return text;
}
