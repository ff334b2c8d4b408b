#include "model/uFuncoesERP.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "common/uException.h"
#include "common/uIniFile.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uDMConexao.h"
#include "data/uDatabaseError.h"
#include "data/uFactorySQL.h"
#include "data/uInstrucaoSQL.h"
#include "model/uCriacaoNaLoja.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uLogTarefa.h"

// --- task log --------------------------------------------------------------------------

namespace {

// The ERP connection of the run this thread is executing (TConexoesDaExecucao).
thread_local TDBConnection* ErpDaExecucao = nullptr;
// Its integration connection: where acknowledgements hold the hub's rows.
thread_local TDBConnection* LojaDaExecucao = nullptr;

void EscreverEntrada(TDBConnection& PConn, bool OK, int IDTarefa, const std::string& MSG,
                     const TStringStream* pArquivo, int64_t UpLoja_Id, TMascaraMensagem pMascara,
                     const TDateTime& pMomento) {
  TLogTarefa log(IDTarefa, UpLoja_Id, &PConn);
  log.SetData(DateOf(pMomento));
  log.SetHora(TimeOf(pMomento));
  log.SetMascaraMensagem(pMascara);
  log.SetArquivo(pArquivo);
  log.SetOK(OK);
  log.SetMenssagem(MSG);
  log.SetUPLOJA_ID(UpLoja_Id);
  log.Salvar();
}

// Every row of the failed item (defined with the statements it shares below).
void MarcarErroNaFila(TDBConnection& pConnVORN, const TLinhasDaFila& pLinhas);

}  // namespace

TConexoesDaExecucao::TConexoesDaExecucao(TDBConnection* pConnVORN, TDBConnection* pConnLoja)
    : FAnterior(std::exchange(ErpDaExecucao, pConnVORN)),
      FLojaAnterior(std::exchange(LojaDaExecucao, pConnLoja)) {}

TConexoesDaExecucao::~TConexoesDaExecucao() {
  ErpDaExecucao = FAnterior;
  LojaDaExecucao = FLojaAnterior;
}

namespace {

// The scope that writes a step asked on this thread, when there is one and none of the
// step's connections has a transaction open on this thread (the step then runs here, after
// those asked before it).
TGravacaoEmParalelo* Adiavel(std::initializer_list<TDBConnection*> pConexoes) {
  TGravacaoEmParalelo* g = TGravacaoEmParalelo::DestaThread();
  if (!g) return nullptr;
  for (TDBConnection* c : pConexoes)
    if (c && c->InTransaction()) return nullptr;
  return g;
}

// The entry and, for a failure with a queue row, the row's flag; pConnVORN null raises
// there. Handed to the writers when this thread has them.
void Registrar(TDBConnection& PConn, TDBConnection* pConnVORN, bool OK, int IDTarefa,
               const std::string& MSG, const TStringStream* pArquivo, const TLinhasDaFila& pLinhas,
               TMascaraMensagem pMascara = TMascaraMensagem::Log) {
  const int64_t UpLoja_Id = pLinhas.Primeira();
  const bool marcar = !OK && UpLoja_Id > 0;
  const auto marcarNaFila = [pConnVORN, pLinhas] {
    if (!pConnVORN) throw Exception("Conexão com o ERP não disponível para marcar o erro da fila");
    MarcarErroNaFila(*pConnVORN, pLinhas);
  };
  // The entry is dated when it is asked, however long the writer takes to reach it.
  const TDateTime momento = Now();
  if (TGravacaoEmParalelo* g = Adiavel({&PConn, marcar ? pConnVORN : nullptr})) {
    std::optional<TStringStream> anexo;
    if (pArquivo) anexo = *pArquivo;
    // A success line after acknowledgements (TSucessoConfirmado) only once they committed.
    auto desfechos = OK ? g->Desfechos() : decltype(g->Desfechos()){};
    g->Agendar(TGravacaoEmParalelo::TVia::Log,
               [g, &PConn, OK, IDTarefa, MSG, anexo = std::move(anexo), UpLoja_Id, pMascara,
                momento, desfechos = std::move(desfechos)] {
                 if (!desfechos.empty() && !g->Confirmados(desfechos)) return;
                 EscreverEntrada(PConn, OK, IDTarefa, MSG, anexo ? &*anexo : nullptr, UpLoja_Id,
                                 pMascara, momento);
               });
    if (marcar) g->Agendar(TGravacaoEmParalelo::TVia::ERP, marcarNaFila);
    return;
  }
  // Written here (a transaction of the send open on its connection), the line still waits.
  if (TGravacaoEmParalelo* g = TGravacaoEmParalelo::DestaThread(); g && OK)
    if (const auto desfechos = g->Desfechos(); !desfechos.empty() && !g->Confirmados(desfechos))
      return;
  EscreverEntrada(PConn, OK, IDTarefa, MSG, pArquivo, UpLoja_Id, pMascara, momento);
  if (marcar) marcarNaFila();
}

}  // namespace

