// A process that stops in the middle of writing to the storage, so that a
// test can kill it there: it initialises the storage of the program folder
// given, starts the write named by its second argument, prints "writing"
// once the first mebibyte is in the temporary file, and waits for ever.
//   sub     SaveSub of a stored file
//   save    Save, through a named temporary file
//   stream  a CreateTmpStream written to and kept open
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ProgramFolder.h"
#include "storage/LocalStorage.h"
#include "storage/LocalStorageState.h"

namespace {

void SayWriting() {
  std::fputs("writing\n", stdout);
  std::fflush(stdout);
}

[[noreturn]] void WaitForever() {
  for (;;) ::pause();
}

// Hands out one mebibyte, then stops the process inside the save.
class TStalledStream : public storage::TStream {
 public:
  std::size_t Read(void* Buffer, std::size_t Count) override {
    if (pos_ > 0) {
      SayWriting();
      WaitForever();
    }
    std::size_t n = std::min<std::size_t>(Count, storage::kCopyBufferSize);
    std::memset(Buffer, 's', n);
    pos_ += n;
    return n;
  }
  void Write(const void*, std::size_t) override {}
  std::int64_t Seek(std::int64_t Offset, storage::TSeekOrigin Origin) override {
    if (Origin == storage::TSeekOrigin::End) return 8 * 1048576;
    if (Origin == storage::TSeekOrigin::Begin) pos_ = static_cast<std::size_t>(Offset);
    return static_cast<std::int64_t>(pos_);
  }

 private:
  std::size_t pos_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string mode = argv[2];
  platform::SetProgramFolder(argv[1]);
  storage::State().FUseUnnamedFiles = false;
  TLocalStorage::Initialize("", 0, false, "");
  TStalledStream stalled;
  if (mode == "sub") {
    std::string id = TLocalStorage::Save(storage::TBytes{'b', 'a', 's', 'e'});
    TLocalStorage::SaveSub(id, "thumb", stalled);
  } else if (mode == "save") {
    TLocalStorage::Save(stalled);
  } else if (mode == "stream") {
    auto tmp = TLocalStorage::CreateTmpStream();
    std::string block(storage::kCopyBufferSize, 't');
    tmp->Write(block.data(), block.size());
    SayWriting();
    WaitForever();
  }
  return 1;
}
