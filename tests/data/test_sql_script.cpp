/*
 * Tests of script handling: SplitScript cutting a script into statements, TTestDatabase building
 * separate databases from the same schemas, and ExecScript running a file all or nothing. The
 * split cases cover semicolons in strings, quoted names and comments, input holding only comments,
 * and SET TERM changing the terminator for a trigger body.
 */
#include <unistd.h>
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "data/uDBCommand.h"
#include "support/uTestDatabase.h"

namespace {

TEST(SqlScript, SplitsOnSemicolonsOutsideQuotesAndComments) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> statements;
  } cases[] = {
      {"two statements",
       "create table A (X integer);\ncreate table B (Y integer);",
       {"create table A (X integer)", "create table B (Y integer)"}},
      {"last one without ;",
       "select 1 from rdb$database;\nselect 2 from rdb$database\n",
       {"select 1 from rdb$database", "select 2 from rdb$database"}},
      {"; in a string", "insert into T values ('a;b');", {"insert into T values ('a;b')"}},
      {"doubled quote", "insert into T values ('it''s;');", {"insert into T values ('it''s;')"}},
      {"; in a quoted name",
       "create table \"A;B\" (X integer);",
       {"create table \"A;B\" (X integer)"}},
      {"line comment",
       "-- a; b\nselect 1 from rdb$database; -- c;\n",
       {"select 1 from rdb$database"}},
      {"block comment", "select /* ; */ 1 from rdb$database;", {"select   1 from rdb$database"}},
      {"-- inside a string", "insert into T values ('--;');", {"insert into T values ('--;')"}},
      {"only comments and blanks", "  ;\n-- x;\n/* y; */ ;", {}},
      {"a trigger between set term",
       "create generator G;\nSET TERM ^ ;\ncreate trigger T for A before insert as begin "
       "new.X = 1; end^\nset term ; ^\nselect 1 from rdb$database;",
       {"create generator G", "create trigger T for A before insert as begin new.X = 1; end",
        "select 1 from rdb$database"}},
  };
  for (const Case& c : cases) {
    // Names the failing case in any failure message.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitScript(c.text), c.statements);
  }
}

// Databases made from the same scripts hold every table of each, and are copies, not one
// shared file.
TEST(SqlScript, DatabasesFromTheSameScriptsAreSeparate) {
  TTestDatabase a{TTestSchema::Integration, TTestSchema::Erp};
  TTestDatabase b{TTestSchema::Integration, TTestSchema::Erp};
  // Different paths show that each TTestDatabase has a file of its own.
  ASSERT_NE(a.Path(), b.Path());
  a.Exec("insert into TAREFA (IDTAREFA) values (1)");
  a.Exec("insert into CADEMP (EMPNOME) values ('A')");
  auto ca = a.Connect();
  auto cb = b.Connect();
  EXPECT_EQ(ScalarOf(*ca, "select count(*) from TAREFA").AsInteger(), 1);
  EXPECT_EQ(ScalarOf(*cb, "select count(*) from TAREFA").AsInteger(), 0);
  EXPECT_EQ(ScalarOf(*cb, "select count(*) from CADEMP").AsInteger(), 0);
  // These counts in b show the tables exist there and stay empty whatever was inserted into a.
  EXPECT_EQ(ScalarOf(*cb, "select count(*) from UP_LOJA_VIRTUAL_PROCESSO").AsInteger(), 0);
}

// A failing statement takes back the ones before it: a fixture is whole or not there.
TEST(SqlScript, ExecScriptRunsAFileInOneTransaction) {
  TTestDatabase db;
  // The process id in the name keeps test processes running at once from writing the same
  // temporary file.
  const std::string bad = ::testing::TempDir() + "bad_" + std::to_string(getpid()) + ".sql";
  // GOOD is valid and BAD uses an unknown type, so the second statement fails after the first has
  // run.
  std::ofstream(bad) << "create table GOOD (X integer);\ncreate table BAD (X nosuchtype);\n";
  EXPECT_THROW(db.ExecScript(bad), std::exception);
  std::remove(bad.c_str());
  // A file that does not exist also throws.
  EXPECT_THROW(db.ExecScript("/nonexistent/x.sql"), std::exception);
  auto c = db.Connect();
  // GOOD is absent from RDB$RELATIONS: the failure took back the create that ran before it.
  EXPECT_EQ(ScalarOf(*c, "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'GOOD'")
                .AsInteger(),
            0);

  // A working schema script then applies to the same database.
  db.ExecScript(ScriptOf(TTestSchema::Records));
  db.Exec("insert into TAG (TAG_ID, NOME) values (1, 'a')");
  EXPECT_EQ(ScalarOf(*c, "select NOME from TAG").AsString(), "a");
}

}  // namespace
