// The order importer's ERP rows: the header, its instalments, the items with their
// commission and stock counters, the status history and the queue row.
#include <algorithm>
#include <cmath>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uTextoAscii.h"
#include "common/uUtf8.h"
#include "common/uVariant.h"
#include "data/uClientDataSet.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "operations/uOpRecebePedido.h"

namespace {

constexpr int kEmpresaDataExpedicao = 415;

// "@" means the store sent nothing: such a field lands in the order as an empty text.
std::string Enviado(const std::string& pValor) { return pValor == "@" ? std::string() : pValor; }

// Throws rather than falling back to a default, so a malformed salesperson code or setting stops
// the order instead of writing zero.
int Inteiro(const std::string& pTexto) {
  const auto n = InteiroSemBrancos(pTexto);
  if (!n) throw Exception("'" + pTexto + "' não é um número inteiro válido");
  return *n;
}

void Gravar(TClientDataSet& pCds, const char* pColuna, const Variant& pValor) {
  pCds.FieldByName(pColuna).SetValue(pValor);
}

// Builds a client dataset that finds rows by key fields alone when it applies updates. pChave may
// name several fields separated by ';', as in "PEDNUM;PARCELA".
std::unique_ptr<TClientDataSet> Tabela(TDBConnection& pConn, const std::string& pSQL,
                                       const char* pTabela, const char* pChave) {
  auto cds = pConn.CreateCommand()->GetClientDataSet(TUpdateMode::upWhereKeyOnly);
  cds->SetCommandText(pSQL);
  cds->SetUpdateTable(pTabela);
  cds->SetKeyFields(pChave);
  return cds;
}

// Posts only the current row and applies it at once, so each row reaches the database as soon as
// it is filled. Any std::exception from either step is rethrown as pFalha, two line breaks, then
// the original message.
void Salvar(TClientDataSet& pCds, const std::string& pFalha) {
  try {
    pCds.Post();
    pCds.ApplyUpdates(0);
  } catch (const std::exception& e) {
    throw Exception(pFalha + CR + CR + e.what());
  }
}

// The first of TXT1 to TXT8 of the row that is empty, or null when all are taken.
TField* PrimeiroTextoLivre(TClientDataSet& pCds) {
  for (int i = 1; i <= 8; ++i) {
    TField& campo = pCds.FieldByName("TXT" + std::to_string(i));
    if (campo.AsString().empty()) return &campo;
  }
  return nullptr;
}

// The product rows of an order's items, read in a few statements instead of one per item.
class TProdutosDoPedido {
public:
  // Gathers distinct product codes in item order and skips items without a product. Each chunk
  // then becomes one IN statement, and the rows are appended into FLinhas.
  TProdutosDoPedido(TDBConnection& pConn, const TObjectList<TItemPedido>& pItens) {
    std::vector<int64_t> codigos;
    for (const auto& item : pItens.Items)
      if (item->Produto &&
          std::find(codigos.begin(), codigos.end(), item->Produto->ProCod) == codigos.end())
        codigos.push_back(item->Produto->ProCod);
    // A few list sizes, the last code repeated to fill one, keep the prepared texts few.
    constexpr size_t kTamanhos[] = {1, 4, 16, 64};
    // Example with 70 codes: resta=70 fits no size, so tamanho=64 and inicio becomes 64. Then
    // resta=6 picks 16; parameters 0 to 5 take the last six codes and 6 to 15 repeat the
    // seventieth. inicio advances by min(16, 6)=6 and the loop ends.
    for (size_t inicio = 0; inicio < codigos.size();) {
      const size_t resta = codigos.size() - inicio;
      size_t tamanho = kTamanhos[std::size(kTamanhos) - 1];
      for (size_t t : kTamanhos)
        if (t >= resta) {
          tamanho = t;
          break;
        }
      // The columns the item row and its commission take.
      std::string sql =
          "Select PROCOD, PROREF, PRONOME, PROCUSTO, INATIVO, PROTAB1, PROTAB2, PROTAB3, PROTAB4, "
          "PROTAB5, PROTAB6, PROTAB7, PROTAB8, PROTAB9, PROTAB10, PROTAB11, PROTAB12 From CadPro "
          "Where PROCOD in (";
      TDBCommand cmd(&pConn);
      for (size_t i = 0; i < tamanho; ++i) sql += (i ? ", :P" : ":P") + std::to_string(i);
      cmd.SetCommandText(sql + ")");
      for (size_t i = 0; i < tamanho; ++i)
        cmd.SetParam("P" + std::to_string(i), codigos[inicio + std::min(i, resta - 1)]);
      TDataPacket lidos = cmd.ExecuteReader();
      // The field list comes from the first packet read. Every chunk runs the same column list, so
      // later packets' rows line up with it.
      if (FLinhas.Fields.empty()) FLinhas.Fields = lidos.Fields;
      for (auto& linha : lidos.Rows) FLinhas.Rows.push_back(std::move(linha));
      inicio += std::min(tamanho, resta);
    }
  }

  // The product's row alone, or no row.
  TDataPacket Linha(int64_t pProCod) const {
    // Keeps the field list even when no row matches, so callers can test RecordCount() and then
    // read Value(0, ...) on the same packet. If the PROCOD column is absent, nothing matches.
    TDataPacket r;
    r.Fields = FLinhas.Fields;
    const int coluna = FLinhas.IndexOf("PROCOD");
    for (const auto& linha : FLinhas.Rows)
      if (coluna >= 0 && linha[coluna].AsInt64() == pProCod) {
        r.Rows.push_back(linha);
        break;
      }
    return r;
  }

private:
  TDataPacket FLinhas;
};

}  // namespace

