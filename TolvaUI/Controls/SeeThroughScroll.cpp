/*
 * Clears both fills only after setWidget, which would switch the content's back on.
 */
#include "TolvaUI/Controls/SeeThroughScroll.h"

#include <QScrollArea>

namespace SeeThroughScroll {

void setContent(QScrollArea& area, QWidget* content) {
    area.setWidget(content);
    area.viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

}  // namespace SeeThroughScroll
