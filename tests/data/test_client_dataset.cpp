/*
 * Tests a client dataset over a Firebird test database: moving through rows, reading and finding
 * fields, caching appends, edits and deletes, and applying them under three update modes, plus a
 * free function that converts values to a column's type. The DataSet fixture creates table P with
 * two rows before opening its own connection. Open builds each dataset from that connection, while
 * Scalar reads through a fresh connection, so it sees only what has been committed. The
 * parameterised suites give one case per row of their tables.
 */
#include <gtest/gtest.h>

#include "common/uException.h"
#include "data/uClientDataSet.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "support/uTestDatabase.h"

namespace {

class DataSet : public ::testing::Test {
protected:
  // Row 1 leaves C null and row 2 sets it to 7; the null-column update case and the Locate on a
  // null rely on this. S defaults to 'N', which later tests read back.
  void SetUp() override {
    db.Exec("create table P (ID integer not null primary key, A varchar(20), B varchar(20), "
            "C integer, V numeric(15,2), D date, S char(1) default 'N', M blob sub_type text)");
    db.Exec("insert into P (ID, A, B, C, V) values (1, 'a1', 'b1', null, 10.5)");
    db.Exec("insert into P (ID, A, B, C, V) values (2, 'a2', 'b2', 7, 20)");
    conn = db.Connect();
  }

  // An empty pKey skips SetKeyFields, so a dataset can be opened with no key at all. The dataset
  // is already open when returned.
  std::unique_ptr<TClientDataSet> Open(TUpdateMode pMode, const std::string& pSQL,
                                       const std::string& pKey = "ID") {
    auto cds = conn->CreateCommand()->GetClientDataSet(pMode);
    cds->SetCommandText(pSQL);
    if (!pKey.empty()) cds->SetKeyFields(pKey);
    cds->Open();
    return cds;
  }

  // Opens a new connection on each call, so changes still inside conn's open transaction stay
  // invisible. No rows gives a null Variant, which the deleted-row case compares as empty text.
  Variant Scalar(const std::string& pSQL) {
    auto other = db.Connect();
    ICommandPtr cmd = other->CreateCommand();
    cmd->SetCommandText(pSQL);
    const TDataPacket p = cmd->ExecuteReader();
    return p.Rows.empty() ? Variant() : p.Rows[0][0];
  }

