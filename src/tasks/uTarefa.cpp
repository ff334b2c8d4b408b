/*
 * Holds one integration task, a row of Tarefa, and runs it. Load reads the row, Save writes the
 * edited columns back, and Delete removes it with its log. Executar is a run: it logs the start,
 * takes the task's lock, builds the operation and connector from the two registries, and hands
 * both to Despachar. It then frees the lock, and RegistrarExecucao stores the result and next
 * start time. Despachar matches the operation's class and moves its list to the connector method
 * for it. FHoraLida, the HORA last read or written, lets Save skip a HORA that a run has moved.
 */
#include "tasks/uTarefa.h"

#include <cmath>
#include <optional>
#include <utility>

#include "common/uException.h"
#include "common/uMascaraSegredos.h"
#include "common/uParada.h"
#include "data/uClientDataSet.h"
#include "data/uCustomAttributes.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uDatabaseError.h"
#include "data/uFactorySQL.h"
#include "model/uEnvioEmCurso.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uLogTarefa.h"
#include "operations/uOpConfereNotas.h"
#include "operations/uOpContaReceberPorCliente.h"
#include "operations/uOpEnviaArquivoFTP.h"
#include "operations/uOpEnviaCarteira.h"
#include "operations/uOpEnviaChaveNFe.h"
#include "operations/uOpEnviaClientes.h"
#include "operations/uOpEnviaCondicaoPgto.h"
#include "operations/uOpEnviaDupRec.h"
#include "operations/uOpEnviaEstoque.h"
#include "operations/uOpEnviaFabricantes.h"
#include "operations/uOpEnviaGrupos.h"
#include "operations/uOpEnviaImagens.h"
#include "operations/uOpEnviaNotas.h"
#include "operations/uOpEnviaPedSTLog.h"
#include "operations/uOpEnviaPedido.h"
#include "operations/uOpEnviaProduto.h"
#include "operations/uOpEnviaSituacao.h"
#include "operations/uOpEnviaSubGrupos.h"
#include "operations/uOpEnviaUsuario.h"
#include "operations/uOpEnviaVendedor.h"
#include "operations/uOpRecebeInventario.h"
#include "operations/uOpRecebePedido.h"
#include "tasks/uFunTarefa.h"

