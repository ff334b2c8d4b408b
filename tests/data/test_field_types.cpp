/*
 * Round-trips one value per column type through table TT, which the whole suite shares. It checks
 * the field type reported for each column, the value read from the whole result, and that reading
 * row by row through each typed accessor agrees with it. Further tests check that server
 * conversion errors keep the server's text and leave no row. They also check that accented text
 * survives columns of several character sets, and a database of charset NONE read through a
 * connection that names its encoding.
 */
#include <gtest/gtest.h>

#include "common/uException.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "support/uTestDatabase.h"

namespace {

// in is bound as the parameter, out is what the select must return, and type is the field type the
// column must report.
struct TTypeCase {
  std::string name;
  std::string column;  // a column of table TT
  Variant in;
  Variant out;
  TFieldType type;
};

// Lets gtest print a failing case by its name rather than by its bytes.
std::ostream& operator<<(std::ostream& os, const TTypeCase& c) { return os << c.name; }

// 40,000 two-byte characters plus "fim" make 80,003 bytes of UTF-8, a text blob far longer than
// any short memo.
std::string LongText() {
  std::string s;
  for (int i = 0; i < 40000; ++i) s += "é";
  return s + "fim";
}

// Every byte value 0 to 255, zero included, so no byte may be lost or changed on the way.
TBytes AllBytes() {
  TBytes b;
  for (int i = 0; i < 256; ++i) b.push_back(static_cast<uint8_t>(i));
  return b;
}

// The last millisecond of the day, so a date column must drop the time without rounding into the
// next day.
const TDateTime SomeStamp = EncodeDateTime({2026, 12, 15, 23, 59, 59, 999});

class FieldTypes : public ::testing::TestWithParam<TTypeCase> {
protected:
  // The database and TT are built once for every case; each case then inserts its own row.
  static void SetUpTestSuite() {
    db = new TTestDatabase();
    db->Exec("create table TT (ID integer not null primary key, I integer, SI smallint, BI bigint, "
             "N numeric(15,2), N4 numeric(18,4), NS numeric(4,1), D double precision, F float, "
             "DT date, TM time, TS timestamp, B boolean, C char(5), V varchar(20), "
             "M blob sub_type text, BIN blob sub_type binary, O char(4) character set octets)");
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  static TTestDatabase* db;
  // Each case takes a new ID, so the primary key never clashes and the select finds exactly one
  // row.
  static inline int nextId = 0;
};

TTestDatabase* FieldTypes::db = nullptr;

TEST_P(FieldTypes, ValueRoundTripsWithItsFieldType) {
  const TTypeCase& c = GetParam();
  auto conn = db->Connect();
  const int id = ++nextId;
  ICommandPtr cmd = conn->CreateCommand();
  cmd->SetCommandText("insert into TT (ID, " + c.column + ") values (:ID, :V)");
  cmd->SetParam("ID", id);
  cmd->SetParam("V", c.in);
  cmd->ExecuteCommand();

  cmd->SetCommandText("select " + c.column + " from TT where ID = :ID");
  const TDataPacket p = cmd->ExecuteReader();
  ASSERT_EQ(p.RecordCount(), 1u);
  EXPECT_EQ(p.Fields[0].DataType, c.type) << FieldTypeName(p.Fields[0].DataType);
  const Variant& got = p.Rows[0][0];
  // Doubles are compared to within a few units in the last place, and dates to within 1e-9 days;
  // any other value must be equal.
  if (c.out.Kind() == Variant::TKind::Double) {
    ASSERT_EQ(got.Kind(), Variant::TKind::Double);
    EXPECT_DOUBLE_EQ(got.AsFloat(), c.out.AsFloat());
  } else if (c.out.Kind() == Variant::TKind::DateTime) {
    ASSERT_EQ(got.Kind(), Variant::TKind::DateTime);
    EXPECT_NEAR(got.AsDateTime().Value, c.out.AsDateTime().Value, 1e-9);
  } else {
    EXPECT_TRUE(got == c.out) << got.AsString();
  }

  // Read row by row, every reader gives what the whole result's value gives.
  int rows = 0;
  cmd->ExecuteEach([&](const TSQLRow& pRow) {
    ++rows;
    EXPECT_EQ(pRow.Fields()[0].DataType, c.type);
    EXPECT_TRUE(pRow.Value(0) == got);
    EXPECT_EQ(pRow.IsNull(0), got.IsNull());
    // Runs the Variant conversion first. If that conversion throws, the row accessor must throw
    // too; if it does not, both must give the same value.
    const auto same = [&](auto pRead, auto pExpected) {
      bool raised = false;
      decltype(pExpected()) expected{};
      try {
        expected = pExpected();
      } catch (const Exception&) {
        raised = true;
      }
      if (raised)
        EXPECT_THROW(pRead(), Exception);
      else
        EXPECT_EQ(pRead(), expected);
    };
    same([&] { return pRow.AsInteger(0); }, [&] { return got.AsInteger(); });
    same([&] { return pRow.AsFloat(0); }, [&] { return got.AsFloat(); });
    same([&] { return pRow.AsString(0); }, [&] { return got.AsString(); });
  });
  EXPECT_EQ(rows, 1);
}

// 9007199254740993 is 2^53 + 1, which no double can hold, so a bigint read through a double would
// come back changed. 0.1 + 0.2 is not exactly 0.3, but numeric(15,2) stores it as 0.30. char(5)
// pads to five characters, not bytes, so "ÇÃ" gets three spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldTypes,
    ::testing::Values(TTypeCase{"integer", "I", 42, 42, TFieldType::ftInteger},
                      TTypeCase{"int64_into_integer", "I", int64_t{7}, 7, TFieldType::ftInteger},
                      TTypeCase{"text_into_integer", "I", "15", 15, TFieldType::ftInteger},
                      TTypeCase{"smallint", "SI", -5, -5, TFieldType::ftSmallint},
                      TTypeCase{"bigint_beyond_double", "BI", int64_t{9007199254740993},
                                int64_t{9007199254740993}, TFieldType::ftLargeint},
                      TTypeCase{"bigint_max", "BI", int64_t{9223372036854775807},
                                int64_t{9223372036854775807}, TFieldType::ftLargeint},
                      TTypeCase{"numeric_2", "N", 33.33, 33.33, TFieldType::ftFMTBcd},
                      TTypeCase{"numeric_sum_rounds", "N", 0.1 + 0.2, 0.3, TFieldType::ftFMTBcd},
                      TTypeCase{"numeric_4", "N4", 1234.5678, 1234.5678, TFieldType::ftFMTBcd},
                      TTypeCase{"numeric_small", "NS", -12.5, -12.5, TFieldType::ftBCD},
                      TTypeCase{"double", "D", 1.0 / 3, 1.0 / 3, TFieldType::ftFloat},
                      TTypeCase{"float", "F", 0.5, 0.5, TFieldType::ftFloat},
                      TTypeCase{"date", "DT", EncodeDate(2026, 2, 20), EncodeDate(2026, 2, 20),
                                TFieldType::ftDate},
                      TTypeCase{"date_before_1899", "DT", EncodeDate(1850, 1, 1),
                                EncodeDate(1850, 1, 1), TFieldType::ftDate},
                      TTypeCase{"date_from_stamp_drops_time", "DT", SomeStamp,
                                EncodeDate(2026, 12, 15), TFieldType::ftDate},
                      TTypeCase{"time", "TM", EncodeTime(13, 45, 30, 250),
                                EncodeTime(13, 45, 30, 250), TFieldType::ftTime},
                      TTypeCase{"timestamp", "TS", SomeStamp, SomeStamp, TFieldType::ftTimeStamp},
                      TTypeCase{"boolean", "B", true, true, TFieldType::ftBoolean},
                      TTypeCase{"char_keeps_padding", "C", "AB", "AB   ", TFieldType::ftFixedChar},
                      TTypeCase{"char_accented", "C", "ÇÃ", "ÇÃ   ", TFieldType::ftFixedChar},
                      TTypeCase{"varchar_empty_is_not_null", "V", "", "", TFieldType::ftString},
                      TTypeCase{"varchar_null", "V", Variant(), Variant(), TFieldType::ftString},
                      TTypeCase{"integer_null", "I", Variant(), Variant(), TFieldType::ftInteger},
                      TTypeCase{"memo_short", "M", "Ação", "Ação", TFieldType::ftMemo},
                      TTypeCase{"memo_long", "M", LongText(), LongText(), TFieldType::ftMemo},
                      TTypeCase{"blob_binary", "BIN", AllBytes(), AllBytes(), TFieldType::ftBlob},
                      TTypeCase{"octets", "O", TBytes{0, 1, 2, 255}, TBytes{0, 1, 2, 255},
                                TFieldType::ftBytes}),
    [](const auto& pInfo) { return pInfo.param.name; });

TEST(FieldTypeErrors, ServerConversionsFailWithTheirMessage) {
  TTestDatabase db;
  // Each bad value is bound to a column that cannot take it: text into an integer, four characters
  // into varchar(3), and 31 February into a date.
  db.Exec("create table X (I integer, V varchar(3), DT date)");
  auto conn = db.Connect();
  ICommandPtr cmd = conn->CreateCommand();
  struct TCase {
    std::string column;
    Variant value;
    std::string serverText;
  } cases[] = {{"I", "abc", "conversion error"},
               {"V", "abcd", "truncation"},
               {"DT", "31/02/2026", "conversion error"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.column);
    cmd->SetCommandText("insert into X (" + c.column + ") values (:V)");
    cmd->SetParam("V", c.value);
    try {
      cmd->ExecuteCommand();
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      // The server's own words must survive in the message the caller sees.
      EXPECT_NE(e.Message().find(c.serverText), std::string::npos) << e.Message();
    }
  }
  cmd->SetCommandText("select count(*) from X");
  // No failed insert left a row.
  EXPECT_EQ(cmd->ExecuteReader().Rows[0][0].AsInteger(), 0);
}

// Accented text must reach the program as UTF-8 and go back byte for byte, whatever the
// column's declared character set.
TEST(CharacterSets, AccentedTextRoundTripsThroughEachColumnCharset) {
  const std::string text = "AÇÃO é ü";
  TTestDatabase db;
  // The same text goes into WIN1252, UTF8 and ISO8859_1 columns and a WIN1252 text blob; each must
  // read back as the same UTF-8.
  db.Exec("create table CS (ID integer, W varchar(20) character set WIN1252, "
          "U varchar(20) character set UTF8, L varchar(20) character set ISO8859_1, "
          "MW blob sub_type text character set WIN1252)");
  auto conn = db.Connect();
  ICommandPtr cmd = conn->CreateCommand();
  cmd->SetCommandText("insert into CS (ID, W, U, L, MW) values (1, :T, :T, :T, :T)");
  cmd->SetParam("T", text);
  cmd->ExecuteCommand();

  cmd->SetCommandText("select W, U, L, MW, cast(W as varchar(20) character set octets) as WRAW, "
                      "cast(U as varchar(80) character set octets) as URAW from CS");
  const TDataPacket p = cmd->ExecuteReader();
  for (const char* col : {"W", "U", "L", "MW"}) EXPECT_EQ(p.Value(0, col).AsString(), text) << col;
  // Stored in each column's own encoding.
  EXPECT_EQ(p.Value(0, "WRAW").AsString(), std::string("A\xC7\xC3O \xE9 \xFC"));
  // The UTF8 column stores the program's UTF-8 bytes unchanged.
  EXPECT_EQ(p.Value(0, "URAW").AsString(), text);

  // A character the column cannot hold is refused, never replaced.
  cmd->SetCommandText("update CS set W = :T");
  cmd->SetParam("T", "中文");
  EXPECT_THROW(cmd->ExecuteCommand(), Exception);
  cmd->SetCommandText("select W from CS");
  // The refused update left the row's earlier text in place.
  EXPECT_EQ(cmd->ExecuteReader().Rows[0][0].AsString(), text);
}

TEST(CharacterSets, NamedConnectionCharsetConvertsANoneDatabase) {
  // A database of charset NONE holding cp1252 bytes: the connection names the encoding.
  const std::string text = "AÇÃO é ü";
  // The database is created with charset NONE, and the connection names WIN1252, so the server
  // converts between the program's UTF-8 and the stored bytes.
  TTestDatabase db("NONE");
  db.Exec("create table CS (V varchar(20), M blob sub_type text)");
  auto conn = db.Connect("WIN1252");
  ICommandPtr cmd = conn->CreateCommand();
  cmd->SetCommandText("insert into CS (V, M) values (:T, :T)");
  cmd->SetParam("T", text);
  cmd->ExecuteCommand();
  cmd->SetCommandText("select V, M, cast(V as varchar(20) character set octets) as RAW from CS");
  const TDataPacket p = cmd->ExecuteReader();
  EXPECT_EQ(p.Value(0, "V").AsString(), text);
  EXPECT_EQ(p.Value(0, "M").AsString(), text);
  // The stored bytes are the WIN1252 form, the same bytes the WIN1252 column held in the test
  // above.
  EXPECT_EQ(p.Value(0, "RAW").AsString(), std::string("A\xC7\xC3O \xE9 \xFC"));
  // The reported size is the declared length of V, 20.
  EXPECT_EQ(p.Fields[0].Size, 20);
}

}  // namespace
