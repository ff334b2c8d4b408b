#include "model/uLogTarefa.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "common/uIniFile.h"
#include "common/uMascaraSegredos.h"
#include "data/uClientDataSet.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uFactorySQL.h"

namespace {

constexpr const char* FimDuracao = "Fim, Duração de";

// LogTarefa.MENSAGEM holds this many characters.
constexpr size_t TamanhoMensagem = 4000;

enum TNivel { tlNenhum = 0, tlErros = 1, tlTudo = 2, tlTempoDuracao = 3 };

// Levels read once by a run, by task id, for the entries of this thread.
thread_local std::map<int, int> NiveisDaExecucao;

int LerNivel(TDBConnection& pConn, int pTarefa) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText("Select TipoLog From Tarefa Where IDTarefa = :ID");
  cmd->SetParam("ID", pTarefa);
  const TDataPacket p = cmd->ExecuteReader();
  if (p.Rows.empty()) return tlNenhum;
  // No stored level is the task's default, as the task record reads it: everything.
  return p.Rows[0][0].IsNull() ? tlTudo : p.Rows[0][0].AsInteger();
}

// The first pMaximo characters of UTF-8 text, never cutting one in two.
std::string Cortar(const std::string& pTexto, size_t pMaximo) {
  size_t caracteres = 0;
  for (size_t i = 0; i < pTexto.size(); ++i) {
    const bool inicio = (static_cast<unsigned char>(pTexto[i]) & 0xC0) != 0x80;
    if (inicio && caracteres++ == pMaximo) return pTexto.substr(0, i);
  }
  return pTexto;
}

bool Escreve(int pNivel, bool pOK, const std::string& pMensagem) {
  return !(pNivel == tlNenhum || (pNivel == tlErros && pOK) ||
           (pNivel == tlTempoDuracao && pMensagem.find(FimDuracao) == std::string::npos));
}

}  // namespace

// One writer thread for the entries of one run: an entry is written while the run goes on
// with its next step, and the next entry waits for it, so at most one is ever unwritten.
class TLogEmSegundoPlano::TEscritor {
public:
  explicit TEscritor(TDBConnection& pConn) : FConn(pConn), FThread([this] { Rodar(); }) {}

  ~TEscritor() {
    {
      std::unique_lock lock(FMutex);
      FLivre.wait(lock, [this] { return FFila.empty() && !FEscrevendo; });
      FFim = true;
    }
    FTem.notify_all();
    FThread.join();
  }

  TDBConnection& Conn() const { return FConn; }

  void Entregar(int pNivel, const TLogTarefa& pEntrada) {
    TPendente p;
    p.Nivel = pNivel;
    p.Tarefa = pEntrada.Tarefa();
    p.UpLojaId = pEntrada.UPLOJA_ID();
    p.OK = pEntrada.OK();
    p.Mensagem = pEntrada.Menssagem();
    p.Data = pEntrada.Data();
    p.Hora = pEntrada.Hora();
    if (pEntrada.Arquivo()) p.Arquivo = *pEntrada.Arquivo();
    std::unique_lock lock(FMutex);
    FLivre.wait(lock, [this] { return FFila.size() < kFilaMaxima; });
    FFila.push_back(std::move(p));
    FTem.notify_all();
  }

private:
  struct TPendente {
    int Nivel = 0, Tarefa = 0;
    int64_t UpLojaId = 0;
    bool OK = false;
    std::string Mensagem;
    TDate Data;
    TTime Hora;
    std::optional<TStringStream> Arquivo;
  };

  void Rodar() {
    FConn.KeepStatements(true);
    for (;;) {
      std::unique_lock lock(FMutex);
      FTem.wait(lock, [this] { return !FFila.empty() || FFim; });
      if (FFila.empty()) break;
      TPendente p = std::move(FFila.front());
      FFila.pop_front();
      FEscrevendo = true;
      FLivre.notify_all();
      lock.unlock();
      try {
        // The run's level, as the caller read it.
        NiveisDaExecucao[p.Tarefa] = p.Nivel;
        TLogTarefa entrada(p.Tarefa, p.UpLojaId, &FConn);
        entrada.SetData(p.Data);
        entrada.SetHora(p.Hora);
        entrada.SetOK(p.OK);
        entrada.SetMenssagem(p.Mensagem);
        entrada.SetArquivo(p.Arquivo ? &*p.Arquivo : nullptr);
        entrada.Salvar();  // writes the fallback block itself when the entry fails
      } catch (const std::exception& e) {
        GravarErroLog(p.Tarefa, p.UpLojaId, p.Mensagem, e.what());
      }
      lock.lock();
      FEscrevendo = false;
      FLivre.notify_all();
    }
    FConn.KeepStatements(false);
  }

