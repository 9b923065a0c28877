#include "Files/GitDialogs/GitFileRow.h"

#include "FileIcons/FileIconView.h"
#include "Files/GitDialogs/GitDialogStyle.h"
#include "Files/Inspector/InspectorStyle.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Files/FileStatusIndex.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>

QWidget* makeFileRow(const QString& path, const QString& detail, GitFileChange::Kind kind,
                     const std::optional<DiffStat>& lines, QWidget* parent) {
    auto* row = new QWidget(parent);
    // In a list's viewport the labels would draw with the Text role, not the colours they set.
    row->setBackgroundRole(QPalette::Window);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(GitDialogStyle::optionBottom, GitDialogStyle::optionLineGap,
                               GitDialogStyle::optionBottom, GitDialogStyle::optionLineGap);
    layout->setSpacing(GitDialogStyle::rowSpacing);
    layout->addWidget(makeIconCell(new FileIconView(FileIconView::Kind::file(path), GitDialogStyle::iconSize)));
    auto* text = new QLabel(InspectorStyle::fileRowText(path.mid(path.lastIndexOf(u'/') + 1), detail,
                                                        kind == GitFileChange::Kind::deleted,
                                                        ViewEnvironment::ink(*row, InkLevel::secondary)),
                            row);
    text->setTextFormat(Qt::RichText);
    text->setFont(ControlPainting::designFont(text->font(), GitDialogStyle::callout));
    layout->addWidget(text);
    layout->addStretch(1);
    if (lines && (lines->added != 0 || lines->removed != 0))
        layout->addWidget(new LineCountLabel(*lines, InterfaceStyle::shared(), row));
    layout->addWidget(new StatusLetter(kind, row));
    return row;
}

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash > 0 ? path.left(slash) : QString();
}