namespace {

// Wraps the next start time around midnight in ProximaHora.
constexpr int MinutesPerDay = 24 * 60;
// Total attempts in ComNovaTentativa: the first write plus four retries.
constexpr int TentativasRegistro = 5;

constexpr const char* MsgInicio = "Inicio";
constexpr const char* MsgTarefaInativa = "Tarefa inativa";
constexpr const char* MsgErroCriarLoja = "Erro ao criar Loja virtual com a messagem: ";
constexpr const char* MsgErroExecutar = "Erro ao executar operação: ";
constexpr const char* MsgFimDuracao = "Fim, Duração de ";
constexpr const char* MsgSegredoCurto =
    "O segredo da loja (senha, chave ou token) é curto demais para ser mascarado em todo o log: "
    "só é mascarado onde aparece como valor de uma credencial";

std::string MessageOf(const std::exception& pError) { return pError.what(); }

// The run's connections: the writer of a send's log entries and acknowledgements uses
// them.
struct TConexoesDoEnvio {
  TDBConnection& Loja;
  TDBConnection& VORN;
  int IDLoja;
};

// The connector's send of pLista, its entries and acknowledgements written while it posts
// the next item (TGravacaoEmParalelo); it returns, or raises, once all are written.
// A product or stock send holds each product while it sends it (TEnvioEmCurso), its
// scope outliving the writers, so that a hold ends only after its item's writes.
template <class TOp, class TItem>
void Enviar(const TConexoesDoEnvio& pConexoes, TOp& pOperacao, ILojaVirtual& pLoja,
            void (ILojaVirtual::*pEnvio)(TList<TItem>&, int), TList<TItem>& pLista, int pIDTarefa) {
  std::optional<TEnvioEmCurso> emCurso;
  // Checked at compile time: for an operation class without Releitura the block is not compiled
  // and no product is held.
  if constexpr (requires { pOperacao.Releitura(); }) {
    TEnvioEmCurso::TReleitura releitura;
    // When Releitura gives nothing, releitura stays an empty function.
    if (const std::optional<TReleituraProduto> como = pOperacao.Releitura())
      releitura = [&vorn = pConexoes.VORN, c = *como](TProduto& p) {
        RelerValoresCompartilhados(vorn, c, p);
      };
    // The products' ProCod in list order, handed to the hold.
    std::vector<int64_t> ordem;
    ordem.reserve(pLista.size());
    for (const auto& item : pLista) ordem.push_back(item->ProCod);
    emCurso.emplace(pConexoes.Loja, pConexoes.IDLoja, pIDTarefa, std::move(releitura),
                    std::move(ordem));
  }
  TGravacaoEmParalelo gravacao(pConexoes.Loja, &pConexoes.VORN, pIDTarefa);
  (pLoja.*pEnvio)(pLista, pIDTarefa);
  // Reached only when the connector call returned; if it throws, the writer is destroyed by
  // unwinding without Concluir.
  gravacao.Concluir();
}

// A list operation of the dispatch: when the operation is of class TOp, its getter's list
// (also an empty one) goes with the task id to the connector method.
template <class TOp, class TItem>
bool EnviarLista(const TConexoesDoEnvio& pConexoes, IOperacao* pOperacao,
                 TList<TItem> (TOp::*pGetter)(), void (ILojaVirtual::*pEnvio)(TList<TItem>&, int),
                 const std::function<ILojaVirtual&()>& pLoja, int pIDTarefa) {
  // Another class gives null, and Despachar goes on to its next candidate.
  auto* op = dynamic_cast<TOp*>(pOperacao);
  if (!op) return false;
  // Asked for only once the class matched; throws when there is no connector, before the list is
  // read.
  ILojaVirtual& loja = pLoja();
  // An empty list is still sent.
  TList<TItem> lista = (op->*pGetter)();
  Enviar(pConexoes, *op, loja, pEnvio, lista, pIDTarefa);
  return true;
}

// A send that failed and whose process marker then could not be cleared either: the
// send's error, carrying the marker's, so that both are logged, the send's first.
class EEnvioSemDesbloqueio : public Exception {
public:
  EEnvioSemDesbloqueio(const std::string& pEnvio, std::string pMarcador)
      : Exception(pEnvio), Marcador(std::move(pMarcador)) {}
  // The marker's error message, logged by Executar as a second entry after the send's.
  std::string Marcador;
};

// The same, with the ERP told that a send of pProcesso is under way for its duration.
template <class TOp, class TItem>
bool EnviarListaMarcada(const char* pProcesso, const TConexoesDoEnvio& pConexoes,
                        IOperacao* pOperacao, TList<TItem> (TOp::*pGetter)(),
                        void (ILojaVirtual::*pEnvio)(TList<TItem>&, int),
                        const std::function<ILojaVirtual&()>& pLoja, int pIDTarefa) {
  auto* op = dynamic_cast<TOp*>(pOperacao);
  if (!op) return false;
  ILojaVirtual& loja = pLoja();
  TDBConnection& vorn = pConexoes.VORN;
  // If blocking throws, the try below is never entered, so no unblock is attempted.
  BloquearProcesso(pProcesso, vorn);
  try {
    TList<TItem> lista = (op->*pGetter)();
    Enviar(pConexoes, *op, loja, pEnvio, lista, pIDTarefa);
  } catch (const std::exception& envio) {
    try {
      DesbloquearProcesso(pProcesso, vorn);
    } catch (const std::exception& marcador) {
      throw EEnvioSemDesbloqueio(MessageOf(envio), MessageOf(marcador));
    }
    throw;
  } catch (...) {
    // An exception from this unblock replaces the non-standard one.
    DesbloquearProcesso(pProcesso, vorn);
    throw;
  }
  // If this final unblock throws, the send succeeded but Despachar does not return normally, so
  // Executar logs the run as failed.
  DesbloquearProcesso(pProcesso, vorn);
  return true;
}

// Only exactly "S" is true; "s" or any other text reads as false.
bool IsYes(const TField& pField) { return pField.AsString() == "S"; }
const char* YesNo(bool pValue) { return pValue ? "S" : "N"; }
// A zero or negative date becomes a null Variant.
Variant DateOrNull(TDateTime pValue) { return pValue.Value > 0 ? Variant(pValue) : Variant(); }

// Runs pWrite again when another writer held the task row: its transaction ends within
// moments, and a new one sees its row.
void ComNovaTentativa(const std::function<void()>& pWrite) {
  // No pause between attempts. Conflicts on attempts 1 and 2 and success on 3 return; a fifth
  // conflict, or any other error, propagates.
  for (int tentativa = 1;; ++tentativa) {
    try {
      pWrite();
      return;
    } catch (const EDatabaseError& e) {
      if (e.Kind() != TDatabaseErrorKind::LockConflict || tentativa == TentativasRegistro) throw;
    }
  }
}

}  // namespace

