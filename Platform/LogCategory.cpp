/*
 * Builds the name before the category, which keeps only a pointer to it.
 */
#include "Platform/LogCategory.h"

namespace Platform {

LogCategory::LogCategory(const QString& subsystem, const char* category)
    : name_(subsystem.toUtf8() + '.' + category), category_(name_.constData()) {}

}  // namespace Platform
