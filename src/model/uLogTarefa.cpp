#include "model/uLogTarefa.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>

#include "common/uCharset.h"
#include "common/uIniFile.h"
#include "common/uMascaraSegredos.h"
#include "data/uClientDataSet.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uDatabaseError.h"
#include "data/uFactorySQL.h"

namespace {

constexpr const char* FimDuracao = "Fim, Duração de";

// LogTarefa.MENSAGEM holds this many characters where its database cannot tell.
constexpr size_t TamanhoMensagemPadrao = 4000;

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

// The entry's text as stored: the message masked and cut to fit its column; a cut message
// goes in the attachment, when the entry has none of its own. Attachments and long
// messages are masked and bounded (TextoLimitado): a platform that fails every item with a
// huge answer cannot grow the log by megabytes per entry.
struct TTextoGravado {
  std::string Mensagem;
  Variant Arquivo;  // bytes, or NULL
};

// Every text stored or written by the log is UTF-8, whatever a platform answered (a Latin-1
// error page): the database would refuse the row otherwise. Made so before it is masked, so a
// secret the page spells in Latin-1 is masked too.
std::string MascaradoUtf8(std::string_view pTexto) { return MascararSegredos(TextoUtf8(pTexto)); }

// The message masked and bounded as pMascara says, before any cut to its column.
std::string MensagemMascarada(const std::string& pMensagem, TMascaraMensagem pMascara) {
  if (pMascara == TMascaraMensagem::Log) return TextoLimitado(pMensagem, MascaradoUtf8);
  // The connector's pass, then the log's where the first masked something (over the same
  // text it would mask nothing more); bounded first, so a huge message costs what a small
  // one does.
  return TextoLimitado(pMensagem, [](std::string_view pTexto) {
    const std::string texto = TextoUtf8(pTexto);
    std::string doConector = MascararSegredos(texto);
    return doConector == texto ? doConector : MascararSegredos(doConector);
  });
}

TTextoGravado TextoGravado(const std::string& pMensagem, TMascaraMensagem pMascara,
                           const TStringStream* pArquivo, size_t pLargura) {
  const std::string completa = MensagemMascarada(pMensagem, pMascara);
  TTextoGravado t{Cortar(completa, pLargura), Variant()};
  // An attachment's members named like secrets may be data (an invoice's "key"): only the
  // known secret values are masked in it.
  const std::string anexo = pArquivo
                                ? TextoLimitado(pArquivo->DataString,
                                                [](std::string_view pTexto) {
                                                  return MascararValoresSecretos(TextoUtf8(pTexto));
                                                })
                            : t.Mensagem.size() < completa.size() ? completa
                                                                  : std::string();
  if (pArquivo || !anexo.empty()) t.Arquivo = TBytes(anexo.begin(), anexo.end());
  return t;
}

// Bytes of the database's refusal that the note of an entry written without its attachment
// quotes.
constexpr size_t TamanhoMotivoSemAnexo = 300;

// The entry as written again when the database refused it with its attachment: no
// attachment, and a note saying so (with the refusal) at the end of the message, within its
// column.
TTextoGravado SemAnexo(const TTextoGravado& pTexto, const std::string& pErro, size_t pLargura) {
  const std::string nota = "\r\n[anexo não gravado: o banco de dados recusou a entrada com ele: " +
                           TextoLimitado(pErro, MascaradoUtf8, TamanhoMotivoSemAnexo) + "]";
  size_t caracteresDaNota = 0;
  for (const char c : nota) caracteresDaNota += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (caracteresDaNota >= pLargura) return {Cortar(nota, pLargura), Variant()};
  return {Cortar(pTexto.Mensagem, pLargura - caracteresDaNota) + nota, Variant()};
}

// The characters LOGTAREFA.MENSAGEM holds in pConn's database, from the Firebird catalog,
// read once per database (a failed read is tried again by the next entry).
size_t LarguraDaMensagem(TDBConnection& pConn) {
  if (!IsFirebird(pConn)) return TamanhoMensagemPadrao;
  const IConnectionParameterPtr p = pConn.GetParameter();
  const std::string banco = p ? p->GetHost() + ":" + p->GetDataBase() : std::string();
  static std::mutex mutex;
  static std::map<std::string, size_t> larguras;
  {
    std::lock_guard lock(mutex);
    if (const auto it = larguras.find(banco); it != larguras.end()) return it->second;
  }
  size_t largura = TamanhoMensagemPadrao;
  try {
    ICommandPtr cmd = pConn.CreateCommand();
    cmd->SetCommandText(
        "Select F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH From RDB$RELATION_FIELDS R Join "
        "RDB$FIELDS F On F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE Where R.RDB$RELATION_NAME = "
        "'LOGTAREFA' and R.RDB$FIELD_NAME = 'MENSAGEM'");
    const TDataPacket r = cmd->ExecuteReader();
    constexpr int Char = 14, VarChar = 37;
    if (!r.Rows.empty() && !r.Rows[0][1].IsNull() &&
        (r.Rows[0][0].AsInteger() == Char || r.Rows[0][0].AsInteger() == VarChar) &&
        r.Rows[0][1].AsInteger() > 0)
      largura = static_cast<size_t>(r.Rows[0][1].AsInteger());
  } catch (const std::exception&) {
    return TamanhoMensagemPadrao;
  }
  std::lock_guard lock(mutex);
  larguras[banco] = largura;
  return largura;
}

bool Escreve(int pNivel, bool pOK, const std::string& pMensagem, TMascaraMensagem pMascara) {
  if (pNivel == tlNenhum || (pNivel == tlErros && pOK)) return false;
  if (pNivel != tlTempoDuracao) return true;
  // The level looks at the message as the connector masked it; masking only ever removes
  // the words, never makes them.
  return pMensagem.find(FimDuracao) != std::string::npos &&
         (pMascara == TMascaraMensagem::Log ||
          MascararSegredos(pMensagem).find(FimDuracao) != std::string::npos);
}

}  // namespace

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

