#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace platform {
namespace {
// dlerror() keeps one text per thread, but only until the next loader call:
// one lock keeps each call and its text together.
std::mutex g_mu;

std::string LastError(const char* fallback) {
  const char* why = dlerror();
  return why ? why : fallback;
}
}  // namespace

void* LoadSharedLibrary(const std::string& file, std::string* error) {
  std::lock_guard lock(g_mu);
  dlerror();
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle && error) *error = LastError("unknown reason");
  return handle;
}

void* FindSymbol(void* library, const char* name, std::string* error) {
  std::lock_guard lock(g_mu);
  dlerror();
  void* sym = dlsym(library, name);
  std::string why = LastError("");
  if (!why.empty()) sym = nullptr;
  if (!sym && error) *error = why.empty() ? std::string(name) + " is null" : why;
  return sym;
}

void FreeSharedLibrary(void* library) {
  if (!library) return;
  std::lock_guard lock(g_mu);
  dlclose(library);
}

}  // namespace platform