  TDBConnection& FConn;
  std::mutex FMutex;
  std::condition_variable FTem, FLivre;
  // A few entries may wait, so the caller rarely waits for a commit; still in order.
  static constexpr size_t kFilaMaxima = 16;
  std::deque<TPendente> FFila;
  bool FEscrevendo = false;
  bool FFim = false;
  std::thread FThread;  // last: starts once the rest is ready
};

namespace {
thread_local TLogEmSegundoPlano::TEscritor* EscritorDaThread = nullptr;
}  // namespace

TLogEmSegundoPlano::TLogEmSegundoPlano(TDBConnection& pConn) : FAnterior(EscritorDaThread) {
  try {
    FEscritor = std::make_unique<TEscritor>(pConn);
    EscritorDaThread = FEscritor.get();
  } catch (const std::exception&) {
    // No thread to be had: entries are written in place.
  }
}

TLogEmSegundoPlano::~TLogEmSegundoPlano() {
  EscritorDaThread = FAnterior;
  FEscritor.reset();  // writes what is still pending
}

TNivelLogDaExecucao::TNivelLogDaExecucao(TDBConnection& pConn, int pTarefa) : FTarefa(pTarefa) {
  const auto it = NiveisDaExecucao.find(pTarefa);
  if (it != NiveisDaExecucao.end()) FAnterior = it->second;
  try {
    NiveisDaExecucao[pTarefa] = LerNivel(pConn, pTarefa);
  } catch (const std::exception&) {
    // Each entry reads it then, and reports what fails.
    NiveisDaExecucao.erase(pTarefa);
  }
}

TNivelLogDaExecucao::~TNivelLogDaExecucao() {
  if (FAnterior)
    NiveisDaExecucao[FTarefa] = *FAnterior;
  else
    NiveisDaExecucao.erase(FTarefa);
}

TLogTarefa::TLogTarefa(int pTarefa, int64_t pUpLoja_Id, TDBConnection* pConn)
    : FConn(pConn), FTarefa(pTarefa), FUPLOJA_ID(pUpLoja_Id) {
  const TDateTime now = Now();
  FData = DateOf(now);
  FHora = TimeOf(now);
  FOK = false;
}

int ContarLogTarefa(TDBConnection& pConn, int pTarefa) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText("Select count(*) From LogTarefa Where IDTarefa = :ID");
  cmd->SetParam("ID", pTarefa);
  return cmd->ExecuteReader().Rows.at(0).at(0).AsInteger();
}

void GravarErroLog(int pTarefa, int64_t pUpLoja_Id, const std::string& pMensagem,
                   const std::string& pErro) {
  static std::mutex fileMutex;
  try {
    const auto path = std::filesystem::path(ProgramFolder()) / "erroLog.txt";
    std::lock_guard lock(fileMutex);
    const bool isNew = !std::filesystem::exists(path);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) return;
    if (isNew) out << "\xEF\xBB\xBF";
    const std::string stars(73, '*');
    out << "\r\n" << stars << "\r\n";
    out << "*[" << FormatDateTime("dd/mm/yyyy hh:nn:ss", Now())
        << "] Falha ao salvar log da tarefa " << pTarefa << "\r\n";
    if (pUpLoja_Id > 0) out << "*         Up_Loja_Id: [" << pUpLoja_Id << "]\r\n";
    out << "*         Mensagem que deveria ter gravado: " << MascararSegredos(pMensagem) << "\r\n";
    out << "*         Erro inesperado: [" << MascararSegredos(pErro) << "]\r\n";
    out << stars << "\r\n";
  } catch (...) {
  }
}

