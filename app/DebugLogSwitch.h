// The wire form of the debug-log switch request.
//
// DebugLogUrl: "http://" + host + [":" + port] + "/DebugLog?Enable=true|false",
// where the address "0.0.0.0" becomes "127.0.0.1" and port 80 is left out.
// The port text must be a decimal integer 1..65535, otherwise Exception.
// Pure function.
#pragma once

#include <string>

std::string DebugLogUrl(const std::string& address, const std::string& port_text, bool enable);
