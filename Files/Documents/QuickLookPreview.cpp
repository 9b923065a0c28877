#include "Files/Documents/QuickLookPreview.h"

#include "Platform/Async/Background.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Files/RegularFile.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Files/FileStatusIndex.h"
#include "TolvaUI/Pictures/PictureData.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QDesktopServices>
#include <QFileInfo>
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

// What is read of a picture or a PDF off the main thread: the picture decoded, a PDF's bytes.
struct Contents {
    QImage picture;
    QByteArray pdf;
};

Contents readContents(const QString& path, bool isPicture) {
    QFile file;
    if (!Platform::openRegularFile(file, path)) return {};
    QByteArray bytes = file.read(QuickLookPreview::readLimit + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > QuickLookPreview::readLimit) return {};
    if (isPicture) return {PictureData::decode(bytes), {}};
    return {{}, std::move(bytes)};
}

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
    const int generation = ++generation_;
    const QString kind = extension(*path_);
    const bool isPicture = FileKinds::imageExtensions().contains(kind);
    if (isPicture || kind == u"pdf") {
        // A FIFO or a device named like a picture would block the reader in open() for good.
        Platform::whenFinished(Platform::inBackground([path = *path_, isPicture] { return readContents(path, isPicture); }),
                               this, [this, generation, isPicture](const Contents& contents) {
                                   if (generation != generation_) return;
                                   QWidget* shown = isPicture ? picture(contents.picture) : pdf(contents.pdf);
                                   show(shown ? shown : notice());
                               });
        return;
    }
    show(isMedia(kind) ? media() : notice());
}

void QuickLookPreview::show(QWidget* next) {
    stack_->addWidget(next);
    stack_->setCurrentWidget(next);
    if (current_) current_->deleteLater();
    current_ = next;
}

QWidget* QuickLookPreview::picture(const QImage& image) {
    if (image.isNull()) return nullptr;
    shown_ = Shown::picture;
    return new FittedPicture(QPixmap::fromImage(image));
}

QWidget* QuickLookPreview::pdf(const QByteArray& bytes) {
    if (bytes.isEmpty()) return nullptr;
    // The document goes before its bytes and its view: a view gone first would hear the
    // document close.
    auto* box = new QWidget;
    auto* document = new QPdfDocument(box);
    auto* source = new QBuffer(box);
    source->setData(bytes);
    source->open(QIODevice::ReadOnly);
    document->load(source);
    if (document->status() == QPdfDocument::Status::Error) {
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
