// The readers of the classic agent's files: any bytes as AgentSettings.ini
// and as Corvena.xml. The address and port are trimmed, in lower case and
// never empty; a database entry, when one is taken, has a port other than
// "" and "0", a user and a password; no entry leaves the record untouched.
#include <string>

#include "FuzzSupport.h"
#include "autoconfig/ClassicAgentFiles.h"

namespace {

bool Normalised(const std::string& s) {
  if (s.empty() || s != TrimText(s)) return false;
  for (char c : s)
    if (c >= 'A' && c <= 'Z') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string ini = FuzzFolder() + "/AgentSettings.ini";
  static const std::string xml = FuzzFolder() + "/Corvena.xml";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  PutFile(ini, bytes);
  PutFile(xml, bytes);

  TStdAgentSettings agent;
  ReadClassicAgentSettings(ini, agent);
  FUZZ_CHECK(Normalised(agent.Host));
  FUZZ_CHECK(Normalised(agent.Port));
  FUZZ_CHECK(agent.Host != "0.0.0.0" && agent.Host != "localhost");

  const TDBConnectionSettings untouched{"db", "p", "s", "1", "cs", "ps", "u", "pw", "l32", "l64"};
  TDBConnectionSettings db = untouched;
  if (ReadLastDatabase(xml, db)) {
    FUZZ_CHECK(!db.Port.empty() && db.Port != "0");
    FUZZ_CHECK(!db.UserName.empty() && !db.Password.empty());
    FUZZ_CHECK(db.Protocol == "p" && db.VendorLib32 == "l32");
  } else {
    FUZZ_CHECK(db == untouched);
  }
  return 0;
}
