/*
 * Turns stored text into formatted document content, and paints a rule as a filled strip with room
 * above and below it. The look settles size, weight, colour and spacing, while the runs come from
 * conversions that several widgets may share.
 */
#include "TolvaUI/Chat/ChatInlineText.h"

#include "TolvaUI/Style.h"

#include <QApplication>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

ChatInlineText::ChatInlineText(QString text, Look look, Wrapping wrapping, QWidget* parent,
                               std::shared_ptr<ChatInlineMarkdown::Converted> converted)
    : ChatRichText(wrapping, parent), text_(std::move(text)), look_(look),
      converted_(converted ? std::move(converted) : std::make_shared<ChatInlineMarkdown::Converted>()) {
    // Runs once the members above are set; during the base constructor a virtual call could not
    // yet reach this class's build.
    refresh();
}

void ChatInlineText::build(QTextDocument& document) const {
    const ChatPalette palette = ChatPalette::of(*this);
    QFont font = QApplication::font();
    font.setPointSizeF(Style::typePoints(look_.size));
    font.setWeight(look_.weight);
    QTextCharFormat base;
    base.setFont(font);
    base.setForeground(palette.*look_.color);
    QTextCursor cursor(&document);
    if (look_.lineSpacing > 0) {
        QTextBlockFormat block;
        block.setLineHeight(look_.lineSpacing, QTextBlockFormat::LineDistanceHeight);
        cursor.setBlockFormat(block);
    }
    cursor.setCharFormat(base);
    ChatInlineMarkdown::Formats(base, palette.raised, linkColor()).append(cursor, converted_->runs(text_));
}

ChatRuleLine::ChatRuleLine(double thickness, int padding, QWidget* parent)
    : QWidget(parent), thickness_(thickness), padding_(padding) {
    // Rounded up so a fractional strip still fits: thickness 0.5 with padding 4 needs 8.5 and gets
    // 9.
    setFixedHeight(int(std::ceil(thickness + 2 * padding)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChatRuleLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, padding_, width(), thickness_), ChatPalette::of(*this).border);
}
