#pragma once

class QPushButton;
class QString;
class QWidget;

// A button that reads as a link: the system's link blue at the size given, no face or padding.
QPushButton* makeLinkButton(const QString& text, double points, QWidget* parent);
