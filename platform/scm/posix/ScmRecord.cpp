/*
 * Stores each service record as text lines of key=value with backslash escapes, and FormatRecord
 * and ParseRecord convert between that text and a TRecord. Reads accept only regular files up to
 * kMaxRecordFileBytes. Writes go to a uniquely named temporary file in the same folder, which then
 * replaces the target through TryReplaceFile, so readers never see a half-written record. Typed
 * getters fall back to a default on missing or malformed values, and TRegistryLock serialises
 * writers with an exclusive flock on a ".lock" file in the folder.
 */
#include "platform/scm/posix/ScmRecord.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>

#include "platform/FileReplace.h"

namespace platform::scm::detail {
namespace {

// Escapes backslash, newline and carriage return so each value stays on one line; "a\nb" becomes
// a, backslash, n, b.
std::string Escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// A backslash before any other character yields that character, and a trailing lone backslash is
// kept as is.
std::string Unescape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::atomic<unsigned> g_temp_counter{0};

}  // namespace

std::string FormatRecord(const TRecord& record) {
  std::string text;
  // Keys are written unescaped, so a key containing "=" or a newline would not read back the same.
  for (const auto& [k, v] : record) text += k + "=" + Escape(v) + "\n";
  return text;
}

TRecord ParseRecord(const std::string& text) {
  TRecord r;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    auto eq = line.find('=');
    // Lines with no "=" or an empty key are skipped; only the first "=" splits, so values may
    // contain "=", and a repeated key keeps its last value.
    if (eq == std::string::npos || eq == 0) continue;
    r[line.substr(0, eq)] = Unescape(line.substr(eq + 1));
  }
  return r;
}

bool ReadWholeFile(const std::string& path, std::string* text) {
  // Opened without waiting, so that a FIFO or a device named like a record
  // cannot hold the reader; only a regular file is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // A record is a few short lines: a large file named like one (a stray
  // log, an image) is no record, and is not read into memory whole.
  text->clear();
  bool fits = st.st_size <= static_cast<off_t>(kMaxRecordFileBytes);
  char buf[4096];
  while (fits) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text->append(buf, static_cast<std::size_t>(n));
    // Size is checked again after each read because st_size may be stale.
    fits = text->size() <= kMaxRecordFileBytes;  // also a file that grows while read
  }
  ::close(fd);
  if (!fits) text->clear();
  return fits;
}

bool ReadRecordFile(const std::string& path, TRecord* record) {
  std::string text;
  if (!ReadWholeFile(path, &text)) return false;
  *record = ParseRecord(text);
  return true;
}

int WriteFileAtomic(const std::string& path, const std::string& text, bool durable) {
  auto slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  // The temporary name combines the pid with a process-wide counter, and O_EXCL refuses an
  // existing file rather than writing into it.
  std::string tmp = folder + "/.tmp." + std::to_string(::getpid()) + "." +
                    std::to_string(g_temp_counter.fetch_add(1));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  std::size_t done = 0;
  int err = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Only durable writes pay for fdatasync before the replace.
  if (!err && durable && ::fdatasync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err) err = TryReplaceFile(tmp, path);
  // Returns 0 on success or an errno-style code, and removes the temporary file on any failure.
  if (err) ::unlink(tmp.c_str());
  return err;
}

std::string Get(const TRecord& r, const std::string& key, const std::string& def) {
  auto it = r.find(key);
  return it == r.end() ? def : it->second;
}

std::uint64_t GetU64(const TRecord& r, const std::string& key, std::uint64_t def) {
  auto it = r.find(key);
  if (it == r.end()) return def;
  std::uint64_t v = 0;
  const auto& s = it->second;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole string must parse; "12x" and "-1" both give the default.
  return ec == std::errc() && p == s.data() + s.size() ? v : def;
}

std::uint32_t GetU32(const TRecord& r, const std::string& key, std::uint32_t def) {
  std::uint64_t v = GetU64(r, key, def);
  // Values above 32 bits give the default rather than wrapping; "4294967296" yields def.
  return v > 0xFFFFFFFFu ? def : static_cast<std::uint32_t>(v);
}

TRegistryLock::TRegistryLock(const std::string& folder) {
  std::string path = folder + "/.lock";
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return;
  // Blocks until the exclusive lock is held, retrying after signals; on any other failure fd_ is
  // -1, so no lock is held.
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
}

TRegistryLock::~TRegistryLock() {
  // Closing the descriptor releases the flock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform::scm::detail
