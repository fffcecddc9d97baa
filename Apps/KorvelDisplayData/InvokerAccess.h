#ifndef KORVEL_DISPLAY_DATA_INVOKER_ACCESS_H
#define KORVEL_DISPLAY_DATA_INVOKER_ACCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "InputFile.h"

// What a console run as root through sudo reads for the user who ran sudo. A monitoring agent
// (the user nagios) runs --check so, naming the files to read. Read with root's rights, a file
// it names would tell it whether a file it cannot see exists, and a file it wrote itself, with
// a key ID it guessed, whether that key is stored. So, under sudo, the exported key files are
// found and opened with that user's own rights (a folder it may not search is not walked, a
// pattern is expanded only where it may list, a file it may not read is not read), and a file
// once open is read only when that user can neither write it nor owns it: the decision is made
// on the file opened, never on a path looked up again. A file that is no exported key file (no
// <keys> line) is said as one that could not be read, in the same words as one that is not
// there. Outside sudo (SUDO_UID unset or 0, or not root), everything may be read.

// Whether this run is root's through sudo, with SUDO_UID naming who ran it, another than root.
bool UnderSudo();

// For as long as it lives, under sudo, the process's effective user, group and groups are the
// invoking user's; the files it opens, the folders it lists and the paths it resolves are that
// user's to reach. Outside sudo it changes nothing. Root's own rights come back when it ends.
class AsInvoker {
 public:
  AsInvoker();
  ~AsInvoker();
  AsInvoker(const AsInvoker&) = delete;
  AsInvoker& operator=(const AsInvoker&) = delete;

  // Whether the rights are those the rule asks for: false when the switch to the invoking user
  // failed, and nothing may be read in its name.
  bool ok() const { return ok_; }

 private:
  bool switched_ = false;
  bool ok_ = true;
  gid_t group_ = 0;
  std::vector<gid_t> groups_;
};

// Opens the exported key file at `path` for reading, as the invoking user under sudo: a
// regular file (the open never blocks on a named pipe), which under sudo that user neither owns
// nor may write, judged on the file opened. Empty when it cannot be opened or may not be read.
UniqueFd OpenExportedKeyFile(const std::string& path);

#endif  // KORVEL_DISPLAY_DATA_INVOKER_ACCESS_H
