// Streams: a byte sequence with a position, read and written in counts.
//
// TStream is the common face; TFileStream keeps its bytes in a file,
// TMemoryStream in memory it owns, TMemoryViewStream reads memory it does not
// own (the caller keeps that memory alive and unchanged while it is read).
//
// Promises:
// - Read() returns the bytes actually read, 0 at the end; ReadBuffer() reads
//   exactly the count or raises EReadError.
// - Write() writes every byte or raises (EStreamError for a stream that
//   cannot be written, the platform's EOSError for a failing file).
// - CopyFrom(Source, 0) copies the whole source from its start; with a
//   positive count it copies that many bytes from the source's position and
//   raises EReadError when the source ends earlier.
// - Seek() never moves before the start (EStreamError); a memory stream may
//   be positioned past its end, and a write there fills the gap with zeros.
//
// Ownership: a stream owns its file or memory; streams handed out by the
// storage belong to the caller. Thread-safety: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/FileHandle.h"

namespace storage {

using TBytes = std::vector<std::uint8_t>;

OXBRIN_DECLARE_EXCEPTION(EStreamError, Exception);
OXBRIN_DECLARE_EXCEPTION(EReadError, EStreamError);

enum class TSeekOrigin { Begin, Current, End };

// The buffer size for copying stream contents.
inline constexpr std::size_t kCopyBufferSize = 1048576;

class TStream {
 public:
  virtual ~TStream() = default;
  virtual std::size_t Read(void* Buffer, std::size_t Count) = 0;
  virtual void Write(const void* Buffer, std::size_t Count) = 0;
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;
  virtual std::int64_t Size();

  std::int64_t Position() { return Seek(0, TSeekOrigin::Current); }
  void SetPosition(std::int64_t Pos) { Seek(Pos, TSeekOrigin::Begin); }
  void ReadBuffer(void* Buffer, std::size_t Count);
  std::int64_t CopyFrom(TStream& Source, std::int64_t Count);
};

class TFileStream : public TStream {
 public:
  TFileStream(const std::string& FileName, platform::TFileOpenMode Mode);
  // Over a file already open under FileName.
  TFileStream(const std::string& FileName, platform::TFileHandle Handle);
  std::size_t Read(void* Buffer, std::size_t Count) override;
  void Write(const void* Buffer, std::size_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override;
  const std::string& FileName() const { return FFileName; }

 protected:
  platform::TFileHandle FHandle;
  std::string FFileName;
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(TBytes Data) : FData(std::move(Data)) {}
  std::size_t Read(void* Buffer, std::size_t Count) override;
  void Write(const void* Buffer, std::size_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
  const TBytes& Bytes() const { return FData; }
  TBytes TakeBytes();
  void Clear();

 private:
  TBytes FData;
  std::size_t FPosition = 0;
};

class TMemoryViewStream : public TStream {
 public:
  TMemoryViewStream(const void* Data, std::size_t Size)
      : FData(static_cast<const std::uint8_t*>(Data)), FSize(Size) {}
  std::size_t Read(void* Buffer, std::size_t Count) override;
  void Write(const void* Buffer, std::size_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FSize); }

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FPosition = 0;
};

}  // namespace storage
