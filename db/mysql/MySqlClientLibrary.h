// MySqlClientLibrary: the MariaDB client library, loaded at run time on the
// first MySQL-protocol connection rather than linked into every program.
//
// LoadMySqlClient(file) loads the named file (empty: the platform's default,
// "libmariadb.so.3" or "libmariadb.dll", found through the usual library
// search), finds every client call the binding uses and initialises the
// library once (mysql_library_init), then returns the table of those calls. A file that cannot be
// loaded raises EClientLibraryError "Cannot load client library \"<file>\": <loader's reason>"; one
// that lacks a call, or cannot be initialised, raises the same error naming what is wrong. A
// library once loaded stays loaded for the life of the process and every caller naming the same
// file gets the same table; a failed load is not remembered, so the next call tries again.
//
// The types and constants still come from <mysql.h>; only the calls go
// through the table. Thread-safe.
#pragma once

#include <mysql.h>

#include <string>

namespace db::mysql {

// The file loaded for an empty name.
extern const char* const kDefaultClientLibrary;

struct TMySqlClient {
  decltype(&::mysql_init) init;
  decltype(&::mysql_options) options;
  decltype(&::mysql_real_connect) real_connect;
  decltype(&::mysql_close) close;
  decltype(&::mysql_error) error;
  decltype(&::mysql_errno) errno_;
  decltype(&::mysql_ping) ping;
  decltype(&::mysql_real_query) real_query;
  decltype(&::mysql_real_escape_string) real_escape_string;
  decltype(&::mysql_store_result) store_result;
  decltype(&::mysql_free_result) free_result;
  decltype(&::mysql_field_count) field_count;
  decltype(&::mysql_affected_rows) affected_rows;
  decltype(&::mysql_num_fields) num_fields;
  decltype(&::mysql_fetch_fields) fetch_fields;
  decltype(&::mysql_fetch_row) fetch_row;
  decltype(&::mysql_fetch_lengths) fetch_lengths;
  decltype(&::mariadb_get_charset_by_nr) get_charset_by_nr;
};

const TMySqlClient& LoadMySqlClient(const std::string& file);

}  // namespace db::mysql
