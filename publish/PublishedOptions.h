// PublishedOptions: the global options through which the agent's external
// address and port are published for the current department, and how that
// department is read.
//
// Per department D (decimal text of the department number) and access mode:
//   tunnel  SERVER_OXBRIN_ADDRESS_D      SERVER_OXBRIN_PORT_D
//   own     SERVER_OXBRIN_ADDRESS_DIF_D  SERVER_OXBRIN_PORT_DIF_D
// all in the options group "ARM" with table id 0. This program writes only
// the own pair; the tunnel pair belongs to whoever runs the tunnel.
//
// CurrentDepartment runs "select DEP_ID from SP_CUR_DEP" on the connection
// and turns the value into a whole number (VarToWholeNumber): no row, a null
// or a value that is no whole number gives department 0. Database errors
// reach the caller.
//
// Pure functions apart from CurrentDepartment, which uses only the
// connection handed to it (owned by the caller's thread for the call).
#pragma once

#include <cstdint>
#include <string>

class TDBConnection;

enum class TAccessMode {
  Tunnel,  // through the SSH tunnel to the maker's HTTPS servers
  Own,     // through an address and port of the administrator's own
};

// The options group of the published pair: "ARM".
extern const char* const PublishedOptionsGroup;

std::string PublishedAddressOption(TAccessMode Mode, std::int64_t Department);
std::string PublishedPortOption(TAccessMode Mode, std::int64_t Department);

std::int64_t CurrentDepartment(TDBConnection& Conn);
