#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <variant>

class QWidget;

// Mermaid diagrams as images, for a light or a dark background: the last 24 outcomes are kept,
// as long as they fit in 64 MiB together (the newest always stays), and everything else goes to
// the drawing function (the hidden web page), which answers every call.
class MermaidRenderer final : public QObject {
    Q_OBJECT
public:
    enum class Kind { light, dark };
    struct Key {
        QString source;  // exactly as given, white space included
        Kind kind = Kind::light;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Diagram {
        QImage image;
        QSizeF size;  // points, as the page measured the drawing
        // Pixels per point of the image: it shows size.width() points wide.
        double imageScale() const;
    };
    struct Failure {
        enum class Reason { invalid, unavailable };
        Reason reason = Reason::unavailable;
        QString message;  // why the page refused the text; empty for unavailable
        friend bool operator==(const Failure&, const Failure&) = default;
    };
    using Outcome = std::variant<Diagram, Failure>;
    using Draw = std::function<QFuture<Outcome>(const QString& source, bool dark)>;

    static constexpr int cachedOutcomes = 24;
    static constexpr qint64 cachedBytes = qint64(64) << 20;

    explicit MermaidRenderer(Draw draw, QObject* parent = nullptr);

    // The stored outcome; reading it does not make it younger.
    std::optional<Outcome> cachedDiagram(const QString& source, Kind kind) const;
    // A stored outcome at once, else the page's; every outcome but unavailable is stored.
    QFuture<Outcome> render(const QString& source, Kind kind);
    // Keys in the order their outcomes were stored, oldest first.
    const std::deque<Key>& order() const { return order_; }
    // What the stored outcomes hold in memory: their images and texts.
    qint64 storedBytes() const { return storedBytes_; }

    // The first line of an exception message without "Error: ", its trailing colon and its
    // outer blanks, at most 200 characters.
    static QString failureMessage(const QString& message);

private:
    void store(const Key& key, const Outcome& outcome);
    void forget(const Key& key);
    static qint64 bytes(const Key& key, const Outcome& outcome);

    Draw draw_;
    QHash<Key, Outcome> cache_;
    std::deque<Key> order_;
    qint64 storedBytes_ = 0;
};

size_t qHash(const MermaidRenderer::Key& key, size_t seed = 0);

// The renderer a window hands the diagram blocks below it; none by default.
namespace ChatDiagramEnvironment {
void setRenderer(QWidget& widget, MermaidRenderer* renderer);
MermaidRenderer* renderer(const QWidget& widget);
}  // namespace ChatDiagramEnvironment
