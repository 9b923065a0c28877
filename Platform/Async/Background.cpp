/*
 * Holds the one pool inBackground() shares, built on first call.
 */
#include "Platform/Async/Background.h"

namespace Platform {

QThreadPool& workPool() {
    static QThreadPool pool;
    return pool;
}

}  // namespace Platform
