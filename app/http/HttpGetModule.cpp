/*
 * Makes one GET with the httplib client behind an exported C entry point, so the window can look
 * it up by name. Any response counts as done. A failure becomes a THttpGetResult code, and the
 * library's text or the exception's text goes into the caller's buffer.
 */
#include "app/http/HttpGetModule.h"

#include <httplib.h>

#include <cstring>
#include <string>

namespace {

// Library failures with no code of their own become kHttpGetOther.
THttpGetResult Kind(httplib::Error error) {
  switch (error) {
    case httplib::Error::Connection:
      return kHttpGetConnection;
    case httplib::Error::ConnectionTimeout:
      return kHttpGetConnectionTimeout;
    case httplib::Error::Read:
      return kHttpGetRead;
    case httplib::Error::Write:
      return kHttpGetWrite;
    default:
      return kHttpGetOther;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int OxbrinHttpGet(const char* base_url,
                                                                    const char* path,
                                                                    int timeout_seconds,
                                                                    char* reason,
                                                                    std::size_t reason_size) {
  try {
    httplib::Client client(base_url);
    client.set_connection_timeout(timeout_seconds, 0);
    client.set_read_timeout(timeout_seconds, 0);
    auto result = client.Get(path);
    if (result) return kHttpGetDone;
    if (reason && reason_size > 0) {
      // strncpy writes no NUL when the text fills reason_size - 1 bytes, so the last byte is set
      // by hand: with reason_size 8, seven characters are kept.
      std::strncpy(reason, httplib::to_string(result.error()).c_str(), reason_size - 1);
      reason[reason_size - 1] = '\0';
    }
    return Kind(result.error());
  } catch (const std::exception& e) {
    if (reason && reason_size > 0) {
      std::strncpy(reason, e.what(), reason_size - 1);
      reason[reason_size - 1] = '\0';
    }
    return kHttpGetOther;
  }
}