  TTestDatabase db;
  std::unique_ptr<TDBConnection> conn;
};

// A fresh dataset sits on its first row, and field names match regardless of case ("id"). A Next
// past the last row sets Eof while RecNo stays at 2.
TEST_F(DataSet, CursorFieldsAndLocate) {
  auto cds = Open(TUpdateMode::upWhereAll, "select * from P order by ID");
  EXPECT_EQ(cds->RecordCount(), 2);
  EXPECT_TRUE(cds->Bof());
  EXPECT_EQ(cds->FieldByName("id").AsInteger(), 1);
  EXPECT_TRUE(cds->FieldByName("C").IsNull());
  EXPECT_DOUBLE_EQ(cds->FieldByName("V").AsFloat(), 10.5);
  cds->Next();
  EXPECT_EQ(cds->FieldByName("A").AsString(), "a2");
  EXPECT_FALSE(cds->Eof());
  cds->Next();
  EXPECT_TRUE(cds->Eof());
  EXPECT_EQ(cds->RecNo(), 2);

  // "A1" matches row 1's "a1" only because case is ignored, and the null Variant matches row 1's
  // null C.
  EXPECT_TRUE(cds->Locate("A;C", {"A1", Variant()}, /*pCaseInsensitive=*/true));
  EXPECT_EQ(cds->FieldByName("ID").AsInteger(), 1);
  EXPECT_TRUE(cds->Locate("C", {"7"}));  // converted to the column's type
  EXPECT_EQ(cds->FieldByName("ID").AsInteger(), 2);
  // Without the flag the match is case-sensitive, so "A1" finds no row.
  EXPECT_FALSE(cds->Locate("A", {"A1"}));
  EXPECT_EQ(cds->FindField("NOPE"), nullptr);
  EXPECT_THROW(cds->FieldByName("NOPE"), Exception);
  EXPECT_THROW(cds->FieldByName("A").SetValue("x"), Exception);  // not in edit mode
}

// The text "4" and the date text "20/02/2026" are converted to the column types. Only the assigned
// columns appear in the insert, so S keeps its default.
TEST_F(DataSet, AppendInsertsOnlyTheAssignedColumns) {
  auto cds = Open(TUpdateMode::upWhereAll, "select * from P where 1 = 0");
  cds->Append();
  cds->FieldByName("ID").SetValue(3);
  cds->FieldByName("A").SetValue("Ação");
  cds->FieldByName("C").SetValue(Variant());
  cds->FieldByName("M").SetValue(std::string(50000, 'x'));
  cds->Post();
  cds->Append();
  cds->FieldByName("ID").SetValue("4");
  cds->FieldByName("D").SetValue("20/02/2026");
  EXPECT_EQ(cds->ChangeCount(), 1);  // the second is still being edited
  EXPECT_EQ(cds->ApplyUpdates(0), 0);
  EXPECT_EQ(cds->ChangeCount(), 0);

  EXPECT_EQ(Scalar("select A from P where ID = 3").AsString(), "Ação");
  // Columns never assigned keep their defaults.
  EXPECT_EQ(Scalar("select S from P where ID = 3").AsString(), "N");
  EXPECT_EQ(Scalar("select char_length(M) from P where ID = 3").AsInteger(), 50000);
  EXPECT_EQ(Scalar("select D from P where ID = 4").AsDateTime(), EncodeDate(2026, 2, 20));
  // The count of 4 (rows 1, 2, 3 and 4) shows that ApplyUpdates also wrote row 4, which was still
  // being edited when ChangeCount reported 1.
  EXPECT_EQ(Scalar("select count(*) from P").AsInteger(), 4);
}

// Each update mode locates the row its own way and sets only the changed columns; a row
// that another transaction changed meanwhile makes the optimistic modes refuse.
struct TModeCase {
  // refused expects ApplyUpdates to throw. finalA and finalB are what row 1 holds afterwards.
  std::string name;
  TUpdateMode mode;
  std::string concurrent;  // committed by another connection between load and apply
  bool refused;
  std::string finalA, finalB;
};

std::ostream& operator<<(std::ostream& os, const TModeCase& c) { return os << c.name; }

class UpdateModes : public DataSet, public ::testing::WithParamInterface<TModeCase> {};

// Only column A of row 1 is changed locally. The concurrent statement runs after Post and before
// the apply.
TEST_P(UpdateModes, EditAndApply) {
  const TModeCase& c = GetParam();
  auto cds = Open(c.mode, "select * from P order by ID");
  ASSERT_TRUE(cds->Locate("ID", {1}));
  cds->Edit();
  cds->FieldByName("A").SetValue("mine");
  cds->Post();
  if (!c.concurrent.empty()) db.Exec(c.concurrent);
  if (c.refused) {
    try {
      cds->ApplyUpdates(0);
      FAIL() << "applied";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("Registro não localizado ou alterado por outro usuário"),
                std::string::npos)
          << e.Message();
    }
    // A refused apply leaves the edit cached, so ChangeCount stays 1.
    EXPECT_EQ(cds->ChangeCount(), 1);  // kept for another try
  } else {
    cds->ApplyUpdates(0);
  }
  EXPECT_EQ(Scalar("select A from P where ID = 1").AsString(), c.finalA);
  EXPECT_EQ(Scalar("select B from P where ID = 1").AsString(), c.finalB);
  // Row 2 must come out untouched in every mode.
  EXPECT_EQ(Scalar("select A from P where ID = 2").AsString(), "a2");
}