// Keeps one dataset per table in FTabelas, and a repeat call empties and reuses it. The returned
// pointer stays owned by FTabelas. A later call for the same table clears rows already applied, as
// MovimentarEstoque does for PEDPROLOTE on each item.
TClientDataSet* TOpRecebePedido::TabelaVazia(const char* pTabela, const char* pChave) {
  if (const auto it = FTabelas.find(pTabela); it != FTabelas.end()) {
    it->second->EmptyDataSet();
    return it->second.get();
  }
  // The always-false condition opens the table with its columns but no rows, ready for Append.
  auto cds = Tabela(*FConnectionVORN, std::string("Select * From ") + pTabela + " Where 1 = 0",
                    pTabela, pChave);
  cds->Open();
  return (FTabelas[pTabela] = std::move(cds)).get();
}

void TOpRecebePedido::GravarPedido(TPedido& pPedido, const std::string& pNatCod,
                                   bool pMovimentaEstoque) {
  TDBConnection& erp = *FConnectionVORN;
  const TCliente& cliente = *pPedido.Cliente;
  // The totals and unit prices need a product and a positive quantity on every item.
  int numero = 0;
  // Items are counted from 1, so the message names the position of an item that has no product.
  for (const auto& item : pPedido.Itens->Items) {
    ++numero;
    if (!item->Produto)
      throw Exception("O item " + std::to_string(numero) + " do pedido não tem produto");
    // The negated comparison also rejects NaN, because NaN > 0 is false. isfinite rejects
    // infinities. Quantities that pass keep the later per-unit divisions by QTD from dividing by
    // zero.
    if (!(item->QTD > 0) || !std::isfinite(item->QTD))
      throw Exception("O item " + item->Produto->ProRef + " tem quantidade " +
                      FloatToStrDot(item->QTD) + "; a quantidade deve ser maior que zero");
  }
  auto t = TabelaVazia("PEDRES", "PEDNUM");

  const TDataPacket& clienteERP = FClienteERP;
  // When FClienteERP has no row, every doCliente lookup returns an empty Variant.
  const bool temCliente = clienteERP.RecordCount() > 0;
  auto doCliente = [&](const char* pColuna) {
    return temCliente ? clienteERP.Value(0, pColuna) : Variant();
  };

  // 1-7: keys, defaults and numbers.
  t->Append();
  // A non-positive B5_AK_ID is never written, so the column keeps whatever the defaults give it.
  if (pPedido.B5_AK_ID > 0) Gravar(*t, "B5_AK_ID", Variant(pPedido.B5_AK_ID));
  // An empty CADCLI default becomes "0", so Inteiro receives a number. Example: no VENCOD default
  // gives "0", which becomes 0.
  auto padrao = [&](const char* pCampo) {
    const std::string valor = getDefaultFields("CADCLI", pCampo);
    return valor.empty() ? std::string("0") : valor;
  };
  Gravar(*t, "TRACOD", Variant(Inteiro(padrao("TRACOD"))));
  Gravar(*t, "VENCOD", Variant(Inteiro(padrao("VENCOD"))));
  Gravar(*t, "CARCOD", Variant(Inteiro(padrao("CARCOD"))));
  Gravar(*t, "BANCOD", Variant(getDefaultFields("CADCLI", "BANCOD")));
  // Runs before the order's own values are written, so every column set afterwards overwrites what
  // this pass put there. A second pass with true follows once the payment term is known.
  AplicarValoresPadrao(*t, "PEDRES", false, "Falha no preenchimento dos campos Defaults: CAMPO ");
  // A salesperson sent with the order replaces the CADCLI default. A non-numeric ID throws through
  // Inteiro.
  if (!pPedido.VendedorID.empty()) Gravar(*t, "VENCOD", Variant(Inteiro(pPedido.VendedorID)));
  Gravar(*t, "B5_LOJAVIRTUAL_NUMERO",
         pPedido.NumeroDoPedidoNaLoja.empty() ? Variant() : Variant(pPedido.NumeroDoPedidoNaLoja));
  Gravar(*t, "B5_LOJAVIRTUAL_ENVIADO", Variant("N"));
  // Reserves every key the order needs in one statement. PedNum is narrowed to 32 bits and stored
  // back into the order for the later writers.
  const TChavesDoPedido chaves = ChavesDoPedido(pPedido);
  pPedido.PedNum = static_cast<int32_t>(chaves.PedNum);
  Gravar(*t, "PEDNUM", Variant(pPedido.PedNum));
  Gravar(*t, "CLICOD", Variant(cliente.ID));

  // 8-10: free texts, dates, weight and freight.
  const std::pair<const char*, const std::string*> textos[] = {
      {"B5_OBSERVACAO", &pPedido.B5_OBSERVACAO},
      {"PEDTXT0", &pPedido.PEDTXT0},
      {"PEDTXT1", &pPedido.PEDTXT1},
      {"PEDTXT2", &pPedido.PEDTXT2},
      {"PEDTXT3", &pPedido.PEDTXT3},
      {"PEDTXT4", &pPedido.PEDTXT4},
      {"PEDTXT5", &pPedido.PEDTXT5},
      {"PEDTXT6", &pPedido.PEDTXT6},
      {"PEDTXT7", &pPedido.PEDTXT7},
      {"TXT1", &pPedido.TXT1},
      {"TXT2", &pPedido.TXT2},
      {"TXT3", &pPedido.TXT3},
      {"TXT4", &pPedido.TXT4},
      {"TXT5", &pPedido.TXT5},
      {"TXT6", &pPedido.TXT6},
      {"TXT7", &pPedido.TXT7},
      {"TXT8", &pPedido.TXT8},
  };
  // Only non-empty texts are written. TXT1 to TXT8 filled here are the slots PrimeiroTextoLivre
  // will later find taken.
  for (const auto& [coluna, valor] : textos)
    if (!valor->empty()) Gravar(*t, coluna, Variant(*valor));
  Gravar(*t, "PEDDATA", Variant(DateOf(pPedido.Data)));
  std::string hora = FormatDateTime("hhnn", pPedido.Data);
  if (FEmpCod == kEmpresaDataExpedicao) Gravar(*t, "PEDDTEXP", Variant(DateOf(pPedido.DataEnvio)));
  // A time part of exactly midnight is taken as "no time sent" and replaced by the current time.
  // An order placed at 00:00 is treated the same way.
  if (hora == "0000") hora = FormatDateTime("hhnn", Now());
  Gravar(*t, "PEDHORA", Variant(hora));
  Gravar(*t, "PEDPESLIQ", Variant(pPedido.PesoLiquido()));
  Gravar(*t, "VALFRETE", Variant(pPedido.ValorFrete));
  Gravar(*t, "ENTRASAI", Variant("S"));

  // 11-14: tax flags, carrier, bank and fixed values.
  const std::string cliIns = doCliente("CLIINS").AsString();
  // Example: a CLIINS of "ISENTO" starts with "ISENT", so the flag is "S". An empty CLIINS,
  // including the case with no customer row, also gives "S".
  const bool icmsComIpi = doCliente("ICMSESPECIAL").AsString() == "S" ||
                          cliIns.rfind("ISENT", 0) == 0 || cliIns.empty();
  Gravar(*t, "ICMSCOMIPI", Variant(icmsComIpi ? "S" : "N"));
  Gravar(*t, "B5_INDPRES", Variant(doCliente("A5_MODELO").AsString() == "65" ? 4 : 2));
  // The carrier name is mapped through the DePara table and stored back into the order. It is then
  // looked up by name in cdsCadTra, and a miss stops the order. Without a carrier, the customer's
  // TRACOD replaces the default written at the start.
  if (!pPedido.Transportadora.empty()) {
    pPedido.Transportadora = DePara(cdsDeParaTrans, pPedido.Transportadora);
    const int linha = Procurar(cdsCadTra, "TRANOME", pPedido.Transportadora);
    if (linha < 0)
      throw Exception("Não foi localizada no vorn-corp a transportadora [" +
                      pPedido.Transportadora + "]");
    Gravar(*t, "TRACOD", cdsCadTra.Value(linha, "TRACOD"));
  } else {
    Gravar(*t, "TRACOD", doCliente("TRACOD"));
  }
  // The customer's bank replaces the default only when the customer has one.
  if (!doCliente("BANCOD").AsString().empty()) Gravar(*t, "BANCOD", doCliente("BANCOD"));
  Gravar(*t, "PEDOBS", Variant("NF"));
  Gravar(*t, "PEDTAB", Variant("1"));
  Gravar(*t, "SITUACAO", Variant("P"));
  Gravar(*t, "COBR_BANC", Variant("N"));
  Gravar(*t, "PEDTPEXP", Variant("E"));
  Gravar(*t, "B5_CONTATO_ENTREGA", Variant(Enviado(cliente.ContatoEntrega)));

  // 15-20: fiscal operation, totals, process text, status and free-text slots.
  Gravar(*t, "NATCOD", Variant(pNatCod));
  // When the operation is not found in cdsNatOpe, the four flags keep their defaults and txtCod
  // becomes 0.
  const int natOpe = Procurar(cdsNatOpe, "NATCOD", pNatCod);
  if (natOpe >= 0) {
    Gravar(*t, "BAIXAEST", cdsNatOpe.Value(natOpe, "ESTOQUE"));
    Gravar(*t, "GERACOMISS", cdsNatOpe.Value(natOpe, "COMISSAO"));
    Gravar(*t, "GERAIPI", cdsNatOpe.Value(natOpe, "IPI"));
    Gravar(*t, "GERAFINANC", cdsNatOpe.Value(natOpe, "DUPLIC"));
  }
  Gravar(*t, "VALDESCONT", Variant(pPedido.ValorDesconto));
  Gravar(*t, "PEDTOT", Variant(pPedido.TotalMercadorias()));
  std::string processo;
  // The text recorded as the order's process depends on the store integration: PluggTo sends the
  // bare store number, Dravent adds the prefix, and the rest add the site number and salesperson.
  if (FIDLoja == kPluggTo)
    processo = pPedido.NumeroDoPedidoNaLoja;
  else if (FIDLoja == kDravent)
    processo = pPedido.PrefixoLoja + pPedido.NumeroDoPedidoNaLoja;
  else
    processo =
        pPedido.PrefixoLoja + std::to_string(pPedido.NumSite) + " Vendedor: " + pPedido.VendedorID;
  Gravar(*t, "PEDPROCESSO", Variant(processo));
  Gravar(*t, "PEDCLI", Variant(pPedido.PedCli));
  // The same SITCOD > 0 test sizes the history key in ChavesDoPedido and gates the PEDSTLOG insert
  // in GravarFechamento.
  if (FConfig.SITCOD > 0) Gravar(*t, "SITCOD", Variant(FConfig.SITCOD));
  // The coupon goes in first, then the shipping code, then the CADTXT texts, and a text is dropped
  // when no slot is free. Example: with TXT1 to TXT6 taken, the coupon lands in TXT7, the shipping
  // code in TXT8, and any CADTXT text is lost.
  auto anotar = [&](const std::string& pTexto) {
    if (TField* livre = PrimeiroTextoLivre(*t)) livre->SetValue(Variant(pTexto));
  };
  if (!pPedido.CupomDesconto.empty()) anotar("Cupom de Desconto: " + pPedido.CupomDesconto);
  if (!pPedido.CodigoEnvio.empty()) anotar("Codigo Envio: " + pPedido.CodigoEnvio);
  const int txtCod = natOpe >= 0 ? cdsNatOpe.Value(natOpe, "TXTCOD").AsInteger() : 0;
  if (txtCod > 0) {
    ICommandPtr cmd = erp.CreateCommand();
    cmd->SetCommandText("Select * From CADTXT Where TXTCOD = :TXTCOD");
    cmd->SetParam("TXTCOD", txtCod);
    const TDataPacket padroes = cmd->ExecuteReader();
    if (padroes.RecordCount() > 0)
      for (int i = 1; i <= 8; ++i) {
        const std::string texto = padroes.Value(0, "TXT" + std::to_string(i)).AsString();
        if (!texto.empty()) anotar(texto);
      }
  }

  // 21-22: delivery and the customer's tax columns.
  Gravar(*t, "ENDENT", Variant(Enviado(cliente.EntEndereco)));
  Gravar(*t, "NRENT", Variant(Enviado(cliente.EntNR)));
  Gravar(*t, "BAIENT", Variant(Enviado(cliente.EntBairro)));
  Gravar(*t, "CIDCODENT", Variant(cliente.CidCodEnt));
  Gravar(*t, "COMPLENT", Variant(Enviado(cliente.EntComplemento)));
  Gravar(*t, "UFENT", Variant(Enviado(cliente.EntUF)));
  // The tax columns are written only when the ERP has a customer row. Without one, they keep their
  // defaults.
  if (temCliente) {
    Gravar(*t, "B5_ISUF_SUFRAMA", doCliente("SUFRAMA"));
    Gravar(*t, "B5_CLIINS", Variant(Enviado(cliente.IE)));
    Gravar(*t, "B5_IDESTRANGEIRO", doCliente("A5_IDESTRANGEIRO"));
    Gravar(*t, "B5_INDIEDEST", doCliente("A5_INDIEDEST"));
    Gravar(*t, "B5_CLIUF", Variant(Enviado(cliente.UF)));
    Gravar(*t, "CEPENT", Variant(Enviado(cliente.EntCep)));
    // When the customer has a relief reason, each customer column falls back to the matching F...
    // setting. A value that is empty either way is not written.
    if (doCliente("A5_MOTDESICMS").AsInteger() > 0) {
      auto comPadrao = [&](const char* pColuna, const std::string& pPadrao) {
        const std::string v = doCliente(pColuna).AsString();
        return v.empty() ? pPadrao : v;
      };
      const std::string abater = comPadrao("A5_ABATER_ICMS_DESON", FAbaterIcmsDeson);
      if (!abater.empty()) Gravar(*t, "B5_ABATER_ICMS_DESON", Variant(abater));
      const std::string calculo = comPadrao("A5_TIPO_CALC_ICMS_DESON", FTipoCalcIcmsDeson);
      if (!calculo.empty()) Gravar(*t, "B5_TIPO_CALC_ICMS_DESON", Variant(calculo));
    }
  }

  // From the payment term to the last item, failures name the ERP order.
  const std::string x =
      FIDLoja == kPluggTo ? pPedido.NumeroDoPedidoNaLoja : std::to_string(pPedido.PedNum);
  // Any failure from the payment term through the last item is rethrown with x prefixed: the store
  // number for PluggTo, otherwise PedNum. GravarFechamento sits outside this block, so its errors
  // reach the caller unwrapped.
  try {
    GravarCondicaoECarteira(pPedido, *t);
    AplicarValoresPadrao(*t, "PEDRES", true, "Falha no preenchimento dos campos Defaults: CAMPO ");
    // The codes are read after the second defaults pass, so the parcels, items and commissions use
    // the values the header row is saved with.
    const int venCod = t->FieldByName("VENCOD").AsInteger();
    const int cliCod = t->FieldByName("CLICOD").AsInteger();
    const int carCod = t->FieldByName("CARCOD").AsInteger();
    const int cndCod = t->FieldByName("CNDCOD").AsInteger();
    // The header is applied before the parcels and items that refer to its PEDNUM.
    Salvar(*t, "Erro ao salvar Tabela PedRes para pedido N: " + std::to_string(pPedido.PedNum));
    GravarParcelas(pPedido, cndCod, carCod, chaves.CndLoja);
    GravarItens(pPedido, venCod, cliCod, pMovimentaEstoque, chaves.PSeq);
  } catch (const std::exception& e) {
    throw Exception("Erro ao salvar Tabela PedPro para pedido N: " + x + CR + CR + e.what());
  }
  GravarFechamento(pPedido, chaves);
}

