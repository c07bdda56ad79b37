/*
 * Computes an MD5 digest through the crypto library's EVP interface. The constructor makes a
 * context and starts it with an algorithm object that is looked up once per process. Update feeds
 * bytes into that context, and HexUpper finishes the digest and writes it as upper-case
 * hexadecimal. The context is freed only in the destructor.
 */
#include "storage/Md5.h"

#include "crypto/LibCrypto.h"
#include "platform/Exception.h"

namespace storage {
namespace {

// Fetched once: an implicit fetch on every digest costs more than hashing a
// small photo.
const EVP_MD* Md5Algorithm() {
  static const EVP_MD* md = [] {
    const crypto::TLibCrypto& c = crypto::LibCrypto();
    const EVP_MD* fetched = c.EVP_MD_fetch(nullptr, "MD5", nullptr);
    // When the explicit fetch gives nullptr, the library's built-in MD5 descriptor is used
    // instead, so the static always holds one of the two.
    return fetched ? fetched : c.EVP_md5();
  }();
  return md;
}

}  // namespace

TMd5::TMd5() : FCtx(crypto::LibCrypto().EVP_MD_CTX_new()) {
  const crypto::TLibCrypto& c = crypto::LibCrypto();
  // On a failed allocation or init the context is freed here, because a constructor that throws
  // never reaches the destructor.
  if (!FCtx || c.EVP_DigestInit_ex(FCtx, Md5Algorithm(), nullptr) != 1) {
    c.EVP_MD_CTX_free(FCtx);
    throw Exception("MD5 digest is not available");
  }
}

TMd5::~TMd5() { crypto::LibCrypto().EVP_MD_CTX_free(FCtx); }

void TMd5::Update(const void* Data, std::size_t Size) {
  // A zero-length input skips the library call entirely.
  if (Size > 0 && crypto::LibCrypto().EVP_DigestUpdate(FCtx, Data, Size) != 1) {
    throw Exception("MD5 digest failed");
  }
}

std::string TMd5::HexUpper() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (crypto::LibCrypto().EVP_DigestFinal_ex(FCtx, digest, &len) != 1) {
    throw Exception("MD5 digest failed");
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string out(len * 2, '0');
  for (unsigned int i = 0; i < len; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return out;
}

}  // namespace storage
