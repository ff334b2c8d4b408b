#include "model/uFuncoesERP.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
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
#include "model/uGravacaoEmParalelo.h"
#include "model/uLogTarefa.h"

// --- task log --------------------------------------------------------------------------

namespace {

// The ERP connection of the run this thread is executing (TConexoesDaExecucao).
thread_local TDBConnection* ErpDaExecucao = nullptr;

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

void MarcarErroNaFila(TDBConnection& pConnVORN, int64_t UpLoja_Id) {
  TDBCommand cmd(&pConnVORN);
  cmd.SetCommandText("Update UP_LOJA_VIRTUAL set COM_ERRO = 'S' where Id = :ID");
  cmd.SetParam("ID", UpLoja_Id);
  pConnVORN.ExecuteOwnTransaction(cmd.BuildStatement());
}

}  // namespace

TConexoesDaExecucao::TConexoesDaExecucao(TDBConnection* pConnVORN)
    : FAnterior(std::exchange(ErpDaExecucao, pConnVORN)) {}

TConexoesDaExecucao::~TConexoesDaExecucao() { ErpDaExecucao = FAnterior; }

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
               const std::string& MSG, const TStringStream* pArquivo, int64_t UpLoja_Id,
               TMascaraMensagem pMascara = TMascaraMensagem::Log) {
  const bool marcar = !OK && UpLoja_Id > 0;
  const auto marcarNaFila = [pConnVORN, UpLoja_Id] {
    if (!pConnVORN) throw Exception("Conexão com o ERP não disponível para marcar o erro da fila");
    MarcarErroNaFila(*pConnVORN, UpLoja_Id);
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
  // With Insere: a select (with :CHAVE) of the parent row whose lock serialises the insert.
  std::string Trava;
};

// " and ID in (?, ...)" over the rows read, with pMarca for each id.
std::string CondicaoDasLinhas(const TLinhasDaFila& pLinhas, const std::string& pMarca) {
  std::string s = " and ID in (";
  for (size_t i = 0; i < pLinhas.Ids().size(); ++i) {
    if (i) s += ", ";
    s += pMarca == "?" ? "?" : pMarca + std::to_string(i);
  }
  return s + ")";
}

// On Firebird the update and the deletion are one statement, committed by the server as it
// ends: one round trip, and still all or nothing.
void AcknowledgeInOneStatement(TDBConnection& pConn, const std::optional<TUpdate>& pUpdate,
                               const std::string& pTabela, const std::string& pValorChave,
                               int pLoja, const TLinhasDaFila& pLinhas) {
  TSQLStatement s;
  s.CountRows = false;
  if (!pUpdate) {
    s.Text = "Delete From UP_LOJA_VIRTUAL Where TABELA = ? and VALOR_CHAVE = ? and AN_AK_ID = ?" +
             CondicaoDasLinhas(pLinhas, "?");
    s.Params.emplace_back(pTabela);
    s.Params.emplace_back(pValorChave);
    s.Params.emplace_back(pLoja);
    for (int64_t id : pLinhas.Ids()) s.Params.emplace_back(id);
  } else {
    const TUpdate& u = *pUpdate;
    std::string parametros;
    for (size_t i = 0; i < pLinhas.Ids().size(); ++i)
      parametros += ", ID" + std::to_string(i) + " bigint = ?";
    s.Text = "execute block (VALOR type of column " + u.Tabela + "." + u.Coluna +
             " = ?, CHAVE type of column " + u.Tabela + "." + u.ColunaChave +
             " = ?, LOJA integer = ?, TABELA type of column UP_LOJA_VIRTUAL.TABELA = ?, "
             "VALOR_CHAVE type of column UP_LOJA_VIRTUAL.VALOR_CHAVE = ?" +
             parametros + ") as " + (u.Trava.empty() ? "" : "declare TRAVA integer; ") +
             "begin Update " + u.Tabela + " set " + u.Coluna + " = :VALOR where " + u.ColunaChave +
             " = :CHAVE" + u.Extra + ";";
    if (!u.Insere.empty()) {
      // The row is made under the lock of Trava's row, looked for again once it is held:
      // two acknowledgements at once would each see none and make one.
      const std::string naoExiste =
          "not exists (select 1 from " + u.Tabela + " where " + u.Existe + ")";
      s.Text += " if (" + naoExiste + ") then begin ";
      if (!u.Trava.empty()) s.Text += "for " + u.Trava + " with lock into :TRAVA do begin end ";
      s.Text += "if (" + naoExiste + ") then " + u.Insere + "; end";
    }
    if (!pLinhas.Vazia())
      s.Text += " Delete From UP_LOJA_VIRTUAL Where TABELA = :TABELA and VALOR_CHAVE = "
                ":VALOR_CHAVE and AN_AK_ID = :LOJA" +
                CondicaoDasLinhas(pLinhas, ":ID") + ";";
    s.Text += " end";
    s.Params.push_back(u.Value);
    s.Params.push_back(u.Key);
    s.Params.emplace_back(pLoja);
    s.Params.emplace_back(pTabela);
    s.Params.emplace_back(pValorChave);
    for (int64_t id : pLinhas.Ids()) s.Params.emplace_back(id);
  }
  s.OriginalText = s.Text;
  // A lock conflict is another acknowledgement making the same row: once it has committed,
  // the next try finds the row and updates it.
  for (int tentativa = 1;; ++tentativa) {
    try {
      pConn.ExecuteOwnTransaction(s);
      return;
    } catch (const EDatabaseError& e) {
      if (e.Kind() != TDatabaseErrorKind::LockConflict || tentativa == 3) throw;
    }
  }
}

void Acknowledge(TDBConnection& pConn, const std::optional<TUpdate>& pUpdate,
                 const std::string& pTabela, const std::string& pValorChave, int pLoja,
                 const TLinhasDaFila& pLinhas, const std::string& pPrefix) {
  if (!pUpdate && pLinhas.Vazia()) return;  // nothing read, nothing to store
  // On Firebird an acknowledgement is a commit of its own: the send's writer can make it
  // while the next item goes out. Its failure is then that item's, logged with its row.
  if (TGravacaoEmParalelo* g = IsFirebird(pConn) ? Adiavel({&pConn}) : nullptr) {
    const std::shared_ptr<TGravacaoEmParalelo::TDesfecho> desfecho = g->NovoDesfecho();
    g->Agendar(TGravacaoEmParalelo::TVia::ERP,
               [g, &pConn, pUpdate, pTabela, pValorChave, pLoja, pLinhas, pPrefix, desfecho] {
                 try {
                   AcknowledgeInOneStatement(pConn, pUpdate, pTabela, pValorChave, pLoja, pLinhas);
                 } catch (const std::exception& e) {
                   try {
                     GravaLog(g->Loja(), false, g->IDTarefa(),
                              pPrefix + "Erro ao confirmar o envio de " + pTabela + " " +
                                  pValorChave + ": " + e.what(),
                              nullptr, pLinhas.Primeira());
                   } catch (...) {
                     if (desfecho) g->Terminar(*desfecho, true);
                     throw;
                   }
                   if (desfecho) g->Terminar(*desfecho, true);
                   return;
                 }
                 if (desfecho) g->Terminar(*desfecho, false);
               });
    return;
  }
  try {
    if (IsFirebird(pConn)) {
      AcknowledgeInOneStatement(pConn, pUpdate, pTabela, pValorChave, pLoja, pLinhas);
      return;
    }
    // The counts are not needed: a row already gone is no error here.
    auto run = [](TDBCommand& pCmd) { pCmd.ExecuteWithoutCount(); };
    RunInTransaction(pConn, [&] {
      if (pUpdate) {
        TDBCommand cmd(&pConn);
        cmd.SetCommandText("Update " + pUpdate->Tabela + " set " + pUpdate->Coluna +
                           " = :VALOR where " + pUpdate->ColunaChave + " = :CHAVE" +
                           pUpdate->Extra);
        cmd.SetParam("VALOR", pUpdate->Value);
        cmd.SetParam("CHAVE", pUpdate->Key);
        if (pUpdate->Extra.find(":LOJA") != std::string::npos) cmd.SetParam("LOJA", pLoja);
        run(cmd);
        if (!pUpdate->Insere.empty()) {
          TDBCommand existe(&pConn);
          existe.SetCommandText("Select count(*) From " + pUpdate->Tabela + " Where " +
                                pUpdate->Existe);
          existe.SetParam("CHAVE", pUpdate->Key);
          existe.SetParam("LOJA", pLoja);
          if (existe.ExecuteReader().Rows.at(0)[0].AsInteger() == 0) {
            TDBCommand insere(&pConn);
            insere.SetCommandText(pUpdate->Insere);
            insere.SetParam("VALOR", pUpdate->Value);
            insere.SetParam("CHAVE", pUpdate->Key);
            insere.SetParam("LOJA", pLoja);
            run(insere);
          }
        }
      }
      if (pLinhas.Vazia()) return;
      TDBCommand del(&pConn);
      del.SetCommandText(
          "Delete From UP_LOJA_VIRTUAL Where TABELA = :TABELA and VALOR_CHAVE = :CHAVE and "
          "AN_AK_ID = :LOJA" +
          CondicaoDasLinhas(pLinhas, ":UPLOJA_ID"));
      del.SetParam("TABELA", pTabela);
      del.SetParam("CHAVE", pValorChave);
      del.SetParam("LOJA", pLoja);
      for (size_t i = 0; i < pLinhas.Ids().size(); ++i)
        del.SetParam("UPLOJA_ID" + std::to_string(i), pLinhas.Ids()[i]);
      run(del);
    });
  } catch (const std::exception& e) {
    throw Exception(pPrefix + e.what());
  }
}

// An id update, run only when the store-side id is given.
std::optional<TUpdate> IdUpdate(const std::string& pTabela, const std::string& pColuna,
                                const std::string& pColunaChave, const std::string& pValue,
                                int64_t pKey) {
  if (pValue.empty()) return std::nullopt;
  return TUpdate{pTabela, pColuna, pColunaChave, pValue, pKey, "", "", "", ""};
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
      update->Trava = "select PROCOD from CADPRO where PROCOD = :CHAVE";
    }
  Acknowledge(pConn, update, "CADPRO", std::to_string(pProCod), CodigoLoja, pLinhas, "");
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
              TUpdate{"CadCli", "a5_usuario_loja_enviado", "CliCod", "S", pID, "", "", "", ""},
              "CADCLI", std::to_string(pID), CodigoLoja, pLinhas, "");
}

