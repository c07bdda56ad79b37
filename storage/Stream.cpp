/*
 * Implements the shared stream helpers and the three concrete streams. TStream's Size, ReadBuffer
 * and CopyFrom are built only on the virtual Read, Write and Seek, so each subclass supplies just
 * those three. File streams forward to a platform file handle. Memory streams keep a growable byte
 * vector and a position, while view streams read a caller's buffer and refuse writes. Both memory
 * kinds share NewPosition for seeking.
 */
#include "storage/Stream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace storage {
namespace {

std::int64_t NewPosition(std::int64_t offset, TSeekOrigin origin, std::int64_t current,
                         std::int64_t size) {
  // The base depends on the origin: 0, the current position or the size. For example, offset -3
  // from End of a 10-byte stream gives 7.
  std::int64_t base = origin == TSeekOrigin::Begin     ? 0
                      : origin == TSeekOrigin::Current ? current
                                                       : size;
  std::int64_t pos = base + offset;
  // Positions past the end pass unchecked; only a negative sum, such as -11 from End of 10 bytes,
  // throws.
  if (pos < 0) throw EStreamError("Seek before the start of the stream");
  return pos;
}

platform::TFileSeekOrigin ToFile(TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::Begin:
      return platform::TFileSeekOrigin::Begin;
    case TSeekOrigin::Current:
      return platform::TFileSeekOrigin::Current;
    case TSeekOrigin::End:
      break;
  }
  // Placed after the switch so that End, and any value outside the three enumerators, maps to the
  // file's End origin.
  return platform::TFileSeekOrigin::End;
}

}  // namespace

std::int64_t TStream::Size() {
  // Measures the size by seeking to the end, then seeks back to the saved position; subclasses
  // that know their size override this.
  std::int64_t pos = Seek(0, TSeekOrigin::Current);
  std::int64_t size = Seek(0, TSeekOrigin::End);
  Seek(pos, TSeekOrigin::Begin);
  return size;
}

void TStream::ReadBuffer(void* Buffer, std::size_t Count) {
  auto* p = static_cast<std::uint8_t*>(Buffer);
  while (Count > 0) {
    std::size_t n = Read(p, Count);
    // A zero read before Count is used up means the source ended early.
    if (n == 0) throw EReadError("Stream read error");
    p += n;
    Count -= n;
  }
}

std::int64_t TStream::CopyFrom(TStream& Source, std::int64_t Count) {
  // A zero or negative count means the whole source: it is rewound to 0 and copied until Read
  // returns 0.
  bool whole = Count <= 0;
  if (whole) Source.SetPosition(0);
  std::size_t chunk = kCopyBufferSize;
  // A count below the buffer size shrinks the buffer to it, so Count 100 allocates 100 bytes
  // instead of 1 MiB.
  if (!whole && Count < static_cast<std::int64_t>(chunk)) chunk = static_cast<std::size_t>(Count);
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[std::max<std::size_t>(chunk, 1)]);
  std::int64_t copied = 0;
  for (;;) {
    std::size_t want = chunk;
    if (!whole) {
      std::int64_t left = Count - copied;
      // A counted copy stops exactly when Count bytes have gone through, without a further read.
      if (left == 0) break;
      want =
          static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(chunk)));
    }
    std::size_t n = Source.Read(buffer.get(), want);
    if (n == 0) {
      // A counted copy that runs dry throws instead of returning fewer bytes than were asked for;
      // a whole copy just ends.
      if (!whole) throw EReadError("Stream read error");
      break;
    }
    Write(buffer.get(), n);
    copied += static_cast<std::int64_t>(n);
  }
  return copied;
}

// ---- TFileStream

TFileStream::TFileStream(const std::string& FileName, platform::TFileOpenMode Mode)
    : FHandle(platform::TFileHandle::Open(FileName, Mode)), FFileName(FileName) {}

// Takes over an already open handle; FileName is only kept for the FileName() accessor.
TFileStream::TFileStream(const std::string& FileName, platform::TFileHandle Handle)
    : FHandle(std::move(Handle)), FFileName(FileName) {}

std::size_t TFileStream::Read(void* Buffer, std::size_t Count) {
  return FHandle.Read(Buffer, Count);
}

void TFileStream::Write(const void* Buffer, std::size_t Count) { FHandle.Write(Buffer, Count); }

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  return FHandle.Seek(Offset, ToFile(Origin));
}

std::int64_t TFileStream::Size() { return FHandle.Size(); }

// ---- TMemoryStream

std::size_t TMemoryStream::Read(void* Buffer, std::size_t Count) {
  // A position at or past the end reads nothing, and this also covers a position that Seek put
  // beyond the data.
  if (FPosition >= FData.size()) return 0;
  std::size_t n = std::min(Count, FData.size() - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, n);
  FPosition += n;
  return n;
}

void TMemoryStream::Write(const void* Buffer, std::size_t Count) {
  if (Count == 0) return;
  // Writing past the end grows the vector, and resize zero-fills any gap. For example, with size 4
  // and position 10, writing 2 bytes gives size 12 with bytes 4 to 9 set to zero.
  if (FPosition + Count > FData.size()) FData.resize(FPosition + Count);
  std::memcpy(FData.data() + FPosition, Buffer, Count);
  FPosition += Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  // Size() is the vector length, so End-relative seeks count from the last byte written.
  FPosition = static_cast<std::size_t>(
      NewPosition(Offset, Origin, static_cast<std::int64_t>(FPosition), Size()));
  return static_cast<std::int64_t>(FPosition);
}

TBytes TMemoryStream::TakeBytes() {
  FPosition = 0;
  // Hands the bytes to the caller and leaves the stream empty at position 0.
  return std::exchange(FData, TBytes());
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

// ---- TMemoryViewStream

std::size_t TMemoryViewStream::Read(void* Buffer, std::size_t Count) {
  if (FPosition >= FSize) return 0;
  std::size_t n = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, FData + FPosition, n);
  FPosition += n;
  return n;
}

// Views are read-only, so every write throws, even one of zero bytes.
void TMemoryViewStream::Write(const void*, std::size_t) {
  throw EStreamError("Stream write error: the stream is read-only");
}

std::int64_t TMemoryViewStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  FPosition = static_cast<std::size_t>(
      NewPosition(Offset, Origin, static_cast<std::int64_t>(FPosition), Size()));
  return static_cast<std::int64_t>(FPosition);
}

}  // namespace storage