void GravaLog(TDBConnection& PConn, TDBConnection& pConnVORN, bool OK, int IDTarefa,
              const std::string& MSG, const TStringStream* pArquivo, int64_t UpLoja_Id,
              TMascaraMensagem pMascara) {
  Registrar(PConn, &pConnVORN, OK, IDTarefa, MSG, pArquivo, UpLoja_Id, pMascara);
}

void GravaLog(TDBConnection& PConn, TDBConnection& pConnVORN, bool OK, int IDTarefa,
              const std::string& MSG, const TStringStream* pArquivo, const TLinhasDaFila& pLinhas,
              TMascaraMensagem pMascara) {
  Registrar(PConn, &pConnVORN, OK, IDTarefa, MSG, pArquivo, pLinhas, pMascara);
}

void GravaLog(TDBConnection& PConn, bool OK, int IDTarefa, const std::string& MSG,
              const TStringStream* pArquivo, int64_t UpLoja_Id) {
  TDBConnection* erp = ErpDaExecucao;
  if (!erp && DMConexao) erp = &DMConexao->ConnectionVORN();
  Registrar(PConn, erp, OK, IDTarefa, MSG, pArquivo, UpLoja_Id);
}

// --- task locks ------------------------------------------------------------------------

namespace {

struct TLockSlot {
  std::string FileName;
  int Fd = -1;
};

std::mutex LockMutex;
std::map<int, TLockSlot> LockSlots;  // one per task this process holds

std::string LockFileName(int pTask) {
  return (std::filesystem::path(ProgramFolder()) / ("Tarefa_" + std::to_string(pTask) + ".txt"))
      .string();
}

std::string FirstLine(int pFd) {
  char buf[512];
  const ssize_t n = pread(pFd, buf, sizeof buf - 1, 0);
  if (n <= 0) return {};
  std::string s(buf, static_cast<size_t>(n));
  const auto end = s.find_first_of("\r\n");
  return end == std::string::npos ? s : s.substr(0, end);
}

// The holder's line; it may still be writing it, so look again briefly when empty.
std::string HolderLine(const std::string& pFileName) {
  for (int i = 0; i < 20; ++i) {
    const int fd = open(pFileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const std::string line = FirstLine(fd);
    close(fd);
    if (!line.empty()) return line;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}

}  // namespace

void BlockTask(int pTask) {
  const std::string name = LockFileName(pTask);
  std::lock_guard lock(LockMutex);
  if (LockSlots.count(pTask)) throw Exception("Tarefa em uso -> " + HolderLine(name));
  for (;;) {
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
      throw Exception("Não foi possível criar o arquivo de bloqueio [" + name +
                      "]: " + std::strerror(errno));
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      close(fd);
      if (err == EWOULDBLOCK) throw Exception("Tarefa em uso -> " + HolderLine(name));
      throw Exception("Não foi possível bloquear o arquivo [" + name + "]: " + std::strerror(err));
    }
    // The holder may have released and deleted the file between our open and our lock:
    // then we locked a file nobody else will see, and must start over.
    struct stat opened {
    }, current{};
    if (fstat(fd, &opened) != 0 || stat(name.c_str(), &current) != 0 ||
        opened.st_ino != current.st_ino || opened.st_dev != current.st_dev) {
      close(fd);
      continue;
    }
    const TDateTime now = Now();
    const std::string line = "Tarefa: " + std::to_string(pTask) + " - " +
                             FormatDateTime("dd/mm/yyyy", now) + " - " +
                             FormatDateTime("hh:nn:ss", now) + "\r\n";
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) {
      const int err = errno;
      close(fd);
      throw Exception("Não foi possível gravar o arquivo de bloqueio [" + name +
                      "]: " + std::strerror(err));
    }
    LockSlots[pTask] = {name, fd};
    return;
  }
}

