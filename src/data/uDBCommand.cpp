/*
 * Runs one SQL text with named parameters on a connection. SetCommandText parses the text, with
 * the parse cached per thread, and SetParam stores values by upper-cased name. BuildStatement
 * pairs the parsed markers with those values right before each run. Execution goes by the
 * connection's driver. Read failures are re-raised with the statement's opening text, but
 * ExecuteEach passes the row callback's own exceptions through unchanged.
 */
#include "data/uDBCommand.h"

#include <exception>
#include <unordered_map>

#include "common/uCharset.h"
#include "common/uException.h"
#include "common/uTextoAscii.h"
#include "data/uClientDataSet.h"
#include "data/uDBConnection.h"
#include "data/uDatabaseError.h"

TDBCommand::TDBCommand(TDBConnection* AConn) : FConn(AConn) {}

void TDBCommand::SetCommandText(const std::string& pValue) {
  FCommandText = pValue;
  // A run gives the same few texts over and over: each is parsed once per thread.
  thread_local std::unordered_map<std::string, std::shared_ptr<const TParsedSQL>> parsed;
  if (const auto it = parsed.find(pValue); it != parsed.end()) {
    FParsed = it->second;
    return;
  }
  // At 256 entries the whole cache is dropped at once. Commands already holding a parse keep it
  // through their shared pointer.
  if (parsed.size() >= 256) parsed.clear();
  FParsed = parsed.emplace(pValue, std::make_shared<const TParsedSQL>(ParseNamedParams(pValue)))
                .first->second;
}

void TDBCommand::SetParam(const std::string& pName, const Variant& pValue) {
  std::string name = pName;
  // The leading colon is dropped and the name upper-cased, so ":id", "id" and "ID" all set the
  // same value.
  if (!name.empty() && name[0] == ':') name.erase(0, 1);
  FParams[UpperAscii(name)] = pValue;
}

TSQLStatement TDBCommand::BuildStatement() const {
  TSQLStatement s;
  // A command whose text was never set builds from an empty parse: no text and no parameters.
  static const TParsedSQL vazio;
  const TParsedSQL& parsed = FParsed ? *FParsed : vazio;
  s.Text = parsed.Text;
  s.OriginalText = FCommandText;
  s.Params.reserve(parsed.Names.size());
  // Values follow the order of parsed.Names; a value stored under a name the text does not use is
  // simply left out.
  for (const std::string& name : parsed.Names) {
    auto it = FParams.find(name);
    if (it == FParams.end()) throw Exception("Parâmetro '" + name + "' sem valor");
    s.Params.push_back(it->second);
  }
  return s;
}

int TDBCommand::ExecuteCommand() {
  switch (FConn->GetDriver()) {
    case TDriver::DbExpress: return static_cast<int>(FConn->ExecuteStatement(BuildStatement()));
    case TDriver::FireDacDriver:
      throw Exception("Comando não disponível nesta versão para o driver FireDac");
    case TDriver::InterBase: return 0;
  }
  return 0;
}

void TDBCommand::ExecuteWithoutCount() {
  if (FConn->GetDriver() != TDriver::DbExpress) {
    ExecuteCommand();
    return;
  }
  TSQLStatement statement = BuildStatement();
  // Tells the connection not to ask for the affected-row count.
  statement.CountRows = false;
  FConn->ExecuteStatement(statement);
}

namespace {

// Only the native drivers read results.
void DriverLe(TDriver pDriver) {
  switch (pDriver) {
    case TDriver::DbExpress: return;
    case TDriver::FireDacDriver: throw Exception("Falta implementar FireDac");
    case TDriver::InterBase: throw Exception("Falta implementar InterBase");
  }
}

}  // namespace

// What a failed read raises: the statement's opening, then the error.
[[noreturn]] void TDBCommand::FalhaDeLeitura(const std::exception& pErro) const {
  RaiseWithPrefix("Não foi possivel executar esta instrucao SQL(" + Utf8Left(FCommandText, 30) +
                      "...), abaixo segue erro" + CR,
                  pErro);
}

TDataPacket TDBCommand::ExecuteReader() {
  DriverLe(FConn->GetDriver());
  try {
    return FConn->QueryStatement(BuildStatement());
  } catch (const std::exception& e) {
    FalhaDeLeitura(e);
  }
}

void TDBCommand::ExecuteEach(const TRowHandler& pRow) {
  DriverLe(FConn->GetDriver());
  // The caller's own failure is not the statement's: it keeps its text.
  std::exception_ptr fromCaller;
  // Any exception from pRow is recorded before it travels back through the driver, so the outer
  // handler can tell it apart from a database failure.
  const TRowHandler guarded = [&](const TSQLRow& pLinha) {
    try {
      pRow(pLinha);
    } catch (...) {
      fromCaller = std::current_exception();
      throw;
    }
  };
  try {
    FConn->QueryEachStatement(BuildStatement(), guarded);
  } catch (...) {
    // The caller's exception is rethrown exactly as captured, even if the driver wrapped or
    // replaced it on the way out.
    if (fromCaller) std::rethrow_exception(fromCaller);
    // Otherwise the exception in flight is rethrown so it can be caught as std::exception; an
    // exception of any other type leaves this block unchanged.
    try {
      throw;
    } catch (const std::exception& e) {
      FalhaDeLeitura(e);
    }
  }
}

std::unique_ptr<TClientDataSet> TDBCommand::GetClientDataSet(TUpdateMode pUpdateMode) {
  // The provider owns the dataset the connection creates, and the client dataset shares the
  // provider. No command text is set here; the caller sets it.
  auto provider = std::make_shared<TDataSetProvider>(FConn->CreateDataSet(), pUpdateMode);
  return std::make_unique<TClientDataSet>(std::move(provider));
}
