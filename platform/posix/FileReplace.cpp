#include "platform/FileReplace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace platform {

int TryReplaceFileContents(const std::string& path, const std::string& bytes) noexcept {
  try {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = fs::path(path);
    if (fs::is_symlink(target, ec)) target = fs::weakly_canonical(target, ec);
    std::string tmp = target.string() + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return errno;
    int err = 0;
    std::size_t done = 0;
    while (err == 0 && done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) err = n < 0 ? errno : EIO;
      if (n > 0) done += static_cast<std::size_t>(n);
    }
    struct stat st {};
    if (err == 0) ::fchmod(fd, ::stat(target.c_str(), &st) == 0 ? st.st_mode & 07777 : 0644);
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) ::unlink(tmp.c_str());
    return err;
  } catch (...) {
    return ENOMEM;
  }
}

}  // namespace platform