void FreeTask(int pTask) {
  std::lock_guard lock(LockMutex);
  auto it = LockSlots.find(pTask);
  if (it == LockSlots.end()) return;
  // Deleted while still locked, so that no other run can lock the old file meanwhile.
  if (unlink(it->second.FileName.c_str()) != 0 && errno != ENOENT) {
    close(it->second.Fd);
    const std::string name = it->second.FileName;
    LockSlots.erase(it);
    throw Exception("Erro fatal - Nao foi possivel liberar a tarefa [" + std::to_string(pTask) +
                    "] -> Nao foi possivel excluir o arquivo [" + name + "]");
  }
  close(it->second.Fd);
  LockSlots.erase(it);
}

// --- acknowledgements ------------------------------------------------------------------

namespace {

struct TUpdate {
  std::string Tabela, Coluna, ColunaChave;  // Tabela.Coluna := VALOR where ColunaChave = CHAVE
  Variant Value;
  Variant Key;
  std::string Extra;  // more conditions, with :VALOR, :CHAVE and :LOJA
  // When set: the condition (with :CHAVE and :LOJA) that finds the row, and the insert
  // (with :VALOR, :CHAVE and :LOJA) that makes it when there is none.
  std::string Existe, Insere;
  // VALOR is the store's id of the item: a failed acknowledgement still stores it.
  bool IdDaLoja = false;
};

// Values in one IN list: Firebird takes 1,500, Oracle 1,000, and Firebird prepares a long
// list slowly (the cost grows with the square of its length).
constexpr size_t IdsPorLista = 250;
// Up to this many rows a Firebird acknowledgement is one block, which declares a parameter
// per id: its text stays a few KB, far below the 64 KB the server takes.
constexpr size_t IdsNoBloco = 200;

// " and ID in (...)" with pQuantos markers: "?", or pMarca followed by the marker's number.
std::string CondicaoDasLinhas(size_t pQuantos, const std::string& pMarca = "?") {
  std::string s = " and ID in (";
  for (size_t i = 0; i < pQuantos; ++i) {
    if (i) s += ", ";
    s += pMarca == "?" ? "?" : pMarca + std::to_string(i);
  }
  return s + ")";
}

// At most IdsPorLista rows in a statement.
void MarcarErroNaFila(TDBConnection& pConnVORN, const TLinhasDaFila& pLinhas) {
  const std::vector<int64_t>& ids = pLinhas.Ids();
  if (ids.size() == 1) {
    TDBCommand cmd(&pConnVORN);
    cmd.SetCommandText("Update UP_LOJA_VIRTUAL set COM_ERRO = 'S' where Id = :ID");
    cmd.SetParam("ID", ids.front());
    pConnVORN.ExecuteOwnTransaction(cmd.BuildStatement());
    return;
  }
  for (size_t i = 0; i < ids.size(); i += IdsPorLista) {
    const size_t n = std::min(IdsPorLista, ids.size() - i);
    pConnVORN.ExecuteOwnTransaction(
        InstrucaoSQL("Update UP_LOJA_VIRTUAL set COM_ERRO = 'S' where 1 = 1" + CondicaoDasLinhas(n),
                     std::vector<Variant>(ids.begin() + static_cast<ptrdiff_t>(i),
                                          ids.begin() + static_cast<ptrdiff_t>(i + n))));
  }
}

// Two acknowledgements of one product for one store, at once, must make one store row, and
// no ERP row may serve as their lock (the ERP's own transactions hold and save products):
// the hub's hold of the product's creation, on the run's integration connection's database,
// else the data module's; with neither, nothing is held.
void ReservarCriacao(std::optional<TReservaDeCriacao>& pReserva, const Variant& pProCod,
                     int pLoja) {
  TDBConnection* conn = LojaDaExecucao;
  if (!conn && DMConexao) conn = &DMConexao->ConnectionLojaVirtual();
  if (conn) pReserva.emplace(*conn, TItemDaLoja{pLoja, TTipoCriacao::Produto, pProCod.AsString()});
}

// In one transaction of pConn, any kind: the update, the row made when missing (under the
// hub's hold), and the deletion in statements of at most IdsPorLista ids each.
void EmUmaTransacao(TDBConnection& pConn, const std::optional<TUpdate>& pUpdate,
                    const std::string& pTabela, const std::string& pValorChave, int pLoja,
                    const TLinhasDaFila& pLinhas) {
  std::optional<TReservaDeCriacao> reserva;  // held until the ERP transaction has ended
  RunInTransaction(pConn, [&] {
    if (pUpdate) {
      const TUpdate& u = *pUpdate;
      const auto atualiza = [&] {
        TDBCommand cmd(&pConn);
        cmd.SetCommandText("Update " + u.Tabela + " set " + u.Coluna + " = :VALOR where " +
                           u.ColunaChave + " = :CHAVE" + u.Extra);
        cmd.SetParam("VALOR", u.Value);
        cmd.SetParam("CHAVE", u.Key);
        if (u.Extra.find(":LOJA") != std::string::npos) cmd.SetParam("LOJA", pLoja);
        cmd.ExecuteWithoutCount();
      };
      const auto existe = [&] {
        TDBCommand cmd(&pConn);
        cmd.SetCommandText("Select count(*) From " + u.Tabela + " Where " + u.Existe);
        cmd.SetParam("CHAVE", u.Key);
        cmd.SetParam("LOJA", pLoja);
        return cmd.ExecuteReader().Rows.at(0)[0].AsInteger() > 0;
      };
      if (u.Insere.empty() || existe()) {
        atualiza();
      } else {
        // Looked for again once held: another acknowledgement may have made it meanwhile.
        ReservarCriacao(reserva, u.Key, pLoja);
        if (existe()) {
          atualiza();
        } else {
          TDBCommand insere(&pConn);
          insere.SetCommandText(u.Insere);
          insere.SetParam("VALOR", u.Value);
          insere.SetParam("CHAVE", u.Key);
          insere.SetParam("LOJA", pLoja);
          insere.ExecuteWithoutCount();
        }
      }
    }
    const std::vector<int64_t>& ids = pLinhas.Ids();
    for (size_t i = 0; i < ids.size(); i += IdsPorLista) {
      const size_t n = std::min(IdsPorLista, ids.size() - i);
      std::vector<Variant> params{pTabela, pValorChave, pLoja};
      params.insert(params.end(), ids.begin() + static_cast<ptrdiff_t>(i),
                    ids.begin() + static_cast<ptrdiff_t>(i + n));
      pConn.ExecuteStatement(InstrucaoSQL(
          "Delete From UP_LOJA_VIRTUAL Where TABELA = ? and VALOR_CHAVE = ? and AN_AK_ID = ?" +
              CondicaoDasLinhas(n),
          std::move(params)));
    }
  });
}

// On Firebird, for a few rows, the update and the deletion are one statement, committed by
// the server as it ends: one round trip, and still all or nothing. False when the store row
// is to be made: then nothing was done, as the row is made under the hub's hold.
bool EmUmaInstrucao(TDBConnection& pConn, const std::optional<TUpdate>& pUpdate,
                    const std::string& pTabela, const std::string& pValorChave, int pLoja,
                    const TLinhasDaFila& pLinhas) {
  const std::string exclusao = "Delete From UP_LOJA_VIRTUAL Where TABELA = :TABELA and "
                               "VALOR_CHAVE = :VALOR_CHAVE and AN_AK_ID = :LOJA" +
                               CondicaoDasLinhas(pLinhas.Ids().size(), ":ID") + ";";
  if (!pUpdate) {
    std::vector<Variant> params{pTabela, pValorChave, pLoja};
    params.insert(params.end(), pLinhas.Ids().begin(), pLinhas.Ids().end());
    pConn.ExecuteOwnTransaction(InstrucaoSQL(
        "Delete From UP_LOJA_VIRTUAL Where TABELA = ? and VALOR_CHAVE = ? and AN_AK_ID = ?" +
            CondicaoDasLinhas(pLinhas.Ids().size()),
        std::move(params)));
    return true;
  }
  const TUpdate& u = *pUpdate;
  std::string parametros;
  for (size_t i = 0; i < pLinhas.Ids().size(); ++i)
    parametros += ", ID" + std::to_string(i) + " bigint = ?";
  const bool criavel = !u.Insere.empty();
  std::string corpo = "Update " + u.Tabela + " set " + u.Coluna + " = :VALOR where " +
                      u.ColunaChave + " = :CHAVE" + u.Extra + ";";
  if (!pLinhas.Vazia()) corpo += " " + exclusao;
  std::string texto = "execute block (VALOR type of column " + u.Tabela + "." + u.Coluna +
                      " = ?, CHAVE type of column " + u.Tabela + "." + u.ColunaChave +
                      " = ?, LOJA integer = ?, TABELA type of column UP_LOJA_VIRTUAL.TABELA = ?, "
                      "VALOR_CHAVE type of column UP_LOJA_VIRTUAL.VALOR_CHAVE = ?" +
                      parametros + ")";
  if (criavel)
    texto += " returns (FEITO smallint) as begin FEITO = 0; if (exists (select 1 from " + u.Tabela +
             " where " + u.Existe + ")) then begin " + corpo + " FEITO = 1; end suspend; end";
  else
    texto += " as begin " + corpo + " end";
  TSQLStatement s = InstrucaoSQL(texto, {u.Value, u.Key, pLoja, pTabela, pValorChave});
  s.Params.insert(s.Params.end(), pLinhas.Ids().begin(), pLinhas.Ids().end());
  if (!criavel) {
    pConn.ExecuteOwnTransaction(s);
    return true;
  }
  s.OneRow = true;  // read with the execution: one round trip
  const TDataPacket r = pConn.QueryOwnTransaction(s);
  return !r.Rows.empty() && !r.Rows[0].empty() && r.Rows[0][0].AsInteger() == 1;
}

// One try after another while a lock conflict ends it: another acknowledgement writing the
// same row, which the next try finds committed.
void Tentar(TDBConnection& pConn, const std::optional<TUpdate>& pUpdate, const std::string& pTabela,
            const std::string& pValorChave, int pLoja, const TLinhasDaFila& pLinhas) {
  for (int tentativa = 1;; ++tentativa) {
    try {
      if (IsFirebird(pConn) && pLinhas.Ids().size() <= IdsNoBloco &&
          EmUmaInstrucao(pConn, pUpdate, pTabela, pValorChave, pLoja, pLinhas))
        return;
      EmUmaTransacao(pConn, pUpdate, pTabela, pValorChave, pLoja, pLinhas);
      return;
    } catch (const EDatabaseError& e) {
      if (e.Kind() != TDatabaseErrorKind::LockConflict || tentativa == 3) throw;
    }
  }
}

// The acknowledgement; when it fails, the store's id is still stored in a step of its own
// (the rows stay): the next run then updates the item with it instead of creating it again
// on the store. The acknowledgement's error is the one raised.
void Confirmar(TDBConnection& pConn, const std::optional<TUpdate>& pUpdate,
               const std::string& pTabela, const std::string& pValorChave, int pLoja,
               const TLinhasDaFila& pLinhas) {
  try {
    Tentar(pConn, pUpdate, pTabela, pValorChave, pLoja, pLinhas);
  } catch (...) {
    if (pUpdate && pUpdate->IdDaLoja && !pLinhas.Vazia()) {
      try {
        Tentar(pConn, pUpdate, pTabela, pValorChave, pLoja, TLinhasDaFila());
      } catch (const std::exception&) {
        // the id is lost with the acknowledgement: its error says why
      }
    }
    throw;
  }
}

// pConfirmado (when set) runs once the acknowledgement committed.
void Acknowledge(TDBConnection& pConn, const std::optional<TUpdate>& pUpdate,
                 const std::string& pTabela, const std::string& pValorChave, int pLoja,
                 const TLinhasDaFila& pLinhas, const std::string& pPrefix,
                 std::function<void()> pConfirmado = {}) {
  if (!pUpdate && pLinhas.Vazia()) return;  // nothing read, nothing to store
  // On Firebird an acknowledgement is a commit of its own: the send's writer can make it
  // while the next item goes out. Its failure is then that item's, logged with its row.
  if (TGravacaoEmParalelo* g = IsFirebird(pConn) ? Adiavel({&pConn}) : nullptr) {
    const std::shared_ptr<TGravacaoEmParalelo::TDesfecho> desfecho = g->NovoDesfecho();
    g->Agendar(TGravacaoEmParalelo::TVia::ERP, [g, &pConn, pUpdate, pTabela, pValorChave, pLoja,
                                                pLinhas, pPrefix, desfecho, pConfirmado] {
      try {
        Confirmar(pConn, pUpdate, pTabela, pValorChave, pLoja, pLinhas);
      } catch (const std::exception& e) {
        try {
          GravaLog(g->Loja(), false, g->IDTarefa(),
                   pPrefix + "Erro ao confirmar o envio de " + pTabela + " " + pValorChave + ": " +
                       e.what(),
                   nullptr, pLinhas.Primeira());
        } catch (...) {
          if (desfecho) g->Terminar(*desfecho, true);
          throw;
        }
        if (desfecho) g->Terminar(*desfecho, true);
        return;
      }
      if (pConfirmado) pConfirmado();
      if (desfecho) g->Terminar(*desfecho, false);
    });
    return;
  }
  try {
    Confirmar(pConn, pUpdate, pTabela, pValorChave, pLoja, pLinhas);
  } catch (const std::exception& e) {
    throw Exception(pPrefix + e.what());
  }
  if (pConfirmado) pConfirmado();
}

// An update of the store's id, run only when one is given.
std::optional<TUpdate> IdUpdate(const std::string& pTabela, const std::string& pColuna,
                                const std::string& pColunaChave, const std::string& pValue,
                                int64_t pKey) {
  if (pValue.empty()) return std::nullopt;
  return TUpdate{pTabela, pColuna, pColunaChave, pValue, pKey, "", "", "", true};
}

Variant IdOrNull(const std::string& pValue) { return pValue.empty() ? Variant() : Variant(pValue); }

}  // namespace

