#pragma once

#include <QByteArray>
#include <QDialog>
#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class ChatInlineImage;
class ChatImageViewer;

// The pictures of a transcript message: the first four as thumbnails, fetched when shown,
// then "+N" for the rest. A click on a loaded one opens it large in a sheet.
class ChatInlineImages final : public QWidget {
    Q_OBJECT
public:
    // Fetches one picture by its position; nothing when it cannot be had.
    using Load = std::function<QFuture<std::optional<QByteArray>>(int index)>;

    ChatInlineImages(int count, Load load, QWidget* parent = nullptr);

    QList<ChatInlineImage*> images() const { return images_; }
    // "+3", or empty with four pictures or fewer.
    QString moreText() const;
    // The open sheet, if any.
    ChatImageViewer* viewer() const { return viewer_; }

private:
    void open(int index, const QByteArray& data);

    QList<ChatInlineImage*> images_;
    QLabel* more_ = nullptr;
    QPointer<ChatImageViewer> viewer_;
};

// One thumbnail: loads its bytes and decodes them once; after a failure it tries again
// the next time it is shown.
class ChatInlineImage final : public QWidget {
    Q_OBJECT
public:
    ChatInlineImage(int index, ChatInlineImages::Load load, std::function<void(const QByteArray&)> open,
                    QWidget* parent = nullptr);

    const QImage& thumbnail() const { return thumbnail_; }
    bool hasFailed() const { return failed_; }
    // The symbol shown in place of the picture; empty once it is there.
    QString symbol() const;
    QSize sizeHint() const override;

signals:
    // Loading or decoding came to an end, either way.
    void settled();

protected:
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void load();

    int index_;
    ChatInlineImages::Load load_;
    std::function<void(const QByteArray&)> open_;
    QImage thumbnail_;
    std::optional<QByteArray> data_;
    bool failed_ = false;
    bool loading_ = false;
};

// The sheet of one picture, decoded anew each time it opens, up to 2400 pixels; a progress
// indicator until then, and for bytes that are no picture.
class ChatImageViewer final : public QDialog {
    Q_OBJECT
public:
    ChatImageViewer(QByteArray data, QWidget* parent);

    const QImage& image() const { return image_; }
    QSize sizeHint() const override;

signals:
    void decoded();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QByteArray data_;
    QImage image_;
    QWidget* progress_;
    QWidget* content_;
};
