/*
 * Runs TBuscaRapida's lookups against the using form's client dataset and opens its search window.
 * Each lookup reaches the dataset through Dados, which throws when none is set, and holds a
 * TFechar so the dataset closes whether the method returns or throws. showFormBusca lets the
 * window pick a row, then reads that key again through ExisteValorChave so ValorChave and
 * ValorLista come from the table.
 */
#include "ui/uBuscaRapida.h"

#include <memory>

#include "common/uException.h"
#include "common/uTextoAscii.h"
#include "data/uClientDataSet.h"
#include "ui/uBuscaRapidaForm.h"
#include "ui/uMensagens.h"

namespace {

// Closes the dataset however the method ends.
class TFechar {
public:
  explicit TFechar(TClientDataSet& pCds) : FCds(pCds) {}
  // The close runs in the destructor, so an exception thrown by a statement still leaves the
  // dataset closed.
  ~TFechar() { FCds.Close(); }
  TFechar(const TFechar&) = delete;
  TFechar& operator=(const TFechar&) = delete;

private:
  TClientDataSet& FCds;
};

}  // namespace

TBuscaRapida::TBuscaRapida(QObject* pOwner) : QObject(pOwner) {}

// The static Qt boxes are built on first use and shared by every search that has no Mensagens of
// its own.
IMensagens& TBuscaRapida::Caixas() const {
  static TMensagensQt qt;
  return Mensagens ? *Mensagens : qt;
}

std::vector<TColunaBusca> TBuscaRapida::Colunas() const {
  if (!ColunasGrid.empty()) return ColunasGrid;
  // The default key column is 80 pixels wide. The shown column, 300 wide, is added only when it is
  // a different field, compared ignoring ASCII case: CampoChave "ID" with CampoLista "id" gives a
  // single column.
  std::vector<TColunaBusca> colunas{{CampoChave, QString::fromStdString(CampoChave), 80}};
  if (!SameTextAscii(CampoChave, CampoLista))
    colunas.push_back({CampoLista, QString::fromStdString(CampoLista), 300});
  return colunas;
}

TClientDataSet& TBuscaRapida::Dados() const {
  if (!ClientDataSet)
    throw Exception("A busca rápida " + objectName().toStdString() + " não tem conjunto de dados");
  return *ClientDataSet;
}

// The dataset is left open here; the callers close it through TFechar. Only the first row is read,
// and with repeated keys the order by CampoLista decides which one that is.
void TBuscaRapida::LerChave(const std::string& pValor) {
  TClientDataSet& cds = Dados();
  cds.Close();
  std::string campos = "A." + CampoChave;
  if (!SameTextAscii(CampoChave, CampoLista)) campos += ", A." + CampoLista;
  cds.SetCommandText("Select " + campos + " From " + NomeTabela + " A Where A." + CampoChave +
                     " = :VALOR " + FiltroDefault + " Order by A." + CampoLista);
  cds.ClearParams();
  cds.SetParam("VALOR", pValor);
  cds.Open();
  if (cds.IsEmpty()) {
    ValorChave = Variant();
    ValorLista = Variant();
  } else {
    cds.First();
    ValorChave = cds.FieldByName(CampoChave).Value();
    ValorLista = cds.FieldByName(CampoLista).Value();
  }
}

bool TBuscaRapida::ExisteValorChave(const std::string& pValor) {
  if (pValor.empty()) {
    Limpar();
    return false;
  }
  // The guard is made before LerChave, so the dataset closes even when the statement throws.
  TFechar fechar(Dados());
  LerChave(pValor);
  // ClientDataSet is not null here, because Dados() above would have thrown.
  return !ClientDataSet->IsEmpty();
}

Variant TBuscaRapida::ExisteValorLista(const Variant& pValor) {
  TFechar fechar(Dados());
  LerChave(pValor.AsString());
  return ValorLista;
}

void TBuscaRapida::Limpar() {
  ValorChave = Variant();
  ValorLista = Variant();
}

int TBuscaRapida::QuantasOpcoesExistem() {
  TFechar fechar(Dados());
  ClientDataSet->Close();
  ClientDataSet->ClearParams();
  // "WHERE 1=1" lets FiltroDefault begin with "and" whether or not it is empty.
  ClientDataSet->SetCommandText("Select Count(1) as QTD FROM " + NomeTabela + " A WHERE 1=1 " +
                                " " + FiltroDefault);
  ClientDataSet->Open();
  return ClientDataSet->FieldByName("QTD").AsInteger();
}

Variant TBuscaRapida::ValorChavePrimeiraOpcao() {
  TFechar fechar(Dados());
  ClientDataSet->Close();
  ClientDataSet->ClearParams();
  ClientDataSet->SetCommandText("Select First 1 " + CampoChave + " FROM " + NomeTabela +
                                " A WHERE 1=1 " + " " + FiltroDefault);
  ClientDataSet->Open();
  if (ClientDataSet->IsEmpty()) return Variant();
  ClientDataSet->First();
  return ClientDataSet->FieldByName(CampoChave).Value();
}

void TBuscaRapida::showFormBusca() {
  Variant escolhido;
  {
    TfBuscaRapidaForm form(*this, Colunas());
    form.resize(FormWidth, FormHeight);
    form.exec();
    escolhido = form.wValorChaveEscolhido();
  }
  // With a null choice no statement runs, and ValorChave and ValorLista stay as the window left
  // them.
  if (!escolhido.IsNull()) ExisteValorChave(escolhido.AsString());
  // The window's own searches leave the dataset open, so it is closed here on every path.
  if (ClientDataSet) ClientDataSet->Close();
}