void CadastroEnviado(int64_t pProCod, TDBConnection& pConn,
                     const std::string& pB8_LOJAVIRTUAL_CODIGO_STRING, int CodigoLoja,
                     const TLinhasDaFila& pLinhas) {
  std::optional<TUpdate> update;
  if (CodigoLoja != 10 && CodigoLoja != 17)
    if ((update = IdUpdate("PRODUTO_LOJA", "AQ_LOJAVIRTUAL_CODIGO_STRING", "AQ_PROCOD",
                           pB8_LOJAVIRTUAL_CODIGO_STRING, pProCod))) {
      update->Extra =
          " and AQ_AK_ID = :LOJA and coalesce(AQ_LOJAVIRTUAL_CODIGO_STRING, '') <> :VALOR";
      // A product sent without a row for the store gets one, or its id would be lost and
      // the store would be asked to create it again.
      update->Existe = "AQ_PROCOD = :CHAVE and AQ_AK_ID = :LOJA";
      update->Insere =
          "Insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO_STRING) values "
          "(:CHAVE, :LOJA, :VALOR)";
    }
  // The hub's record of the product's creation goes once the ERP holds its id.
  std::function<void()> concluir;
  if (update)
    if (const TCriacoesNaLoja* c = TCriacoesNaLoja::ComRegistro(CodigoLoja, TTipoCriacao::Produto,
                                                                std::to_string(pProCod)))
      concluir = [base = c->Base(), item = c->Item(std::to_string(pProCod))] {
        TCriacoesNaLoja::ApagarQuandoConfirmado(*base, item);
      };
  Acknowledge(pConn, update, "CADPRO", std::to_string(pProCod), CodigoLoja, pLinhas, "",
              std::move(concluir));
}

