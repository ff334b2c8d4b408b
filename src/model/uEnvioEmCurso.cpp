#include "model/uEnvioEmCurso.h"

#include <algorithm>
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
                             TReleitura pReleitura, std::vector<int64_t> pOrdem)
    : FLoja(pLoja),
      FIDLoja(pIDLoja),
      FIDTarefa(pIDTarefa),
      FReleitura(std::move(pReleitura)),
      FOrdem(std::move(pOrdem)),
      FAnterior(Escopo) {
  Escopo = this;
}

TEnvioEmCurso::~TEnvioEmCurso() {
  Escopo = FAnterior;
  std::vector<int64_t> linhas;
  {
    std::lock_guard lock(FMutex);
    linhas.assign(FLinhas.begin(), FLinhas.end());
  }
  Apagar(linhas);
}

TEnvioEmCurso* TEnvioEmCurso::DestaThread() { return Escopo; }

bool TEnvioEmCurso::Apagar(const std::vector<int64_t>& pCodigos) noexcept {
  bool todas = true;
  for (size_t i = 0; i < pCodigos.size(); i += PossesAdiante) {
    const size_t n = std::min(PossesAdiante, pCodigos.size() - i);
    std::string lista;
    std::vector<Variant> params{FIDLoja, std::string(TipoProduto), FIDTarefa};
    for (size_t j = 0; j < n; ++j) {
      lista += j ? ", ?" : "?";
      params.emplace_back(pCodigos[i + j]);
    }
    try {
      FLoja.ExecuteOwnTransaction(
          {"delete from ENVIO_EM_CURSO where IDLOJA = ? and TIPO = ? and IDTAREFA = ? and "
           "CODIGO in (" +
               lista + ")",
           std::move(params), "delete from ENVIO_EM_CURSO", false});
    } catch (const std::exception&) {
      todas = false;
    }
  }
  return todas;
}

void TEnvioEmCurso::Soltas(const std::vector<int64_t>& pCodigos) noexcept {
  // Rows that could not be deleted stay listed: tried again at the scope's end, else left
  // to the end of this attachment, when any task takes them over.
  if (!Apagar(pCodigos)) return;
  std::lock_guard lock(FMutex);
  for (const int64_t c : pCodigos) FLinhas.erase(c);
}

