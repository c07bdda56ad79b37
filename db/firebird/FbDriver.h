// FbDriver: the Firebird binding of the driver interface (db/Driver.h) over
// the Firebird OO API, with the client library loaded at run time.
//
// Connection options (TConnectParams):
// - Protocol "TCP" (any letter case) or empty, with a Server: the session
//   goes over TCP to "inet://<server>[:<port>]/<database>" (an absolute
//   path thus reads "inet://127.0.0.1:3050//srv/db.fdb").
// - Protocol "Local", or an empty Server: the database text is handed to the
//   client library as it stands (a path, an alias, or a full connection
//   string such as "host/port:path").
// - Any other protocol raises EDatabaseError naming it.
// - CharacterSet is the connection character set (lc_ctype); text is
//   converted to and from UTF-8 (TFbCharset). ClientLibrary names the client
//   library file (empty: the platform's default, db/firebird/FbClientLibrary.h).
// Transactions: the Read and Update slots are two transactions of one
// attachment. Read committed means read_committed + rec_version + nowait;
// Custom takes the "Params" text ("isc_tpb_lock_timeout=5;isc_tpb_wait;...")
// and adds read or write from the read-only switch unless the text names one.
// A read-only read-committed transaction is precommitted on the server (no
// locks, no old versions held); ending one keeps it for the next start of
// that kind on the same attachment, which then costs no round trip. What a
// caller sees is unchanged: the slot is inactive after Commit/Rollback and
// every statement reads the latest committed data.
// Time-outs: ConnectTimeout bounds the TCP connection (a probe goes first)
// and the server's first answer (the attachment's connect time-out, whole
// seconds rounded up); CallTimeout bounds a ping, a rollback and the closing
// of the session through a watchdog that aborts the connection
// (FbWatchdog.h); a rollback cut off that way raises although the client
// counts it done. EndIdleTransactions commits the kept read transaction and
// makes a round trip that carries the deferred freeing of statements.
// Parameters: text parameters of CHAR and VARCHAR report their declared size
// in characters (bytes / the character set's maximum bytes per character).
//
// Thread-safety: as db/Driver.h (one connection per thread at a time).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/Driver.h"

namespace db::firebird {

std::unique_ptr<IDriverConnection> CreateFbConnection();

// The text given to the client library for these parameters (see above).
std::string FbConnectString(const TConnectParams& params);

// The TCP end point that the client library connects to for params: the
// Server and Port (3050 when 0) of a TCP connection, or the host and port of
// a connection string handed over as it stands ("inet://host[:port]/path",
// "host[/port]:path"). False for a local path or an alias.
bool FbTcpEndpoint(const TConnectParams& params, std::string& host, int& port);

// The transaction parameter block (without the version byte) for options;
// raises EDatabaseError for an unknown "Params" item.
std::vector<unsigned char> FbTransactionItems(const TTransactionOptions& options);

// Creates a database (server, port, database, user, password, client
// library of params; CharacterSet as its default character set, UTF8 when
// empty) with the given page size, and closes it again. Without forced
// writes the server leaves flushing to the system (fine for throw-away test
// databases).
void FbCreateDatabase(const TConnectParams& params, int page_size = 8192,
                      bool forced_writes = true);
// Drops a database; raises when it cannot be attached or dropped.
void FbDropDatabase(const TConnectParams& params);

}  // namespace db::firebird