// upWhereAll compares every loaded column, so a change to B, or 5 written into row 1's null C, is
// refused. upWhereChanged compares only A, so a concurrent B merges with "mine". upWhereKeyOnly
// overwrites whatever changed and refuses only when the row is gone.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateModes,
    ::testing::Values(TModeCase{"all_untouched", TUpdateMode::upWhereAll, "", false, "mine", "b1"},
                      TModeCase{"all_other_column_changed", TUpdateMode::upWhereAll,
                                "update P set B = 'theirs' where ID = 1", true, "a1", "theirs"},
                      TModeCase{"all_null_column_filled", TUpdateMode::upWhereAll,
                                "update P set C = 5 where ID = 1", true, "a1", "b1"},
                      TModeCase{"changed_other_column_changed", TUpdateMode::upWhereChanged,
                                "update P set B = 'theirs' where ID = 1", false, "mine", "theirs"},
                      TModeCase{"changed_same_column_changed", TUpdateMode::upWhereChanged,
                                "update P set A = 'theirs' where ID = 1", true, "theirs", "b1"},
                      TModeCase{"key_same_column_changed", TUpdateMode::upWhereKeyOnly,
                                "update P set A = 'theirs', B = 'theirs' where ID = 1", false,
                                "mine", "theirs"},
                      TModeCase{"key_row_deleted", TUpdateMode::upWhereKeyOnly,
                                "delete from P where ID = 1", true, "", ""}),
    [](const auto& pInfo) { return pInfo.param.name; });

// Delete removes the current row and moves to the next one, leaving RecordCount at 1 on ID 2.
TEST_F(DataSet, DeleteAndApply) {
  auto cds = Open(TUpdateMode::upWhereAll, "select * from P order by ID");
  cds->Delete();
  EXPECT_EQ(cds->RecordCount(), 1);
  EXPECT_EQ(cds->FieldByName("ID").AsInteger(), 2);
  // An appended row deleted before the apply never reaches the database.
  cds->Append();
  cds->FieldByName("ID").SetValue(9);
  cds->Post();
  cds->Delete();
  cds->ApplyUpdates(0);
  EXPECT_EQ(Scalar("select count(*) from P").AsInteger(), 1);
  EXPECT_EQ(Scalar("select ID from P").AsInteger(), 2);

  // V changes to 21 after stale loaded the row. The upWhereAll delete then matches nothing and
  // throws, and the count stays at 1.
  auto stale = Open(TUpdateMode::upWhereAll, "select * from P");
  db.Exec("update P set V = 21 where ID = 2");
  stale->Delete();
  EXPECT_THROW(stale->ApplyUpdates(0), Exception);
  EXPECT_EQ(Scalar("select count(*) from P").AsInteger(), 1);
}

