// StorageStart: the local storage made ready for a photo transfer.
//
// PrepareStorage does nothing while TLocalStorage is ready. Otherwise it
// reads the root from the global option "StorageRoot" of group
// "LocalStorage" on Conn (text; missing or null reads empty), reports
// "LocalStorageRoot: " + root through AddLine, initialises the storage on
// that root (no quota, no volume transfer) and checks it again, raising
// "Storage not ready" when it still cannot be used. Errors of the option
// read and of the initialisation reach the caller.
//
// The storage is process-wide: once one transfer made it ready, later ones
// (in the same process) write no root line. Callers run it on one thread at
// a time.
#pragma once

#include <functional>
#include <string>

class TDBConnection;

inline constexpr char kStorageRootGroup[] = "LocalStorage";
inline constexpr char kStorageRootOption[] = "StorageRoot";
inline constexpr char kStorageRootLine[] = "LocalStorageRoot: ";

void PrepareStorage(TDBConnection& Conn, const std::function<void(const std::string&)>& AddLine);
