// TcpProbe: whether a TCP listener answers at an address within a limit.
//
// TcpProbe(host, port, limit) resolves host (a name or a numeric address)
// and tries a connection to each of its addresses in turn, sharing the limit
// between them; the first connection that is made is closed again at once,
// without a byte sent. Answers:
// - Connected: something listens there (which says nothing about what).
// - Refused: the address answered that nobody listens (or is unreachable).
// - TimedOut: no answer within the limit (a filter drops the packets, the
//   listener's queue is full, the host is gone).
// - NoAddress: the name does not resolve.
// Why holds a short text for the failures. Name resolution itself is not
// bounded by the limit. Sends nothing but the connection handshake.
//
// Thread-safe.
#pragma once

#include <chrono>
#include <string>

namespace platform {

enum class TTcpProbe { Connected, Refused, TimedOut, NoAddress };

TTcpProbe TcpProbe(const std::string& host, int port, std::chrono::milliseconds limit,
                   std::string* why = nullptr);

}  // namespace platform