TTarefa::TTarefa(TDBConnection* pConnectionLocaVirtual, TDBConnection* pConnectionVORN)
    : FConnectionLocaVirtual(pConnectionLocaVirtual), FConnectionVORN(pConnectionVORN) {
  // Kept when the row's TIPOLOG is null or out of range.
  TipoLog = TLog::tlTudo;
}

const TClassInfo& TTarefa::ClassInfo() {
  // Built once; the four enum names are indexed 0 to 3, the range Load accepts for TIPOLOG.
  static const TClassInfo info =
      TClassBuilder<TTarefa>("TTarefa", "TAREFA")
          .Prop("ID", &TTarefa::ID, &TTarefa::SetID)
          .Key()
          .Prop("Hora", &TTarefa::Hora, &TTarefa::SetHora)
          .Prop("Segunda", &TTarefa::Segunda, &TTarefa::SetSegunda)
          .Prop("Terca", &TTarefa::Terca, &TTarefa::SetTerca)
          .Prop("Quarta", &TTarefa::Quarta, &TTarefa::SetQuarta)
          .Prop("Quinta", &TTarefa::Quinta, &TTarefa::SetQuinta)
          .Prop("Sexta", &TTarefa::Sexta, &TTarefa::SetSexta)
          .Prop("Sabado", &TTarefa::Sabado, &TTarefa::SetSabado)
          .Prop("Domingo", &TTarefa::Domingo, &TTarefa::SetDomingo)
          .Prop("IDOperacao", &TTarefa::IDOperacao, &TTarefa::SetIDOperacao)
          .Prop("Ativa", &TTarefa::Ativa, &TTarefa::SetAtiva)
          .Prop("IDLoja", &TTarefa::IDLoja, &TTarefa::SetIDLoja)
          .Prop("IntervaloHH", &TTarefa::IntervaloHH, &TTarefa::SetIntervaloHH)
          .Prop("IntervaloMM", &TTarefa::IntervaloMM, &TTarefa::SetIntervaloMM)
          .Enum("TipoLog", &TTarefa::TipoLog, &TTarefa::SetTipoLog,
                {"tlNenhum", "tlErros", "tlTudo", "tlTempoDuracao"})
          .Prop("UltimaExecucao", &TTarefa::UltimaExecucao, &TTarefa::SetUltimaExecucao)
          .Prop("ULtimaOK", &TTarefa::ULtimaOK, &TTarefa::SetULtimaOK)
          .Prop("UTLEXECUCAO_OK", &TTarefa::UTLEXECUCAO_OK, &TTarefa::SetUTLEXECUCAO_OK)
          .Inherit(TBaseData::ClassInfo())
          .Build();
  return info;
}

void TTarefa::SetIntervaloMM(int32_t pValue) {
  // The setter refuses out-of-range values without changing the field; Load relies on the same
  // check being done up front.
  if (pValue < 0 || pValue > 59) throw Exception("Intervalo em minutos valores só entra 00 e 59");
  IntervaloMM = pValue;
}

