#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// Every link that leaves the application is confirmed first.
namespace ExternalLink {

// The link as the question shows it: whole up to 400 characters, else cut with "…".
QString shownText(const QUrl& url);
// Asks whether to open the link, copy it or do nothing. A sheet on the window (the
// active one when none is given) unless it already shows one; a modal alert otherwise.
void confirm(const QUrl& url, QWidget* window = nullptr);
// Asks, in the same way, whether to open a file outside the project, naming its real place;
// `open` runs when the user agrees.
void confirmFile(const QString& path, std::function<void()> open, QWidget* window = nullptr);

}  // namespace ExternalLink