// GEN_ID moves a generator by the step and returns the new value, so a block of n keys ends at the
// value returned. Asking for zero keys moves nothing.
TOpRecebePedido::TChavesDoPedido TOpRecebePedido::ChavesDoPedido(const TPedido& pPedido) {
  // One statement for the five generators; a step of 0 reads one without moving it.
  const int64_t itens = static_cast<int64_t>(pPedido.Itens->Items.size());
  // With no store instalments, the step is 0 and the CNDLOJA key comes back as 0.
  const int64_t parcelas =
      pPedido.ParcelasNaLoja ? static_cast<int64_t>(pPedido.ParcelasNaLoja->Items.size()) : 0;
  const int64_t historico = FConfig.SITCOD > 0 ? 1 : 0;
  TDBCommand cmd(FConnectionVORN);
  cmd.SetCommandText(
      "Select GEN_ID(GEN_PEDRESNUM, 1), GEN_ID(GEN_PEDPRO_ID, cast(:ITENS as bigint)), "
      "GEN_ID(GEN_CNDLOJA_ID, cast(:PARCELAS as bigint)), GEN_ID(GEN_PEDSTLOG_ID, cast(:HISTORICO "
      "as "
      "bigint)), GEN_ID(GEN_PEDRES_FILA_ID, 1) from "
      "rdb$database");
  cmd.SetParam("ITENS", itens);
  cmd.SetParam("PARCELAS", parcelas);
  cmd.SetParam("HISTORICO", historico);
  const TDataPacket r = cmd.ExecuteReader();
  const std::vector<Variant>& v = r.Rows.at(0);
  // Example: GEN_PEDPRO_ID at 100 with three items returns 103, so the first PSEQ is 103 - 2 =
  // 101. The items then take 101, 102 and 103.
  auto primeiro = [&](size_t pColuna, int64_t pQuantos) {
    return pQuantos > 0 ? v[pColuna].AsInt64() - (pQuantos - 1) : 0;
  };
  return {primeiro(0, 1), primeiro(1, itens), primeiro(2, parcelas), primeiro(3, historico),
          primeiro(4, 1)};
}