bool TTarefa::Load(int32_t pID) {
  auto cds = FConnectionLocaVirtual->CreateCommand()->GetClientDataSet(TUpdateMode::upWhereAll);
  cds->SetCommandText("Select * From Tarefa Where IDTarefa = :ID");
  cds->SetParam("ID", pID);
  cds->Open();
  // No row: returns false with the object untouched.
  if (cds->IsEmpty()) return false;
  // Read whole before anything changes, so that a refused value leaves the object as it was.
  const int32_t intervaloMM = cds->FieldByName("INTERVALOMM").AsInteger();
  if (intervaloMM < 0 || intervaloMM > 59)
    throw Exception("Intervalo em minutos valores só entra 00 e 59");
  SetID(cds->FieldByName("IDTAREFA").AsInteger());
  // TimeOf keeps only the time of day.
  SetHora(TimeOf(cds->FieldByName("HORA").AsDateTime()));
  SetSegunda(IsYes(cds->FieldByName("SEGUNDA")));
  SetTerca(IsYes(cds->FieldByName("TERCA")));
  SetQuarta(IsYes(cds->FieldByName("QUARTA")));
  SetQuinta(IsYes(cds->FieldByName("QUINTA")));
  SetSexta(IsYes(cds->FieldByName("SEXTA")));
  SetSabado(IsYes(cds->FieldByName("SABADO")));
  SetDomingo(IsYes(cds->FieldByName("DOMINGO")));
  SetIDOperacao(cds->FieldByName("IDOPERACAO").AsInteger());
  SetAtiva(IsYes(cds->FieldByName("ATIVA")));
  SetIDLoja(cds->FieldByName("IDLOJA").AsInteger());
  // Baseline for Save: HORA as just read.
  FHoraLida = Hora;
  SetIntervaloHH(cds->FieldByName("INTERVALOHH").AsInteger());
  // Checked above, so it cannot throw here.
  SetIntervaloMM(intervaloMM);
  const int32_t tipoLog = cds->FieldByName("TIPOLOG").AsInteger();
  // AsInteger is read before the null test; a null or out-of-range value leaves TipoLog as it was.
  if (!cds->FieldByName("TIPOLOG").IsNull() && tipoLog >= 0 && tipoLog <= 3)
    SetTipoLog(static_cast<TLog>(tipoLog));
  SetUltimaExecucao(cds->FieldByName("UTLEXECUCAO").AsDateTime());
  SetULtimaOK(IsYes(cds->FieldByName("UTLOK")));
  SetUTLEXECUCAO_OK(cds->FieldByName("UTLEXECUCAO_OK").AsDateTime());
  return true;
}

void TTarefa::Save() {
  TDBConnection& conn = *FConnectionLocaVirtual;
  // A loaded row gets only what an edit sets: the last-run columns are the runs' own, and
  // HORA, which a run moves too, only when this object changed it since it read the row.
  const bool gravarHora = !FHoraLida || *FHoraLida != Hora;
  // Each attempt reopens the row, so nova is worked out again after a conflict.
  ComNovaTentativa([&] {
    RunInTransaction(conn, [&] {
      auto cds = conn.CreateCommand()->GetClientDataSet(TUpdateMode::upWhereKeyOnly);
      cds->SetCommandText("Select * From Tarefa Where IDTarefa = :ID");
      cds->SetParam("ID", ID);
      cds->SetUpdateTable("TAREFA");
      cds->SetKeyFields("IDTAREFA");
      cds->Open();
      const bool nova = cds->IsEmpty();
      // A task that had a row and lost it was deleted meanwhile: appending would bring it
      // back under a new id.
      if (nova && ID != 0)
        throw Exception("A tarefa " + std::to_string(ID) +
                        " não existe mais (foi excluída depois de aberta): nada foi gravado");
      if (!nova) {
        // Edit mode with upWhereKeyOnly: the update finds the row by IDTAREFA alone.
        cds->Edit();
      } else {
        cds->Append();
        // The new key is taken inside the same transaction as the insert.
        cds->FieldByName("IDTAREFA").SetValue(TFactorySQL::GetID("TAREFA", "IDTAREFA", conn));
      }
      if (nova || gravarHora) cds->FieldByName("HORA").SetValue(Hora);
      cds->FieldByName("SEGUNDA").SetValue(YesNo(Segunda));
      cds->FieldByName("TERCA").SetValue(YesNo(Terca));
      cds->FieldByName("QUARTA").SetValue(YesNo(Quarta));
      cds->FieldByName("QUINTA").SetValue(YesNo(Quinta));
      cds->FieldByName("SEXTA").SetValue(YesNo(Sexta));
      cds->FieldByName("SABADO").SetValue(YesNo(Sabado));
      cds->FieldByName("DOMINGO").SetValue(YesNo(Domingo));
      cds->FieldByName("IDOPERACAO").SetValue(IDOperacao);
      cds->FieldByName("ATIVA").SetValue(YesNo(Ativa));
      cds->FieldByName("IDLOJA").SetValue(IDLoja);
      cds->FieldByName("INTERVALOHH").SetValue(IntervaloHH);
      cds->FieldByName("INTERVALOMM").SetValue(IntervaloMM);
      cds->FieldByName("TIPOLOG").SetValue(static_cast<int32_t>(TipoLog));
      // The last-run columns are set only on a new row, so an edit leaves a run's results alone.
      if (nova) {
        cds->FieldByName("UTLEXECUCAO_OK").SetValue(DateOrNull(UTLEXECUCAO_OK));
        cds->FieldByName("UTLEXECUCAO").SetValue(DateOrNull(UltimaExecucao));
        cds->FieldByName("UTLOK").SetValue(YesNo(ULtimaOK));
      }
      cds->Post();
      cds->ApplyUpdates(0);
    });
  });
  // After the commit, so a second Save without changes does not rewrite HORA.
  FHoraLida = Hora;
}

