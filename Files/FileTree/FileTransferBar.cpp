/*
 * Shows the state of a file tree's one transfer as a strip with an icon, a title, a progress line
 * and buttons, and opens the panels that start uploads and downloads. The widgets are built once;
 * after that setTransfer alone moves a new state into them, choosing symbol, colours, texts and
 * what is visible, with the wording and numbers made by title, fraction and detail. The choose
 * functions don't touch the bar's state: each prepares a panel, hands it to present, and passes a
 * confirmed answer to the tree model. The model may be gone by the time the answer comes, so it is
 * held weakly.
 */
#include "Files/FileTree/FileTransferBar.h"

#include "Files/FileTree/FileTreeModel.h"
#include "Files/SidePanel/PanelIconButton.h"
#include "TolvaUI/ShowInFiles.h"
#include "TolvaCore/LocalizedText.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/DesktopWords.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Style.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int iconSide = 16;
constexpr int spacing = 8;
constexpr int horizontalInset = 14;
constexpr int verticalInset = 8;
constexpr int lineSpacing = 3;
constexpr int titleLines = 3;
constexpr double calloutPoints = 12;
constexpr double captionPoints = 10;
const QString separator = QStringLiteral(" · ");

// Looks the words up under the context "FileTransferBar", so translations have to be filed under
// that name; without one the source text comes back.
QString text(const char* source) { return QCoreApplication::translate("FileTransferBar", source); }

// The window's own text colour with less opacity, so it suits light and dark palettes. It is
// worked out at the call and doesn't follow later palette changes.
QColor secondary(const QWidget& widget) {
    QColor color = widget.palette().color(QPalette::WindowText);
    color.setAlphaF(Style::Ink::systemSecondary);
    return color;
}

// The active window, or the first visible top-level one when no window of the application has the
// focus. Null when nothing is visible, which present allows for.
QWidget* dialogParent() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (window->isVisible() && window->isWindow()) return window;
    return nullptr;
}

// Qt's own panel, which takes the application's palette: the desktop's would keep its own
// appearance whatever the window's.
QFileDialog* panel() {
    auto* dialog = new QFileDialog(dialogParent());
    // Set before any other property, since Qt wants this option chosen before the dialog is
    // configured or shown.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    return dialog;
}

// Shows the dialog as a sheet on the window in front and hands a confirmed answer on.
void present(QFileDialog* dialog, std::function<void(const QStringList&)> confirmed) {
    // Callers keep no pointer to the dialog, so closing it, confirmed or not, has to free it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Window modality blocks the parent's window only; without a parent there is nothing for it to
    // block, so the whole application is blocked instead.
    dialog->setWindowModality(dialog->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog, &QFileDialog::accepted, dialog, [dialog, confirmed = std::move(confirmed)] {
        const QStringList chosen = dialog->selectedFiles();
        // The callbacks that want a single path take first() unchecked and rely on this test.
        if (!chosen.isEmpty()) confirmed(chosen);
    });
    // Returns at once, and the answer comes later from the event loop. Whatever a callback uses
    // must therefore be captured by value or through a guarded pointer.
    dialog->open();
}

// Where a panel opens: the folder when it exists here, else the home folder; never the
// folder the application happened to start in.
QString startingFolder(const QString& folder) {
    // An empty path, a missing folder and a path to a file all lead to the home folder.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

QString downloadsFolder() { return startingFolder(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)); }

}  // namespace

