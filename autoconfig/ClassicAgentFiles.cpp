/*
 * Reads the classic agent's INI listen address and port, and the last-used entry of its XML
 * database list, into the settings record. ReadClassicAgentSettings always writes both agent
 * fields and puts defaults in place of empty keys. ReadLastDatabase writes nothing unless it finds
 * a matching entry, so the caller's earlier values survive a missing or malformed file.
 */
#include "autoconfig/ClassicAgentFiles.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>

#include "platform/ProfileFile.h"

namespace {

std::string LowerTrimmed(const std::string& s) {
  std::string t = TrimText(s);
  std::transform(t.begin(), t.end(), t.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return t;
}

// A document that is not well-formed XML (one root element, nothing but
// markup beside it) counts as not loaded. Parsed as a fragment, text beside
// the root shows as a node instead of being dropped.
bool LoadXml(const std::string& path, pugi::xml_document& doc) {
  // Loading as a fragment lets the loop see every top-level node: two root elements count to 2 and
  // fail, and stray text fails at once.
  if (!doc.load_file(path.c_str(), pugi::parse_default | pugi::parse_fragment)) return false;
  int elements = 0;
  for (pugi::xml_node n : doc.children()) {
    if (n.type() == pugi::node_element) ++elements;
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) return false;
  }
  return elements == 1;
}

}  // namespace

void ReadClassicAgentSettings(const std::string& path, TStdAgentSettings& agent) {
  const platform::TProfileFile ini(path);
  const std::string address = LowerTrimmed(ini.ReadString("General", "ListenAddr", ""));
  // The comparison is on the lower-cased text, so "LocalHost" also maps to kLocalHostAddress.
  agent.Host = address.empty() || address == "0.0.0.0" || address == "localhost"
                   ? std::string(kLocalHostAddress)
                   : address;
  const std::string port = LowerTrimmed(ini.ReadString("General", "ListenPort", ""));
  agent.Port = port.empty() ? "83" : port;
}

bool ReadLastDatabase(const std::string& path, TDBConnectionSettings& db) {
  pugi::xml_document doc;
  if (!LoadXml(path, doc)) return false;
  // Only direct children of the root are scanned, and the first match returns, so any later entry
  // with WasLast "1" is ignored.
  for (pugi::xml_node base : doc.document_element().children()) {
    if (base.type() != pugi::node_element || std::string(base.name()) != "Base" ||
        std::string(base.attribute("WasLast").value()) != "1") {
      continue;
    }
    auto attr = [&base](const char* name) { return std::string(base.attribute(name).value()); };
    db.Database = attr("FilePath");
    db.Server = attr("TypeConection") == "Local" ? std::string(kLocalHostAddress) : attr("Server");
    const std::string port = attr("Port");
    db.Port = port.empty() || port == "0" ? std::string(kDefaultDatabasePort) : port;
    db.UserName = attr("Username").empty() ? std::string("sysdba") : attr("Username");
    db.Password =
        attr("Password").empty() ? std::string(kDefaultDatabasePassword) : attr("Password");
    return true;
  }
  return false;
}