void TTarefa::Delete() {
  TDBConnection& conn = *FConnectionLocaVirtual;
  RunInTransaction(conn, [&] {
    // Log rows first, then the task, in one transaction: a failure removes neither.
    for (const char* sql : {"Delete From LogTarefa Where IDTarefa = :ID",
                            "Delete From Tarefa Where IDTarefa = :ID"}) {
      ICommandPtr cmd = conn.CreateCommand();
      cmd->SetCommandText(sql);
      cmd->SetParam("ID", ID);
      cmd->ExecuteCommand();
    }
  });
}

bool TTarefa::Valida(bool pSilent) const {
  // Any IDLoja from 0 up passes.
  if (IDLoja >= 0) return true;
  if (pSilent) return false;
  throw Exception("Informe a Loja que vai integrar");
}

TTime TTarefa::ProximaHora(TDateTime pLastRun) const {
  // Without an interval the task keeps its fixed start time.
  if (IntervaloMM <= 0 && IntervaloHH <= 0) return Hora;
  const TDateTimeParts p = DecodeDateTime(pLastRun);
  // Last run at 23:30 with 1 h 15 min gives (1410 + 75) % 1440 = 45, that is 00:45; seconds are
  // dropped.
  const int minutes = (p.Hour * 60 + p.Minute + IntervaloHH * 60 + IntervaloMM) % MinutesPerDay;
  return EncodeTime(minutes / 60, minutes % 60, 0, 0);
}

IOperacaoPtr TTarefa::CreateOperacao() const {
  // An unknown id returns no operation, and Despachar then returns without sending.
  const auto entrada = RegistroOperacoes().Buscar(IDOperacao);
  if (!entrada) return nullptr;
  // Called outside Executar's connector try, so this error takes the path of catch (...) there:
  // the lock is freed and the outer catch logs it.
  if (!entrada->Cria)
    throw Exception("A operação " + std::to_string(IDOperacao) + " (" + entrada->Classe +
                    ") ainda não está disponível nesta versão");
  IOperacaoPtr operacao = entrada->Cria(*FConnectionVORN, *FConnectionLocaVirtual);
  if (!operacao) return nullptr;
  // The ids are set on the built object before it is used.
  operacao->SetIdTarefa(ID);
  operacao->SetIdLoja(IDLoja);
  return operacao;
}

