#pragma once

#include <QLabel>

// A path on one line: the home folder as "~", the middle cut when it does not fit,
// the full path as the tooltip.
class PathLabel final : public QLabel {
    Q_OBJECT
public:
    explicit PathLabel(const QString& path, QWidget* parent = nullptr);

    // "~" for the home folder, "~/…" inside it, any other path unchanged.
    static QString abbreviated(const QString& path);
    QString shownText() const { return shown_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QString shown_;
};
