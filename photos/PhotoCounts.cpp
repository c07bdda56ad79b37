/*
 * Counts DOC_ORDER_SERV_PHOTOS rows in one of two photo states, either on a given connection or on
 * one borrowed from the pool for the call.
 */
#include "photos/PhotoCounts.h"

#include "db/ConnectionsPoolUnit.h"

const std::string& PhotoCountSQL(TPhotoState State) {
  static const std::string kDatabase =
      "SELECT count(*) FROM DOC_ORDER_SERV_PHOTOS where NORMAL IS NOT NULL and MD5_CHECKSUM IS "
      "NULL";
  static const std::string kStorage =
      "SELECT count(*) FROM DOC_ORDER_SERV_PHOTOS where NORMAL IS NULL and MD5_CHECKSUM IS NOT "
      "NULL";
  // Any state other than Database gets the storage statement.
  return State == TPhotoState::Database ? kDatabase : kStorage;
}

std::int64_t CountPhotos(TDBConnection& Conn, TPhotoState State) {
  return Conn.FastSQLInt(PhotoCountSQL(State));
}

std::int64_t CountPhotos(TPhotoState State) {
  TBorrowedConnection con(ctFB, false, "");
  if (!con) throw EPhotoTransfer(kNoDatabaseConnection);
  return CountPhotos(*con, State);
}
