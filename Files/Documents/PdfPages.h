#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QSet>

#include <memory>
#include <optional>

class QPdfDocument;

// A PDF's pages one under another, fitted to the width. Nothing of the document is read on the
// main thread: it is loaded, and each page measured and drawn, away from it, a page only as it
// comes into sight; only the pages in sight are kept drawn. Until a page is measured it takes
// the first page's shape. The drawing under way holds the document, so a view closing while a
// page is slow to draw lets go at once.
class PdfPages final : public QAbstractScrollArea {
    Q_OBJECT
public:
    // A document loaded, its page count and its first page's size in points. Any thread.
    struct Loaded {
        std::shared_ptr<QPdfDocument> document;
        int pages = 0;
        QSizeF first;
    };
    static std::optional<Loaded> load(const QByteArray& bytes);

    explicit PdfPages(Loaded loaded, QWidget* parent = nullptr);

    int pageCount() const { return pages_; }
    // Pages measured and drawn so far, and pages kept drawn, for tests.
    int measuredPages() const { return int(sizes_.size()); }
    int keptPages() const { return int(drawn_.size()); }
    bool isDrawing() const { return !drawing_.isEmpty(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    double pageWidth() const;
    double slotHeight() const;
    void updateRange();
    // Where the page is drawn in the view, fitted in its slot.
    QRectF pageRect(int page) const;
    void draw(int page, QSize slot);

    std::shared_ptr<QPdfDocument> document_;
    int pages_;
    QSizeF first_;
    QHash<int, QSizeF> sizes_;
    QHash<int, QImage> drawn_;
    QSet<int> drawing_;
};
