/*
 * Answers from a cache keyed by source and background, and otherwise passes the request to the
 * drawing function and stores what comes back. The hash, the order queue and the byte count
 * describe the same entries, so they change together, in store() and forget(). Eviction follows
 * the order of storing, not of use.
 */
#include "TolvaUI/Chat/MermaidRenderer.h"

#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QTextBoundaryFinder>
#include <QWidget>

#include <algorithm>

// The divisor is at least 1, so an empty size does not divide by zero.
double MermaidRenderer::Diagram::imageScale() const { return image.width() / std::max(size.width(), 1.0); }

MermaidRenderer::MermaidRenderer(Draw draw, QObject* parent) : QObject(parent), draw_(std::move(draw)) {}

std::optional<MermaidRenderer::Outcome> MermaidRenderer::cachedDiagram(const QString& source, Kind kind) const {
    const auto found = cache_.constFind(Key{source, kind});
    if (found == cache_.cend()) return std::nullopt;
    return *found;
}

QFuture<MermaidRenderer::Outcome> MermaidRenderer::render(const QString& source, Kind kind) {
    Key key{source, kind};
    if (const auto found = cachedDiagram(source, kind)) {
        QPromise<Outcome> promise;
        promise.start();
        promise.addResult(*found);
        promise.finish();
        return promise.future();
    }
    // The caller may be gone by the time the page answers; the outcome is stored all the same.
    return draw_(source, kind == Kind::dark).then(this, [this, key = std::move(key)](Outcome outcome) {
        store(key, outcome);
        return outcome;
    });
}

void MermaidRenderer::store(const Key& key, const Outcome& outcome) {
    const auto* failure = std::get_if<Failure>(&outcome);
    // Unavailable says nothing about the text itself, so a later request asks the page again.
    if (failure && failure->reason == Failure::Reason::unavailable) return;
    // Two requests for one key can both be under way; dropping the earlier entry first keeps the
    // key single in the queue and its bytes counted once.
    forget(key);
    cache_.insert(key, outcome);
    order_.push_back(key);
    storedBytes_ += bytes(key, outcome);
    while (order_.size() > std::size_t(cachedOutcomes) || (storedBytes_ > cachedBytes && order_.size() > 1))
        forget(order_.front());
}

void MermaidRenderer::forget(const Key& key) {
    const auto found = cache_.constFind(key);
    if (found == cache_.cend()) return;
    // The bytes are taken off while the entry can still be read; erasing ends the iterator.
    storedBytes_ -= bytes(key, *found);
    cache_.erase(found);
    order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
}

qint64 MermaidRenderer::bytes(const Key& key, const Outcome& outcome) {
    const qint64 text = key.source.size() * qint64(sizeof(QChar));
    if (const auto* diagram = std::get_if<Diagram>(&outcome)) return text + diagram->image.sizeInBytes();
    return text + std::get<Failure>(outcome).message.size() * qint64(sizeof(QChar));
}

QString MermaidRenderer::failureMessage(const QString& message) {
    const QStringList lines = message.split(u'\n', Qt::SkipEmptyParts);
    QString text = lines.isEmpty() ? message : lines.front();
    if (text.startsWith(u"Error: ")) text.remove(0, 7);
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    text = text.sliced(start, end - start);
    if (text.endsWith(u':')) text.chop(1);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // Counts graphemes rather than code units, so the cut never splits a visible character.
    for (int kept = 0; kept < 200; ++kept)
        if (graphemes.toNextBoundary() < 0) return text;
    return text.left(graphemes.position());
}

size_t qHash(const MermaidRenderer::Key& key, size_t seed) { return qHashMulti(seed, key.source, int(key.kind)); }

namespace ChatDiagramEnvironment {

namespace {
constexpr char rendererKey[] = "tolva.mermaidRenderer";
}  // namespace

void setRenderer(QWidget& widget, MermaidRenderer* renderer) {
    // Stored as a plain QObject pointer because renderer() asks for exactly that type before
    // casting back.
    ViewEnvironment::setValue(widget, rendererKey, QVariant::fromValue(static_cast<QObject*>(renderer)));
}

MermaidRenderer* renderer(const QWidget& widget) {
    return qobject_cast<MermaidRenderer*>(ViewEnvironment::value(widget, rendererKey).value<QObject*>());
}

}  // namespace ChatDiagramEnvironment
