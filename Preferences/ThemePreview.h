#pragma once

#include "TolvaCore/Theme/TerminalTheme.h"

#include <QWidget>

// A few lines of terminal output and the sixteen palette colours in a theme's colours.
class ThemePreview final : public QWidget {
    Q_OBJECT
public:
    struct Run {
        QString text;
        std::optional<int> paletteIndex;
    };
    static const QList<QList<Run>>& sampleLines();

    ThemePreview(TerminalTheme theme, const QString& name, QWidget* parent = nullptr);
    void setTheme(TerminalTheme theme, const QString& name);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont sampleFont() const;
    TerminalTheme theme_;
};
