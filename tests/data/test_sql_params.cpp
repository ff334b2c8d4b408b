/*
 * Table-driven checks of ParseNamedParams: each case gives an SQL text, the text expected with
 * every :name replaced by ?, and the names in order of appearance, upper-cased. A colon inside a
 * string, a quoted or backquoted name, or a comment produces no name. So do an unterminated
 * string, a :: cast, a colon followed by a space or a digit, and an existing ?.
 */
#include <gtest/gtest.h>

#include "data/uSQLParams.h"

namespace {

struct TParamCase {
  std::string sql;
  std::string text;
  std::vector<std::string> names;
};

// Lets gtest print a failing parameter as its SQL text.
std::ostream& operator<<(std::ostream& os, const TParamCase& c) { return os << c.sql; }

class NamedParams : public ::testing::TestWithParam<TParamCase> {};

TEST_P(NamedParams, RewritesToPositionalMarkers) {
  const TParsedSQL p = ParseNamedParams(GetParam().sql);
  EXPECT_EQ(p.Text, GetParam().text);
  EXPECT_EQ(p.Names, GetParam().names);
}

// A name used twice (:X and :x) is listed twice, once for each marker.
INSTANTIATE_TEST_SUITE_P(
    Table, NamedParams,
    ::testing::Values(
        TParamCase{"select 1 from rdb$database", "select 1 from rdb$database", {}},
        TParamCase{
            "update T set A = :A where ID = :id", "update T set A = ? where ID = ?", {"A", "ID"}},
        TParamCase{"select * from T where A = :X or B = :x",
                   "select * from T where A = ? or B = ?",
                   {"X", "X"}},
        TParamCase{
            "insert into T values (:P_1,:p$2)", "insert into T values (?,?)", {"P_1", "P$2"}},
        TParamCase{"select ':A' from T where B = :B", "select ':A' from T where B = ?", {"B"}},
        TParamCase{"select 'it''s :A' || :B from T", "select 'it''s :A' || ? from T", {"B"}},
        TParamCase{
            "select \"col:A\" from T where X = :X", "select \"col:A\" from T where X = ?", {"X"}},
        TParamCase{"select a -- :A comment\nfrom T where B = :B",
                   "select a -- :A comment\nfrom T where B = ?",
                   {"B"}},
        TParamCase{
            "select /* :A */ b from T where C=:C", "select /* :A */ b from T where C=?", {"C"}},
        TParamCase{"select x::integer, :Y from T", "select x::integer, ? from T", {"Y"}},
        TParamCase{"select `a:b` from T where c = :C", "select `a:b` from T where c = ?", {"C"}},
        TParamCase{"select 'unterminated :A", "select 'unterminated :A", {}},
        TParamCase{"select : A, :1 from T", "select : A, :1 from T", {}},
        TParamCase{"select ? from T", "select ? from T", {}}));

}  // namespace
