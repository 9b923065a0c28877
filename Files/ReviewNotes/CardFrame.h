#pragma once

#include "TolvaCore/Theme/CodeTheme.h"

#include <QWidget>

class QVBoxLayout;

// The frame of a note card: an accent bar on the leading edge, a faint fill of the theme's
// foreground, a rounded hairline, the content padded inside.
class CardFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int accentWidth = 3;
    static constexpr int horizontalPadding = 12;
    static constexpr int verticalPadding = 8;
    static constexpr int radius = 6;
    static constexpr double darkFill = 0.07;
    static constexpr double lightFill = 0.045;
    static constexpr double borderOpacity = 0.12;

    explicit CardFrame(const CodeTheme& theme, QWidget* parent = nullptr);

    const CodeTheme& theme() const { return theme_; }
    // The frame and its content take the theme's colours.
    void setTheme(const CodeTheme& theme);
    // The theme's foreground at the alpha.
    QColor foreground(double alpha) const;
    static QColor accent();

protected:
    QVBoxLayout* content() const { return content_; }
    // Where the content takes the theme's colours, at construction and at each new theme.
    virtual void applyTheme() {}
    void paintEvent(QPaintEvent* event) override;

private:
    CodeTheme theme_;
    QVBoxLayout* content_;
};