// Two cached changes: an edit of row 1 and an insert reusing key 2. The failing insert takes the
// edit down with it, and both stay cached (ChangeCount 2).
TEST_F(DataSet, AFailingApplyWritesNothing) {
  auto cds = Open(TUpdateMode::upWhereKeyOnly, "select * from P order by ID");
  cds->Edit();
  cds->FieldByName("A").SetValue("changed");
  cds->Post();
  cds->Append();
  cds->FieldByName("ID").SetValue(2);  // duplicate key
  cds->Post();
  try {
    cds->ApplyUpdates(0);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("PRIMARY or UNIQUE KEY"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(Scalar("select A from P where ID = 1").AsString(), "a1");
  EXPECT_EQ(cds->ChangeCount(), 2);

  // Inside the caller's transaction: the caller's own work stays, the apply's is undone.
  const int id = conn->StarTransaction();
  ICommandPtr cmd = conn->CreateCommand();
  cmd->SetCommandText("insert into P (ID, A) values (10, 'caller')");
  cmd->ExecuteCommand();
  EXPECT_THROW(cds->ApplyUpdates(0), Exception);
  conn->Commit(id);
  EXPECT_EQ(Scalar("select A from P where ID = 10").AsString(), "caller");
  EXPECT_EQ(Scalar("select A from P where ID = 1").AsString(), "a1");

  // Fixed, it goes through in the caller's transaction and is seen only once committed.
  cds->Last();
  cds->Edit();
  cds->FieldByName("ID").SetValue(3);
  cds->Post();
  const int id2 = conn->StarTransaction();
  cds->ApplyUpdates(0);
  EXPECT_EQ(Scalar("select A from P where ID = 1").AsString(), "a1");
  conn->Commit(id2);
  EXPECT_EQ(Scalar("select A from P where ID = 1").AsString(), "changed");
  EXPECT_EQ(Scalar("select count(*) from P where ID = 3").AsInteger(), 1);
}

// What the table's defaults and triggers make of a written row comes back with its
// statement, for the columns asked; a row gone meanwhile is still refused.
TEST_F(DataSet, RefreshFieldsHoldWhatTheTableKeeps) {
  // The trigger sets B to upper(A) on every insert and update.
  db.Exec("create trigger P_BIU for P before insert or update as begin new.B = upper(new.A); "
          "end");
  auto cds = Open(TUpdateMode::upWhereKeyOnly, "select * from P where ID = 1");
  // NAO_EXISTE names no column and raises nothing. C is not listed, so the inserted row's C stays
  // null.
  cds->SetRefreshFields("B;S;NAO_EXISTE");
  cds->Append();
  cds->FieldByName("ID").SetValue(3);
  cds->FieldByName("A").SetValue("novo");
  cds->Post();
  cds->Locate("ID", {1});
  cds->Edit();
  cds->FieldByName("A").SetValue("editado");
  cds->Post();
  cds->ApplyUpdates(0);
  EXPECT_EQ(cds->ChangeCount(), 0);
  ASSERT_TRUE(cds->Locate("ID", {3}));
  EXPECT_EQ(cds->FieldByName("B").AsString(), "NOVO");
  EXPECT_EQ(cds->FieldByName("S").AsString(), "N");  // the column's default
  EXPECT_TRUE(cds->FieldByName("C").IsNull());
  ASSERT_TRUE(cds->Locate("ID", {1}));
  EXPECT_EQ(cds->FieldByName("B").AsString(), "EDITADO");
  EXPECT_EQ(Scalar("select B from P where ID = 1").AsString(), "EDITADO");

  // Another connection deletes row 1, so even the key-only edit finds no row and is refused.
  db.Exec("delete from P where ID = 1");
  cds->Edit();
  cds->FieldByName("A").SetValue("sumiu");
  cds->Post();
  try {
    cds->ApplyUpdates(0);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("Registro não localizado"), std::string::npos) << e.Message();
  }
}

// With P as the update table, changes to Q's NOTE and to the computed NEXT_C are dropped. Row 1's
// C stays null instead of taking 100.
TEST_F(DataSet, OnlyTheBaseTableIsWritten) {
  db.Exec("create table Q (ID integer not null primary key, P_ID integer, NOTE varchar(10))");
  db.Exec("insert into Q values (1, 1, 'q1')");
  auto cds = Open(TUpdateMode::upWhereAll,
                  "select p.ID, p.A, q.NOTE, p.C + 1 as NEXT_C from P p join Q q on q.P_ID = p.ID");
  cds->SetUpdateTable("P");
  cds->Edit();
  cds->FieldByName("A").SetValue("edited");
  cds->FieldByName("NOTE").SetValue("ignored");
  cds->FieldByName("NEXT_C").SetValue(100);
  cds->Post();
  cds->ApplyUpdates(0);
  EXPECT_EQ(Scalar("select A from P where ID = 1").AsString(), "edited");
  EXPECT_EQ(Scalar("select NOTE from Q where ID = 1").AsString(), "q1");
  EXPECT_TRUE(Scalar("select C from P where ID = 1").IsNull());
}

// A key-only apply with no key fields fails with a message naming table P.
TEST_F(DataSet, KeyModesNeedTheKey) {
  auto cds = Open(TUpdateMode::upWhereKeyOnly, "select * from P", "");
  cds->Edit();
  cds->FieldByName("A").SetValue("x");
  cds->Post();
  try {
    cds->ApplyUpdates(0);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("Chave da tabela P"), std::string::npos) << e.Message();
  }
  // A key that matches several rows is refused, not applied to all of them.
  auto wide = Open(TUpdateMode::upWhereKeyOnly, "select * from P", "S");
  wide->Edit();
  wide->FieldByName("A").SetValue("x");
  wide->Post();
  EXPECT_THROW(wide->ApplyUpdates(0), Exception);
  EXPECT_EQ(Scalar("select count(*) from P where A = 'x'").AsInteger(), 0);
}

