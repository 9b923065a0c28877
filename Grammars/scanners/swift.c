// The Swift grammar's scanner allocates its state with calloc(0, ...) and then reads and
// writes it; built through here, that allocation holds one state.
#include <stdlib.h>

static void* calloc_at_least_one(size_t count, size_t size) { return calloc(count ? count : 1, size); }
#define calloc calloc_at_least_one

#include "scanner.c"
