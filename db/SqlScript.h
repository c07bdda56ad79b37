// SqlScript: a script split into statements.
//
// Statements end at the terminator (";" at first). "SET TERM <new><old>"
// (itself ended by the current terminator) changes it, so procedure bodies
// can hold ';'. String literals, quoted identifiers and comments are never
// searched for a terminator. Blank statements are dropped; each statement
// keeps its own text (comments inside it included) without the terminator
// and without surrounding blanks. Settings that only the interactive tool
// knows ("SET AUTODDL ...", "SET SQL DIALECT ...", "SET NAMES ...",
// "SET ECHO ...", "SET BAIL ...", "SET LIST ...", "SET HEADING ...",
// "SET STATS ...", "SET COUNT ...", "SET PLAN ...", "SET WARNINGS ...")
// are dropped as well. "COMMIT [WORK]" and "ROLLBACK [WORK]" are marked so
// the runner can end its transaction instead of sending them to the server.
//
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db {

struct TScriptStatement {
  enum class TKind { Sql, Commit, Rollback };
  TKind Kind = TKind::Sql;
  std::string Text;
};

std::vector<TScriptStatement> SplitSqlScript(std::string_view script);

}  // namespace db