ILojaVirtualPtr TTarefa::CreateLojaVirtual() const {
  const auto entrada = RegistroLojasVirtuais().Buscar(IDLoja);
  if (!entrada) return nullptr;
  if (!entrada->Cria)
    throw Exception("A loja virtual " + std::to_string(IDLoja) + " (" + entrada->Classe +
                    ") ainda não está disponível nesta versão");
  // A builder that throws reaches Executar's connector catch.
  return entrada->Cria(*FConnectionLocaVirtual, *FConnectionVORN);
}

void TTarefa::Log(bool pOK, const std::string& pMensagem) const {
  GravaLog(*FConnectionLocaVirtual, pOK, ID, pMensagem);
}

// Tries each candidate class in turn, and the first match sends and returns. dynamic_cast also
// matches derived classes, so a class derived from one listed earlier is taken by the earlier
// branch. An operation of no listed class falls through and does nothing.
void TTarefa::Despachar(IOperacao* pOperacao, ILojaVirtual* pLoja) {
  PararSeSolicitado();  // a stop that came before the send ends the run as failed
  if (!pOperacao) return;
  // Demanded only by the branches that reach a store; a registry miss leaves pLoja null without an
  // error, and the FTP branch still runs.
  const std::function<ILojaVirtual&()> loja = [&]() -> ILojaVirtual& {
    if (!pLoja) throw Exception("Não há loja virtual para a loja " + std::to_string(IDLoja));
    return *pLoja;
  };
  const TConexoesDoEnvio envio{*FConnectionLocaVirtual, *FConnectionVORN, IDLoja};
  const int id = ID;

  if (EnviarLista(envio, pOperacao, &TOpEnviaProdutos::GetProdutosAlterados,
                  &ILojaVirtual::AtualizarProdutos, loja, id))
    return;
  // The ERP marker ESTOQUE is set for the whole read and send.
  if (EnviarListaMarcada("ESTOQUE", envio, pOperacao, &TOpEnviaEstoque::GetEstoqueMovimentado,
                         &ILojaVirtual::AtualizarEstoque, loja, id))
    return;
  if (auto* op = dynamic_cast<TOpRecebePedido*>(pOperacao)) {
    // loja() throws when there is no connector, so pLoja is not null on the next lines.
    std::unique_ptr<TList<TPedido>> pedidos = loja().getPedidos(id);
    if (!pedidos) throw Exception("A loja virtual não devolveu a lista de pedidos");
    op->Receber(*pedidos, id, *pLoja);
    return;
  }
  if (EnviarLista(envio, pOperacao, &TOpEnviaUsuario::getUsuarios, &ILojaVirtual::AtualizarUsuario,
                  loja, id))
    return;
  if (auto* op = dynamic_cast<TOPEnviaImagens*>(pOperacao)) {
    ILojaVirtual& lv = loja();
    TList<TProduto> produtos = op->GetImagensProduto();
    // The pictures are filed only after this call returns.
    lv.AtualziarImagens(produtos, id);
    op->ConcluirEnvio();  // the pictures are filed only once the store call returned
    return;
  }
  if (EnviarLista(envio, pOperacao, &TOPEnviaGrupos::getGrupos, &ILojaVirtual::AtualizarGrupos,
                  loja, id))
    return;
  if (EnviarLista(envio, pOperacao, &TOPEnviaSubGrupos::GetSubGrups,
                  &ILojaVirtual::AtualizarSubGrupos, loja, id))
    return;
  if (auto* op = dynamic_cast<TOpEnviaArquivoFTP*>(pOperacao)) {
    op->Executar(id);  // reaches no store
    return;
  }
  if (EnviarLista(envio, pOperacao, &TOpEnviaFabricnates::GetFabricantes,
                  &ILojaVirtual::AtualizarFabricantes, loja, id))
    return;
  if (EnviarLista(envio, pOperacao, &TOpEnivaClientes::GetClientes,
                  &ILojaVirtual::AtualizarClientes, loja, id))
    return;
  if (EnviarLista(envio, pOperacao, &TOpEnviaPedido::GetPedidos, &ILojaVirtual::AtualizarPedidos,
                  loja, id))
    return;
  if (EnviarLista(envio, pOperacao, &TOpEnviaCarteira::GetCarteiras,
                  &ILojaVirtual::AtualizarCarteiras, loja, id))
    return;
  if (EnviarLista(envio, pOperacao, &TOpEnviaCondicaoPgto::GetCondicoesPgto,
                  &ILojaVirtual::AtualizarCondicaoPgto, loja, id))
    return;
  if (EnviarLista(envio, pOperacao, &TOpEnviaVendedor::GetVendedores,
                  &ILojaVirtual::AutalizarVendedores, loja, id))
    return;
  if (EnviarLista(envio, pOperacao, &TOpEnviaSituacao::GetSituacoes,
                  &ILojaVirtual::AtualizarSituacoes, loja, id))
    return;
  if (EnviarLista(envio, pOperacao, &TOpEnviaPedSTLog::GetLogs, &ILojaVirtual::AtualizarLogsPedido,
                  loja, id))
    return;
  if (EnviarLista(envio, pOperacao, &TOpEnviaNotas::GetNotas, &ILojaVirtual::AtualizarNotas, loja,
                  id))
    return;
  if (EnviarLista(envio, pOperacao, &TOpEnviaDupRec::GetDupRec,
                  &ILojaVirtual::AtualizarContasAReceber, loja, id))
    return;
  // The marker DUPREC_CLICOD is held for the read and send of this list.
  if (EnviarListaMarcada("DUPREC_CLICOD", envio, pOperacao, &TOpContaReceberPorCliente::GetClientes,
                         &ILojaVirtual::AtualizarContrasARceber_Por_Cliente, loja, id))
    return;
  if (EnviarLista(envio, pOperacao, &TOpConfereNotas::GetNotas, &ILojaVirtual::ConferirNotasFiscais,
                  loja, id))
    return;
  if (EnviarLista(envio, pOperacao, &TOpEnviaChaveNFe::GetChaves,
                  &ILojaVirtual::AtualizarChaveAcesso, loja, id))
    return;
  if (auto* op = dynamic_cast<TOpRecebeInventario*>(pOperacao)) {
    std::unique_ptr<TList<TInventario>> inventarios = loja().getInventarios(id);
    if (!inventarios) throw Exception("A loja virtual não devolveu a lista de inventários");
    // Passes the connector itself on with the inventories, as the orders branch does.
    op->Receber(*inventarios, id, *pLoja);
    return;
  }
}

