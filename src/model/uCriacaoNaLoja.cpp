/*
 * Records, per store and item kind, which items a run has started creating on a store and the id
 * the store gave back. Records live in table CRIACAO_NA_LOJA on a separate attachment opened from
 * the caller's connection, so they commit on their own; each TCriacoesNaLoja reads its store's
 * records once into FLidos and keeps that cache in step with every insert, update and delete.
 * TReservaDeCriacao holds an uncommitted row in a second table for its whole lifetime, so a
 * concurrent run on the same key waits or fails. Both tables are created on first need.
 */
#include "model/uCriacaoNaLoja.h"

#include <utility>
#include <vector>

#include "data/uDatabaseError.h"
#include "data/uFactorySQL.h"
#include "data/uInstrucaoSQL.h"

namespace {

const std::string TabelaRegistro = "CRIACAO_NA_LOJA";
const std::string CriacaoRegistro =
    "create table CRIACAO_NA_LOJA (IDLOJA integer not null, TIPO smallint not null, "
    "CODIGO varchar(60) not null, REFERENCIA varchar(200), ID_NA_LOJA varchar(60), "
    "MOMENTO timestamp, constraint PK_CRIACAO_NA_LOJA primary key (IDLOJA, TIPO, CODIGO))";
const std::string TabelaReserva = "RESERVA_CRIACAO_NA_LOJA";
const std::string CriacaoReserva =
    "create table RESERVA_CRIACAO_NA_LOJA (IDLOJA integer not null, TIPO smallint not null, "
    "CODIGO varchar(60) not null, "
    "constraint PK_RESERVA_CRIACAO_NA_LOJA primary key (IDLOJA, TIPO, CODIGO))";
const std::string SemBanco =
    "Sem o banco de integração o item não é criado na loja: ele fica para a próxima execução";
// A duplicate key: isc_unique_key_violation, isc_no_dup, MySQL's ER_DUP_ENTRY.
constexpr int64_t ChaveUnicaFirebird = 335544665, DuplicadaFirebird = 335544349,
                  DuplicadaMySQL = 1062;
// A hold is waited for this many lock waits.
constexpr int EsperasDaReserva = 3;

// A new attachment with the base connection's driver and parameters, opened at once, so its
// statements commit apart from any transaction the caller has open.
std::unique_ptr<TDBConnection> Anexar(const TDBConnection& pBase) {
  auto conn = std::make_unique<TDBConnection>(pBase.GetDriver(), pBase.GetParameter());
  conn->Open();
  return conn;
}

// pWork, and once more after the table was made when the database lacked it.
template <class F>
auto ComTabela(TDBConnection& pConn, const std::string& pTabela, const std::string& pCriacao,
               F&& pWork) {
  // Only an unknown-table error leads to creating the table and one more try; any other error, and
  // any error of the second try, reaches the caller.
  try {
    return pWork();
  } catch (const EDatabaseError& e) {
    if (!e.UnknownTable()) throw;
  }
  TFactorySQL::CreateTableIfAbsent(pConn, pTabela, pCriacao,
                                   "Erro ao preparar o registro de criações na loja: ");
  return pWork();
}

// Innermost live product record set of this thread; each links to the one before through
// FAnterior, and constructors and destructors push and pop it, so record sets must end in reverse
// order of creation.
thread_local const TCriacoesNaLoja* CriacoesDaThread = nullptr;

}  // namespace

// --- the hold ------------------------------------------------------------------------------

TReservaDeCriacao::TReservaDeCriacao(const TDBConnection& pBase, const TItemDaLoja& pItem) {
  // Built once and reused by every try.
  const TSQLStatement insere =
      InstrucaoSQL("insert into RESERVA_CRIACAO_NA_LOJA (IDLOJA, TIPO, CODIGO) values (?, ?, ?)",
                   {pItem.Loja, static_cast<int>(pItem.Tipo), pItem.Codigo});
  FConn = Anexar(pBase);
  // A database error on the first or second try only starts another; on the third, a lock conflict
  // or duplicate key becomes ECriacaoReservada and other errors pass unchanged. Exceptions that
  // are not EDatabaseError end the loop at once.
  for (int espera = 1;; ++espera) {
    try {
      ComTabela(*FConn, TabelaReserva, CriacaoReserva, [&] {
        FTransacao.emplace(*FConn);
        try {
          FConn->ExecuteStatement(insere);
        } catch (...) {
          // A failed insert drops its transaction, so the next try, including the one after the
          // table is created, starts a fresh one.
          FTransacao.reset();
          throw;
        }
        return 0;
      });
      // Success leaves FTransacao open: the uncommitted row is the hold.
      return;
    } catch (const EDatabaseError& e) {
      // The row is never committed: a duplicate key is a live hold, like a lock conflict.
      if (espera == EsperasDaReserva) {
        if (e.Kind() == TDatabaseErrorKind::LockConflict || e.HasCode(ChaveUnicaFirebird) ||
            e.HasCode(DuplicadaFirebird) || e.HasCode(DuplicadaMySQL))
          throw ECriacaoReservada(
              "Outra execução está criando este item na loja; ele fica para a próxima execução");
        throw;
      }
    }
  }
}

