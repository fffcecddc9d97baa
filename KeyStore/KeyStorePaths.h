#ifndef KORVEL_KEYSTORE_KEY_STORE_PATHS_H
#define KORVEL_KEYSTORE_KEY_STORE_PATHS_H

#include <string>

// The key store file is gDefaultLinuxDataPath followed directly by gDefaultLinuxKeysFile.
// Both are fixed at build time, defined with the console's other fixed paths
// (Apps/KorvelDisplayData/ProductPaths.cpp.in).
extern const std::string gDefaultLinuxDataPath;  // no trailing slash
extern const std::string gDefaultLinuxKeysFile;  // begins with a slash

// The key store file's path: the one place the two are joined.
inline std::string KeyStoreFilePath() { return gDefaultLinuxDataPath + gDefaultLinuxKeysFile; }

#endif  // KORVEL_KEYSTORE_KEY_STORE_PATHS_H