void TTarefa::RegistrarExecucao(bool pOK) {
  const TDateTime agora = Now();
  SetUltimaExecucao(agora);
  SetULtimaOK(pOK);
  if (pOK) SetUTLEXECUCAO_OK(agora);
  // Without an interval, ProximaHora returns Hora unchanged, and HORA is left out of the update.
  const bool comIntervalo = IntervaloMM > 0 || IntervaloHH > 0;
  SetHora(ProximaHora(agora));

  // Only the columns this run changed, by key: a window editing the task or a refused run
  // of it may write the row meanwhile, and neither must undo the other nor fail on it.
  std::string sql = "Update Tarefa Set UTLEXECUCAO = :ULTIMA, UTLOK = :OK";
  if (pOK) sql += ", UTLEXECUCAO_OK = :ULTIMA_OK";
  if (comIntervalo) sql += ", HORA = :HORA";
  sql += " Where IDTarefa = :ID";
  TDBConnection& conn = *FConnectionLocaVirtual;
  ComNovaTentativa([&] {
    // Set inside the transaction and checked after it commits.
    int linhas = 0;
    RunInTransaction(conn, [&] {
      ICommandPtr cmd = conn.CreateCommand();
      cmd->SetCommandText(sql);
      cmd->SetParam("ULTIMA", agora);
      cmd->SetParam("OK", YesNo(pOK));
      if (pOK) cmd->SetParam("ULTIMA_OK", agora);
      if (comIntervalo) cmd->SetParam("HORA", Hora);
      cmd->SetParam("ID", ID);
      linhas = cmd->ExecuteCommand();
    });
    // Zero rows means the task row is gone; the object's fields were already updated above.
    if (linhas == 0)
      throw ETarefaExcluida("A tarefa " + std::to_string(ID) +
                            " foi excluída durante a execução: o resultado não foi registrado");
  });
  // Only when HORA was written, so the next Save measures changes against the row's new value.
  if (comIntervalo) FHoraLida = Hora;
}