TNivelLogDaExecucao::TNivelLogDaExecucao(int pTarefa, int pNivel) : FTarefa(pTarefa) {
  const auto it = NiveisDaExecucao.find(pTarefa);
  if (it != NiveisDaExecucao.end()) FAnterior = it->second;
  NiveisDaExecucao[pTarefa] = pNivel;
}

std::optional<int> NivelLogDaExecucao(int pTarefa) {
  const auto it = NiveisDaExecucao.find(pTarefa);
  if (it == NiveisDaExecucao.end()) return std::nullopt;
  return it->second;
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

namespace {

// One block of "erroLog.txt": its title, dated, then the lines pCorpo writes.
void AcrescentarAoErroLog(const std::string& pTitulo,
                          const std::function<void(std::ostream&)>& pCorpo) {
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
    out << "*[" << FormatDateTime("dd/mm/yyyy hh:nn:ss", Now()) << "] " << pTitulo << "\r\n";
    pCorpo(out);
    out << stars << "\r\n";
  } catch (...) {
  }
}

// Bounded as a log entry is: a huge message must not grow this file by megabytes.
std::string ErroLimitado(const std::string& pErro) { return TextoLimitado(pErro, MascaradoUtf8); }

void GravarErroLog(int pTarefa, int64_t pUpLoja_Id, const std::string& pMensagem,
                   TMascaraMensagem pMascara, const std::string& pErro) {
  AcrescentarAoErroLog("Falha ao salvar log da tarefa " + std::to_string(pTarefa),
                       [&](std::ostream& out) {
                         if (pUpLoja_Id > 0)
                           out << "*         Up_Loja_Id: [" << pUpLoja_Id << "]\r\n";
                         out << "*         Mensagem que deveria ter gravado: "
                             << MensagemMascarada(pMensagem, pMascara) << "\r\n";
                         out << "*         Erro inesperado: [" << ErroLimitado(pErro) << "]\r\n";
                       });
}

}  // namespace

void GravarErroLog(int pTarefa, int64_t pUpLoja_Id, const std::string& pMensagem,
                   const std::string& pErro) {
  GravarErroLog(pTarefa, pUpLoja_Id, pMensagem, TMascaraMensagem::Log, pErro);
}

void GravarErroExecucao(int pTarefa, const std::string& pErro) {
  AcrescentarAoErroLog(
      "Falha na execução da tarefa " + std::to_string(pTarefa),
      [&](std::ostream& out) { out << "*         Erro: [" << ErroLimitado(pErro) << "]\r\n"; });
}

namespace {

// A new entry on Firebird in one statement, committed by the server as it ends: the key
// drawn from CONTROLE and the row inserted. No key when the counter cannot give one here
// (no row, its maximum, held by another draw): the general path deals with that.
std::optional<int64_t> InserirEmUmaInstrucao(TDBConnection& pConn, const TSQLStatement& pInsercao) {
  try {
    const TDataPacket r = pConn.QueryOwnTransaction(pInsercao);
    if (!r.Rows.empty() && !r.Rows[0].empty() && !r.Rows[0][0].IsNull())
      return r.Rows[0][0].AsInt64();
  } catch (const EDatabaseError&) {
    // Nothing was written: the statement is undone as a whole.
  }
  return std::nullopt;
}

constexpr const char* InsercaoDeUmaInstrucao =
    "execute block (DATA type of column LOGTAREFA.DATA = ?, HORA type of column LOGTAREFA.HORA "
    "= ?, OK type of column LOGTAREFA.OK = ?, IDTAREFA type of column LOGTAREFA.IDTAREFA = ?, "
    "MENSAGEM type of column LOGTAREFA.MENSAGEM = ?, ARQUIVO type of column LOGTAREFA.ARQUIVO = "
    "?, UPLOJA_ID type of column LOGTAREFA.UPLOJA_ID = ?) returns (IDLOG type of column "
    "LOGTAREFA.IDLOG) as begin "
    "update CONTROLE set CONVALOR = CONVALOR + 1 where CONTABELA = 'LOGTAREFA' and CONCAMPO = "
    "'IDLOG' and (CONMAXVALOR <= 0 or CONVALOR < CONMAXVALOR) returning CONVALOR into :IDLOG; "
    "if (IDLOG is not null) then "
    "Insert Into LogTarefa (IDLOG, DATA, HORA, OK, IDTAREFA, MENSAGEM, ARQUIVO, UPLOJA_ID) "
    "Values (:IDLOG, :DATA, :HORA, :OK, :IDTAREFA, :MENSAGEM, :ARQUIVO, :UPLOJA_ID); suspend; "
    "end";

}  // namespace

