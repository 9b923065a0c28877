#include "TolvaUI/Chat/ChatToolDetails.h"

#include "TolvaUI/Chat/ChatCodeBlock.h"
#include "TolvaUI/Chat/ChatInlineText.h"
#include "TolvaUI/Chat/ChatItemKit.h"
#include "TolvaUI/Chat/ChatMarkdownView.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Composer/ChatEnvironment.h"
#include "TolvaUI/Controls/PlainToolTip.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace DetailStyle = ChatStyle::Items::Details;
using namespace ChatItemKit;

namespace {

// Counts characters as a reader sees them, so an emoji made of several UTF-16 units is one. The
// finder starts at 0 and returns the end of each grapheme, then -1: "abc" gives 3, 4 stops in all,
// and an empty text gives 0.
qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0) ++count;
    return count;
}

// "Show Conversation": the symbol and the words in the accent colour, no button chrome.
class ShowConversationButton final : public QAbstractButton {
public:
    explicit ShowConversationButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        // No text is painted from here; the label below reads it back through text(), and
        // accessibility tools take the button's name from it.
        setText(QStringLiteral("Show Conversation"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(ChatStyle::Items::StepLine::spacing);
        const auto accent = [](const QWidget&) { return accentColor(); };
        row->addWidget(
            new ChatSymbol(QStringLiteral("bubble.left.and.text.bubble.right"), DetailStyle::buttonSize, accent));
        row->addWidget(new ChatLineText(text(), systemFont(DetailStyle::buttonSize), accent));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // The base class leaves this pure virtual, so a body is required; the symbol and label are
    // child widgets that draw themselves.
    void paintEvent(QPaintEvent*) override {}
};

// The diff's lines in one selectable text, each line's tint across the whole width.
class DiffLines final : public ChatRichText {
public:
    DiffLines(QStringList lines, QWidget* parent) : ChatRichText(Wrapping::wraps, parent), lines_(std::move(lines)) {
        // Called from this body because lines_ is not set while the base constructor runs, and a
        // virtual call made there would not reach the build below.
        refresh();
    }

protected:
    void build(QTextDocument& document) const override {
        const ChatPalette palette = ChatPalette::of(*this);
        QTextFrameFormat frame = document.rootFrame()->frameFormat();
        frame.setTopMargin(DetailStyle::diffLinesVertical);
        frame.setBottomMargin(DetailStyle::diffLinesVertical);
        document.rootFrame()->setFrameFormat(frame);
        QTextCursor cursor(&document);
        QTextBlockFormat block;
        block.setLeftMargin(DetailStyle::diffHorizontal);
        block.setRightMargin(DetailStyle::diffHorizontal);
        block.setTopMargin(DetailStyle::diffLineVertical);
        block.setBottomMargin(DetailStyle::diffLineVertical);
        QTextCharFormat format;
        format.setFont(codeFont(DetailStyle::diffSize));
        for (qsizetype i = 0; i < lines_.size(); ++i) {
            const QString& line = lines_[i];
            // A new document already holds one empty block. The first line takes that one over;
            // inserting a block for it too would leave a blank line on top.
            if (i == 0)
                cursor.setBlockFormat(block);
            else
                cursor.insertBlock(block);
            format.setForeground(line.startsWith(QStringLiteral("@@"))
                                     ? palette.tertiary
                                     : withOpacity(palette.text, DetailStyle::diffTextOpacity));
            // An empty line gets a space so that it holds a character in the code font and keeps
            // the height of its neighbours.
            cursor.insertText(line.isEmpty() ? QStringLiteral(" ") : line, format);
        }
    }
    // Lays the tints under the text. The inner scope ends this painter before the base class
    // paints, since a widget takes one active painter at a time.
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            const QColor added = withOpacity(statusColor(AgentStatus::done), DetailStyle::diffTint);
            const QColor removed = withOpacity(statusColor(AgentStatus::failed), DetailStyle::diffTint);
            // Block rectangles are read from the layout next, so the text has to be laid out at
            // the present width first.
            layOutAtWidth();
            QAbstractTextDocumentLayout* layout = document()->documentLayout();
            for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
                const QString text = block.text();
                // One block is one diff line, so its first character decides: '+' for added, '-'
                // for removed, and context or "@@" lines stay untinted.
                if (!text.startsWith(u'+') && !text.startsWith(u'-')) continue;
                QRectF line = layout->blockBoundingRect(block);
                if (!line.intersects(event->rect())) continue;
                line.setLeft(0);
                line.setRight(width());
                painter.fillRect(line, text.startsWith(u'+') ? added : removed);
            }
        }
        ChatRichText::paintEvent(event);
    }

