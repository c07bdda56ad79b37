// PhotoCounts: the two states a photo of DOC_ORDER_SERV_PHOTOS can be in, and
// the counters of rows in each.
//
// A row is in the database state when NORMAL holds its bytes and
// MD5_CHECKSUM is null, in the storage state when NORMAL is null and
// MD5_CHECKSUM names its file in the local storage. Rows with both or
// neither set are in no state: nothing counts or moves them.
//
// What the calls promise:
// - CountPhotos(Conn, State) runs the state's counter statement on Conn and
//   answers the number; database errors reach the caller.
// - CountPhotos(State) borrows a Firebird connection from the pool without
//   asking it to raise, counts on it and gives it back, also on failure.
//   When the pool gives none it raises EPhotoTransfer with
//   kNoDatabaseConnection and touches nothing.
//
// No state of its own; a call uses only the connection it is given or
// borrows, so any thread may count.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Exception.h"

class TDBConnection;

OXBRIN_DECLARE_EXCEPTION(EPhotoTransfer, Exception);

// The error of a counter or transfer when the database cannot be reached.
inline constexpr char kNoDatabaseConnection[] = "Нет подключения к базе данных";

enum class TPhotoState { Database, Storage };

// The counter statement of a state.
const std::string& PhotoCountSQL(TPhotoState State);

std::int64_t CountPhotos(TDBConnection& Conn, TPhotoState State);
std::int64_t CountPhotos(TPhotoState State);