void TOpRecebePedido::GravarCondicaoECarteira(TPedido& pPedido, TClientDataSet& pCds) {
  // Of the special kinds, the first whose parameter is set decides.
  auto especial = [&](const std::string& pBrinde, const std::string& pSimples,
                      const std::string& pSimplesBonificada) -> const std::string* {
    // The order of the tests sets the priority: gift, then simple shipment, then bonus simple
    // shipment. A kind counts only when its setting is non-empty. Example: a gift order with an
    // empty gift setting that is also a simple shipment uses the simple-shipment value.
    if (pPedido.PedidoDeBrinde && !pBrinde.empty()) return &pBrinde;
    if (pPedido.PedidoDeSimplesRemessa && !pSimples.empty()) return &pSimples;
    if (pPedido.PedidoDeSimplesRemessaBonificada && !pSimplesBonificada.empty())
      return &pSimplesBonificada;
    return nullptr;
  };

  pPedido.FormaPagamento = DePara(cdsDeParaCND, pPedido.FormaPagamento);
  const std::string forma = UpperCaseUtf8(pPedido.FormaPagamento);
  ICommandPtr cmd = FConnectionVORN->CreateCommand();
  // FCondicoes caches the code for each upper-cased description across orders. The lookup runs
  // even when a special kind decides CNDCOD, so an unknown term stops any order.
  auto condicao = FCondicoes.find(forma);
  if (condicao == FCondicoes.end()) {
    cmd->SetCommandText("Select CNDCOD From CADCND Where CNDDESC = :CNDDESC");
    cmd->SetParam("CNDDESC", forma);
    const TDataPacket r = cmd->ExecuteReader();
    if (r.RecordCount() == 0)
      throw Exception("Condição de pagamento [" + forma + "] não localizada");
    condicao = FCondicoes.emplace(forma, r.Value(0, "CNDCOD")).first;
  }
  if (const std::string* p = especial(FConfig.CNDPGTO_BONIFICADO, FConfig.CNDPGTO_SIMPLES_REMESSA,
                                      FConfig.CNDPGTO_SIMPLES_REMESSA_BONIFICADA)) {
    // A special value that is not a number throws. A value of zero or less leaves CNDCOD as the
    // defaults set it.
    const int cnd = Inteiro(*p);
    if (cnd > 0) Gravar(pCds, "CNDCOD", Variant(cnd));
  } else {
    Gravar(pCds, "CNDCOD", condicao->second);
  }

  if (const std::string* p = especial(FConfig.CARTEIRA_BONIFICADO, FConfig.CARTEIRA_SIMPLES_REMESSA,
                                      FConfig.CARTEIRA_SIMPLES_REMESSA_BONIFICADA)) {
    const int car = Inteiro(*p);
    if (car > 0) Gravar(pCds, "CARCOD", Variant(car));
  } else if (!pPedido.Carteira.empty()) {
    cmd->SetCommandText("Select CARCOD From CadCar Where CARTIPO = :CARTIPO");
    // The command may still hold the CNDDESC parameter from the payment-term lookup.
    cmd->ClearParams();
    cmd->SetParam("CARTIPO", UpperCaseUtf8(pPedido.Carteira));
    const TDataPacket carteira = cmd->ExecuteReader();
    if (carteira.RecordCount() == 0)
      throw Exception("Carteira " + pPedido.Carteira + " não localizada no VORN-Corp");
    Gravar(pCds, "CARCOD", carteira.Value(0, "CARCOD"));
  }
}

