// PublishedAddressRefresh: reading back the published address and port of
// the current department for the window's two external address edits.
//
// What the calls promise:
// - ForEachPublishedRow runs one statement over the four published options
//   of Department (both modes, PublishedOptions.h) joined with their value
//   rows, with no condition on group or table id, names descending, and
//   hands each row to OnRow in the order returned; it stops early when OnRow
//   answers false. An option without a value row gives one row whose name
//   and values read as empty. Database errors reach the caller; the result
//   set is freed in every case.
// - ApplyPublishedRow is the row handler: a row of the selected mode's port
//   option puts its integer value into Port, one of its address option puts
//   its text into Address ("https://" in front in the tunnel mode); rows of
//   the other mode change nothing; afterwards a Port of "0" becomes empty.
//   Names are compared in upper case.
//
// The connection is lent by the caller for the call; OnRow runs on the
// calling thread (the window hands it on to its own thread). ApplyPublishedRow
// is a pure function.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "publish/PublishedOptions.h"

struct TPublishedRow {
  std::string OptionName;     // "" for null
  std::int64_t ValueInt = 0;  // 0 for null
  std::string ValueStr;       // "" for null
};

void ForEachPublishedRow(TDBConnection& Conn, std::int64_t Department,
                         const std::function<bool(const TPublishedRow&)>& OnRow);

// The texts of the external address and port edits.
struct TAddressEdits {
  std::string Address;
  std::string Port;
};

void ApplyPublishedRow(TAddressEdits& Edits, TAccessMode Mode, std::int64_t Department,
                       const TPublishedRow& Row);