// No key fields are set here, and the parameter ID = 2 selects a single row.
TEST_F(DataSet, CreateQueryAndPlainPackets) {
  auto cds = conn->CreateQuery();
  cds->SetCommandText("select ID, A from P where ID = :ID");
  cds->SetParam("ID", 2);
  cds->Open();
  ASSERT_EQ(cds->RecordCount(), 1);
  cds->Edit();
  cds->FieldByName("A").SetValue("via query");
  cds->Post();
  cds->ApplyUpdates(0);  // located by every column
  EXPECT_EQ(Scalar("select A from P where ID = 2").AsString(), "via query");

  // A dataset loaded from a packet, as callers of ExecuteReader do.
  ICommandPtr cmd = conn->CreateCommand();
  cmd->SetCommandText("select ID, A from P order by ID");
  // A dataset filled with SetData can be read but has nothing to write through.
  TClientDataSet local;
  local.SetData(cmd->ExecuteReader());
  EXPECT_EQ(local.RecordCount(), 2);
  EXPECT_EQ(local.FieldByName("A").AsString(), "a1");
  EXPECT_THROW(local.ApplyUpdates(0), Exception);  // no provider to write through

  // An invalid query fails in Open with a message naming the column, and the dataset stays
  // inactive.
  auto bad = conn->CreateQuery();
  bad->SetCommandText("select NO_SUCH_COLUMN from P");
  try {
    bad->Open();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("NO_SUCH_COLUMN"), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(bad->Active());
}

// out is compared with == against ConvertToFieldType(in, type).
struct TConvertCase {
  Variant in;
  TFieldType type;
  Variant out;
};

std::ostream& operator<<(std::ostream& os, const TConvertCase& c) {
  return os << c.in.AsString() << " as " << FieldTypeName(c.type);
}

class FieldConversion : public ::testing::TestWithParam<TConvertCase> {};

TEST_P(FieldConversion, ConvertsToTheColumnType) {
  const Variant got = ConvertToFieldType(GetParam().in, GetParam().type);
  EXPECT_TRUE(got == GetParam().out) << got.AsString();
}

// Date text with a time keeps only the date, and a date-time converted to ftTime keeps only 10:30.
// Text becomes bytes for a blob, 1 << 40 stays intact as ftLargeint, and a null stays null.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldConversion,
    ::testing::Values(TConvertCase{"15", TFieldType::ftInteger, 15},
                      TConvertCase{15, TFieldType::ftString, "15"},
                      TConvertCase{"33.33", TFieldType::ftFMTBcd, 33.33},
                      TConvertCase{7, TFieldType::ftFloat, 7.0},
                      TConvertCase{int64_t{1} << 40, TFieldType::ftLargeint, int64_t{1} << 40},
                      TConvertCase{"20/02/2026 10:30", TFieldType::ftDate, EncodeDate(2026, 2, 20)},
                      TConvertCase{EncodeDateTime({2026, 2, 20, 10, 30, 0, 0}), TFieldType::ftTime,
                                   EncodeTime(10, 30, 0)},
                      TConvertCase{"true", TFieldType::ftBoolean, true},
                      TConvertCase{"ab", TFieldType::ftBlob, TBytes{'a', 'b'}},
                      TConvertCase{Variant(), TFieldType::ftInteger, Variant()}));

// A comma as decimal separator and day 99 of month 99 are refused, not coerced.
TEST(FieldConversionErrors, WrongTextIsRefused) {
  EXPECT_THROW(ConvertToFieldType("abc", TFieldType::ftInteger), Exception);
  EXPECT_THROW(ConvertToFieldType("1,5", TFieldType::ftFloat), Exception);
  EXPECT_THROW(ConvertToFieldType("99/99/2026", TFieldType::ftDate), Exception);
}

}  // namespace
