// TMd5 on Windows: the system's own MD5 (CNG, bcrypt.dll); no OpenSSL
// reaches Windows builds. The header's opaque context holds the hash object.
#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include "platform/Exception.h"
#include "storage/Md5.h"

// Defines the header's forward-declared context type here, so the same TMd5 interface carries the
// CNG algorithm and hash handles.
struct evp_md_ctx_st {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};

namespace storage {

TMd5::TMd5() : FCtx(new evp_md_ctx_st) {
  if (!BCRYPT_SUCCESS(
          ::BCryptOpenAlgorithmProvider(&FCtx->algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0)) ||
      !BCRYPT_SUCCESS(
          ::BCryptCreateHash(FCtx->algorithm, &FCtx->hash, nullptr, 0, nullptr, 0, 0))) {
    // The provider is closed if it was opened, and the context is freed here, because a
    // constructor that throws gets no destructor call.
    if (FCtx->algorithm) ::BCryptCloseAlgorithmProvider(FCtx->algorithm, 0);
    delete FCtx;
    throw Exception("MD5 digest is not available");
  }
}

TMd5::~TMd5() {
  // The hash object is destroyed before its algorithm provider is closed.
  if (FCtx->hash) ::BCryptDestroyHash(FCtx->hash);
  ::BCryptCloseAlgorithmProvider(FCtx->algorithm, 0);
  delete FCtx;
}

void TMd5::Update(const void* Data, std::size_t Size) {
  auto* p = static_cast<const unsigned char*>(Data);
  while (Size > 0) {
    // BCryptHashData takes a ULONG length, so input is fed in slices of at most 0x40000000 bytes;
    // a 3 GiB buffer takes three calls.
    const ULONG chunk = static_cast<ULONG>(Size > 0x40000000 ? 0x40000000 : Size);
    if (!BCRYPT_SUCCESS(::BCryptHashData(FCtx->hash, const_cast<PUCHAR>(p), chunk, 0)))
      throw Exception("MD5 digest failed");
    p += chunk;
    Size -= chunk;
  }
}

std::string TMd5::HexUpper() {
  // An MD5 digest is always 16 bytes, which gives exactly 32 hexadecimal digits.
  unsigned char digest[16];
  if (!BCRYPT_SUCCESS(::BCryptFinishHash(FCtx->hash, digest, sizeof digest, 0)))
    throw Exception("MD5 digest failed");
  static const char kHex[] = "0123456789ABCDEF";
  std::string out(32, '0');
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return out;
}

}  // namespace storage
