// The parts of TFileStream that every backend shares: the steps that only
// combine its other calls, and the bookkeeping of moving and closing (the
// TFileHandle inside closes the file).
#include "platform/FileStream.h"

namespace platform {

TFileStream TFileStream::OpenOrCreate(const std::string& path, bool& created) {
  // A file removed between the two steps is created on the next round.
  for (int round = 0;; ++round) {
    try {
      created = true;
      return Create(path);
    } catch (const EFCreateError& e) {
      if (e.Code() != kErrorNameTaken) throw;
    }
    try {
      created = false;
      return OpenForAppend(path);
    } catch (const EFOpenError& e) {
      if (e.Code() != kErrorNotFound || round == 2) throw;
    }
  }
}

TFileStream::TFileStream(TFileStream&& other) noexcept = default;
TFileStream& TFileStream::operator=(TFileStream&& other) noexcept = default;
TFileStream::~TFileStream() = default;

std::uint64_t TFileStream::Size() const { return static_cast<std::uint64_t>(file_.Size()); }

}  // namespace platform
