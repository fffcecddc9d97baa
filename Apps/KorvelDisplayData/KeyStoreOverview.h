#ifndef KORVEL_DISPLAY_DATA_KEY_STORE_OVERVIEW_H
#define KORVEL_DISPLAY_DATA_KEY_STORE_OVERVIEW_H

#include <cstdio>
#include <string>

#include "IKeyReader.h"

// Shows what the key store holds for the delete action: one block per application module that
// a deletion with the block's two numbers reaches, with the labels of the exported key listing,
// then "keys:" and the number of key strings stored there (all of them, also beyond the 16 a
// deletion takes), then the listing's separator line:
//   Application Name:<name>   only when the application has a name
//   Application ID:<number>
//   module:<name>             only when the module has a name
//   module ID:<number>
//   keys:<count>
//   ----------------------------
// Blocks come in store order (the reader's ListModuleSummaries): applications in the order they
// stand, within each its modules in the order they stand, only the entries a deletion reaches
// and each number pair once. A module with neither a name nor a key shows nothing. Names are
// shown as PrintableName makes them, one line that drives nothing on a terminal; key strings
// are never printed. The lines go through the stream's buffer, flushed once at the end.
//
// Whether the overview shows a block for `module`: not for one with neither a name nor a key.
bool ShownByOverview(const ModuleSummary& module);

// `reader` must have been loaded (Init). Returns 0 when its store is loaded, also when it shows
// no block, and 1 when it is not, after the line "No key store could be read at <store_path>.".
short listkeystore(IKeyReader& reader, const std::string& store_path, std::FILE* out);

// The same for the key store at its fixed path, read by a reader of its own.
short listkeystore(std::FILE* out = stdout);

#endif  // KORVEL_DISPLAY_DATA_KEY_STORE_OVERVIEW_H
