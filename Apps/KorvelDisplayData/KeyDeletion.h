#ifndef KORVEL_DISPLAY_DATA_KEY_DELETION_H
#define KORVEL_DISPLAY_DATA_KEY_DELETION_H

#include <cstdint>
#include <cstdio>

// Has the manager console delete the stored keys of one application module: reads the key
// store afresh, takes at most the first 16 key strings of the module (looked up by the low
// eight bits of each number) and runs one delete command per key, in store order, carrying the
// full numbers. Returns 0 when commands were run (whatever their outcome), 1 when the store
// yields no key (nothing run), and -1 when a key holds a NUL byte and so cannot be passed on
// (nothing run, a message says why). Prints nothing else of its own.
short deleteKey(std::int32_t application, std::int32_t module, std::FILE* out = stdout);

#endif  // KORVEL_DISPLAY_DATA_KEY_DELETION_H
