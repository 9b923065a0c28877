/*
 * Defines the log category functions through one macro; each builds its category at the first call
 * and returns the same one from then on.
 */
#include "TolvaCore/TolvaLog.h"

#include "Platform/Bundle.h"
#include "Platform/LogCategory.h"

namespace TolvaLog {

namespace {

// Read once, so all five categories share it even if the bundle answered otherwise later.
const QString& subsystem() {
    // A main bundle without an identifier falls back to the release identifier.
    static const QString identifier =
        Platform::Bundle::main().identifier().value_or(Platform::Bundle::releaseIdentifier());
    return identifier;
}

}  // namespace

// The function's name is also the category's word, so renaming a function renames its log
// category.
#define TOLVA_LOG_CATEGORY(name)                                                                                       \
    const QLoggingCategory& name() {                                                                                   \
        static const Platform::LogCategory category(subsystem(), #name);                                               \
        return category.category();                                                                                    \
    }

TOLVA_LOG_CATEGORY(app)
TOLVA_LOG_CATEGORY(projects)
TOLVA_LOG_CATEGORY(terminal)
TOLVA_LOG_CATEGORY(agents)
TOLVA_LOG_CATEGORY(files)

#undef TOLVA_LOG_CATEGORY

}  // namespace TolvaLog