void TOpRecebePedido::GravarParcelas(const TPedido& pPedido, int pCndCod, int pCarCod,
                                     int64_t pPrimeiroFU) {
  const std::string pedido = std::to_string(pPedido.PedNum);
  // The CND90 rows are written only when the saved term code is 999 and the order carries
  // instalments. Each row is applied as soon as it is filled.
  if (pCndCod == 999 && pPedido.Parcelas && !pPedido.Parcelas->Items.empty()) {
    auto cds = TabelaVazia("CND90", "PEDNUM;PARCELA");
    for (const auto& parcela : pPedido.Parcelas->Items) {
      cds->Append();
      Gravar(*cds, "PEDNUM", Variant(pPedido.PedNum));
      Gravar(*cds, "PARCELA", Variant(parcela->PARCELA));
      Gravar(*cds, "DIAS", Variant(parcela->DIAS));
      Gravar(*cds, "PERCENT", Variant(parcela->PERCENT));
      Gravar(*cds, "CARCOD", Variant(pCarCod));
      Salvar(*cds, "Erro ao salvar Tabela CND90 para pedido N: " + pedido);
    }
  }
  if (!pPedido.ParcelasNaLoja || pPedido.ParcelasNaLoja->Items.empty()) return;
  auto cds = TabelaVazia("CNDLOJA", "FU_ID");
  // The FU_ID keys run consecutively from the first key of the block ChavesDoPedido reserved. That
  // block was sized by the same ParcelasNaLoja count, so it covers every row.
  int64_t id = pPrimeiroFU;
  for (const auto& parcela : pPedido.ParcelasNaLoja->Items) {
    cds->Append();
    Gravar(*cds, "FU_ID", Variant(id++));
    Gravar(*cds, "FU_PEDNUM", Variant(pPedido.PedNum));
    Gravar(*cds, "FU_VALOR_PARCELA", Variant(parcela->FU_VALOR_PARCELA));
    Gravar(*cds, "FU_DT_VCTO", Variant(parcela->FU_DT_VCTO));
    Salvar(*cds, "Erro ao salvar Tabela CNDLoja para pedido N: " + pedido);
  }
}

