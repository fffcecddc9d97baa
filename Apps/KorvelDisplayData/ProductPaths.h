#ifndef KORVEL_DISPLAY_DATA_PRODUCT_PATHS_H
#define KORVEL_DISPLAY_DATA_PRODUCT_PATHS_H

// Fixed paths of the product, set at build time. The definitions are generated from
// ProductPaths.cpp.in, with those of customerpath, customerfile (Settings.h) and the key store
// path (KeyStorePaths.h); every executable links exactly one set of them.

// The manager console, run through sudo for every change to the workstation's data.
extern const char kManagerConsolePath[];
// The report that the last key import left behind.
extern const char kImportReportPath[];
// The folder that receives the request file.
extern const char kExportFolder[];
// The workstation's lock: the changes (-d, -S, -w and the collection's tasks) take turns on it.
// Its folder and the file must be this user's (root's in the shipped console) and writable by
// no one else; the members of kLockGroup may open the file, and so take the lock.
extern const char kLockPath[];
extern const unsigned kLockOwner;
extern const char kLockGroup[];
// The settings of what --check, --json and --metrics judge when their command line does not say
// it (JudgementSettings.h): root's, or kLockOwner's, and writable by no one else.
extern const char kSettingsPath[];

#endif  // KORVEL_DISPLAY_DATA_PRODUCT_PATHS_H
