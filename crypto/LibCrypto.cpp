/*
 * Opens the libcrypto library whose soname carries the OpenSSL headers' major version and resolves
 * each needed symbol into a TLibCrypto table of function pointers, cached in a function-local
 * static; a failed load or lookup raises Exception with the loader's message.
 */
#include "crypto/LibCrypto.h"

#include <openssl/opensslv.h>

#include <string>

#include "platform/Exception.h"
#include "platform/SharedLibrary.h"

namespace crypto {
namespace {

const std::string kLibraryName = "libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR);

template <class F>
void Resolve(void* library, const char* name, F& function) {
  std::string error;
  function = reinterpret_cast<F>(platform::FindSymbol(library, name, &error));
  if (!function) throw Exception("Cannot use " + kLibraryName + ": " + error);
}

TLibCrypto Load() {
  std::string error;
  void* library = platform::LoadSharedLibrary(kLibraryName, &error);
  if (!library) throw Exception("Cannot load " + kLibraryName + ": " + error);
  TLibCrypto f{};
  try {
    Resolve(library, "EVP_MD_fetch", f.EVP_MD_fetch);
    Resolve(library, "EVP_md5", f.EVP_md5);
    Resolve(library, "EVP_MD_CTX_new", f.EVP_MD_CTX_new);
    Resolve(library, "EVP_MD_CTX_free", f.EVP_MD_CTX_free);
    Resolve(library, "EVP_DigestInit_ex", f.EVP_DigestInit_ex);
    Resolve(library, "EVP_DigestUpdate", f.EVP_DigestUpdate);
    Resolve(library, "EVP_DigestFinal_ex", f.EVP_DigestFinal_ex);
    Resolve(library, "RAND_bytes", f.RAND_bytes);
  } catch (...) {
    // A symbol missing after the library opened releases the handle before the exception goes on.
    platform::FreeSharedLibrary(library);
    throw;
  }
  return f;
}

}  // namespace

const TLibCrypto& LibCrypto() {
  // If Load throws, the static stays uninitialized, so the next call runs Load again.
  static const TLibCrypto functions = Load();
  return functions;
}

}  // namespace crypto