void TOpRecebePedido::GravarItens(TPedido& pPedido, int pVenCod, int pCliCod,
                                  bool pMovimentaEstoque, int64_t pPrimeiroPSeq) {
  // Looked up once per order. getComissaoVendedorParam also caches it per salesperson.
  const double comissaoPadrao = getComissaoVendedorParam(pVenCod);
  const uint8_t casas = CasasDePreco();
  auto r = TabelaVazia("PEDPRO", "PSEQ");
  const TProdutosDoPedido produtos(*FConnectionVORN, *pPedido.Itens);
  int64_t pseq = pPrimeiroPSeq;

  for (const auto& item : pPedido.Itens->Items) {
    const TProduto& produto = *item->Produto;
    // getPComi reads the product's table prices from cdsCadPro, so this assignment must come
    // before that call for each item.
    cdsCadPro = produtos.Linha(produto.ProCod);
    if (cdsCadPro.RecordCount() == 0)
      throw Exception("O produto [" + produto.ProRef + "] (código " +
                      std::to_string(produto.ProCod) + ") não está cadastrado no VORNCorp");
    const std::string proRef = cdsCadPro.Value(0, "PROREF").AsString();
    if (!FConfig.ACEITA_PRODUTO_INATIVO && cdsCadPro.Value(0, "INATIVO").AsString() == "S")
      throw Exception("O produto [" + proRef + "] está inativo");
    // Folds the per-unit discount into the price and clears the discounts. Example: 10.00 with a
    // 3.00 discount on 2 units becomes 8.50. PUNI then takes the plain price branch, because vd is
    // 0.
    if (FConfig.INCLUIR_DESCONTO_PRECO) {
      item->ValorUnitario = FM(item->ValorUnitario - item->ValorDesconto / item->QTD, casas);
      item->ValorDesconto = 0;
      item->ValorDescontoBonificado = 0;
    }
    const double vu = item->ValorUnitario, vd = item->ValorDesconto;

    r->Append();
    AplicarValoresPadrao(*r, "PEDPRO", false, "Falha no preenchimento dos campos Defaults: CAMPO ");
    Gravar(*r, "PNUM", Variant(pPedido.PedNum));
    Gravar(*r, "PPRO", Variant(produto.ProCod));
    Gravar(*r, "PREF", Variant(proRef));
    Gravar(*r, "PQTD", Variant(item->QTD));
    // PUNI is the net unit price and PUNIBRUTO the gross one. Example: vu=10, vd=3, QTD=2 gives
    // PUNI 8.5 and PUNIBRUTO 10.
    Gravar(*r, "PUNI", Variant(vd > 0 ? FM(vu - vd / item->QTD, casas) : FM(vu, casas)));
    // Consecutive keys from the reserved block, one per item in item order.
    Gravar(*r, "PSEQ", Variant(pseq++));
    Gravar(*r, "PDESC", cdsCadPro.Value(0, "PRONOME"));
    Gravar(*r, "PUNIBRUTO", Variant(FM(vu, casas)));
    Gravar(*r, "PPEDCLI", Variant(SomenteNumero(pPedido.PedCli)));
    Gravar(*r, "PVALBONI", Variant(0));
    Gravar(*r, "PFALTA", Variant("S"));
    Gravar(*r, "DIVERGE", Variant(0));
    Gravar(*r, "PCOMI",
           Variant(getPComi(pVenCod, pCliCod, produto.ProCod, FM(vu, casas), FComissaoPorItem,
                            comissaoPadrao)));
    Gravar(*r, "PCUSTO", cdsCadPro.Value(0, "PROCUSTO"));
    if (item->B6_QTD_BONIFICADA > 0)
      Gravar(*r, "B6_QTD_BONIFICADA", Variant(item->B6_QTD_BONIFICADA));
    AplicarValoresPadrao(*r, "PEDPRO", true, "Falha no preenchimento dos campos Defaults: CAMPO ");
    Salvar(*r, "Erro ao salvar Item " + produto.ProRef + " - " + produto.ProNome);

    // Runs after the item row is applied, with the same item whose lots and quantity it moves.
    if (pMovimentaEstoque) MovimentarEstoque(pPedido, *item);
  }
}