// The body runs before members are destroyed, so the transaction ends while FConn, its attachment,
// still exists.
TReservaDeCriacao::~TReservaDeCriacao() { FTransacao.reset(); }

// --- the records ---------------------------------------------------------------------------

TCriacoesNaLoja::TCriacoesNaLoja(TDBConnection* pConnLoja, int pLoja, TTipoCriacao pTipo,
                                 TDBConnection* pErp)
    : FBase(pConnLoja), FLoja(pLoja), FTipo(pTipo), FAnterior(CriacoesDaThread) {
  // Only a product's acknowledgement looks its record up; category records may live as long
  // as their connector, past the sends that nest here.
  if (FTipo == TTipoCriacao::Produto) CriacoesDaThread = this;
  // With no integration connection nothing is read, and every later Conexao call throws SemBanco.
  if (!FBase) return;
  try {
    const TDataPacket r = ComTabela(Conexao(), TabelaRegistro, CriacaoRegistro, [&] {
      return Conexao().QueryOwnTransaction(InstrucaoSQL(
          "select CODIGO, REFERENCIA, ID_NA_LOJA from CRIACAO_NA_LOJA where IDLOJA = ? "
          "and TIPO = ?",
          {FLoja, static_cast<int>(FTipo)}));
    });
    // FLidos is keyed by CODIGO and holds the reference and the store id.
    for (const auto& row : r.Rows)
      FLidos[row.at(0).AsString()] = {row.at(1).AsString(), row.at(2).AsString()};
  } catch (const std::exception&) {
    // read again per item before any creation; that read then fails the item
    FConn.reset();
    // FLidos stays empty and the ERP check is skipped when the read fails.
    return;
  }
  // Only product records are checked against the ERP.
  if (pErp && FTipo == TTipoCriacao::Produto) ApagarOsDoErp(*pErp);
}

void TCriacoesNaLoja::ApagarOsDoErp(TDBConnection& pErp) {
  // Codes are collected first and deleted after the loop, because Apagar erases from FLidos while
  // it is being iterated otherwise. A record with no store id yet is skipped.
  std::vector<std::string> feitos;
  for (const auto& [codigo, registro] : FLidos) {
    if (registro.IdNaLoja.empty()) continue;
    // CODIGO is read as a 64-bit integer for AQ_PROCOD; the record counts as done when the ERP has
    // a row with that product, store and store id.
    const TDataPacket r = pErp.QueryStatement(InstrucaoSQL(
        "select count(*) from PRODUTO_LOJA where AQ_PROCOD = ? and AQ_AK_ID = ? and "
        "AQ_LOJAVIRTUAL_CODIGO_STRING = ?",
        {Variant(static_cast<int64_t>(std::stoll(codigo))), FLoja, registro.IdNaLoja}));
    if (!r.Rows.empty() && r.Rows[0].at(0).AsInteger() > 0) feitos.push_back(codigo);
  }
  for (const std::string& codigo : feitos) {
    try {
      Apagar(codigo);
    } catch (const std::exception&) {
      // a later send tries again
    }
  }
}

TCriacoesNaLoja::~TCriacoesNaLoja() {
  // Only product record sets were pushed, so only they pop.
  if (FTipo == TTipoCriacao::Produto) CriacoesDaThread = FAnterior;
}

TDBConnection& TCriacoesNaLoja::Conexao() {
  // The attachment is opened on first use and again after any reset of FConn.
  if (!FBase) throw Exception(SemBanco);
  if (!FConn) FConn = Anexar(*FBase);
  return *FConn;
}

int64_t TCriacoesNaLoja::Executar(const std::string& pTexto, std::vector<Variant> pParams) {
  const TSQLStatement s = InstrucaoSQL(pTexto, std::move(pParams));
  // Any failure, including one after ComTabela made the table, drops the attachment and runs the
  // statement once more on a new one, without ComTabela.
  try {
    return ComTabela(Conexao(), TabelaRegistro, CriacaoRegistro,
                     [&] { return Conexao().ExecuteOwnTransaction(s); });
  } catch (const std::exception&) {
    // The attachment may be gone (ended by the server, a dropped network): once more on a
    // new one, and the error of that one raised.
    FConn.reset();
    return Conexao().ExecuteOwnTransaction(s);
  }
}

const TCriacoesNaLoja::TRegistro* TCriacoesNaLoja::Lido(const std::string& pCodigo) const {
  // The pointer stays valid until that code is erased from FLidos.
  const auto it = FLidos.find(pCodigo);
  return it == FLidos.end() ? nullptr : &it->second;
}