void NotaFiEnviado(int64_t pNotaNum, const std::string& pA3_LOJA_ID, TDBConnection& pConn,
                   int CodigoLoja, const std::string& pNotaNum_Display,
                   const TLinhasDaFila& pLinhas) {
  Acknowledge(
      pConn,
      TUpdate{"NotaFi", "A3_LOJA_ID", "NotaNum", IdOrNull(pA3_LOJA_ID), pNotaNum, "", "", "", ""},
      "NOTAFI", pNotaNum_Display, CodigoLoja, pLinhas, "");
}

void NotaFiEnviado(const std::string& pNotaNum, const std::string& pA3_LOJA_ID,
                   TDBConnection& pConn, int CodigoLoja, const std::string& pNotaNum_Display,
                   const TLinhasDaFila& pLinhas) {
  Acknowledge(pConn,
              TUpdate{"NotaFi", "A3_LOJA_ID", "NotaNum", IdOrNull(pA3_LOJA_ID), Variant(pNotaNum),
                      "", "", "", ""},
              "NOTAFI", pNotaNum_Display, CodigoLoja, pLinhas, "");
}

void DupRecEnviado(int64_t pDuprid, TDBConnection& pConn, const std::string& LojaId, int CodigoLoja,
                   const TLinhasDaFila& pLinhas) {
  Acknowledge(pConn,
              TUpdate{"DupRec", "E9_LOJA_ID", "DUPRID", IdOrNull(LojaId), pDuprid, "", "", "", ""},
              "DUPREC_ID", std::to_string(pDuprid), CodigoLoja, pLinhas, "");
}

void ChaveAcessoEnviada(const std::string& pNotaNumDisplay, TDBConnection& pConn, int CodigoLoja,
                        const TLinhasDaFila& pLinhas) {
  Acknowledge(pConn, std::nullopt, "CHNFE", pNotaNumDisplay, CodigoLoja, pLinhas, "");
}