void TOpRecebePedido::MovimentarEstoque(const TPedido& pPedido, const TItemPedido& pItem) {
  TDBConnection& erp = *FConnectionVORN;
  double saida = 0;
  // Only when batches are tracked and the item has lots. Each lot is recorded in PEDPROLOTE and
  // subtracted from ProLote. OPCAO_LOTE 3 also subtracts the lot from the site quantity.
  if (FControlaLote && pItem.Lotes) {
    // The counters' row counts are not needed: a batch or product row that is gone moves
    // nothing, as before.
    TDBCommand baixa(&erp);
    baixa.SetCommandText(
        FConfig.OPCAO_LOTE == 3
            ? "update ProLote set QTDE = coalesce(QTDE, 0) - :QTD, H7_QLOCALSITE = "
              "coalesce(H7_QLOCALSITE, 0) - :QTD where PROCOD = :PROCOD and LOTE = :LOTE"
            : "update ProLote set QTDE = coalesce(QTDE, 0) - :QTD where PROCOD = :PROCOD and "
              "LOTE = :LOTE");
    auto cds = TabelaVazia("PEDPROLOTE", "PNUM;PPRO;LOTE");
    for (const TLote& lote : *pItem.Lotes) {
      saida += lote.QTDE;
      cds->Append();
      Gravar(*cds, "PNUM", Variant(pPedido.PedNum));
      Gravar(*cds, "PPRO", Variant(pItem.Produto->ProCod));
      Gravar(*cds, "LOTE", Variant(lote.Lote));
      Gravar(*cds, "D2_INFO_COMPLEMENTAR", Variant(lote.Info_Complementar));
      Gravar(*cds, "QTD", Variant(lote.QTDE));
      if (lote.Validade.Value > 0) Gravar(*cds, "DTVALID", Variant(lote.Validade));
      if (lote.Fabricacao.Value > 0) Gravar(*cds, "DTFAB", Variant(lote.Fabricacao));
      Gravar(*cds, "QTDVOL", Variant(1));
      // Posts and applies directly rather than through Salvar. A failure here still gets the order
      // prefix from GravarPedido's handler.
      cds->Post();
      cds->ApplyUpdates(0);

      baixa.SetParam("QTD", lote.QTDE);
      baixa.SetParam("PROCOD", lote.ProCod);
      baixa.SetParam("LOTE", lote.Lote);
      baixa.ExecuteWithoutCount();
    }
  }
  // Rounding to six places drops floating residue from summing the lots. Example: QTD 10 with lots
  // of 4 and 3 gives saida 7 and pendente 3, so both counters move. Lots summing to exactly 10
  // move PROSAI alone. With no lots, the whole 10 goes to PROPEND.
  const double pendente = FM(pItem.QTD - saida, 6);
  TDBCommand contador(&erp);
  contador.SetParam("PROCOD", pItem.Produto->ProCod);
  if (saida > 0 && pendente > 0) {
    contador.SetCommandText(
        "update CadPro set PROSAI = coalesce(PROSAI, 0) + :SAI, PROPEND = coalesce(PROPEND, 0) "
        "+ :PEND where PROCOD = :PROCOD");
    contador.SetParam("SAI", saida);
    contador.SetParam("PEND", pendente);
  } else if (saida > 0) {
    contador.SetCommandText(
        "update CadPro set PROSAI = coalesce(PROSAI, 0) + :QTD where PROCOD = :PROCOD");
    contador.SetParam("QTD", saida);
  } else if (pendente > 0) {
    contador.SetCommandText(
        "update CadPro set PROPEND = coalesce(PROPEND, 0) + :QTD where PROCOD = :PROCOD");
    contador.SetParam("QTD", pendente);
  } else {
    // Reached when no lot moved and nothing is pending, as when the lots equal or exceed the
    // quantity without any being positive.
    return;
  }
  contador.ExecuteWithoutCount();
}

