// FbClientLibrary: the Firebird client library, loaded at run time.
//
// LoadFbClient(path) loads the named file (empty: the platform's default,
// "libfbclient.so.2" or "fbclient.dll", found through the usual library
// search) and returns its master interface. A file that cannot be loaded,
// or that is no Firebird client (no fb_get_master_interface), raises
// EClientLibraryError naming the file and the loader's reason. A library once loaded stays loaded
// for the life of the process and is shared by every connection that names the same path; a failed
// load is not remembered, so the next call tries again.
//
// Thread-safe.
#pragma once

#include <string>

namespace Firebird {
class IMaster;
}

namespace db::firebird {

// The file loaded for an empty path.
extern const char* const kDefaultClientLibrary;

Firebird::IMaster* LoadFbClient(const std::string& path);

}  // namespace db::firebird
