// PublishAddress: the database half of a save, publishing the agent's own
// external address and port for the current department.
//
// What the call promises:
// - The new pair is ("", 0) in the tunnel mode, whatever the texts hold; in
//   the own mode it is Address and PortText read as a 32-bit whole number
//   (0 when it is none: "" and "80a" give 0, "08080" gives 8080).
// - Each option of the own pair (PublishedOptions.h) is written through
//   WriteGlobalOption only when the new value differs from the one stored
//   (the address compared exactly, case included); so a repeated save with
//   the same values changes nothing in the database, the change log
//   included. Each write commits its own work.
// - Errors (a missing procedure or table, rights, a stored port that is no
//   32-bit number) reach the caller; a write completed before the error
//   stays written, the rest is left uncommitted on the connection for its
//   owner to roll back.
//
// The caller lends the connection for the call (and gives it back to the
// pool itself). No state of its own; a call uses only that connection.
#pragma once

#include <cstdint>
#include <string>

#include "publish/PublishedOptions.h"

struct TPublishResult {
  std::int64_t Department = 0;
  std::string Address;  // the pair now published
  std::int32_t Port = 0;
  bool AddressWritten = false;
  bool PortWritten = false;
};

// Address and PortText: the texts of the external address and port edits,
// trimmed.
TPublishResult PublishAddress(TDBConnection& Conn, TAccessMode Mode, const std::string& Address,
                              const std::string& PortText);
