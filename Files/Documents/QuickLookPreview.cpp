#include "Files/Documents/QuickLookPreview.h"

#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Files/FileStatusIndex.h"

#include <QAudioOutput>
#include <QDesktopServices>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMediaPlayer>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

// A picture scaled down to fit its place, never up.
class FittedPicture final : public QLabel {
public:
    explicit FittedPicture(QPixmap picture, QWidget* parent = nullptr) : QLabel(parent), picture_(std::move(picture)) {
        setAlignment(Qt::AlignCenter);
        setMinimumSize(1, 1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const QSize room = size();
        setPixmap(picture_.width() <= room.width() && picture_.height() <= room.height()
                      ? picture_
                      : picture_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

private:
    QPixmap picture_;
};

QString extension(const QString& path) { return QFileInfo(path).suffix().toLower(); }

bool isMedia(const QString& kind) {
    static const QSet<QString> media = {"mp4", "mov", "m4v", "avi", "mkv", "webm", "mp3",
                                        "m4a", "aac", "wav", "flac", "aiff", "aif", "ogg"};
    return media.contains(kind);
}

}  // namespace

QuickLookPreview::QuickLookPreview(QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
}

void QuickLookPreview::openWithDefaultApp(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

void QuickLookPreview::update(const QString& path, const std::optional<QString>& stamp) {
    if (path_ == path && stamp_ == stamp) return;
    path_ = path;
    stamp_ = stamp;
    load();
}

void QuickLookPreview::load() {
    ++loads_;
    const QString kind = extension(*path_);
    QWidget* next = nullptr;
    if (FileKinds::imageExtensions().contains(kind)) next = picture();
    if (!next && kind == u"pdf") next = pdf();
    if (!next && isMedia(kind)) next = media();
    if (!next) next = notice();
    stack_->addWidget(next);
    stack_->setCurrentWidget(next);
    if (current_) current_->deleteLater();
    current_ = next;
}

QWidget* QuickLookPreview::picture() {
    // Qt's reader keeps within its allocation limit, so a huge picture fails instead of
    // taking the memory.
    QImageReader reader(*path_);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) return nullptr;
    shown_ = Shown::picture;
    return new FittedPicture(QPixmap::fromImage(image));
}

QWidget* QuickLookPreview::pdf() {
    // The document goes before its view: a view gone first would hear the document close.
    auto* box = new QWidget;
    auto* document = new QPdfDocument(box);
    if (document->load(*path_) != QPdfDocument::Error::None) {
        delete box;
        return nullptr;
    }
    auto* view = new QPdfView(box);
    view->setDocument(document);
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    shown_ = Shown::pdf;
    return box;
}

QWidget* QuickLookPreview::media() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    auto* video = new QVideoWidget(box);
    auto* player = new QMediaPlayer(box);
    player->setAudioOutput(new QAudioOutput(box));
    player->setVideoOutput(video);
    player->setSource(QUrl::fromLocalFile(*path_));
    auto* play = new QPushButton(tr("Play"), box);
    connect(play, &QPushButton::clicked, player, [player, play] {
        if (player->playbackState() == QMediaPlayer::PlayingState) {
            player->pause();
            play->setText(tr("Play"));
        } else {
            player->play();
            play->setText(tr("Pause"));
        }
    });
    column->addWidget(video, 1);
    column->addWidget(play, 0, Qt::AlignHCenter);
    shown_ = Shown::media;
    return box;
}

QWidget* QuickLookPreview::notice() {
    const QFileInfo file(*path_);
    auto* open = new QPushButton(tr("Open with Default App"));
    connect(open, &QPushButton::clicked, this, [path = *path_] { openWithDefaultApp(path); });
    shown_ = Shown::notice;
    return new EmptyState(QStringLiteral("doc"), file.fileName(),
                          QLocale().formattedDataSize(file.size(), 1, QLocale::DataSizeSIFormat), {open});
}
