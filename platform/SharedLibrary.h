// Shared libraries loaded at run time (dlopen here, LoadLibraryW on Windows).
//
// LoadSharedLibrary returns a handle or nullptr with the loader's reason in
// *error ("invalid ELF header", "wrong ELF class: ELFCLASS32", ...).
// FindSymbol returns the address or nullptr with the reason in *error.
// A handle stays valid until FreeSharedLibrary. Thread-safe: the loader's
// error text is read under one lock together with the call that set it.
#pragma once

#include <string>

namespace platform {

void* LoadSharedLibrary(const std::string& file, std::string* error);
void* FindSymbol(void* library, const char* name, std::string* error);
void FreeSharedLibrary(void* library);

}  // namespace platform
