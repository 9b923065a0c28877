#pragma once

#include "Files/Documents/PdfPages.h"

#include <QWidget>

#include <memory>
#include <optional>

class QFile;
class QStackedLayout;

// A file on this computer shown as the system's previewer would: a picture, a PDF, audio or
// video; anything else, and pictures Qt can't read, as its icon, name and size with a way
// to open it in its default application. A new stamp for the same file shows it afresh.
// Pictures and PDFs are read off the main thread, from regular files of at most `readLimit`, a
// PDF's pages drawn as they come into sight; audio and video are played only from regular
// files, opened off the main thread.
class QuickLookPreview final : public QWidget {
    Q_OBJECT
public:
    enum class Shown { nothing, picture, pdf, media, notice };

    static constexpr qint64 readLimit = 52'428'800;

    explicit QuickLookPreview(QWidget* parent = nullptr);

    void update(const QString& path, const std::optional<QString>& stamp);
    Shown shown() const { return shown_; }
    // Times the file was shown, for tests.
    int loads() const { return loads_; }

    static void openWithDefaultApp(const QString& path);

private:
    void load();
    void show(QWidget* next);
    QWidget* picture(const QImage& image);
    QWidget* pdf(const std::optional<PdfPages::Loaded>& loaded);
    QWidget* media(std::shared_ptr<QFile> source);
    QWidget* notice();

    std::optional<QString> path_;
    std::optional<QString> stamp_;
    QStackedLayout* stack_;
    QWidget* current_ = nullptr;
    Shown shown_ = Shown::nothing;
    int loads_ = 0;
    // Counts loads, so a read that a newer one overtook is dropped.
    int generation_ = 0;
};
