#include "tasks/uTarefa.h"

#include <cmath>

#include "common/uException.h"
#include "data/uClientDataSet.h"
#include "data/uCustomAttributes.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uFactorySQL.h"

namespace {

constexpr int MinutesPerDay = 24 * 60;

bool IsYes(const TField& pField) { return pField.AsString() == "S"; }
const char* YesNo(bool pValue) { return pValue ? "S" : "N"; }
Variant DateOrNull(TDateTime pValue) { return pValue.Value > 0 ? Variant(pValue) : Variant(); }

}  // namespace

TTarefa::TTarefa(TDBConnection* pConnectionLocaVirtual, TDBConnection* pConnectionVORN)
    : FConnectionLocaVirtual(pConnectionLocaVirtual), FConnectionVORN(pConnectionVORN) {
  TipoLog = TLog::tlTudo;
}

const TClassInfo& TTarefa::ClassInfo() {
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
  if (pValue < 0 || pValue > 59)
    throw Exception("Intervalo em minutos valores só entra 00 e 59");
  IntervaloMM = pValue;
}

bool TTarefa::Load(int32_t pID) {
  auto cds = FConnectionLocaVirtual->CreateCommand()->GetClientDataSet(TUpdateMode::upWhereAll);
  cds->SetCommandText("Select * From Tarefa Where IDTarefa = :ID");
  cds->SetParam("ID", pID);
  cds->Open();
  if (cds->IsEmpty()) return false;
  // Read whole before anything changes, so that a refused value leaves the object as it was.
  const int32_t intervaloMM = cds->FieldByName("INTERVALOMM").AsInteger();
  if (intervaloMM < 0 || intervaloMM > 59)
    throw Exception("Intervalo em minutos valores só entra 00 e 59");
  SetID(cds->FieldByName("IDTAREFA").AsInteger());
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
  SetIntervaloHH(cds->FieldByName("INTERVALOHH").AsInteger());
  SetIntervaloMM(intervaloMM);
  const int32_t tipoLog = cds->FieldByName("TIPOLOG").AsInteger();
  if (!cds->FieldByName("TIPOLOG").IsNull() && tipoLog >= 0 && tipoLog <= 3)
    SetTipoLog(static_cast<TLog>(tipoLog));
  SetUltimaExecucao(cds->FieldByName("UTLEXECUCAO").AsDateTime());
  SetULtimaOK(IsYes(cds->FieldByName("UTLOK")));
  SetUTLEXECUCAO_OK(cds->FieldByName("UTLEXECUCAO_OK").AsDateTime());
  return true;
}

void TTarefa::Save() {
  TDBConnection& conn = *FConnectionLocaVirtual;
  RunInTransaction(conn, [&] {
    auto cds = conn.CreateCommand()->GetClientDataSet(TUpdateMode::upWhereAll);
    cds->SetCommandText("Select * From Tarefa Where IDTarefa = :ID");
    cds->SetParam("ID", ID);
    cds->SetUpdateTable("TAREFA");
    cds->SetKeyFields("IDTAREFA");
    cds->Open();
    if (!cds->IsEmpty()) {
      cds->Edit();
    } else {
      cds->Append();
      cds->FieldByName("IDTAREFA").SetValue(TFactorySQL::GetID("TAREFA", "IDTAREFA", conn));
    }
    cds->FieldByName("HORA").SetValue(Hora);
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
    cds->FieldByName("UTLEXECUCAO_OK").SetValue(DateOrNull(UTLEXECUCAO_OK));
    cds->FieldByName("TIPOLOG").SetValue(static_cast<int32_t>(TipoLog));
    cds->FieldByName("UTLEXECUCAO").SetValue(DateOrNull(UltimaExecucao));
    cds->FieldByName("UTLOK").SetValue(YesNo(ULtimaOK));
    cds->Post();
    cds->ApplyUpdates(0);
  });
}

void TTarefa::Delete() {
  TDBConnection& conn = *FConnectionLocaVirtual;
  RunInTransaction(conn, [&] {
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
  if (IDLoja >= 0) return true;
  if (pSilent) return false;
  throw Exception("Informe a Loja que vai integrar");
}

TTime TTarefa::ProximaHora(TDateTime pLastRun) const {
  if (IntervaloMM <= 0 && IntervaloHH <= 0) return Hora;
  const TDateTimeParts p = DecodeDateTime(pLastRun);
  const int minutes = (p.Hour * 60 + p.Minute + IntervaloHH * 60 + IntervaloMM) % MinutesPerDay;
  return EncodeTime(minutes / 60, minutes % 60, 0, 0);
}