void GravarIdDoGrupo(TDBConnection& pConn, int64_t pGruCod, int64_t pIdNaLoja) {
  RunInTransaction(pConn, [&] {
    TDBCommand cmd(&pConn);
    cmd.SetCommandText("Update CADGRU set B9_LOJA_ID = :B9_LOJA_ID where GRUCOD = :GRUCOD");
    cmd.SetParam("B9_LOJA_ID", pIdNaLoja);
    cmd.SetParam("GRUCOD", pGruCod);
    cmd.ExecuteCommand();
  });
}

void GravarIdDoSubGrupo(TDBConnection& pConn, int64_t pGruCod, int64_t pSubCod, int64_t pIdNaLoja) {
  RunInTransaction(pConn, [&] {
    TDBCommand cmd(&pConn);
    cmd.SetCommandText(
        "Update CADSUB set F1_LOJA_ID = :F1_LOJA_ID where SUBCOD = :SUBCOD and GRUCOD = :GRUCOD");
    cmd.SetParam("F1_LOJA_ID", pIdNaLoja);
    cmd.SetParam("SUBCOD", pSubCod);
    cmd.SetParam("GRUCOD", pGruCod);
    cmd.ExecuteCommand();
  });
}

void GrupoEnviado(int64_t pGruCod, TDBConnection& pConn, const std::string& pB9_LOJA_ID_STRING,
                  int CodigoLoja, const TLinhasDaFila& pLinhas) {
  Acknowledge(pConn, IdUpdate("CadGru", "B9_LOJA_ID_STRING", "GruCod", pB9_LOJA_ID_STRING, pGruCod),
              "CADGRU", std::to_string(pGruCod), CodigoLoja, pLinhas, "");
}

