#pragma once

#include <QList>
#include <QWidget>

#include <optional>

class QBoxLayout;

// Buttons side by side when they fit the width, else stacked.
class EmptyStateButtons final : public QWidget {
    Q_OBJECT
public:
    explicit EmptyStateButtons(QList<QWidget*> buttons, QWidget* parent = nullptr);
    bool isStacked() const;

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int rowWidth() const;
    QList<QWidget*> buttons_;
    QBoxLayout* layout_;
};

// What a list, search or pane shows when it has nothing: an icon and a title, an
// optional explanation and optional buttons, centred.
class EmptyState final : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& symbol, const QString& title, const std::optional<QString>& description,
               QList<QWidget*> actions = {}, QWidget* parent = nullptr);
    // A search without hits.
    static EmptyState* noResults(const QString& query, QWidget* parent = nullptr);
    static QString noResultsDescription(const QString& query);
};
