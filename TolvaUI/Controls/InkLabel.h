#pragma once

#include <QLabel>

// Wrapping text in a level (an opacity) of the surrounding view's ink.
class InkLabel final : public QLabel {
    Q_OBJECT
public:
    InkLabel(const QString& text, double opacity, double pointSize, QFont::Weight weight, QWidget* parent);

protected:
    bool event(QEvent* event) override;

private:
    double opacity_;
};
