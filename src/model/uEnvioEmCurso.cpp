#include "model/uEnvioEmCurso.h"

#include <optional>
#include <string>
#include <utility>

#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uDatabaseError.h"
#include "data/uFactorySQL.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"

namespace {

thread_local TEnvioEmCurso* Escopo = nullptr;

constexpr const char* TipoProduto = "PRODUTO";

const std::string CriacaoDaTabela =
    "create table ENVIO_EM_CURSO (IDLOJA integer not null, TIPO varchar(20) not null, "
    "CODIGO bigint not null, IDTAREFA integer not null, ANEXO bigint not null, "
    "DESDE timestamp not null, "
    "constraint PK_ENVIO_EM_CURSO primary key (IDLOJA, TIPO, CODIGO))";

// Firebird's "violation of PRIMARY or UNIQUE KEY constraint" (isc_unique_key_violation,
// isc_no_dup).
bool ChaveRepetida(const EDatabaseError& e) {
  return e.HasCode(335544665) || e.HasCode(335544349) ||
         e.Kind() == TDatabaseErrorKind::LockConflict;
}

// The take and the re-read read nothing the send's pending writes change (its hold rows are
// counted in memory, its acknowledgements touch no product value): they need not wait for
// them, which would make every item wait for the last one's writes.
class TSemEspera {
public:
  TSemEspera() : FAnterior(DefinirAntesDaInstrucao(nullptr)) {}
  ~TSemEspera() { DefinirAntesDaInstrucao(FAnterior); }
  TSemEspera(const TSemEspera&) = delete;
  TSemEspera& operator=(const TSemEspera&) = delete;

private:
  IAntesDaInstrucao* FAnterior;
};

}  // namespace

TEnvioEmCurso::TEnvioEmCurso(TDBConnection& pLoja, int pIDLoja, int pIDTarefa,
                             TReleitura pReleitura)
    : FLoja(pLoja),
      FIDLoja(pIDLoja),
      FIDTarefa(pIDTarefa),
      FReleitura(std::move(pReleitura)),
      FAnterior(Escopo) {
  Escopo = this;
}

TEnvioEmCurso::~TEnvioEmCurso() {
  Escopo = FAnterior;
  std::vector<int64_t> linhas;
  {
    std::lock_guard lock(FMutex);
    for (const auto& [procod, n] : FPosses) linhas.push_back(procod);
    for (const int64_t procod : FPorSoltar) linhas.push_back(procod);
    FPosses.clear();
  }
  for (const int64_t procod : linhas) {
    try {
      TDBCommand cmd(&FLoja);
      cmd.SetCommandText("delete from ENVIO_EM_CURSO where IDLOJA = :LOJA and TIPO = :TIPO and "
                         "CODIGO = :CODIGO and IDTAREFA = :TAREFA");
      cmd.SetParam("LOJA", FIDLoja);
      cmd.SetParam("TIPO", TipoProduto);
      cmd.SetParam("CODIGO", procod);
      cmd.SetParam("TAREFA", FIDTarefa);
      FLoja.ExecuteOwnTransaction(cmd.BuildStatement());
    } catch (const std::exception&) {
      // Left to the end of this attachment: then any task takes the row over.
    }
  }
}

TEnvioEmCurso* TEnvioEmCurso::DestaThread() { return Escopo; }

bool TEnvioEmCurso::Inserir(int64_t pProCod) {
  TDBCommand cmd(&FLoja);
  cmd.SetCommandText("insert into ENVIO_EM_CURSO (IDLOJA, TIPO, CODIGO, IDTAREFA, ANEXO, DESDE) "
                     "values (:LOJA, :TIPO, :CODIGO, :TAREFA, current_connection, "
                     "current_timestamp)");
  cmd.SetParam("LOJA", FIDLoja);
  cmd.SetParam("TIPO", TipoProduto);
  cmd.SetParam("CODIGO", pProCod);
  cmd.SetParam("TAREFA", FIDTarefa);
  const TSQLStatement insere = cmd.BuildStatement();
  for (bool criada = false;; criada = true) {
    try {
      FLoja.ExecuteOwnTransaction(insere);
      return true;
    } catch (const EDatabaseError& e) {
      if (ChaveRepetida(e)) return false;
      if (!e.UnknownTable() || criada) throw;
    }
    TFactorySQL::CreateTableIfAbsent(FLoja, "ENVIO_EM_CURSO", CriacaoDaTabela,
                                     "Erro ao criar a tabela ENVIO_EM_CURSO: ");
  }
}

