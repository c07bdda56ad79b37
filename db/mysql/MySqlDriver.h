// MySqlDriver: the "MySQL" provider, the binding of a ctSphinx connection.
//
// A ctSphinx connection talks to a search daemon over the MySQL protocol
// through the MariaDB client library. What it promises beyond db/Driver.h:
//
// - Connect(): a TCP session to Server:Port (the provider option "Protocol"
//   "mpDefault", the provider's default, means TCP even for "localhost");
//   no user, password or database is needed (empty ones are not sent); the
//   character set is the one given, else utf8mb4, so text arrives as UTF-8.
//   Connecting gives up after 5 s, and a session whose peer stops answering
//   fails a read or write after 30 s, so a vanished daemon costs a failed
//   call, never a hang. The client never reconnects by itself.
// - Only the Read slot exists. Its transaction is bookkeeping: the session
//   keeps the server's autocommit (the provider's default) and nothing is
//   sent to start or end it, which a search daemon would not understand.
//   Starting, committing or executing in the Update slot raises
//   EDatabaseError "The MySQL-protocol connection has no update transaction:
//   it only reads"; rolling the Update slot back is a no-op (it never runs).
// - Statements are sent as text (the daemon has no server-side prepare): the
//   '?' placeholders are replaced by literals of their values; parameters
//   are not described (DescribesParams() is false), and the result columns
//   are known after Execute().
// - A session that lost its server (client errors 2006, 2013, 2055, or the
//   server's "connection killed") reads as not connected afterwards.
//
// - The MariaDB client library is not linked: the first Connect() loads
//   the platform's default (db/mysql/MySqlClientLibrary.h); a missing library
//   raises EClientLibraryError naming the file and the loader's reason.
//
// Thread-safety: one connection and its statements by one thread at a time;
// the client library is loaded and initialised once, before the first
// connection, in a thread-safe way.
#pragma once

#include <memory>

#include "db/Driver.h"

namespace db {

std::unique_ptr<IDriverConnection> CreateMySqlDriverConnection();

// Registers CreateMySqlDriverConnection for the provider "MySQL"; may be
// called any number of times from any thread.
void RegisterMySqlDriver();

}  // namespace db
