#pragma once

#include <QWidget>

#include <optional>

class QStackedLayout;

// A file on this computer shown as the system's previewer would: a picture, a PDF, audio or
// video; anything else, and pictures Qt can't read, as its icon, name and size with a way
// to open it in its default application. A new stamp for the same file shows it afresh.
class QuickLookPreview final : public QWidget {
    Q_OBJECT
public:
    enum class Shown { nothing, picture, pdf, media, notice };

    explicit QuickLookPreview(QWidget* parent = nullptr);

    void update(const QString& path, const std::optional<QString>& stamp);
    Shown shown() const { return shown_; }
    // Times the file was shown, for tests.
    int loads() const { return loads_; }

    static void openWithDefaultApp(const QString& path);

private:
    void load();
    QWidget* picture();
    QWidget* pdf();
    QWidget* media();
    QWidget* notice();

    std::optional<QString> path_;
    std::optional<QString> stamp_;
    QStackedLayout* stack_;
    QWidget* current_ = nullptr;
    Shown shown_ = Shown::nothing;
    int loads_ = 0;
};
