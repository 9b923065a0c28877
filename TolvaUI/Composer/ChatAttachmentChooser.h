#pragma once

#include <QList>
#include <QUrl>

class QWidget;

// The attach button's file chooser: several files, no folders, any type, confirmed with
// "Attach". The chosen files in the chooser's order; empty when cancelled.
QList<QUrl> chooseAttachments(QWidget* parent);
