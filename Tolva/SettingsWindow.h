#pragma once

#include <QWidget>

class PreferencesView;

// The single settings window ("settings"): titled "Settings", 840 × 600 by default and no
// smaller than 720 × 480, never reopened at launch. The preferences view fills it. Escape
// that no field inside takes, and Ctrl+W, close it.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static inline const QString windowID = QStringLiteral("settings");
    static constexpr QSize defaultSize{840, 600};
    static constexpr QSize minimumSize{720, 480};

    explicit SettingsWindow(PreferencesView* content, QWidget* parent = nullptr);
    PreferencesView& preferences() const { return *content_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    PreferencesView* content_;
};
