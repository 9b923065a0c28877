#include "Files/Editor/MarkdownPreview.h"

#include "Platform/Background.h"
#include "Platform/FutureWatch.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDir>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>

namespace {

constexpr double maximumColumn = 860;
constexpr double minimumInset = 28;
constexpr double insetHeight = 24;

// The ranges of the text whose character property holds the value, in text order.
QList<std::pair<int, int>> rangesWith(const QTextDocument& document, int property, const QString& value) {
    QList<std::pair<int, int>> ranges;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            if (piece.charFormat().property(property).toString() != value ||
                !piece.charFormat().hasProperty(property))
                continue;
            if (!ranges.isEmpty() && ranges.back().first + ranges.back().second == piece.position())
                ranges.back().second += piece.length();
            else
                ranges.push_back({piece.position(), piece.length()});
        }
    return ranges;
}

QStringList valuesOf(const QTextDocument& document, int property) {
    QStringList values;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (!format.hasProperty(property)) continue;
            const QString value = format.property(property).toString();
            if (!values.contains(value)) values << value;
        }
    return values;
}

}  // namespace

MarkdownPreview::MarkdownPreview(Platform::MainExecutor& executor, QWidget* parent)
    : QTextBrowser(parent), executor_(executor) {
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    connect(this, &QTextBrowser::anchorClicked, this, &MarkdownPreview::openClicked);
}

MarkdownPreview::~MarkdownPreview() { delay_.cancel(); }

void MarkdownPreview::update(Input input) {
    input_ = std::move(input);
    render();
}

void MarkdownPreview::render() {
    if (rendered_ && rendered_->first == input_.markdown && rendered_->second == input_.theme) return;
    const bool isFirst = !rendered_;
    rendered_ = {input_.markdown, input_.theme};
    delay_.cancel();
    const int generation = ++generation_;
    auto start = [this, generation, markdown = input_.markdown, theme = input_.theme] {
        const QFuture<RenderedMarkdown> rendering = Platform::inBackground([markdown, theme] {
            RenderedMarkdown rendered = RenderedMarkdown::render(markdown, theme);
            rendered.text->moveToThread(QCoreApplication::instance()->thread());
            return rendered;
        });
        // A rendering overtaken by newer input is dropped, finished or not.
        Platform::whenFinished(rendering, this, [this, generation](const RenderedMarkdown& rendered) {
            if (generation == generation_) apply(rendered);
        });
    };
    // A burst of changes costs one rendering after the last of them; a new preview renders at once.
    if (isFirst)
        start();
    else
        delay_ = executor_.schedule(renderDelay, start);
}

void MarkdownPreview::apply(const RenderedMarkdown& rendered) {
    const int scrolled = verticalScrollBar()->value();
    // The view lets go of the old document before it is released.
    setDocument(rendered.text.get());
    shown_ = rendered.text;
    ++renderings_;
    applyInset();
    loadImages();
    verticalScrollBar()->setValue(scrolled);
}

void MarkdownPreview::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    applyInset();
}

double MarkdownPreview::sideInset(double width) { return std::max((width - maximumColumn) * 0.5, minimumInset); }

void MarkdownPreview::applyInset() {
    QTextFrame* root = document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    const double inset = sideInset(viewport()->width());
    if (format.leftMargin() == inset && format.topMargin() == insetHeight) return;
    format.setLeftMargin(inset);
    format.setRightMargin(inset);
    format.setTopMargin(insetHeight);
    format.setBottomMargin(insetHeight);
    root->setFrameFormat(format);
}

std::optional<double> MarkdownPreview::containerWidth() const {
    const double width = document()->textWidth();
    if (width <= 0) return std::nullopt;
    const QTextFrameFormat root = document()->rootFrame()->frameFormat();
    return width - root.leftMargin() - root.rightMargin();
}

