// LibCrypto: OpenSSL's libcrypto, loaded on first use rather than at the
// program's start, with the few functions the programs call. Loading it takes
// a tenth of the window's start-up and 1.6 MB of memory, and only the photo
// transfer and a new GUID need it.
//
// LibCrypto() loads "libcrypto.so.<major>" (the major version of the headers
// built against) the first time it is called and returns its functions. A
// missing library or function raises Exception with the loader's reason; the
// next call tries again. Thread-safe: concurrent first calls load once. The
// library stays loaded until the process ends. Not built for Windows, whose
// programs use the system's own digest.
#pragma once

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace crypto {

struct TLibCrypto {
  decltype(&::EVP_MD_fetch) EVP_MD_fetch;
  decltype(&::EVP_md5) EVP_md5;
  decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
  decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
  decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
  decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
  decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;
  decltype(&::RAND_bytes) RAND_bytes;
};

const TLibCrypto& LibCrypto();

}  // namespace crypto
