// Results read row by row, and statements kept prepared across runs whose values change
// type and size.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/uException.h"
#include "data/uColunas.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "support/uTestDatabase.h"
#include "support/uTestMySQL.h"

namespace {

// Runs the command through ExecuteEach and copies each row's values, in column order, into a
// vector. The result can then be compared directly with the Rows of a whole read from
// ExecuteReader.
std::vector<std::vector<Variant>> Rows(ICommand& pCmd) {
  std::vector<std::vector<Variant>> rows;
  pCmd.ExecuteEach([&](const TSQLRow& pRow) {
    std::vector<Variant> values;
    for (size_t i = 0; i < pRow.Fields().size(); ++i) values.push_back(pRow.Value(i));
    rows.push_back(std::move(values));
  });
  return rows;
}

// Each test starts with table R holding three rows, with ID 3's NOME null, created through db
// before conn is opened on it.
class RowReading : public ::testing::Test {
protected:
  void SetUp() override {
    db.Exec("create table R (ID integer not null primary key, NOME varchar(10))");
    db.Exec("insert into R values (1, 'um')");
    db.Exec("insert into R values (2, 'dois')");
    db.Exec("insert into R values (3, null)");
    conn = db.Connect();
  }
  TTestDatabase db;
  std::unique_ptr<TDBConnection> conn;
};

// The select repeats the name NOME, as an alias of ID, so the third column comes back as NOME_1.
// Only IDs 2 and 3 pass :DE = 2, so rows[1] is ID 3, whose NOME is null.
TEST_F(RowReading, RowsArriveInOrderWithTheWholeResultsNamesAndValues) {
  ICommandPtr cmd = conn->CreateCommand();
  cmd->SetCommandText("select ID, NOME, ID as nome from R where ID >= :DE order by ID");
  cmd->SetParam("DE", 2);
  const TDataPacket whole = cmd->ExecuteReader();
  std::vector<std::string> names;
  std::vector<std::vector<Variant>> rows;
  cmd->ExecuteEach([&](const TSQLRow& pRow) {
    // Names are taken once, from the first row only.
    if (names.empty())
      for (const auto& f : pRow.Fields()) names.push_back(f.Name);
    std::vector<Variant> values;
    for (size_t i = 0; i < pRow.Fields().size(); ++i) values.push_back(pRow.Value(i));
    rows.push_back(std::move(values));
  });
  EXPECT_EQ(names, (std::vector<std::string>{"ID", "NOME", "NOME_1"}));
  // The same command is run twice, whole and row by row, and both reads must give equal rows.
  EXPECT_EQ(rows, whole.Rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[1][1].IsNull());

  // The same positions by name, in any case.
  const TColunas c(whole);
  // Lookups ignore case: "nome" gives column 1 and "Nome_1" gives column 2. Opcional returns -1
  // for an unknown name, where the call operator throws.
  EXPECT_EQ(c("nome"), 1);
  EXPECT_EQ(c(std::string("Nome_1")), 2);
  EXPECT_EQ(c.Opcional("FALTA"), -1);
  try {
    c("FALTA");
    ADD_FAILURE() << "no error for a missing column";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Campo FALTA não encontrado");
  }
}

// The callback throws on the second row. That exception must reach the caller with its own
// message, and the statement kept by TStatementReuse must still run in full afterwards.
TEST_F(RowReading, ACallersFailureEndsTheReadAsItCameAndTheStatementRunsAgain) {
  TStatementReuse keep({conn.get()});
  ICommandPtr cmd = conn->CreateCommand();
  cmd->SetCommandText("select ID from R order by ID");
  int seen = 0;
  try {
    cmd->ExecuteEach([&](const TSQLRow&) {
      if (++seen == 2) throw Exception("parou no segundo");
    });
    ADD_FAILURE() << "the caller's error was lost";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "parou no segundo");
  }
  EXPECT_EQ(seen, 2);
  // All three rows are read again, so the interrupted read left the kept statement usable.
  EXPECT_EQ(Rows(*cmd).size(), 3u);

