#pragma once

class QScrollArea;
class QWidget;

// A scroll area that shows what lies behind it: neither its viewport nor its content draws a
// ground of its own, so the window's theme shows through in every theme.
namespace SeeThroughScroll {

// QScrollArea::setWidget fills the content's background; this takes that back.
void setContent(QScrollArea& area, QWidget* content);

}  // namespace SeeThroughScroll
