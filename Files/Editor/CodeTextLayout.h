#pragma once

#include <QPlainTextDocumentLayout>

#include <optional>

// The plain-text layout with rows of our own height: Qt's own keeps every line at the
// font's natural height and ignores block line heights. Rows take the code theme's line
// height with the glyphs centred in it; a block whose format has a fixed line height (a
// code card's row) takes that, its text staying at the top.
class CodeTextLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit CodeTextLayout(QTextDocument* document);

    // None: the font's natural height.
    void setLineHeight(std::optional<double> height);
    std::optional<double> lineHeight() const { return lineHeight_; }
    // The height of a block's one row.
    double rowHeight(const QTextBlock& block) const;

    QRectF blockBoundingRect(const QTextBlock& block) const override;

private:
    std::optional<double> lineHeight_;
};
