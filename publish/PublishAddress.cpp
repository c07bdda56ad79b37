/*
 * Publishes the agent's own external address and port for the current department. It reads the
 * stored pair first and writes each option only when its new value differs. The option names
 * always come from the own mode, so the tunnel mode resets that pair to ("", 0).
 */
#include "publish/PublishAddress.h"

#include <limits>

#include "db/GlobalOptions.h"
#include "db/tmpQuery.h"

namespace {

// Option types of the pair.
constexpr int kIntegerType = 0;
constexpr int kTextType = 1;

std::int32_t PortNumber(const std::string& text) {
  const std::int64_t n = VarToWholeNumber(Variant(text));
  // A whole number outside the 32-bit range also gives 0, e.g. "3000000000".
  if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
    return 0;
  return static_cast<std::int32_t>(n);
}

}  // namespace

TPublishResult PublishAddress(TDBConnection& Conn, TAccessMode Mode, const std::string& Address,
                              const std::string& PortText) {
  TPublishResult r;
  r.Department = CurrentDepartment(Conn);
  const std::string address_option = PublishedAddressOption(TAccessMode::Own, r.Department);
  const std::string port_option = PublishedPortOption(TAccessMode::Own, r.Department);

  const std::string current_address =
      ReadGlobalOption(PublishedOptionsGroup, address_option, 0, "", Conn).ToString();
  const std::int32_t current_port =
      ReadGlobalOption(PublishedOptionsGroup, port_option, 0, 0, Conn).AsInt32();

  // Otherwise r keeps its defaults "" and 0, so a stored ("h", 8080) has both options written.
  if (Mode == TAccessMode::Own) {
    r.Address = Address;
    r.Port = PortNumber(PortText);
  }
  if (r.Address != current_address) {
    WriteGlobalOption(PublishedOptionsGroup, address_option, kTextType, r.Address, Conn);
    r.AddressWritten = true;
  }
  if (r.Port != current_port) {
    WriteGlobalOption(PublishedOptionsGroup, port_option, kIntegerType, r.Port, Conn);
    r.PortWritten = true;
  }
  return r;
}