void TOpRecebePedido::GravarFechamento(const TPedido& pPedido, const TChavesDoPedido& pChaves) {
  TDBConnection& erp = *FConnectionVORN;
  // Uses the history key reserved only when SITCOD > 0, so the reservation and this insert agree.
  if (FConfig.SITCOD > 0) {
    // The server's clock as the statement runs, to the second.
    TDBCommand historico(&erp);
    historico.SetCommandText(
        "insert into PEDSTLOG (IDSTLOG, PEDNUM, SITCOD, DATAHORA, USUOPID, OBSERVACAO) values "
        "(:IDSTLOG, :PEDNUM, :SITCOD, current_date + current_time, :USUOPID, :OBSERVACAO)");
    historico.SetParam("IDSTLOG", pChaves.StLog);
    historico.SetParam("PEDNUM", pPedido.PedNum);
    historico.SetParam("SITCOD", FConfig.SITCOD);
    historico.SetParam("USUOPID", FConfig.USUARIO_VORN);
    historico.SetParam("OBSERVACAO", FormatDateTime("dd/mm/yyyy", pPedido.DataEnvio) + " AS " +
                                         FormatDateTime("hh:nn:ss", pPedido.DataEnvio) +
                                         " -> TRANSMITIDO PELO VENDEDOR");
    historico.ExecuteWithoutCount();
  }

  // Not when the ERP has queued the order already.
  TDBCommand fila(&erp);
  // The NOT EXISTS guard makes a repeat for the same PEDNUM insert nothing. The casts give the
  // parameters the column types inside the SELECT. The reserved queue key goes unused when the row
  // already exists.
  fila.SetCommandText(
      "insert into PEDRES_FILA (Y6_ID, Y6_PEDNUM, Y6_DATA) select cast(:ID as type of column "
      "PEDRES_FILA.Y6_ID), cast(:PEDNUM as type of column PEDRES_FILA.Y6_PEDNUM), cast(:DATA as "
      "type of column PEDRES_FILA.Y6_DATA) from rdb$database where not exists (select 1 from "
      "PEDRES_FILA where Y6_PEDNUM = :PEDNUM)");
  fila.SetParam("ID", pChaves.Fila);
  fila.SetParam("PEDNUM", pPedido.PedNum);
  fila.SetParam("DATA", Variant(Date()));
  fila.ExecuteWithoutCount();
}

// Cached per salesperson in FComissaoPadrao. A missing or empty parameter caches 0 as well.
double TOpRecebePedido::getComissaoVendedorParam(int pVenCod) {
  // A salesperson's type and the two settings do not change during a run.
  if (const auto it = FComissaoPadrao.find(pVenCod); it != FComissaoPadrao.end()) return it->second;
  ICommandPtr cmd = FConnectionVORN->CreateCommand();
  cmd->SetCommandText("Select VENTIPO From CADVEN Where VENCOD = :VENCOD");
  cmd->SetParam("VENCOD", pVenCod);
  const TDataPacket vendedor = cmd->ExecuteReader();
  // A salesperson who is not in CADVEN stops the order.
  if (vendedor.RecordCount() == 0) throw Exception("Codigo do venddedor não localizado");
  const std::string tipo = SemBrancos(vendedor.Value(0, "VENTIPO").AsString());
  // Types "E" and "R" read one parameter row; every other type reads the other.
  const int parametro = tipo == "E" || tipo == "R" ? 292 : 253;
  cmd->SetCommandText("Select m6_valor From parametro Where m6_id = :ID");
  cmd->ClearParams();
  cmd->SetParam("ID", parametro);
  const TDataPacket r = cmd->ExecuteReader();
  std::string valor = r.RecordCount() ? SemBrancos(r.Rows[0][0].AsString()) : std::string();
  double comissao = 0;
  if (!valor.empty()) {
    // Accepts a decimal comma. Example: "5,5" becomes "5.5", and the parse and two-place rounding
    // give 5.5. A value that does not parse throws, with the parameter id in the message.
    std::replace(valor.begin(), valor.end(), ',', '.');
    try {
      comissao = FM(StrToFloatDot(valor), 2);
    } catch (const std::exception& e) {
      throw Exception("Parâmetro " + std::to_string(parametro) + " do VORNCorp: " + e.what());
    }
  }
  return FComissaoPadrao[pVenCod] = comissao;
}

double TOpRecebePedido::getPComi(int pVenCod, int /*pCliCod*/, int64_t /*pProCod*/, double pPreco,
                                 bool pComissaoPorItem, double pPadrao) {
  // Precondition: cdsCadPro holds this product's row, as GravarItens sets before calling.
  if (!pComissaoPorItem) return 0;
  double menor = 99999999.0, melhor = 9999999.0;
  int tabela = 0;
  const double preco = TruncVal(pPreco, 2);
  // Picks the price table nearest to the price, both truncated to two places, among tables with a
  // positive price. menor tracks the lowest such price. Example: tables 10 and 12 with price 11.5
  // give distances 1.5 and 0.5, so table 2 wins.
  for (int n = 1; n <= 12; ++n) {
    const double valor = cdsCadPro.Value(0, "PROTAB" + std::to_string(n)).AsFloat();
    if (!(FM(valor, 2) > 0)) continue;
    const double t = TruncVal(valor, 2);
    if (t < menor) menor = t;
    const double d = TruncVal(std::fabs(preco - t), 2);
    // A price of 11 against tables 10 and 12 gives two distances of 1, and the strict comparison
    // keeps table 1.
    if (d < melhor) {  // ties keep the lower table
      tabela = n;
      melhor = d;
    }
  }
  // A price below every table, or a product with no positive table (menor keeps its starting
  // value), falls back to the salesperson's default.
  if (pPreco < menor) tabela = 0;
  if (tabela == 0) return pPadrao;
  ICommandPtr cmd = FConnectionVORN->CreateCommand();
  cmd->SetCommandText("Select * From CADVEN Where VENCOD = :VENCOD");
  cmd->SetParam("VENCOD", pVenCod);
  const TDataPacket vendedor = cmd->ExecuteReader();
  // Without the salesperson's row, the default applies. Otherwise the COMI_TAB column of the
  // chosen table gives the commission.
  if (vendedor.RecordCount() == 0) return pPadrao;
  return vendedor.Value(0, "COMI_TAB" + std::to_string(tabela)).AsFloat();
}
