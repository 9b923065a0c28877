#pragma once

#include "TolvaCore/Git/GitRecords.h"

class QWidget;

// One changed file: its icon, its name with its folder, its line counts where given and
// not both zero, and its status letter.
QWidget* makeFileRow(const QString& path, GitFileChange::Kind kind, const std::optional<DiffStat>& lines,
                     QWidget* parent);