int TEnvioEmCurso::DonoVivo(int64_t pProCod) {
  // A transaction of its own: the monitoring tables show the attachments as they were when
  // it first read them.
  TTransacao transacao(FLoja);
  TDBCommand cmd(&FLoja);
  cmd.SetCommandText(
      "select e.IDTAREFA, e.ANEXO, (select count(*) from MON$ATTACHMENTS m where "
      "m.MON$ATTACHMENT_ID = e.ANEXO) as VIVO from ENVIO_EM_CURSO e where e.IDLOJA = :LOJA and "
      "e.TIPO = :TIPO and e.CODIGO = :CODIGO");
  cmd.SetParam("LOJA", FIDLoja);
  cmd.SetParam("TIPO", TipoProduto);
  cmd.SetParam("CODIGO", pProCod);
  const TDataPacket dono = cmd.ExecuteReader();
  if (dono.Rows.empty()) return 0;  // ended meanwhile
  if (dono.Value(0, "VIVO").AsInteger() > 0) {
    const int tarefa = dono.Value(0, "IDTAREFA").AsInteger();
    return tarefa != 0 ? tarefa : -1;
  }
  TDBCommand apaga(&FLoja);
  apaga.SetCommandText("delete from ENVIO_EM_CURSO where IDLOJA = :LOJA and TIPO = :TIPO and "
                       "CODIGO = :CODIGO and ANEXO = :ANEXO");
  apaga.SetParam("LOJA", FIDLoja);
  apaga.SetParam("TIPO", TipoProduto);
  apaga.SetParam("CODIGO", pProCod);
  apaga.SetParam("ANEXO", dono.Value(0, "ANEXO"));
  apaga.ExecuteWithoutCount();
  transacao.Commit();
  return 0;
}

bool TEnvioEmCurso::Tomar(int64_t pProCod, int& pDono) {
  std::lock_guard lock(FMutex);
  // An entry of a product this send holds already (queued twice): its hold goes on.
  if (const auto it = FPosses.find(pProCod); it != FPosses.end()) {
    ++it->second;
    return true;
  }
  // A row of a dead attachment is deleted and the insert tried again; two takers that
  // both found it dead: one of them gets it.
  for (int tentativa = 0; tentativa < 3; ++tentativa) {
    if (Inserir(pProCod)) {
      FPosses[pProCod] = 1;
      return true;
    }
    pDono = DonoVivo(pProCod);
    if (pDono != 0) return false;
  }
  pDono = -1;
  return false;
}

void TEnvioEmCurso::Soltar(int64_t pProCod) noexcept {
  std::lock_guard lock(FMutex);
  const auto it = FPosses.find(pProCod);
  if (it == FPosses.end() || --it->second > 0) return;
  FPosses.erase(it);
  try {
    TDBCommand cmd(&FLoja);
    cmd.SetCommandText("delete from ENVIO_EM_CURSO where IDLOJA = :LOJA and TIPO = :TIPO and "
                       "CODIGO = :CODIGO and IDTAREFA = :TAREFA");
    cmd.SetParam("LOJA", FIDLoja);
    cmd.SetParam("TIPO", TipoProduto);
    cmd.SetParam("CODIGO", pProCod);
    cmd.SetParam("TAREFA", FIDTarefa);
    FLoja.ExecuteOwnTransaction(cmd.BuildStatement());
  } catch (const std::exception&) {
    FPorSoltar.push_back(pProCod);
  }
}

void TEnvioEmCurso::Liberar(int64_t pProCod) noexcept {
  // After the writes asked so far: the item's acknowledgement and its line.
  if (TGravacaoEmParalelo* gravacao = TGravacaoEmParalelo::DestaThread()) {
    try {
      gravacao->Agendar(TGravacaoEmParalelo::TVia::ERP, [this, pProCod] { Soltar(pProCod); });
      return;
    } catch (const std::exception&) {
      // The send is stopping: the row goes at the scope's end, after its writes.
      std::lock_guard lock(FMutex);
      FPorSoltar.push_back(pProCod);
      return;
    }
  }
  Soltar(pProCod);
}

TPosseDoProduto::TPosseDoProduto(TProduto& pProduto)
    : FEscopo(TEnvioEmCurso::DestaThread()), FProCod(pProduto.ProCod) {
  if (!FEscopo) return;
  int dono = 0;
  {
    const TSemEspera semEspera;
    FTomada = FEscopo->Tomar(FProCod, dono);
    if (FTomada && FEscopo->FReleitura) {
      try {
        FEscopo->FReleitura(pProduto);
      } catch (...) {
        FEscopo->Liberar(FProCod);
        throw;
      }
    }
    FSegura = FTomada;
  }
  if (FTomada) return;
  GravaLog(FEscopo->FLoja, false, FEscopo->FIDTarefa,
           "Produto [" + pProduto.ProRef + "] [" + pProduto.ProNome +
               "] fica para a próxima execução: " +
               (dono > 0 ? "a tarefa " + std::to_string(dono) : std::string("outra tarefa")) +
               " está enviando este produto à loja " + std::to_string(FEscopo->FIDLoja));
}

TPosseDoProduto::~TPosseDoProduto() {
  if (FSegura) FEscopo->Liberar(FProCod);
}