private:
    QStringList lines_;
};

}  // namespace

// A subject with a line break counts for a tool of any kind; a one-line subject counts only for a
// command of more than 60 graphemes, so 60 stays out and 61 is in. The break is tested first,
// which spares long scripts the count.
bool ChatToolDetails::showsSubjectAsCode(const ChatTool& tool) {
    return tool.subject.contains(u'\n') ||
           (tool.kind == ChatTool::Kind::command && graphemeCount(tool.subject) > DetailStyle::longCommand);
}

// Diffs stand in for the output of a tool that changed files, unless it failed: then both are
// shown, as the output may tell why.
bool ChatToolDetails::showsOutput(const ChatTool& tool) {
    return tool.output && !tool.output->isEmpty() && (tool.changes.empty() || tool.status == ChatTool::Status::failed);
}

ChatToolDetails::ChatToolDetails(const ChatTool& tool, const ChatRowActions& actions, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(DetailStyle::spacing);
    if (!tool.images.empty()) {
        // The loader keeps its own copy of the images, because tool is a reference that may be
        // gone when a picture is asked for. Its index must be below the image count passed to the
        // view. An empty loader leaves the images out.
        if (auto load = transcriptImages(ChatEnvironment::conversation(*this),
                                         [images = tool.images](int index) { return images[std::size_t(index)]; }))
            column->addWidget(new ChatInlineImages(int(tool.images.size()), std::move(load), this));
    }
    if (tool.kind == ChatTool::Kind::task && tool.agentID && actions.openSubagent) {
        auto* button = new ShowConversationButton(this);
        // The callback and the tool are copied into the connection, as both references end with
        // the constructor.
        connect(button, &QAbstractButton::clicked, this, [open = actions.openSubagent, tool] { open(tool); });
        column->addWidget(button, 0, Qt::AlignLeft);
    }
    // actions.executor must be set whenever the subject shows as code or there is a body, since
    // both views are given what it points to.
    if (showsSubjectAsCode(tool))
        column->addWidget(new ChatCodeBlock(tool.subject, std::nullopt, this, *actions.executor));
    if (!tool.todos.empty()) column->addWidget(new ChatTodoList(tool.todos, this));
    if (tool.body && !tool.body->isEmpty())
        column->addWidget(new ChatMarkdownView(*tool.body, this, *actions.executor));
    for (const ChatFileChange& change : tool.changes) column->addWidget(new ChatDiffView(change, this));
    if (showsOutput(tool)) column->addWidget(new ChatOutputView(*tool.output, this));
    if (tool.exitCode && *tool.exitCode != 0)
        column->addWidget(new ChatLineText(QStringLiteral("Exit code %1").arg(*tool.exitCode),
                                           systemFont(DetailStyle::exitCodeSize), paletteRole(&ChatPalette::tertiary),
                                           Qt::ElideRight, this));
}

ChatTodoList::ChatTodoList(const std::vector<ChatTodo>& todos, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(DetailStyle::todoSpacing);
    for (const ChatTodo& todo : todos) {
        QString symbol = QStringLiteral("circle");
        ChatColorRole symbolColor = paletteRole(&ChatPalette::tertiary);
        ChatColorRole textColor = paletteRole(&ChatPalette::secondary);
        QFont font = systemFont(DetailStyle::todoSize);
        switch (todo.status) {
        case ChatTodo::Status::pending: break;
        case ChatTodo::Status::inProgress:
            symbol = QStringLiteral("circle.dotted.circle");
            symbolColor = [](const QWidget&) { return accentColor(); };
            textColor = paletteRole(&ChatPalette::text);
            break;
        case ChatTodo::Status::completed:
            symbol = QStringLiteral("checkmark.circle.fill");
            symbolColor = [](const QWidget&) { return statusColor(AgentStatus::done); };
            textColor = paletteRole(&ChatPalette::tertiary);
            font.setStrikeOut(true);
            break;
        }
        auto* row = new QHBoxLayout;
        row->setSpacing(DetailStyle::todoRowSpacing);
        row->addWidget(new ChatSymbol(symbol, DetailStyle::todoSymbolSize, symbolColor), 0, Qt::AlignTop);
        row->addWidget(new ChatPlainText(todo.text, font, textColor, 0, this), 1);
        // The symbol was made without a parent; adding the row to the installed column is what
        // makes it a child of this list.
        column->addLayout(row);
    }
}

