// The agent's /DebugLog query: any query text. The answer is 200 with the
// state it leaves ("true"/"false") or 400 without a switch. A value put into
// "Enable=" percent-encoded comes back as the switch exactly when it reads
// true or false in some letter case, whatever fields come before it.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "FuzzSupport.h"
#include "agent/DebugLogQuery.h"

namespace {

std::string Encode(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

void CheckShape(const TDebugLogAnswer& a, bool current) {
  if (a.Status == 400) {
    FUZZ_CHECK(!a.Switch);
    return;
  }
  FUZZ_CHECK(a.Status == 200);
  const bool state = a.Switch.value_or(current);
  FUZZ_CHECK(a.Body == (state ? "true" : "false"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool current = in.ConsumeBool();
  const std::string value = in.ConsumeRandomLengthString(16);
  std::string prefix = in.ConsumeRandomLengthString(64);
  const std::string raw = in.ConsumeRemainingBytesAsString();

  CheckShape(AnswerDebugLogQuery(raw, current), current);

  // Fields before ours that cannot be named Enable: their names lose every 'E'.
  std::erase(prefix, 'E');
  std::erase(prefix, '%');
  std::erase(prefix, '&');
  const std::string query = (prefix.empty() ? "" : "x" + prefix + "&") + "Enable=" + Encode(value);
  const TDebugLogAnswer a = AnswerDebugLogQuery(query, current);
  CheckShape(a, current);
  const std::string v = Lower(value);
  if (v == "true" || v == "false") {
    FUZZ_CHECK(a.Status == 200 && a.Switch == (v == "true"));
  } else {
    FUZZ_CHECK(a.Status == 400);
  }
  return 0;
}
