// Named parameters and script splitting: the text work done before any
// statement reaches the server.
#include <gtest/gtest.h>

#include "db/SqlParams.h"
#include "db/SqlScript.h"

namespace {

struct TParamCase {
  const char* sql;
  const char* text;
  std::vector<std::string> names;
};

TEST(SqlParams, NamedParametersBecomePositional) {
  const TParamCase cases[] = {
      {"select * from T where A=:p1 and B = :P2",
       "select * from T where A=? and B = ?",
       {"p1", "P2"}},
      // A name used twice is two parameters, bound on their own.
      {"update T set A=:x where B=:x", "update T set A=? where B=?", {"x", "x"}},
      // Literals, quoted names and comments are never searched.
      {"select ':no', 'it''s :no' from T where A=:yes",
       "select ':no', 'it''s :no' from T where A=?",
       {"yes"}},
      {"select \"odd:name\" from T where A=:a", "select \"odd:name\" from T where A=?", {"a"}},
      {"select 1 -- :no\nfrom T where A=:a", "select 1 -- :no\nfrom T where A=?", {"a"}},
      {"select /* :no\n :no */ A from T where B=:b",
       "select /* :no\n :no */ A from T where B=?",
       {"b"}},
      {"select q'{:no '}' from T where A=:a", "select q'{:no '}' from T where A=?", {"a"}},
      // Names with digits, '_' and '$'; a colon that starts no name stays.
      {"select :where_ID, :RDB$X, a::int, ': ' from T",
       "select ?, ?, a::int, ': ' from T",
       {"where_ID", "RDB$X"}},
      {"select :a,:b", "select ?,?", {"a", "b"}},
      // An unterminated literal or comment swallows the rest, as the server would.
      {"select 'abc :x", "select 'abc :x", {}},
      {"select 1 /* :x", "select 1 /* :x", {}},
  };
  for (const auto& c : cases) {
    db::TParsedSql r = db::ParseSqlParams(c.sql);
    EXPECT_EQ(r.Text, c.text) << c.sql;
    EXPECT_EQ(r.Names, c.names) << c.sql;
    ASSERT_EQ(r.Offsets.size(), r.Names.size()) << c.sql;
    for (size_t off : r.Offsets) EXPECT_EQ(r.Text[off], '?') << c.sql;
  }
}

std::vector<std::string> Texts(const std::vector<db::TScriptStatement>& v) {
  std::vector<std::string> r;
  for (const auto& s : v) r.push_back(s.Text);
  return r;
}

TEST(SqlScript, SplitsOnTerminatorOutsideLiteralsAndComments) {
  const auto r = db::SplitSqlScript(
      "create table A (X varchar(10) default ';');\n"
      "-- a comment; with a semicolon\n"
      "insert into A values ('a;b'); /* ; */ insert into A values (\"q;\");\n"
      "  \n;;\n"
      "select 1 from rdb$database");
  EXPECT_EQ(Texts(r), (std::vector<std::string>{
                          "create table A (X varchar(10) default ';')",
                          "-- a comment; with a semicolon\ninsert into A values ('a;b')",
                          "/* ; */ insert into A values (\"q;\")",
                          "select 1 from rdb$database",
                      }));
}

TEST(SqlScript, SetTermChangesTheTerminatorForProcedureBodies) {
  const auto r = db::SplitSqlScript(
      "set term ^ ;\n"
      "create procedure P returns (X int) as begin X = 1; suspend; end^\n"
      "create trigger T for A before insert as begin new.X = '^'; end ^\n"
      "SET TERM ; ^\n"
      "commit;\n"
      "Commit Work;\n"
      "rollback;\n"
      "rollback to savepoint S1;\n"
      "set autoddl on;\n"
      "set sql dialect 3;\n"
      "set statistics index IDX;\n"
      "set generator G to 5;");
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[0].Text, "create procedure P returns (X int) as begin X = 1; suspend; end");
  EXPECT_EQ(r[1].Text, "create trigger T for A before insert as begin new.X = '^'; end");
  EXPECT_EQ(r[2].Kind, db::TScriptStatement::TKind::Commit);
  EXPECT_EQ(r[3].Kind, db::TScriptStatement::TKind::Commit);
  EXPECT_EQ(r[4].Kind, db::TScriptStatement::TKind::Rollback);
  // Real statements that merely look like the tool's settings go through.
  EXPECT_EQ(r[5].Kind, db::TScriptStatement::TKind::Sql);
  EXPECT_EQ(r[5].Text, "rollback to savepoint S1");
  EXPECT_EQ(r[6].Text, "set statistics index IDX");
  EXPECT_EQ(r[7].Text, "set generator G to 5");
  // A terminator of two characters; the last statement needs none.
  const auto tail =
      db::SplitSqlScript("set term !! ;\nexecute block as begin end!!\nselect 1 from rdb$database");
  EXPECT_EQ(Texts(tail),
            (std::vector<std::string>{"execute block as begin end", "select 1 from rdb$database"}));
}

}  // namespace
