#pragma once

#include <QLoggingCategory>

// The application's developer log: one category per area, all named after the
// main bundle's identifier ("<bundle id>.app" and so on). Use as qCWarning(TolvaLog::app).
namespace TolvaLog {

const QLoggingCategory& app();
const QLoggingCategory& projects();
const QLoggingCategory& terminal();
const QLoggingCategory& agents();
const QLoggingCategory& files();

}  // namespace TolvaLog
