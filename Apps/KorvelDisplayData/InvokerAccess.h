#ifndef KORVEL_DISPLAY_DATA_INVOKER_ACCESS_H
#define KORVEL_DISPLAY_DATA_INVOKER_ACCESS_H

#include <string>

// What a console run as root through sudo reads for the user who ran sudo. A monitoring agent
// (the user nagios) runs --check so, naming the files to read. Read with root's rights and no
// more care, a file it names would tell it whether a file it cannot see exists, and a file it
// wrote itself, with a key ID it guessed, whether that key is stored. So, under sudo, an
// exported key file is read only when that user can change neither it nor its folder; a
// pattern is expanded only in a folder that user may list; and a file that is no exported key
// file (no <keys> line) is said as one that could not be read, in the same words as one that is
// not there. The exported key files the product writes, root's, stay readable to the check.
// Outside sudo (SUDO_UID unset or 0, or not root), all three hold for everything.

// Whether this run is root's through sudo, with SUDO_UID naming who ran it, another than root.
bool UnderSudo();

// Whether the exported key file at `path` may be read: a regular file that the invoking user
// may not write, in a folder it may not write (or a sticky one where the file is not its own).
bool InvokerCannotChange(const std::string& path);

// Whether the invoking user may list `folder` (read and search it).
bool InvokerMayList(const std::string& folder);

#endif  // KORVEL_DISPLAY_DATA_INVOKER_ACCESS_H