  // A failure of the statement itself names it, as a whole read does.
  cmd->SetCommandText("select NADA from R");
  try {
    Rows(*cmd);
    ADD_FAILURE() << "no error for an unknown column";
  } catch (const Exception& e) {
    // rfind(prefix, 0) == 0 is a starts-with test; the prefix quotes the statement text followed
    // by "...".
    EXPECT_EQ(
        e.Message().rfind("Não foi possivel executar esta instrucao SQL(select NADA from R...)", 0),
        0u)
        << e.Message();
  }
}

// A kept statement binds each run's values as they are, whatever the run before bound:
// texts shorter and longer than before, NULL, other kinds, a text too long for the column.
TEST_F(RowReading, AKeptStatementBindsEachRunsValuesAsGiven) {
  db.Exec("create table K (ID integer not null primary key, V varchar(10), N integer)");
  TStatementReuse keep({conn.get()});
  ICommandPtr ins = conn->CreateCommand();
  ins->SetCommandText("insert into K (ID, V, N) values (:ID, :V, :N)");
  // V and N are the values bound; EsperadoV and EsperadoN are what the select must read back. For
  // example, 42 bound to the varchar reads back as "42", and "15" or 3.0 bound to the integer read
  // back as 15 and 3.
  struct TCaso {
    Variant V, N;
    Variant EsperadoV, EsperadoN;
  };
  // Order matters: a full ten-character text comes first, then shorter, empty, NULL, non-text and
  // multi-byte ones. Each run therefore differs in type or length from the run before it.
  const std::vector<TCaso> casos = {
      {"abcdefghij", 1, "abcdefghij", 1}, {"a", int64_t{2}, "a", 2}, {"", Variant(), "", Variant()},
      {Variant(), "15", Variant(), 15},   {"ção", 3.0, "ção", 3},    {42, 4, "42", 4},
      {"çãçãçãçãçã", 5, "çãçãçãçãçã", 5}, {"zz", 6, "zz", 6},
  };
  // IDs start at 1, so case i is stored under ID i + 1, which the select below relies on.
  int id = 0;
  for (const auto& c : casos) {
    ins->SetParam("ID", ++id);
    ins->SetParam("V", c.V);
    ins->SetParam("N", c.N);
    ins->ExecuteCommand();
  }
  // Too long for the column: refused, and the next run binds as before.
  ins->SetParam("ID", 100);
  ins->SetParam("V", "abcdefghijk");
  ins->SetParam("N", 0);
  // Eleven characters do not fit varchar(10), so this run must fail.
  EXPECT_THROW(ins->ExecuteCommand(), Exception);
  ins->SetParam("ID", 101);
  ins->SetParam("V", "depois");
  ins->ExecuteCommand();

  ICommandPtr sel = conn->CreateCommand();
  sel->SetCommandText("select V, N from K where ID = :ID");
  for (size_t i = 0; i < casos.size(); ++i) {
    // Case i was inserted with ID i + 1.
    sel->SetParam("ID", static_cast<int>(i + 1));
    const auto rows = Rows(*sel);
    ASSERT_EQ(rows.size(), 1u) << i;
    EXPECT_TRUE(rows[0][0] == casos[i].EsperadoV) << i << ": " << rows[0][0].AsString();
    EXPECT_TRUE(rows[0][1] == casos[i].EsperadoN) << i << ": " << rows[0][1].AsString();
  }
  sel->SetParam("ID", 100);
  // The refused insert for ID 100 stored nothing.
  EXPECT_TRUE(Rows(*sel).empty());
  sel->SetParam("ID", 101);
  EXPECT_EQ(Rows(*sel).at(0).at(0).AsString(), "depois");
}

// The same row-by-row against whole-result comparison, run on MySQL with a null in the second row.
TEST(RowReadingMySQL, RowsArriveAsTheWholeResultHasThem) {
  TTestMySQL db;
  db.Exec("create table R (ID int not null primary key, NOME varchar(10)) engine=InnoDB");
  db.Exec("insert into R values (1, 'um'), (2, null)");
  auto conn = db.Connect();
  ICommandPtr cmd = conn->CreateCommand();
  cmd->SetCommandText("select ID, NOME from R order by ID");
  const TDataPacket whole = cmd->ExecuteReader();
  EXPECT_EQ(Rows(*cmd), whole.Rows);
  EXPECT_EQ(whole.Rows.size(), 2u);
}

}  // namespace
