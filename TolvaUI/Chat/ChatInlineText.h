#pragma once

#include "TolvaUI/Chat/ChatInlineMarkdown.h"
#include "TolvaUI/Chat/ChatPalette.h"
#include "TolvaUI/Chat/ChatRichText.h"

#include <QFont>

#include <memory>

// The inline markdown of one block's text (a quote, a table cell) in one font and palette
// colour, inline code in the code font on the palette's raised colour.
class ChatInlineText final : public ChatRichText {
    Q_OBJECT
public:
    struct Look {
        double size;
        QFont::Weight weight;
        QColor ChatPalette::* color;
        int lineSpacing = 0;
    };
    // The text's runs come from the message's conversions, or its own without them.
    ChatInlineText(QString text, Look look, Wrapping wrapping, QWidget* parent = nullptr,
                   std::shared_ptr<ChatInlineMarkdown::Converted> converted = {});

protected:
    void build(QTextDocument& document) const override;

private:
    QString text_;
    Look look_;
    std::shared_ptr<ChatInlineMarkdown::Converted> converted_;
};

// A thin line in the palette's border colour across the whole width, with padding above
// and below.
class ChatRuleLine final : public QWidget {
    Q_OBJECT
public:
    ChatRuleLine(double thickness, int padding, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double thickness_;
    int padding_;
};
