#include "Files/Diff/DiffNotesBar.h"

#include "TolvaUI/Controls/QuietIconButton.h"

#include <QHBoxLayout>

DiffNotesBar::DiffNotesBar(QWidget* parent)
    : DiffBar(parent), hintSymbol_(new QLabel), hint_(new OneLineLabel(tr("Hover over a line and click + to leave a note for the AI."))),
      layoutButton_(makeLayoutButton([this] {
          if (choose_) choose_(flipped(layout_));
      })) {
    setFixedHeight(height);
    row().addWidget(hintSymbol_);
    row().addWidget(hint_, 1);
    row().addWidget(layoutButton_);
}

void DiffNotesBar::apply(const CodeTheme& theme, DiffLayout layout, std::function<void(DiffLayout)> choose) {
    setTheme(theme);
    layout_ = layout;
    choose_ = std::move(choose);
    showSymbol(*hintSymbol_, QStringLiteral("sparkles"), dimColor());
    paint(*hint_, dimColor());
    showLayout(*layoutButton_, layout);
}