std::optional<TCriacoesNaLoja::TRegistro> TCriacoesNaLoja::Ler(const std::string& pCodigo) {
  const TSQLStatement s = InstrucaoSQL("select REFERENCIA, ID_NA_LOJA from CRIACAO_NA_LOJA where "
                                       "IDLOJA = ? and TIPO = ? and CODIGO = ?",
                                       {FLoja, static_cast<int>(FTipo), pCodigo});
  TDataPacket r;
  try {
    r = ComTabela(Conexao(), TabelaRegistro, CriacaoRegistro,
                  [&] { return Conexao().QueryOwnTransaction(s); });
  } catch (const std::exception&) {
    FConn.reset();
    r = Conexao().QueryOwnTransaction(s);
  }
  // The cache follows the table: a missing row erases the entry, a found one replaces it, with
  // DestaExecucao left at its default.
  if (r.Rows.empty()) {
    FLidos.erase(pCodigo);
    return std::nullopt;
  }
  TRegistro registro{r.Rows[0].at(0).AsString(), r.Rows[0].at(1).AsString()};
  FLidos[pCodigo] = registro;
  return registro;
}

void TCriacoesNaLoja::Iniciar(const std::string& pCodigo, const std::string& pReferencia) {
  const std::vector<Variant> chave{FLoja, static_cast<int>(FTipo), pCodigo};
  try {
    Conexao().ExecuteOwnTransaction(InstrucaoSQL(
        "insert into CRIACAO_NA_LOJA (IDLOJA, TIPO, CODIGO, REFERENCIA, MOMENTO) values "
        "(?, ?, ?, ?, current_timestamp)",
        {FLoja, static_cast<int>(FTipo), pCodigo, pReferencia}));
  } catch (const std::exception&) {
    // Committed before its answer was lost, or not at all: the new attachment tells.
    FConn.reset();
    // Ler also refreshes FLidos, which the assignment after the catch then overwrites.
    if (!Ler(pCodigo))
      Conexao().ExecuteOwnTransaction(InstrucaoSQL(
          "insert into CRIACAO_NA_LOJA (IDLOJA, TIPO, CODIGO, REFERENCIA, MOMENTO) values "
          "(?, ?, ?, ?, current_timestamp)",
          {FLoja, static_cast<int>(FTipo), pCodigo, pReferencia}));
  }
  // Marked as this run's, with no store id yet, so ApagarSeAnterior leaves it.
  FLidos[pCodigo] = {pReferencia, "", true};
}

void TCriacoesNaLoja::Responder(const std::string& pCodigo, const std::string& pIdNaLoja) {
  Executar("update CRIACAO_NA_LOJA set ID_NA_LOJA = ? where IDLOJA = ? and TIPO = ? and CODIGO = ?",
           {pIdNaLoja, FLoja, static_cast<int>(FTipo), pCodigo});
  // operator[] creates the entry when the code was never cached.
  FLidos[pCodigo].IdNaLoja = pIdNaLoja;
  FLidos[pCodigo].DestaExecucao = true;
}

void TCriacoesNaLoja::Apagar(const std::string& pCodigo) {
  Executar("delete from CRIACAO_NA_LOJA where IDLOJA = ? and TIPO = ? and CODIGO = ?",
           {FLoja, static_cast<int>(FTipo), pCodigo});
  FLidos.erase(pCodigo);
}

void TCriacoesNaLoja::ApagarSeAnterior(const std::string& pCodigo) noexcept {
  const TRegistro* r = Lido(pCodigo);
  // Only a record left by an earlier run is removed; absent codes and this run's records are kept.
  if (!r || r->DestaExecucao) return;
  try {
    Apagar(pCodigo);
  } catch (const std::exception&) {
    // removed by a later send of the item
  }
}

void TCriacoesNaLoja::ApagarQuandoConfirmado(TDBConnection& pBase,
                                             const TItemDaLoja& pItem) noexcept {
  // Runs on the caller's connection, not on any record set, so no FLidos cache is updated.
  try {
    pBase.ExecuteOwnTransaction(
        InstrucaoSQL("delete from CRIACAO_NA_LOJA where IDLOJA = ? and TIPO = ? and CODIGO = ?",
                     {pItem.Loja, static_cast<int>(pItem.Tipo), pItem.Codigo}));
  } catch (const std::exception&) {
    // the next send of the item finds the id in the ERP and removes the record then
  }
}

const TCriacoesNaLoja* TCriacoesNaLoja::ComRegistro(int pLoja, TTipoCriacao pTipo,
                                                    const std::string& pCodigo) {
  // Walks from the innermost record set outwards and stops at the first with this store, kind and
  // an integration connection: that one alone decides, by whether its cache holds the code. Only
  // product sets are on the chain.
  for (const TCriacoesNaLoja* c = CriacoesDaThread; c; c = c->FAnterior)
    if (c->FLoja == pLoja && c->FTipo == pTipo && c->FBase) return c->Lido(pCodigo) ? c : nullptr;
  return nullptr;
}
