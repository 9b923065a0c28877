#pragma once

#include "TolvaCore/Theme/TerminalTheme.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <optional>

class AppearanceModel;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// The themes a search shows, split into "Dark Themes" and "Light Themes" with a header row
// before each non-empty section. Pure: the browser builds it again for every search.
class ThemeListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { themeRole = Qt::UserRole + 1, isHeaderRole, isSelectedRole };

    explicit ThemeListModel(QObject* parent = nullptr);
    // None: not loaded yet.
    void setThemes(const std::optional<QList<TerminalTheme>>& themes, const QString& selectedName);
    // Themes whose name holds the search trimmed of blanks, ignoring case and accents.
    static std::optional<QList<TerminalTheme>> filtered(const std::optional<QList<TerminalTheme>>& themes,
                                                        const QString& search);

    bool isLoaded() const { return loaded_; }
    // The row of the named theme, -1 when none.
    int rowOf(const QString& name) const;
    // The theme of a row, null for a header.
    const TerminalTheme* theme(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        std::optional<QString> header;
        TerminalTheme theme;
    };
    QList<Row> rows_;
    QString selected_;
    bool loaded_ = false;
};

// Paints a header or a theme row: the small tile, the name, the checkmark when chosen.
class ThemeRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The header of the section the list's top row belongs to, held at the top of the list
// while its section scrolls under it; the next header pushes it out.
class PinnedSectionHeader final : public QWidget {
    Q_OBJECT
public:
    explicit PinnedSectionHeader(QListView& list);

    // The title shown, empty while the list shows no section.
    QString title() const;
    // Follows the list's scrolling and contents.
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QListView& list_;
    QPersistentModelIndex header_;
};

// The sheet of every theme the model knows, with a search; a click chooses a theme at once
// and "Done" closes it.
class ThemeBrowser final : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize sheetSize{420, 520};
    ThemeBrowser(AppearanceModel& model, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    QListView* list() const { return list_; }
    ThemeListModel* listModel() const { return rows_; }
    QLabel* emptyLabel() const { return empty_; }
    PinnedSectionHeader* pinnedHeader() const { return pinned_; }
    QPushButton* doneButton() const { return done_; }
    // Which of waiting, empty and the list shows.
    QWidget* shownState() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void scrollToSelected();

    AppearanceModel& model_;
    QLineEdit* search_;
    QStackedWidget* states_;
    QProgressBar* waiting_;
    QLabel* empty_;
    QListView* list_;
    ThemeListModel* rows_;
    PinnedSectionHeader* pinned_;
    QPushButton* done_;
    bool listShown_ = false;
};
