#ifndef KORVEL_DISPLAY_DATA_KEY_DELETION_H
#define KORVEL_DISPLAY_DATA_KEY_DELETION_H

#include <cstdint>
#include <cstdio>

#include "IKeyReader.h"

// Has the manager console delete the stored keys of one application module: takes at most the
// first 16 key strings of the module (looked up by the low eight bits of each number) and runs
// one delete command per key, in store order, carrying the full numbers. Every key gets its
// command, whatever became of the earlier ones, unless the operator interrupts the deletion.
// Each key that could not be deleted gets a line of its own ("Error, can not delete key I of N,
// ..."). When the module holds more keys than were taken, a run that was not interrupted ends
// with the line "Only 16 of the module's N keys were taken; run -d again for the other M." when
// all 16 were deleted, and "Only 16 of the module's N keys were taken; the other M were not
// tried." when any was not (another run would take the same 16). A module without a key is
// said: "No key of module M of application A is stored; -k shows what the store holds.".
//
// An interruption (Interruption.h, or a command the operator's Ctrl-C ended) stops the
// deletion before the next key. When it ended the command of key I, that key's line is followed
// by "Interrupted at key I of N; -k shows the keys that are left."; otherwise the command that
// ran is reported as usual and "Interrupted after key I of N; ..." says how many keys had their
// command run (0 when none had).
// Returns
//   0        every command succeeded
//   1        the store yields no key; nothing run
//   3        a command failed, or a key holds a NUL byte and so could not be passed on
//   128 + N  signal N interrupted the deletion; no later command was run
short deleteKey(IKeyReader& reader, std::int32_t application, std::int32_t module, std::FILE* out);

// The same for the key store at its fixed path, read afresh by a reader of its own. A store that
// cannot be read is said ("No key store could be read at <path>.") and gives 1.
short deleteKey(std::int32_t application, std::int32_t module, std::FILE* out = stdout);

#endif  // KORVEL_DISPLAY_DATA_KEY_DELETION_H
