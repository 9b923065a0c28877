#pragma once

#include <QString>
#include <QWidget>

// The icon of a file or folder from the icon theme, drawn in a square of `size` points.
// It has no accessible name of its own.
class FileIconView final : public QWidget {
    Q_OBJECT
public:
    struct Kind {
        enum class Type { file, folder, plainFolder };
        Type type = Type::file;
        QString name;  // a name or a path; unused for the plain folder

        static Kind file(QString name) { return {Type::file, std::move(name)}; }
        static Kind folder(QString name) { return {Type::folder, std::move(name)}; }
        static Kind plainFolder() { return {Type::plainFolder, {}}; }
        friend bool operator==(const Kind&, const Kind&) = default;
    };

    FileIconView(Kind kind, double size, QWidget* parent = nullptr);

    const Kind& kind() const { return kind_; }
    void setKind(Kind kind);
    // The definition the kind shows: files and folders by the last component of their text.
    QString iconID() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    double size_;
};
