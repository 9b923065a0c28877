#pragma once

#include <QLineEdit>

class QAbstractButton;

// The inspector's search-style field: a magnifier, the text on one line, a clear button while
// there is text, and accessories at the trailing end inside the field. What is typed or pasted
// is kept as `InspectorStyle::sanitizedFieldText` makes it; Escape empties the field.
// `edited` carries every change the user makes, sanitised, clearing included.
class InspectorTextField final : public QLineEdit {
    Q_OBJECT
public:
    explicit InspectorTextField(const QString& prompt, QWidget* accessories = nullptr, QWidget* parent = nullptr);

    // A value from the model; equal text leaves the caret alone.
    void showText(const QString& text);
    bool showsClearButton() const;

    static constexpr int fieldHeight = 26;

signals:
    void edited(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void clear();
    void sanitize(const QString& typed);
    void placeChildren();

    QWidget* magnifier_;
    QAbstractButton* clearButton_;
    QWidget* accessories_;
};
