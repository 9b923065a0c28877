#pragma once

#include "TolvaCore/Git/GitRecords.h"

class QWidget;

// One changed file: the icon of its path, its name with the detail beside it, its line counts
// where given and not both zero, and its status letter.
QWidget* makeFileRow(const QString& path, const QString& detail, GitFileChange::Kind kind,
                     const std::optional<DiffStat>& lines, QWidget* parent);

// The folder part of a path; empty for a path at the top.
QString folderOf(const QString& path);
