// The steps of TFileStream that only combine its other calls, shared by
// every backend.
#include "platform/FileStream.h"

#include <cerrno>

namespace platform {

TFileStream TFileStream::OpenOrCreate(const std::string& path, bool& created) {
  // A file removed between the two steps is created on the next round.
  for (int round = 0;; ++round) {
    try {
      created = true;
      return Create(path);
    } catch (const EFCreateError& e) {
      if (e.Code() != EEXIST) throw;
    }
    try {
      created = false;
      return OpenForAppend(path);
    } catch (const EFOpenError& e) {
      if (e.Code() != ENOENT || round == 2) throw;
    }
  }
}

}  // namespace platform
