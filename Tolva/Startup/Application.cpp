/*
 * Wraps Qt's central event delivery, so handlers run inside the exception hook.
 */
#include "Tolva/Startup/Application.h"

#include "Platform/ExceptionHook.h"

bool Application::notify(QObject* receiver, QEvent* event) {
    return Platform::ExceptionHook::deliver([&] { return QApplication::notify(receiver, event); });
}