void TLogTarefa::Salvar() {
  if (EscritorDaThread && &EscritorDaThread->Conn() == FConn) {
    const auto conhecido = NiveisDaExecucao.find(FTarefa);
    if (conhecido != NiveisDaExecucao.end()) {
      if (Escreve(conhecido->second, FOK, FMenssagem))
        EscritorDaThread->Entregar(conhecido->second, *this);
      return;
    }
  }
  // The level is read in the transaction that writes the entry (read committed, so it is
  // the stored level all the same), and the key is drawn in it: one commit per entry.
  try {
    TTransacao transacao(*FConn);
    const auto conhecido = NiveisDaExecucao.find(FTarefa);
    const int nivel =
        conhecido != NiveisDaExecucao.end() ? conhecido->second : LerNivel(*FConn, FTarefa);
    const bool escrever = Escreve(nivel, FOK, FMenssagem);
    if (!escrever) {
      transacao.Commit();
      return;
    }
    // A message longer than its column is cut to fit; the whole text then goes in the
    // attachment, when the entry has none of its own.
    const std::string completa = MascararSegredos(FMenssagem);
    const std::string mensagem = Cortar(completa, TamanhoMensagem);
    std::optional<TStringStream> anexoDaMensagem;
    const TStringStream* arquivo = FArquivo;
    if (!arquivo && mensagem.size() < completa.size())
      arquivo = &anexoDaMensagem.emplace(TStringStream{completa});
    if (FID <= 0) {
      // A new entry: always a row of its own, even where a row with key 0 exists.
      FID = TFactorySQL::GetID("LOGTAREFA", "IDLOG", *FConn, true);
      ICommandPtr ins = FConn->CreateCommand();
      ins->SetCommandText(
          "Insert Into LogTarefa (IDLOG, DATA, HORA, OK, IDTAREFA, MENSAGEM, ARQUIVO, UPLOJA_ID) "
          "Values (:IDLOG, :DATA, :HORA, :OK, :IDTAREFA, :MENSAGEM, :ARQUIVO, :UPLOJA_ID)");
      ins->SetParam("IDLOG", FID);
      ins->SetParam("DATA", Variant(FData));
      ins->SetParam("HORA", Variant(FHora));
      ins->SetParam("OK", FOK ? "S" : "N");
      ins->SetParam("IDTAREFA", FTarefa);
      ins->SetParam("MENSAGEM", mensagem);
      ins->SetParam("ARQUIVO", arquivo ? Variant(TBytes(arquivo->DataString.begin(),
                                                        arquivo->DataString.end()))
                                       : Variant());
      ins->SetParam("UPLOJA_ID", FUPLOJA_ID > 0 ? Variant(FUPLOJA_ID) : Variant());
      ins->ExecuteCommand();
      transacao.Commit();
      return;
    }
    auto cds = FConn->CreateCommand()->GetClientDataSet(TUpdateMode::upWhereAll);
    cds->SetCommandText("Select * From LogTarefa Where IDLog = :IDLOG");
    cds->SetParam("IDLOG", FID);
    cds->SetUpdateTable("LOGTAREFA");
    cds->SetKeyFields("IDLOG");
    cds->Open();
    if (!cds->IsEmpty()) {
      cds->Edit();
    } else {
      cds->Append();
      FID = TFactorySQL::GetID("LOGTAREFA", "IDLOG", *FConn, true);
      cds->FieldByName("IDLOG").SetValue(FID);
    }
    cds->FieldByName("DATA").SetValue(FData);
    cds->FieldByName("HORA").SetValue(FHora);
    cds->FieldByName("OK").SetValue(FOK ? "S" : "N");
    cds->FieldByName("IDTAREFA").SetValue(FTarefa);
    cds->FieldByName("MENSAGEM").SetValue(mensagem);
    if (arquivo)
      cds->FieldByName("ARQUIVO").SetValue(
          TBytes(arquivo->DataString.begin(), arquivo->DataString.end()));
    if (FUPLOJA_ID > 0) cds->FieldByName("UPLOJA_ID").SetValue(FUPLOJA_ID);
    cds->Post();
    cds->ApplyUpdates(0);
    transacao.Commit();
  } catch (const std::exception& e) {
    // The transaction was rolled back on leaving the block.
    GravarErroLog(FTarefa, FUPLOJA_ID, FMenssagem, e.what());
  }
}
