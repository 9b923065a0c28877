#pragma once

#include <QString>
#include <QWidget>

#include <string>

// What is wrong with how the widget's shown children lie: two that overlap, or one that leaves
// the widget's rect; "" when each has a place of its own.
inline std::string crowding(const QWidget& widget) {
    QList<const QWidget*> shown;
    for (const QWidget* child : widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible() && !child->isWindow() && !child->geometry().isEmpty()) shown << child;
    const auto name = [](const QWidget* child) {
        const QString text = child->property("text").toString();
        return QString::fromUtf8(child->metaObject()->className()) + (text.isEmpty() ? QString() : " \"" + text + '"');
    };
    for (int index = 0; index < shown.size(); ++index) {
        const QRect at = shown[index]->geometry();
        if (!widget.rect().contains(at))
            return QStringLiteral("%1 at (%2,%3 %4x%5) leaves its %6x%7")
                .arg(name(shown[index]))
                .arg(at.x())
                .arg(at.y())
                .arg(at.width())
                .arg(at.height())
                .arg(widget.width())
                .arg(widget.height())
                .toStdString();
        for (int other = index + 1; other < shown.size(); ++other)
            if (at.intersects(shown[other]->geometry()))
                return (name(shown[index]) + " lies on " + name(shown[other])).toStdString();
    }
    return {};
}
