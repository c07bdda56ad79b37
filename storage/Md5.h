// TMd5: the MD5 digest (RFC 1321) of bytes fed in pieces, through OpenSSL's
// EVP interface (crypto/LibCrypto.h: loaded on the first digest).
//
// Promises: Update() may be called any number of times; HexUpper() ends the
// digest and gives 32 upper-case hexadecimal digits; after it the object
// must not be fed again. Errors of the library, and a library that cannot be
// loaded, raise Exception.
// Thread-safety: one object per thread; separate objects run in parallel.
#pragma once

#include <cstddef>
#include <string>

struct evp_md_ctx_st;

namespace storage {

class TMd5 {
 public:
  TMd5();
  ~TMd5();
  TMd5(const TMd5&) = delete;
  TMd5& operator=(const TMd5&) = delete;

  void Update(const void* Data, std::size_t Size);
  std::string HexUpper();

 private:
  evp_md_ctx_st* FCtx;
};

}  // namespace storage
