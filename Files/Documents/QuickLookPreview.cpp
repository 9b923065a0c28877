/*
 * Chooses by file extension how to show a file, reads it in the background and swaps the finished
 * view into a stacked layout. A new path or stamp starts a load; the worker returns its contents,
 * and back on the widget's thread they become a picture, PDF or media view. Where a read or a
 * decode gives nothing, the notice with the button takes its place. A counter ties each result to
 * its load, so a late one can't replace a newer view.
 */
#include "Files/Documents/QuickLookPreview.h"

#include "Files/Documents/PdfPages.h"
#include "Platform/Async/Background.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Files/RegularFile.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Files/FileStatusIndex.h"
#include "TolvaUI/Pictures/PictureData.h"

#include <QAudioOutput>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMediaPlayer>
#include <QPushButton>
#include <QStackedLayout>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

// A picture scaled down to fit its place, never up.
class FittedPicture final : public QLabel {
public:
    explicit FittedPicture(QPixmap picture, QWidget* parent = nullptr) : QLabel(parent), picture_(std::move(picture)) {
        setAlignment(Qt::AlignCenter);
        // A label's size hints follow its pixmap. Ignoring them lets the layout shrink this widget
        // below the picture shown, which a scaled pixmap would otherwise prevent.
        setMinimumSize(1, 1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const QSize room = size();
        // Scales from the original each time, so repeated resizing doesn't add up losses. A
        // 4000x3000 picture in a room of 800x800 becomes 800x600; a 200x100 one stays as it is.
        setPixmap(picture_.width() <= room.width() && picture_.height() <= room.height()
                      ? picture_
                      : picture_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

private:
    QPixmap picture_;
};

QString extension(const QString& path) { return QFileInfo(path).suffix().toLower(); }

enum class Read { picture, pdf, media };

// What is read off the main thread: a picture decoded, a PDF loaded, or a media file opened
// for its player and handed over to the thread that plays it.
struct Contents {
    QImage picture;
    std::optional<PdfPages::Loaded> pdf;
    std::shared_ptr<QFile> media;
};

// Runs on a background thread and touches no widget. A file that can't be opened, fails while read
// or is too large gives empty contents, which the caller turns into the notice.
Contents readContents(const QString& path, Read read, QThread* player) {
    auto file = std::make_shared<QFile>();
    if (!Platform::openRegularFile(*file, path)) return {};
    if (read == Read::media) {
        // An object can be moved to another thread only from the one it lives in, so the worker
        // that made the file has to hand it over here.
        file->moveToThread(player);
        return {{}, {}, std::move(file)};
    }
    // One byte more than the limit tells a file that just fits from a longer one without asking
    // for its size: 52,428,800 bytes pass, 52,428,801 are refused.
    QByteArray bytes = file->read(QuickLookPreview::readLimit + 1);
    if (file->error() != QFileDevice::NoError || bytes.size() > QuickLookPreview::readLimit) return {};
    if (read == Read::picture) return {PictureData::decode(bytes), {}, {}};
    return {{}, PdfPages::load(bytes), {}};
}

// Audio or video read from a file opened beforehand: the player is never given a path, which
// it would open itself, and a FIFO or a device there would hold it up or play without end.
// It plays nothing without a name beside the file: the bare name opens nothing.
class MediaView final : public QWidget {
public:
    MediaView(std::shared_ptr<QFile> source, const QString& name) : source_(std::move(source)) {
        auto* column = new QVBoxLayout(this);
        auto* video = new QVideoWidget(this);
        // The player is a member and a child at once. Members are destroyed before the widget base
        // deletes its children, so the player has left the child list by then and isn't deleted
        // twice.
        player_.setParent(this);
        player_.setAudioOutput(&audio_);
        player_.setVideoOutput(video);
        QUrl named;
        named.setPath(name);
        player_.setSourceDevice(source_.get(), named);
        auto* play = new QPushButton(QuickLookPreview::tr("Play"), this);
        connect(play, &QPushButton::clicked, &player_, [this, play] {
            if (player_.playbackState() == QMediaPlayer::PlayingState) {
                player_.pause();
                play->setText(QuickLookPreview::tr("Play"));
            } else {
                player_.play();
                play->setText(QuickLookPreview::tr("Pause"));
            }
        });
        column->addWidget(video, 1);
        column->addWidget(play, 0, Qt::AlignHCenter);
    }

private:
    // In this order, so that the player goes first and never reads a closed file.
    std::shared_ptr<QFile> source_;
    QAudioOutput audio_;
    QMediaPlayer player_;
};

// Expects the extension in lower case without its dot, as extension() gives it: "clip.MP4" arrives
// as "mp4".
bool isMedia(const QString& kind) {
    static const QSet<QString> media = {"mp4", "mov", "m4v", "avi",  "mkv",  "webm", "mp3",
                                        "m4a", "aac", "wav", "flac", "aiff", "aif",  "ogg"};
    return media.contains(kind);
}

}  // namespace

QuickLookPreview::QuickLookPreview(QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
}

void QuickLookPreview::openWithDefaultApp(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

// The path is unset at first, so the first call gets past this check and loads. Later calls with
// an equal path and stamp, two missing stamps included, leave the view and any playback alone.
void QuickLookPreview::update(const QString& path, const std::optional<QString>& stamp) {
    if (path_ == path && stamp_ == stamp) return;
    path_ = path;
    stamp_ = stamp;
    load();
}

// Needs path_ set. The generation goes up for kinds that aren't read too, so a read still running
// can't replace the notice of a newer file.
void QuickLookPreview::load() {
    ++loads_;
    const int generation = ++generation_;
    const QString kind = extension(*path_);
    const std::optional<Read> read = FileKinds::imageExtensions().contains(kind) ? Read::picture
                                     : kind == u"pdf"                            ? Read::pdf
                                     : isMedia(kind)                             ? std::optional(Read::media)
                                                                                 : std::nullopt;
    if (!read) {
        show(notice());
        return;
    }
    // A FIFO or a device named like one of these would block its reader in open() for good.
    Platform::whenFinished(Platform::inBackground([path = *path_, read = *read, player = thread()] {
                               return readContents(path, read, player);
                           }),
                           this, [this, generation, read = *read](const Contents& contents) {
                               // If file A starts as load 1 and B as load 2, A's late result finds
                               // 1 against 2 and is dropped. Past this check path_ is still the
                               // path that was read, which media() and notice() rely on.
                               if (generation != generation_) return;
                               QWidget* shown = read == Read::picture ? picture(contents.picture)
                                                : read == Read::pdf   ? pdf(contents.pdf)
                                                                      : media(contents.media);
                               show(shown ? shown : notice());
                           });
}

// Takes a newly made widget, which the layout adopts. The old one goes after the new one is
// current, and through deleteLater, so events still being handled in it can finish.
void QuickLookPreview::show(QWidget* next) {
    stack_->addWidget(next);
    stack_->setCurrentWidget(next);
    if (current_) current_->deleteLater();
    current_ = next;
}

// The pixmap is made here, on the GUI thread; the worker hands over a QImage, which may be used on
// other threads.
QWidget* QuickLookPreview::picture(const QImage& image) {
    if (image.isNull()) return nullptr;
    shown_ = Shown::picture;
    return new FittedPicture(QPixmap::fromImage(image));
}

QWidget* QuickLookPreview::pdf(const std::optional<PdfPages::Loaded>& loaded) {
    if (!loaded) return nullptr;
    shown_ = Shown::pdf;
    return new PdfPages(*loaded);
}

QWidget* QuickLookPreview::media(std::shared_ptr<QFile> source) {
    if (!source) return nullptr;
    shown_ = Shown::media;
    return new MediaView(std::move(source), QFileInfo(*path_).fileName());
}

// The button keeps its own copy of the path, so it opens the file this notice was made for. Sizes
// count in powers of 1000: 1,500,000 bytes read as 1.5 MB.
QWidget* QuickLookPreview::notice() {
    const QFileInfo file(*path_);
    auto* open = new QPushButton(tr("Open with Default App"));
    connect(open, &QPushButton::clicked, this, [path = *path_] { openWithDefaultApp(path); });
    shown_ = Shown::notice;
    return new EmptyState(QStringLiteral("doc"), file.fileName(),
                          QLocale().formattedDataSize(file.size(), 1, QLocale::DataSizeSIFormat), {open});
}