std::optional<QString> MarkdownPreview::imagePath(const QString& source, const QString& directory) {
    if (source.isEmpty()) return std::nullopt;
    for (const char* web : {"http://", "https://", "data:", "mailto:"})
        if (source.startsWith(QLatin1String(web))) return std::nullopt;
    if (source.startsWith(u"file://")) {
        const QUrl url(source, QUrl::StrictMode);
        if (url.isValid()) return url.path(QUrl::FullyDecoded);
    }
    QString path = source.left(source.indexOf(u'#'));
    path = path.left(path.indexOf(u'?'));
    path = QUrl::fromPercentEncoding(path.toUtf8());
    if (path.isEmpty()) return std::nullopt;
    if (path == u"~" || path.startsWith(u"~/")) path = QDir::homePath() + path.mid(1);
    if (!path.startsWith(u'/')) path = directory + u'/' + path;
    return QDir::cleanPath(path);
}

QSizeF MarkdownPreview::fittedSize(const QSizeF& picture, std::optional<double> containerWidth) {
    const double widest = containerWidth ? std::max(*containerWidth - 24, 40.0) : 576;
    if (picture.width() <= widest) return picture;
    return {widest, widest * picture.height() / picture.width()};
}

void MarkdownPreview::loadImages() {
    for (const QString& source : valuesOf(*document(), MarkdownProperty::image)) {
        const auto path = imagePath(source, input_.directory);
        if (!path) continue;
        if (const auto cached = images_.constFind(*path); cached != images_.constEnd()) {
            insertImage(*cached, source);
            continue;
        }
        if (!input_.host || loading_.contains(*path)) continue;
        loading_.insert(*path);
        Platform::whenFinished(input_.host->read(*path, pictureLimit), this,
                               [this, path = *path, source](const std::optional<FileRead>& read) {
                                   loading_.remove(path);
                                   // A picture over the limit is never shown, not even its first part.
                                   if (!read || read->data.size() < read->size) return;
                                   const QImage picture = QImage::fromData(read->data);
                                   if (picture.isNull()) return;
                                   images_.insert(path, picture);
                                   insertImage(picture, source);
                               });
    }
}

void MarkdownPreview::insertImage(const QImage& picture, const QString& source) {
    const auto ranges = rangesWith(*document(), MarkdownProperty::image, source);
    if (ranges.isEmpty()) return;
    const QSizeF size = fittedSize(picture.size(), containerWidth());
    const QString name = QStringLiteral("markdown-picture:") + source;
    document()->addResource(QTextDocument::ImageResource, QUrl(name), picture);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (auto range = ranges.crbegin(); range != ranges.crend(); ++range) {
        cursor.setPosition(range->first + 1);
        QTextImageFormat format;
        format.merge(cursor.charFormat());
        format.clearProperty(MarkdownProperty::image);
        format.setName(name);
        format.setWidth(size.width());
        format.setHeight(size.height());
        cursor.setPosition(range->first);
        cursor.setPosition(range->first + range->second, QTextCursor::KeepAnchor);
        cursor.insertImage(format);
    }
    cursor.endEditBlock();
}

void MarkdownPreview::scrollToAnchor(const QString& fragment) {
    const QString key = QUrl::fromPercentEncoding(fragment.toUtf8()).toLower();
    const auto ranges = rangesWith(*document(), MarkdownProperty::anchor, key);
    if (ranges.isEmpty()) return;
    const QTextBlock block = document()->findBlock(ranges.first().first);
    const QRectF bounds = document()->documentLayout()->blockBoundingRect(block);
    verticalScrollBar()->setValue(int(std::max(0.0, bounds.top() - 12)));
}

void MarkdownPreview::openClicked(const QUrl& link) {
    const QString text = link.toString();
    if (text.startsWith(u'#')) return scrollToAnchor(text.mid(1));
    auto opened = link.scheme().isEmpty() ? std::nullopt : TextLink::fromUrl(link);
    if (!opened) opened = TextLink::fromString(text);
    if (opened && input_.openLink) input_.openLink(*opened);
}
