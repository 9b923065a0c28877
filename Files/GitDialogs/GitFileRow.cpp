#include "Files/GitDialogs/GitFileRow.h"

#include "FileIcons/FileIconView.h"
#include "Files/GitDialogs/GitDialogStyle.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Files/FileStatusIndex.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

QString letter(GitFileChange::Kind kind) {
    switch (kind) {
    case GitFileChange::Kind::modified: return QStringLiteral("M");
    case GitFileChange::Kind::added: return QStringLiteral("A");
    case GitFileChange::Kind::deleted: return QStringLiteral("D");
    case GitFileChange::Kind::renamed: return QStringLiteral("R");
    case GitFileChange::Kind::copied: return QStringLiteral("C");
    case GitFileChange::Kind::typeChanged: return QStringLiteral("T");
    case GitFileChange::Kind::untracked: return QStringLiteral("U");
    case GitFileChange::Kind::conflicted: return QStringLiteral("!");
    }
    return {};
}

}  // namespace

QWidget* makeFileRow(const QString& path, GitFileChange::Kind kind, const std::optional<DiffStat>& lines,
                     QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(GitDialogStyle::optionBottom, GitDialogStyle::optionLineGap,
                               GitDialogStyle::optionBottom, GitDialogStyle::optionLineGap);
    layout->setSpacing(GitDialogStyle::rowSpacing);
    layout->addWidget(new FileIconView(FileIconView::Kind::file(path), GitDialogStyle::iconSize, row));
    const qsizetype slash = path.lastIndexOf(u'/');
    auto* name = new QLabel(path.mid(slash + 1), row);
    name->setTextFormat(Qt::PlainText);
    QFont font = ControlPainting::designFont(name->font(), GitDialogStyle::callout);
    font.setStrikeOut(kind == GitFileChange::Kind::deleted);
    name->setFont(font);
    layout->addWidget(name);
    if (slash > 0) {
        auto* folder = new InkLabel(path.left(slash), InkLevel::secondary, GitDialogStyle::subheadline,
                                    QFont::Normal, row);
        folder->setTextFormat(Qt::PlainText);
        folder->setWordWrap(false);
        layout->addWidget(folder);
    }
    layout->addStretch(1);
    if (lines && (lines->added != 0 || lines->removed != 0))
        layout->addWidget(new LineCountLabel(*lines, InterfaceStyle::shared(), row));
    auto* status = new QLabel(letter(kind), row);
    status->setFixedWidth(GitDialogStyle::iconSize);
    status->setAlignment(Qt::AlignCenter);
    QPalette palette = status->palette();
    palette.setColor(QPalette::WindowText, FileStatusIndex::color(kind, InterfaceStyle::shared()));
    status->setPalette(palette);
    layout->addWidget(status);
    return row;
}
