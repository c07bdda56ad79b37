/*
 * Makes the process-wide local storage usable before a transfer. When it is not ready, it reads
 * the root option, reports it, initialises the storage and checks again.
 */
#include "photos/StorageStart.h"

#include "db/GlobalOptions.h"
#include "db/tmpQuery.h"
#include "storage/LocalStorage.h"

void PrepareStorage(TDBConnection& Conn, const std::function<void(const std::string&)>& AddLine) {
  if (TLocalStorage::CheckReady(true)) return;
  const std::string root =
      ReadGlobalOption(kStorageRootGroup, kStorageRootOption, 0, Variant(""), Conn).ToString();
  AddLine(kStorageRootLine + root);
  TLocalStorage::Initialize(root, 0, false, "");
  // This second check raises when the storage still cannot be used.
  TLocalStorage::CheckReady(false);
}
