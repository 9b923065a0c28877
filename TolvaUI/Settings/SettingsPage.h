#pragma once

#include <QWidget>

class InterfaceStyle;
class QLabel;
namespace Platform {
class UserDefaults;
}

// The page around the settings pane shown. Under a window theme it lays the theme's
// background behind the pane (at the pane opacity on glass, none on solid), a one-pixel
// line along its leading edge, the pane's title in a band above it and a fade at the
// top of the content; without a theme the pane is shown as it is.
class SettingsPage final : public QWidget {
    Q_OBJECT
public:
    SettingsPage(const QString& title, QWidget* content, Platform::UserDefaults& defaults, const InterfaceStyle& style,
                 QWidget* parent = nullptr);

    bool isThemed() const;
    QLabel* titleLabel() const { return title_; }
    // The title's side inset: 20 under the grouped form design, else 28.
    int titleInset() const;
    QColor backgroundColor() const;
    QColor leadingLineColor() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    Platform::UserDefaults& defaults_;
    const InterfaceStyle& style_;
    QWidget* band_;
    QLabel* title_;
    QWidget* content_;
    QWidget* fade_;
};