void SubGrupoEnviado(int64_t pSubCod, int64_t pGruCod, TDBConnection& pConn, int CodigoLoja,
                     const TLinhasDaFila& pLinhas) {
  Acknowledge(pConn, std::nullopt, "CADSUB",
              std::to_string(pGruCod) + "_" + std::to_string(pSubCod), CodigoLoja, pLinhas, "");
}

void EstoqueEnviado(int64_t pProCod, TDBConnection& pConn, int CodigoLoja,
                    const TLinhasDaFila& pLinhas) {
  Acknowledge(pConn, std::nullopt, "ESTOQUE", std::to_string(pProCod), CodigoLoja, pLinhas, "");
}

void FabricanteEnviado(int64_t pFabCod, TDBConnection& pConn, const std::string& pC1_LOJA_ID,
                       int CodigoLoja, const TLinhasDaFila& pLinhas) {
  Acknowledge(pConn, IdUpdate("CadFab", "C1_LOJA_ID", "FabCod", pC1_LOJA_ID, pFabCod), "CADFAB",
              std::to_string(pFabCod), CodigoLoja, pLinhas, "FabricanteEnviado --> ");
}

void CondicaoPgtoEnviada(int64_t pCndCod, TDBConnection& pConn,
                         const std::string& pD5_LOJAVIRUTAL_ID, int CodigoLoja,
                         const TLinhasDaFila& pLinhas) {
  Acknowledge(pConn, IdUpdate("CadCnd", "D5_LOJAVIRUTAL_ID", "CndCod", pD5_LOJAVIRUTAL_ID, pCndCod),
              "CADCND", std::to_string(pCndCod), CodigoLoja, pLinhas, "");
}

