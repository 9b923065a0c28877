#pragma once

#include <QWidget>

// The single settings window ("settings"): titled "Settings", 840 × 600 by default, never
// reopened at launch. The preferences view fills it.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static inline const QString windowID = QStringLiteral("settings");
    static constexpr QSize defaultSize{840, 600};

    explicit SettingsWindow(QWidget* parent = nullptr);
};
