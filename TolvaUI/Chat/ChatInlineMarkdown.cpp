#include "TolvaUI/Chat/ChatInlineMarkdown.h"

#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Fonts/MonoFont.h"
#include "TolvaUI/Markdown/MarkdownTree.h"
#include "TolvaUI/Style.h"

#include <QTextCursor>

namespace ChatInlineMarkdown {

namespace {

// Starts every line, so that no line opens a block (a list, a heading, indented code, a
// link definition) and the spaces after it stay; the walk takes it off again. The parser
// counts it as white space, so delimiters right after it still open emphasis.
constexpr QChar lineGuard(0x00A0);

QString guarded(const QString& text) {
    QString result;
    result.reserve(text.size() + text.size() / 16 + 1);
    result += lineGuard;
    for (const QChar c : text) {
        result += c;
        if (c == u'\n') result += lineGuard;
    }
    return result;
}

struct Walk {
    std::vector<Run> runs;
    bool atLineStart = true;

    void add(QString text, int marks, const QString& link) {
        if (atLineStart && !text.isEmpty()) {
            if (text.front() == lineGuard) text.remove(0, 1);
            atLineStart = false;
        }
        if (text.isEmpty()) return;
        if (text.back() == u'\n') atLineStart = true;
        if (!runs.empty() && runs.back().marks == marks && runs.back().link == link)
            runs.back().text += text;
        else
            runs.push_back({std::move(text), marks, link});
    }

    // The runs of `root` and all under it; block children after the first start a line.
    void visit(cmark_node* root) {
        struct Open {
            int marks;
            QString link;
        };
        std::vector<Open> open{{0, {}}};
        const auto enter = [&](cmark_node* node) {
            const auto literal = [node] { return QString::fromUtf8(cmark_node_get_literal(node)); };
            cmark_node* before = node == root ? nullptr : cmark_node_previous(node);
            if (before && isBlock(before) && isBlock(node))
                add(QStringLiteral("\n"), open.back().marks, open.back().link);
            Open inner = open.back();
            switch (cmark_node_get_type(node)) {
            case CMARK_NODE_TEXT:
            case CMARK_NODE_HTML_INLINE:
            case CMARK_NODE_HTML_BLOCK: add(literal(), inner.marks, inner.link); break;
            case CMARK_NODE_CODE: add(literal(), inner.marks | code, inner.link); break;
            case CMARK_NODE_SOFTBREAK:
            case CMARK_NODE_LINEBREAK: add(QStringLiteral("\n"), inner.marks, inner.link); break;
            case CMARK_NODE_EMPH: inner.marks |= emphasis; break;
            case CMARK_NODE_STRONG: inner.marks |= strong; break;
            case CMARK_NODE_LINK: inner.link = QString::fromUtf8(cmark_node_get_url(node)); break;
            default:
                if (MarkdownTree::isKind(node, "strikethrough")) inner.marks |= strikethrough;
            }
            open.push_back(std::move(inner));
            return MarkdownTree::Step::into;
        };
        MarkdownTree::walk(root, enter, [&](cmark_node*) { open.pop_back(); });
    }

    static bool isBlock(cmark_node* node) {
        return (cmark_node_get_type(node) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK;
    }
};

// The chat's dialect.
constexpr int options = CMARK_OPT_DEFAULT;
constexpr std::initializer_list<const char*> extensions{"strikethrough", "autolink"};

MarkdownTree::Document parsed(const QByteArray& guardedUtf8) {
    return MarkdownTree::parse(guardedUtf8, options, extensions);
}

}  // namespace

std::vector<Run> parse(const QString& text) { return parseEach({text}).front(); }

std::vector<std::vector<Run>> parseEach(const QStringList& texts) {
    std::vector<std::vector<Run>> result(size_t(texts.size()));
    // Guarded texts parted by blank lines are one paragraph each, in order, read as each
    // would be read alone: no line of them opens a block, defines a link or is blank. A text
    // with a carriage return goes alone, as the parser ends a line there too, unguarded.
    QByteArray together;
    std::vector<size_t> paragraphs;
    for (qsizetype index = 0; index < texts.size(); ++index) {
        const QString& text = texts[index];
        if (text.isEmpty()) continue;
        const QByteArray guardedUtf8 = guarded(text).toUtf8();
        // A text the parser is not given is left out, not the others with it.
        if (!text.contains(u'\r') && MarkdownTree::isBounded(guardedUtf8, options, extensions)) {
            together += guardedUtf8;
            together += "\n\n";
            paragraphs.push_back(size_t(index));
            continue;
        }
        const MarkdownTree::Document alone = parsed(guardedUtf8);
        if (!alone) {
            result[size_t(index)] = {{text, 0, {}}};
            continue;
        }
        Walk walk;
        walk.visit(alone.get());
        result[size_t(index)] = std::move(walk.runs);
    }
    if (paragraphs.empty()) return result;
    const MarkdownTree::Document document = parsed(together);
    cmark_node* paragraph = document ? cmark_node_first_child(document.get()) : nullptr;
    for (const size_t index : paragraphs) {
        if (!paragraph) {
            result[index] = {{texts[qsizetype(index)], 0, {}}};
            continue;
        }
        Walk walk;
        walk.visit(paragraph);
        result[index] = std::move(walk.runs);
        paragraph = cmark_node_next(paragraph);
    }
    return result;
}

Converted::Converted(const QStringList& texts) {
    std::vector<std::vector<Run>> runs = parseEach(texts);
    for (qsizetype index = 0; index < texts.size(); ++index) runs_.insert(texts[index], std::move(runs[size_t(index)]));
}

const std::vector<Run>& Converted::runs(const QString& text) {
    auto found = runs_.find(text);
    if (found == runs_.end()) found = runs_.insert(text, parse(text));
    return *found;
}

Formats::Formats(QTextCharFormat base, QColor codeBackground, QColor link)
    : base_(std::move(base)), codeBackground_(std::move(codeBackground)), link_(std::move(link)) {}

const QTextCharFormat& Formats::marked(int marks) {
    for (const auto& [made, format] : made_)
        if (made == marks) return format;
    QTextCharFormat format = base_;
    QFont font = base_.font();
    if (marks & code) {
        font = MonoFont::font(Style::typePoints(ChatStyle::Prose::codeSize), QFont::Normal);
        format.setBackground(codeBackground_);
    }
    if (marks & strong) font.setBold(true);
    if (marks & emphasis) font.setItalic(true);
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    if (marks & strikethrough) format.setFontStrikeOut(true);
    return made_.emplace_back(marks, std::move(format)).second;
}

void Formats::append(QTextCursor& cursor, const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // A line feed inside a block breaks the line, not the paragraph.
        QString shown = run.text;
        shown.replace(u'\n', QChar::LineSeparator);
        if (run.link.isEmpty()) {
            cursor.insertText(shown, marked(run.marks));
            continue;
        }
        QTextCharFormat format = marked(run.marks);
        format.setAnchor(true);
        format.setAnchorHref(run.link);
        format.setForeground(link_);
        cursor.insertText(shown, format);
    }
}

}  // namespace ChatInlineMarkdown