void VendedorEnviado(int64_t pVenCod, TDBConnection& pConn, const std::string& pB7_LOJAVIRTUAL_ID,
                     int CodigoLoja, const TLinhasDaFila& pLinhas) {
  Acknowledge(pConn, IdUpdate("CadVen", "B7_LOJAVIRTUAL_ID", "VenCod", pB7_LOJAVIRTUAL_ID, pVenCod),
              "CADVEN", std::to_string(pVenCod), CodigoLoja, pLinhas, "VendedorEnviado --> ");
}

void CarteiraEnviada(int64_t pCarCod, TDBConnection& pConn, const std::string& pD6_LOJA_ID,
                     int CodigoLoja, const TLinhasDaFila& pLinhas) {
  Acknowledge(pConn, IdUpdate("CadCar", "D6_LOJA_ID", "carcod", pD6_LOJA_ID, pCarCod), "CADCAR",
              std::to_string(pCarCod), CodigoLoja, pLinhas, "");
}

void ClienteEnviado(int64_t pCliCod, TDBConnection& pConn, const std::string& LojaId,
                    int CodigoLoja, const std::string& pTabela, const TLinhasDaFila& pLinhas) {
  Acknowledge(pConn, IdUpdate("CadCli", "A5_LOJA_ID", "CliCod", LojaId, pCliCod), pTabela,
              std::to_string(pCliCod), CodigoLoja, pLinhas, "");
}

