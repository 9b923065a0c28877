#pragma once

#include "TolvaUI/Chat/MermaidRenderer.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class SpinningArc;

// A Mermaid fence of a chat: a loading box until the renderer of the window's environment
// answers, then the diagram drawn for the window's background, or the source as code with
// a warning line. Its context menu copies the source.
class ChatMermaidBlock final : public QWidget {
    Q_OBJECT
public:
    explicit ChatMermaidBlock(QString code, QWidget* parent = nullptr);

    const QString& code() const { return code_; }
    // The outcome shown: none while loading.
    const std::optional<MermaidRenderer::Outcome>& shownOutcome() const { return shown_; }
    static QString failureText(const MermaidRenderer::Failure& failure);
    void copySource() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    MermaidRenderer::Key key() const;
    // This view's last answer for its key, else the renderer's stored one.
    std::optional<MermaidRenderer::Outcome> currentOutcome() const;
    // Asks for the current key's outcome unless this view has it or has asked already.
    void render();
    // Takes the outcome to show and builds the content for it.
    void refresh();
    static QSizeF imageSize(const MermaidRenderer::Diagram& diagram, int width);

    QString code_;
    std::optional<std::pair<MermaidRenderer::Key, MermaidRenderer::Outcome>> rendered_;
    std::optional<MermaidRenderer::Key> asked_;
    std::optional<MermaidRenderer::Outcome> shown_;  // as of the last refresh
    SpinningArc* spinner_ = nullptr;
    QWidget* failure_ = nullptr;
    QLabel* note_ = nullptr;
};