// The state's symbol, or a spinner while no progress has come in.
class FileTransferBar::StateIcon final : public QWidget {
public:
    explicit StateIcon(QWidget* parent) : QWidget(parent) {
        setFixedSize(iconSide, iconSide);
        spinner_ = new SpinningArc(palette().color(QPalette::WindowText), 1.5, IndicatorClock::shared(), this);
        // Needs the fixed size set above, as rect() is read here: 16 less 2 on each side leaves a
        // 12 by 12 arc.
        spinner_->setGeometry(rect().adjusted(2, 2, -2, -2));
    }
    // An empty symbol is the sign for the spinner; paintEvent then draws nothing, so the two never
    // overlap.
    void set(const QString& symbol, const QColor& color) {
        symbol_ = symbol;
        color_ = color;
        spinner_->setVisible(symbol.isEmpty());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (symbol_.isEmpty()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ControlPainting::drawSymbol(painter, symbol_, rect(), color_, devicePixelRatioF());
    }

private:
    SpinningArc* spinner_;
    QString symbol_;
    QColor color_;
};

FileTransferBar::FileTransferBar(std::function<void()> dismiss, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    row->setSpacing(spacing);
    icon_ = new StateIcon(this);
    row->addWidget(icon_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(lineSpacing);
    title_ = new QLabel(this);
    // File names and error messages are shown literally, even where they contain something that
    // looks like markup.
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont callout = font();
    callout.setPointSizeF(Style::typePoints(calloutPoints));
    title_->setFont(callout);
    // Wrapped text may take up to three lines; what goes beyond them is cut off, so a long failure
    // message can't stretch the bar.
    title_->setMaximumHeight(QFontMetrics(callout).lineSpacing() * titleLines);
    progress_ = new QProgressBar(this);
    // Steps of a tenth of a percent; setTransfer scales the fraction by the same 1000, so the two
    // must change together.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(4);
    detail_ = new QLabel(this);
    detail_->setTextFormat(Qt::PlainText);
    QFont caption = font();
    caption.setPointSizeF(Style::typePoints(captionPoints));
    detail_->setFont(caption);
    column->addWidget(title_);
    column->addWidget(progress_);
    column->addWidget(detail_);
    row->addLayout(column, 1);

    reveal_ = new QPushButton(DesktopWords::showInFiles(), this);
    reveal_->setFlat(true);
    reveal_->setCursor(Qt::PointingHandCursor);
    reveal_->setFont(callout);
    // Reads transfer_ at the click, not now. Its text is a local path only for a finished
    // download, the one state in which the button is visible.
    connect(reveal_, &QPushButton::clicked, this, [this] { ShowInFiles::reveal(transfer_.text); });
    row->addWidget(reveal_, 0, Qt::AlignTop);
    close_ = InspectorIconButton::make(text("Close"), QStringLiteral("xmark"), std::move(dismiss), this);
    row->addWidget(close_, 0, Qt::AlignTop);
    // Comes last because it uses every widget made above; it hides those the initial state has no
    // use for.
    setTransfer(transfer_);
}

void FileTransferBar::setTransfer(const FileTransfer& transfer) {
    transfer_ = transfer;
    using Kind = FileTransfer::Kind;
    const bool ended = !transfer.isActive();
    QColor color = secondary(*this);
    switch (transfer.kind) {
    // Until the first report there is no status, and the empty symbol makes the icon spin.
    case Kind::uploading: symbol_ = transfer.status ? QStringLiteral("arrow.up.circle") : QString(); break;
    case Kind::downloading: symbol_ = transfer.status ? QStringLiteral("arrow.down.circle") : QString(); break;
    case Kind::uploaded:
    case Kind::downloaded:
        symbol_ = QStringLiteral("checkmark.circle.fill");
        color = QColor::fromRgb(Style::SystemColor::green);
        break;
    case Kind::failed:
        symbol_ = QStringLiteral("exclamationmark.triangle.fill");
        color = QColor::fromRgb(Style::SystemColor::red);
        break;
    }
    icon_->set(symbol_, color);
    title_->setText(title(transfer));
    // Set at each call, because the same label has to lose its red when another transfer follows a
    // failure.
    QPalette titlePalette = title_->palette();
    titlePalette.setColor(QPalette::WindowText,
                          transfer.kind == Kind::failed ? QColor::fromRgb(Style::SystemColor::red) : secondary(*this));
    title_->setPalette(titlePalette);
    // Guards the reads of status below; a status on an ended transfer would be ignored.
    const bool running = transfer.isActive() && transfer.status;
    progress_->setVisible(running);
    detail_->setVisible(running);
    if (running) {
        progress_->setValue(int(std::lround(fraction(transfer.status->progress) * 1000)));
        detail_->setText(detail(*transfer.status));
        QPalette detailPalette = detail_->palette();
        QColor tertiary = palette().color(QPalette::WindowText);
        tertiary.setAlphaF(Style::Ink::systemTertiary);
        detailPalette.setColor(QPalette::WindowText, tertiary);
        detail_->setPalette(detailPalette);
    }
    reveal_->setVisible(transfer.kind == Kind::downloaded);
    // A running transfer can't be dismissed from the bar.
    close_->setVisible(ended);
}

QString FileTransferBar::title(const FileTransfer& transfer) {
    switch (transfer.kind) {
    case FileTransfer::Kind::uploading:
        return LocalizedText::counted(transfer.count, text("Uploading 1 item…"), text("Uploading %1 items…"));
    case FileTransfer::Kind::downloading: return text("Downloading ") + transfer.text + QStringLiteral("…");
    case FileTransfer::Kind::uploaded:
        return LocalizedText::counted(transfer.count, text("Uploaded 1 item"), text("Uploaded %1 items"));
    // Only the last component is shown: "/tmp/a/report.pdf" gives "Downloaded report.pdf".
    case FileTransfer::Kind::downloaded: return text("Downloaded ") + QFileInfo(transfer.text).fileName();
    case FileTransfer::Kind::failed: return transfer.text;
    }
    return {};
}

double FileTransferBar::fraction(const TransferProgress& progress) {
    // An unknown or empty total gives 0 and avoids dividing by zero. Above that the result is
    // capped, so 150 of 100 still fills the line exactly.
    if (progress.total < 1) return 0;
    return std::min(1.0, double(progress.completed) / double(progress.total));
}

QString FileTransferBar::byteCount(qint64 bytes) {
    const QLocale locale;
    if (bytes == 0) return text("Zero KB");
    // The size is compared without its sign because detail also passes rates, which it doesn't
    // require to be positive.
    if (std::llabs(bytes) < 1000) return bytes == 1 ? text("1 byte") : text("%1 bytes").arg(locale.toString(bytes));
    const struct {
        double size;
        const char* unit;
        int decimals;
    } units[] = {{1e3, "KB", 0}, {1e6, "MB", 1}, {1e9, "GB", 2}, {1e12, "TB", 2}, {1e15, "PB", 2}};
    const double value = double(bytes);
    for (std::size_t i = 0; i < std::size(units); ++i) {
        const bool last = i + 1 == std::size(units);
        // Moves on while the next unit still fits. 1,234,567 passes KB as it reaches 1e6, stops at
        // MB since it is below 1e9, and shows as 1.2 MB in an English locale. The last unit takes
        // everything larger, so the loop always returns.
        if (!last && std::abs(value) >= units[i + 1].size) continue;
        return locale.toString(value / units[i].size, 'f', units[i].decimals) + QLatin1Char(' ') +
               QString::fromLatin1(units[i].unit);
    }
    return {};
}

QString FileTransferBar::timeLeft(std::chrono::duration<double> remaining) {
    // Fractions are dropped, but at least one second remains, so there is always a part to show:
    // 0.4 gives "1s left".
    qint64 seconds = std::max<qint64>(1, qint64(remaining.count()));
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    seconds %= 60;
    QStringList parts;
    if (hours) parts.append(text("%1h").arg(hours));
    if (minutes) parts.append(text("%1m").arg(minutes));
    if (seconds) parts.append(text("%1s").arg(seconds));
    // Only the two largest non-zero parts are kept: 3725 seconds is 1h 2m 5s and reads "1h 2m
    // left", while 3605 reads "1h 5s left".
    return parts.mid(0, 2).join(QLatin1Char(' ')) + text(" left");
}

QString FileTransferBar::detail(const TransferStatus& status) {
    const TransferProgress& progress = status.progress;
    QString bytes = byteCount(progress.completed);
    // The total never reads lower than what is done; without a known total the completed amount
    // stands alone.
    if (progress.total > 0) bytes += QStringLiteral(" / ") + byteCount(std::max(progress.completed, progress.total));
    QStringList parts{bytes};
    // Infinite, NaN and huge rates are left out, since converting them to qint64 below would be
    // undefined; 9e18 lies just under its maximum.
    if (status.bytesPerSecond && std::isfinite(*status.bytesPerSecond) && std::abs(*status.bytesPerSecond) < 9e18) {
        parts.append(byteCount(qint64(*status.bytesPerSecond)) + text("/s"));
        // Time is given only with a positive rate and something left. 2,000,000 of 5,000,000 bytes
        // at 1,000,000 a second gives "2.0 MB / 5.0 MB · 1.0 MB/s · 3s left".
        if (*status.bytesPerSecond > 0 && progress.completed < progress.total)
            parts.append(timeLeft(
                std::chrono::duration<double>(double(progress.total - progress.completed) / *status.bytesPerSecond)));
    }
    return parts.join(separator);
}

// The folder is a tree path, so empty means the root, which has no name to show.
QString FileTransferBar::uploadMessage(const QString& folder) {
    if (folder.isEmpty()) return text("Choose files or folders to upload to the project.");
    return text("Choose files or folders to upload to ") + folder + QLatin1Char('.');
}

QString FileTransferBar::downloadFolderMessage(qsizetype count) {
    return LocalizedText::counted(count, text("Choose where to download 1 item."),
                                  text("Choose where to download %1 items."));
}

void FileTransferBar::chooseUpload(const QString& folder, FileTreeModel& model) {
    auto* dialog = panel();
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setLabelText(QFileDialog::Accept, text("Upload"));
    dialog->setWindowTitle(uploadMessage(folder));
    // A remote project's folder is not on this machine.
    dialog->setDirectory(startingFolder(model.pollsForChanges() ? QString() : model.root()));
    // Turns null if the model is destroyed while the panel is open; the answer is then dropped.
    const QPointer<FileTreeModel> tree = &model;
    present(dialog, [tree, folder](const QStringList& chosen) {
        QList<QUrl> urls;
        for (const QString& path : chosen) urls.append(QUrl::fromLocalFile(path));
        if (tree) tree->upload(urls, folder);
    });
}

void FileTransferBar::chooseDownloadDestination(const FileNode& node, FileTreeModel& model) {
    auto* dialog = panel();
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setLabelText(QFileDialog::Accept, text("Download"));
    dialog->setDirectory(downloadsFolder());
    // Follows setDirectory so that the suggested name is taken relative to the downloads folder.
    dialog->selectFile(FileTreeModel::localFileName(node.name));
    const QPointer<FileTreeModel> tree = &model;
    present(dialog, [tree, node](const QStringList& chosen) {
        if (tree) tree->download(node, chosen.first());
    });
}

void FileTransferBar::chooseDownloadFolder(const QList<FileNode>& nodes, FileTreeModel& model) {
    auto* dialog = panel();
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, text("Download"));
    dialog->setWindowTitle(downloadFolderMessage(nodes.size()));
    dialog->setDirectory(downloadsFolder());
    const QPointer<FileTreeModel> tree = &model;
    // The nodes are copied into the callback, so a selection that changes while the panel is open
    // doesn't alter what is downloaded. All of them go into the one chosen folder.
    present(dialog, [tree, nodes](const QStringList& chosen) {
        if (tree) tree->download(nodes, chosen.first());
    });
}

QString FileTransferBar::shownTitle() const { return title_->text(); }

// The label keeps its old text while hidden, so visibility is checked first. isVisibleTo answers
// for the bar's own layout, even when the bar itself isn't on screen.
QString FileTransferBar::shownDetail() const { return detail_->isVisibleTo(this) ? detail_->text() : QString(); }

bool FileTransferBar::showsProgress() const { return progress_->isVisibleTo(this); }

bool FileTransferBar::showsClose() const { return close_->isVisibleTo(this); }

bool FileTransferBar::showsReveal() const { return reveal_->isVisibleTo(this); }

void FileTransferBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor divider = palette().color(QPalette::WindowText);
    divider.setAlphaF(Style::Ink::systemQuaternary);
    // One pixel along the top edge, inside the vertical inset, where no child widget covers it.
    painter.fillRect(QRect(0, 0, width(), 1), divider);
}