ChatOutputView::ChatOutputView(const QString& text, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget(viewport());
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(DetailStyle::outputHorizontal, DetailStyle::outputVertical,
                               DetailStyle::outputHorizontal, DetailStyle::outputVertical);
    text_ = new ChatPlainText(text, codeFont(DetailStyle::outputSize), paletteRole(&ChatPalette::secondary),
                              DetailStyle::outputLineSpacing, holder);
    column->addWidget(text_);
    setWidget(holder);
    // Has to follow setWidget, which turns the background fill on; a filled holder would hide the
    // card painted on the viewport.
    holder->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool ChatOutputView::hasHeightForWidth() const { return true; }

// The height wanted at a width: the text measured inside the side padding, plus the vertical
// padding, capped at 240. At width 300 the text is measured at 280; if it is 100 high the result
// is 116, if 300 high, 316 is cut to 240 and the rest scrolls. Widths under 20 measure at 0
// instead of a negative width.
int ChatOutputView::heightForWidth(int width) const {
    const int content =
        text_->heightForWidth(std::max(0, width - 2 * DetailStyle::outputHorizontal)) + 2 * DetailStyle::outputVertical;
    return std::min(content, DetailStyle::outputMaximumHeight);
}

QSize ChatOutputView::sizeHint() const {
    const int width = QScrollArea::sizeHint().width();
    return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
}

// Lets the column shrink this view freely instead of holding it to the scroll area's own minimum.
QSize ChatOutputView::minimumSizeHint() const { return {0, 0}; }

void ChatOutputView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // The text at its own height for the width: the scroll bar shows only past 240 points.
    const int width = viewport()->width();
    // The area does not resize its widget by itself, so it is done here, without the 240 cap. The
    // viewport's width is used because a visible scroll bar takes some of the view's.
    widget()->resize(width, text_->heightForWidth(std::max(0, width - 2 * DetailStyle::outputHorizontal)) +
                                2 * DetailStyle::outputVertical);
    // The height hint depends on the width, so the parent layout is told to ask again.
    updateGeometry();
}

void ChatOutputView::paintEvent(QPaintEvent* event) {
    {
        // A scroll area's paint events are for its viewport, so the painter opens there. The card
        // stays still while the text moves over it.
        QPainter painter(viewport());
        const ChatPalette palette = ChatPalette::of(*this);
        paintCard(painter, viewport()->rect(), DetailStyle::radius, palette.surface, palette.border,
                  DetailStyle::hairline);
    }
    QScrollArea::paintEvent(event);
}

// Cuts the diff to its first 400 lines. An empty diff still gives one empty line, and a closing
// newline gives an empty last one.
QStringList ChatDiffView::shownLines(const QString& diff) {
    QStringList lines = diff.split(u'\n');
    if (lines.size() > DetailStyle::diffMaximumLines) lines.resize(DetailStyle::diffMaximumLines);
    return lines;
}

ChatDiffView::ChatDiffView(const ChatFileChange& change, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    // No margins here, so line tints reach both edges of the card; the header and the diff's
    // blocks bring their own insets.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setToolTip(plainToolTip(change.path));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(DetailStyle::diffHorizontal, DetailStyle::diffHeaderVertical, DetailStyle::diffHorizontal,
                            DetailStyle::diffHeaderVertical);
    row->setSpacing(DetailStyle::diffHeaderSpacing);
    const QFont font = codeFont(DetailStyle::diffSize);
    row->addWidget(
        new ChatSymbol(QStringLiteral("doc.text"), DetailStyle::diffSize, paletteRole(&ChatPalette::tertiary)));
    row->addWidget(new ChatLineText(QFileInfo(change.path).fileName(), codeFont(DetailStyle::diffSize, QFont::Medium),
                                    paletteRole(&ChatPalette::text), Qt::ElideMiddle));
    // The counts come from the change itself, not from the lines shown, so they stay whole when a
    // long diff is cut.
    row->addWidget(new ChatLineText(QStringLiteral("+%1").arg(change.added), font,
                                    [](const QWidget&) { return statusColor(AgentStatus::done); }));
    row->addWidget(new ChatLineText(QStringLiteral("\u2212%1").arg(change.removed), font,
                                    [](const QWidget&) { return statusColor(AgentStatus::failed); }));
    row->addStretch(1);
    column->addWidget(header);
    column->addWidget(new ChatRuleLine(DetailStyle::hairline, 0, this));
    column->addWidget(new DiffLines(shownLines(change.diff), this));
}

// Children paint after their parent, so the card lies beneath the header and the tinted lines.
void ChatDiffView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ChatPalette palette = ChatPalette::of(*this);
    paintCard(painter, rect(), DetailStyle::radius, palette.surface, palette.border, DetailStyle::hairline);
}