std::set<int64_t> TEnvioEmCurso::Inserir(const std::vector<int64_t>& pCodigos) {
  // One statement for the window: each row that another send holds is left out.
  std::string parametros = "L integer = ?, T varchar(20) = ?, TAREFA integer = ?";
  std::string retornos, corpo;
  std::vector<Variant> params{FIDLoja, std::string(TipoProduto), FIDTarefa};
  for (size_t i = 0; i < pCodigos.size(); ++i) {
    const std::string n = std::to_string(i);
    parametros += ", C" + n + " bigint = ?";
    retornos += (i ? ", R" : "R") + n + " smallint";
    corpo += "R" + n +
             " = 0; begin insert into ENVIO_EM_CURSO (IDLOJA, TIPO, CODIGO, IDTAREFA, "
             "ANEXO, DESDE) values (:L, :T, :C" +
             n +
             ", :TAREFA, current_connection, "
             "current_timestamp); R" +
             n + " = 1; when any do R" + n + " = 0; end ";
    params.emplace_back(pCodigos[i]);
  }
  TSQLStatement insere{"execute block (" + parametros + ") returns (" + retornos + ") as begin " +
                           corpo + "suspend; end",
                       std::move(params), "insert into ENVIO_EM_CURSO"};
  insere.OneRow = true;
  for (bool criada = false;; criada = true) {
    try {
      const TDataPacket r = FLoja.QueryOwnTransaction(insere);
      std::set<int64_t> feitas;
      for (size_t i = 0; i < pCodigos.size() && !r.Rows.empty(); ++i)
        if (r.Rows[0][i].AsInteger() == 1) feitas.insert(pCodigos[i]);
      return feitas;
    } catch (const EDatabaseError& e) {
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

std::vector<int64_t> TEnvioEmCurso::ProximaJanela(int64_t pProCod) {
  std::vector<int64_t> janela{pProCod};
  size_t i = FCursor;
  while (i < FOrdem.size() && FOrdem[i] != pProCod) ++i;
  if (i == FOrdem.size()) {
    i = 0;
    while (i < FOrdem.size() && FOrdem[i] != pProCod) ++i;
  }
  if (i == FOrdem.size()) return janela;  // not of the list: itself only
  FCursor = i + 1;
  for (size_t j = i + 1; j < FOrdem.size() && janela.size() < PossesAdiante; ++j)
    if (!FLinhas.count(FOrdem[j]) &&
        std::find(janela.begin(), janela.end(), FOrdem[j]) == janela.end())
      janela.push_back(FOrdem[j]);
  return janela;
}

void TEnvioEmCurso::FecharJanela() {
  if (FJanela.empty()) return;
  TJanelaFechada fechada{std::move(FJanela), 0};
  FJanela.clear();
  for (const int64_t c : fechada.Linhas)
    if (const auto it = FPosses.find(c); it != FPosses.end()) ++fechada.EmUso;
  if (fechada.EmUso > 0) {
    FFechadas.push_back(std::move(fechada));
    return;
  }
  // None in use: after the writes asked so far (the items' acknowledgements).
  if (TGravacaoEmParalelo* gravacao = TGravacaoEmParalelo::DestaThread()) {
    try {
      gravacao->Agendar(TGravacaoEmParalelo::TVia::ERP,
                        [this, linhas = fechada.Linhas] { Soltas(linhas); });
      return;
    } catch (const std::exception&) {
      return;  // the send is stopping: the rows go at the scope's end
    }
  }
  if (Apagar(fechada.Linhas))
    for (const int64_t c : fechada.Linhas) FLinhas.erase(c);
}

bool TEnvioEmCurso::Tomar(int64_t pProCod, int& pDono) {
  std::lock_guard lock(FMutex);
  // A product of a window this send holds, or queued twice: its hold goes on.
  if (FLinhas.count(pProCod)) {
    ++FPosses[pProCod];
    return true;
  }
  FecharJanela();
  const std::vector<int64_t> janela = ProximaJanela(pProCod);
  const std::set<int64_t> feitas = Inserir(janela);
  for (const int64_t c : janela)
    if (feitas.count(c)) {
      FLinhas.insert(c);
      FJanela.push_back(c);
    }
  if (!feitas.count(pProCod)) {
    // Held: by a live send, or by a dead one's row, which is deleted and taken again; two
    // takers that both found it dead: one of them gets it.
    bool tomada = false;
    for (int tentativa = 0; tentativa < 3 && !tomada; ++tentativa) {
      pDono = DonoVivo(pProCod);
      if (pDono != 0) return false;
      tomada = Inserir({pProCod}).count(pProCod) > 0;
    }
    if (!tomada) {
      pDono = -1;
      return false;
    }
    FLinhas.insert(pProCod);
    FJanela.push_back(pProCod);
  }
  ++FPosses[pProCod];
  return true;
}

void TEnvioEmCurso::Soltar(int64_t pProCod) noexcept {
  std::vector<int64_t> linhas;
  {
    std::lock_guard lock(FMutex);
    const auto it = FPosses.find(pProCod);
    if (it == FPosses.end() || --it->second > 0) return;
    FPosses.erase(it);
    // A closed window goes with the last of its items in use.
    for (auto f = FFechadas.begin(); f != FFechadas.end(); ++f)
      if (std::find(f->Linhas.begin(), f->Linhas.end(), pProCod) != f->Linhas.end()) {
        if (--f->EmUso == 0) {
          linhas = std::move(f->Linhas);
          FFechadas.erase(f);
        }
        break;
      }
  }
  if (!linhas.empty()) Soltas(linhas);
}

void TEnvioEmCurso::Liberar(int64_t pProCod) noexcept {
  // After the writes asked so far: the item's acknowledgement and its line.
  if (TGravacaoEmParalelo* gravacao = TGravacaoEmParalelo::DestaThread()) {
    try {
      gravacao->Agendar(TGravacaoEmParalelo::TVia::ERP, [this, pProCod] { Soltar(pProCod); });
      return;
    } catch (const std::exception&) {
      return;  // the send is stopping: the row goes at the scope's end, after its writes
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