void UsuarioEnviado(int64_t pID, TDBConnection& pConn, int CodigoLoja,
                    const TLinhasDaFila& pLinhas) {
  Acknowledge(pConn,
              TUpdate{"CadCli", "a5_usuario_loja_enviado", "CliCod", "S", pID, "", "", "", false},
              "CADCLI", std::to_string(pID), CodigoLoja, pLinhas, "");
}

void NotaFiEnviado(int64_t pNotaNum, const std::string& pA3_LOJA_ID, TDBConnection& pConn,
                   int CodigoLoja, const std::string& pNotaNum_Display,
                   const TLinhasDaFila& pLinhas) {
  Acknowledge(pConn,
              TUpdate{"NotaFi", "A3_LOJA_ID", "NotaNum", IdOrNull(pA3_LOJA_ID), pNotaNum, "", "",
                      "", !pA3_LOJA_ID.empty()},
              "NOTAFI", pNotaNum_Display, CodigoLoja, pLinhas, "");
}

void NotaFiEnviado(const std::string& pNotaNum, const std::string& pA3_LOJA_ID,
                   TDBConnection& pConn, int CodigoLoja, const std::string& pNotaNum_Display,
                   const TLinhasDaFila& pLinhas) {
  Acknowledge(pConn,
              TUpdate{"NotaFi", "A3_LOJA_ID", "NotaNum", IdOrNull(pA3_LOJA_ID), Variant(pNotaNum),
                      "", "", "", !pA3_LOJA_ID.empty()},
              "NOTAFI", pNotaNum_Display, CodigoLoja, pLinhas, "");
}

void DupRecEnviado(int64_t pDuprid, TDBConnection& pConn, const std::string& LojaId, int CodigoLoja,
                   const TLinhasDaFila& pLinhas) {
  Acknowledge(pConn,
              TUpdate{"DupRec", "E9_LOJA_ID", "DUPRID", IdOrNull(LojaId), pDuprid, "", "", "",
                      !LojaId.empty()},
              "DUPREC_ID", std::to_string(pDuprid), CodigoLoja, pLinhas, "");
}

void ChaveAcessoEnviada(const std::string& pNotaNumDisplay, TDBConnection& pConn, int CodigoLoja,
                        const TLinhasDaFila& pLinhas) {
  Acknowledge(pConn, std::nullopt, "CHNFE", pNotaNumDisplay, CodigoLoja, pLinhas, "");
}
