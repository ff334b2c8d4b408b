/*
 * Gives every connection kind a default identifier quoting and a QueryEach that streams nothing:
 * it runs Query for the whole result, then hands each stored row to the handler through one
 * reusable row view.
 */
#include "data/uSQLDriver.h"

#include <cctype>

std::string TSQLConnection::QuoteIdentifier(const std::string& pName) const {
  // Plain means non-empty, starting with a letter, then only letters, digits, '_' or '$'; the
  // casts keep the ctype calls defined for bytes above 127.
  bool plain = !pName.empty() && std::isalpha(static_cast<unsigned char>(pName[0]));
  for (char c : pName)
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$');
  if (plain) return pName;
  // Anything else is wrapped in double quotes with each inner quote doubled: 2nd gives "2nd", a"b
  // gives "a""b".
  std::string q = "\"";
  for (char c : pName) {
    q += c;
    if (c == '"') q += '"';
  }
  return q + "\"";
}

namespace {

class TPacketRow final : public TSQLRow {
public:
  explicit TPacketRow(const TDataPacket& pPacket) : FPacket(pPacket) {}
  const std::vector<TFieldDef>& Fields() const override { return FPacket.Fields; }
  Variant Value(size_t pIndex) const override { return (*FRow)[pIndex]; }
  bool IsNull(size_t pIndex) const override { return (*FRow)[pIndex].IsNull(); }
  int32_t AsInteger(size_t pIndex) const override { return (*FRow)[pIndex].AsInteger(); }
  double AsFloat(size_t pIndex) const override { return (*FRow)[pIndex].AsFloat(); }
  std::string AsString(size_t pIndex) const override { return (*FRow)[pIndex].AsString(); }
  void Set(const std::vector<Variant>& pRow) { FRow = &pRow; }

private:
  const TDataPacket& FPacket;
  const std::vector<Variant>* FRow = nullptr;
};

}  // namespace

void TSQLConnection::QueryEach(const TSQLStatement& pStatement, TSQLTransaction* pTransaction,
                               const TRowHandler& pRow) {
  const TDataPacket packet = Query(pStatement, pTransaction);
  // The view points into this local packet, so a handler must not keep the row past its own call.
  TPacketRow row(packet);
  for (const auto& values : packet.Rows) {
    row.Set(values);
    pRow(row);
  }
}