void TTarefa::Executar() {
  TDBConnection& loja = *FConnectionLocaVirtual;
  // These three objects last for the whole run and are destroyed on every way out of Executar,
  // exceptions included.
  const TStatementReuse reuso{FConnectionLocaVirtual, FConnectionVORN};
  const TNivelLogDaExecucao nivelLog{loja, ID};
  const TConexoesDaExecucao conexoes{FConnectionVORN, FConnectionLocaVirtual};
  bool ok = false;
  bool registrarFim = true;  // false when the run ended in the inactive, lock, connector
                             // or dispatch step
  const TTime inicio = loja.GetCurrentTime();
  // Logged before the active check, so an inactive task logs both a start and "Tarefa inativa".
  Log(true, MsgInicio);

  try {
    if (!Ativa) {
      Log(false, MsgTarefaInativa);
      registrarFim = false;
    } else {
      bool bloqueada = false;
      try {
        BlockTask(ID);
        bloqueada = true;
      } catch (const std::exception& e) {
        // Held by another run: this one took no lock and leaves the holder's file alone.
        Log(false, MessageOf(e));
        registrarFim = false;
      }
      if (bloqueada) {
        try {
          // Once per run: a secret too short to be masked everywhere (the connector's, or a
          // token it received).
          const size_t curtos = SegredosCurtosRegistrados();
          bool avisado = false;
          const auto avisarSegredoCurto = [&] {
            if (avisado || SegredosCurtosRegistrados() == curtos) return;
            avisado = true;
            Log(true, MsgSegredoCurto);
          };
          // Outside the connector try: a failure here is logged by the outer catch with
          // registrarFim still true, so the end line is written too.
          IOperacaoPtr operacao = CreateOperacao();
          ILojaVirtualPtr lojaVirtual;
          bool criada = false;
          try {
            lojaVirtual = CreateLojaVirtual();
            criada = true;
          } catch (const std::exception& e) {
            Log(false, std::string(MsgErroCriarLoja) + CR + CR + MessageOf(e));
            registrarFim = false;
          }
          avisarSegredoCurto();
          if (criada) {
            try {
              // ok becomes true only when Despachar returns normally.
              Despachar(operacao.get(), lojaVirtual.get());
              ok = true;
            } catch (const std::exception& e) {
              Log(false, std::string(MsgErroExecutar) + CR + CR + MessageOf(e));
              // A send that also failed to clear its marker yields two log entries, the send's
              // first.
              if (const auto* d = dynamic_cast<const EEnvioSemDesbloqueio*>(&e))
                Log(false, std::string(MsgErroExecutar) + CR + CR + d->Marcador);
              registrarFim = false;
            }
            avisarSegredoCurto();
          }
        } catch (...) {
          FreeTask(ID);
          throw;
        }
        FreeTask(ID);
      }
    }
  } catch (const std::exception& e) {
    // Any error not handled above ends here as a failed run.
    ok = false;
    Log(false, MessageOf(e));
  } catch (...) {
    ok = false;
    Log(false, "Erro desconhecido");
  }

  try {
    // Runs on every path, also for an inactive task or one held by another run, which then records
    // UTLOK as "N".
    RegistrarExecucao(ok);
  } catch (const ETarefaExcluida& e) {
    // Its log went with the task, and no screen shows what this run writes under its id:
    // said there all the same, and where a person looks for what the screens cannot show.
    Log(false, e.Message());
    GravarErroExecucao(ID, e.Message());
    // Rethrown so the caller learns the task is gone; no end line is written.
    throw;
  }

  if (registrarFim) {
    // Both values are fractions of a day: start 23:59:00 and end 00:01:00 give a negative
    // difference, and adding 1 turns it into 2 minutes.
    double duracao = loja.GetCurrentTime().Value - inicio.Value;
    if (duracao < 0) duracao += 1;  // the server's clock passed midnight
    // The fraction of a day is formatted as hours, minutes and seconds.
    Log(true, MsgFimDuracao + FormatDateTime("hh:nn:ss", TDateTime{duracao}));
  }
}
