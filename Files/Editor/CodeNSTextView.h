#pragma once

#include "TolvaCore/TextLink.h"
#include "TolvaCore/Theme/CodeTheme.h"

#include <QColor>
#include <QFont>
#include <QPlainTextEdit>
#include <QTextOption>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class CodeTextLayout;
class FindBar;
class LineNumberRuler;

// The text view under every code surface: the read-only code view and the editor. It is
// its own scroll area, with the line-number ruler in its left margin. Under the text and
// the selection it fills whole-width line backgrounds (the `lineBackground` property on a
// line's first character) and the band of lines a gutter drag covers; with Ctrl held it
// underlines the link under the pointer, and a Ctrl-click hands the link's text to its
// owner without touching the selection.
class CodeNSTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    // Text format properties that callers put into the text.
    static constexpr int lineBackgroundProperty = QTextFormat::UserProperty + 1;  // a QColor
    static constexpr int codeCardProperty = QTextFormat::UserProperty + 2;        // a card id

    // Closed, 0-based.
    using LineRange = std::pair<int, int>;

    explicit CodeNSTextView(QWidget* parent = nullptr);

    using QPlainTextEdit::firstVisibleBlock;

    // The code font, its colours on the theme's background, the selection in the
    // foreground at 0.2, the rows' height and the gutter's colours.
    void applyTheme(const CodeTheme& theme);
    LineNumberRuler& ruler() const { return *ruler_; }

    // How the shown document is set up, for making another like it.
    struct DocumentSetup {
        QFont font;
        QTextOption option;
        double margin = 0;
        std::optional<double> lineHeight;
    };
    DocumentSetup documentSetup() const;
    // A document set up so holding what `fill` puts in, bound to no thread. Made on any thread:
    // it is filled before it has a layout, which then only counts its lines, so no text is
    // shaped there, and it goes in by adoptDocument without a layout of its whole text.
    static std::unique_ptr<QTextDocument> makeDocument(const DocumentSetup& setup,
                                                       const std::function<void(QTextDocument&)>& fill);
    // Shows a document made by makeDocument in place of the shown one, which goes after this turn.
    void adoptDocument(std::unique_ptr<QTextDocument> document);
    // The shown document, taken out for its owner to free away from the window as the view
    // goes (TextDisposal); an empty one is shown meanwhile.
    std::unique_ptr<QTextDocument> releaseDocument();
    // The shown document's text was put in with its signals blocked: whoever follows it hears of
    // it once, as of a document replaced.
    void announceReplacedText();

    std::optional<LineRange> band() const { return band_; }
    void setBand(std::optional<LineRange> band);
    QColor bandColor() const { return bandColor_; }
    void setBandColor(const QColor& color);

    // Takes the text of a Ctrl-clicked link; without one a Ctrl-click is an ordinary click.
    void setOnOpenLink(std::function<void(const QString&)> action);

    // The link under a viewport point, searched only on that point's line (of at most 4000
    // units); its range is in document positions.
    std::optional<TextLinkMatch> link(QPoint viewportPoint) const;
    std::optional<TextLinkMatch> hoveredLink() const { return hoveredLink_; }
    // The 0-based line at a viewport height; none below the last line.
    std::optional<int> lineAt(double viewportY) const;
    // The top of a line in viewport coordinates and its height.
    QRectF lineRect(const QTextBlock& block) const;
    // The first and last lines from one screenful above the first visible line to one below the
    // last: the lines worth preparing before they show.
    std::pair<QTextBlock, QTextBlock> linesNearSight() const;
    // The line background a block's first character carries.
    static std::optional<QColor> lineBackground(const QTextBlock& block);
    // Width kept free on the left for the ruler.
    void setGutterWidth(int width);

    // Marks text just found or revealed for a moment, in the theme's yellow: gone at the next
    // key, click, edit or scroll. Document positions, on one line.
    void showFindIndicator(int start, int end);
    std::optional<std::pair<int, int>> findIndicator() const { return findIndicator_; }

    static constexpr int longestLinkLine = 4000;

public slots:
    // Every way to undo or redo passes here (keys, menus): a run of steps that one Undo takes
    // back goes back a few steps a turn.
    void undo();
    void redo();

signals:
    void findIndicatorChanged();
    // Another document is shown, or the shown one's whole text was put in unheard: whoever follows
    // the shown one's changes follows this one's, from what it holds now.
    void documentReplaced();
    // Each time the view is shown in a window.
    void onMoveToWindow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateLinkHover(QPoint viewportPoint, Qt::KeyboardModifiers modifiers);
    void setHoveredLink(std::optional<TextLinkMatch> link);
    void placeRuler();
    void drawLineFills(QPainter& painter, const QRect& area) const;
    void drawHoveredLink(QPainter& painter) const;
    void drawFindIndicator(QPainter& painter) const;
    void hideFindIndicator();

    CodeTextLayout* layout_ = nullptr;
    LineNumberRuler* ruler_ = nullptr;
    FindBar* findBar_ = nullptr;
    std::optional<LineRange> band_;
    QColor bandColor_;
    std::function<void(const QString&)> onOpenLink_;
    std::optional<TextLinkMatch> hoveredLink_;
    std::optional<std::pair<int, int>> findIndicator_;
    QTimer findIndicatorTimer_;
    QColor findIndicatorColor_;
    QColor findIndicatorInk_;
};