void TLogTarefa::Salvar() {
  // A new entry of a run that knows its level: one statement and one commit.
  const auto nivelDaExecucao = NiveisDaExecucao.find(FTarefa);
  if (FID <= 0 && nivelDaExecucao != NiveisDaExecucao.end() && IsFirebird(*FConn)) {
    if (!Escreve(nivelDaExecucao->second, FOK, FMenssagem, FMascaraMensagem)) return;
    try {
      const TTextoGravado texto =
          TextoGravado(FMenssagem, FMascaraMensagem, FArquivo, LarguraDaMensagem(*FConn));
      TSQLStatement s;
      s.Text = InsercaoDeUmaInstrucao;
      s.OriginalText = s.Text;
      s.OneRow = true;  // read with the execution: one round trip
      s.Params = {Variant(FData),
                  Variant(FHora),
                  Variant(FOK ? "S" : "N"),
                  Variant(FTarefa),
                  Variant(texto.Mensagem),
                  texto.Arquivo,
                  FUPLOJA_ID > 0 ? Variant(FUPLOJA_ID) : Variant()};
      if (const std::optional<int64_t> id = InserirEmUmaInstrucao(*FConn, s)) {
        FID = *id;
        return;
      }
    } catch (const std::exception& e) {
      GravarErroLog(FTarefa, FUPLOJA_ID, FMenssagem, FMascaraMensagem, e.what());
      return;
    }
  }
  // The row as pTexto gives it, in the caller's transaction.
  const auto gravar = [this](const TTextoGravado& pTexto) {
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
      ins->SetParam("MENSAGEM", pTexto.Mensagem);
      ins->SetParam("ARQUIVO", pTexto.Arquivo);
      ins->SetParam("UPLOJA_ID", FUPLOJA_ID > 0 ? Variant(FUPLOJA_ID) : Variant());
      ins->ExecuteCommand();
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
    cds->FieldByName("MENSAGEM").SetValue(pTexto.Mensagem);
    if (!pTexto.Arquivo.IsNull()) cds->FieldByName("ARQUIVO").SetValue(pTexto.Arquivo);
    if (FUPLOJA_ID > 0) cds->FieldByName("UPLOJA_ID").SetValue(FUPLOJA_ID);
    cds->Post();
    cds->ApplyUpdates(0);
  };
  // The level is read in the transaction that writes the entry (read committed, so it is
  // the stored level all the same), and the key is drawn in it: one commit per entry.
  const int64_t idAntes = FID;
  std::optional<TTextoGravado> texto;
  size_t largura = 0;
  std::string erro;
  try {
    TTransacao transacao(*FConn);
    const auto conhecido = NiveisDaExecucao.find(FTarefa);
    const int nivel =
        conhecido != NiveisDaExecucao.end() ? conhecido->second : LerNivel(*FConn, FTarefa);
    const bool escrever = Escreve(nivel, FOK, FMenssagem, FMascaraMensagem);
    if (!escrever) {
      transacao.Commit();
      return;
    }
    largura = LarguraDaMensagem(*FConn);
    texto = TextoGravado(FMenssagem, FMascaraMensagem, FArquivo, largura);
    gravar(*texto);
    transacao.Commit();
    return;
  } catch (const std::exception& e) {
    // The transaction was rolled back on leaving the block.
    erro = e.what();
  }
  // A row refused with its attachment (too big, a text blob of another character set, a rule
  // of that database) still says what happened, without it.
  if (texto && !texto->Arquivo.IsNull()) {
    FID = idAntes;
    try {
      TTransacao transacao(*FConn);
      gravar(SemAnexo(*texto, erro, largura));
      transacao.Commit();
      return;
    } catch (const std::exception&) {
      // the first refusal is the one worth reporting
    }
  }
  FID = idAntes;
  GravarErroLog(FTarefa, FUPLOJA_ID, FMenssagem, FMascaraMensagem, erro);
}
