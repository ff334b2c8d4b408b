/*
 * Runs the ERP lookups (server date, city name, stock balance, purchase forecast), fills a
 * TProduto from a query row, and builds new order and item objects from existing ones. Every
 * lookup goes through Consultar, which prepares one command on the given connection, binds at most
 * one named parameter and returns the result packet. The forecast is split in two:
 * getPrevisaoCompra reads the waited quantity and the deliveries in order, and
 * CalcularPrevisaoCompra walks them without touching the database. Both PreencheProduto overloads
 * share Preencher and differ only in how a column is read and how the optional C1_LOJA_ID is
 * found.
 */
#include "model/uFuncoesConsultas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "common/uFuncoesUteis.h"
#include "data/uClientDataSet.h"
#include "data/uColunas.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "model/uCliente.h"
#include "model/uPedido.h"
#include "model/uProduto.h"

namespace {

// The parameter is bound only when pParam is not empty, so a query without a parameter passes just
// the SQL and pValue is ignored.
TDataPacket Consultar(TDBConnection& pConn, const std::string& pSQL, const std::string& pParam = {},
                      const Variant& pValue = {}) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText(pSQL);
  if (!pParam.empty()) cmd->SetParam(pParam, pValue);
  return cmd->ExecuteReader();
}

}  // namespace

TDate dbDate(TDBConnection& pConn) {
  // RDB$DATABASE has exactly one row, so row 0 always holds CURRENT_DATE; DateOf then drops any
  // time part.
  const TDataPacket p = Consultar(pConn, "Select CURRENT_DATE as DataAtual from RDB$DATABASE");
  return DateOf(p.Value(0, "DataAtual").AsDateTime());
}

std::string GetCidNome(int64_t pCidCod, TDBConnection& pConn) {
  const TDataPacket p =
      Consultar(pConn, "Select CIDNOME from CADCID where CIDCOD = :CIDCOD", "CIDCOD", pCidCod);
  // A code with no city row gives "" instead of reading row 0 of an empty packet.
  return p.RecordCount() == 0 ? std::string() : p.Value(0, "CIDNOME").AsString();
}

// pOpcaoLote is read only when pControlaLote is true, and only the value 3 selects the batch sum;
// any other value returns PRODISP from the batch query.
double GetSaldoEstoque(int64_t pProCod, TDBConnection& pConn, bool pControlaLote, int pOpcaoLote) {
  if (!pControlaLote) {
    const TDataPacket p =
        Consultar(pConn, "Select PRODISP from CADPRO where PROCOD = :PROCOD", "PROCOD", pProCod);
    // A missing product reads as 0 stock rather than failing.
    return p.RecordCount() == 0 ? 0 : p.Value(0, "PRODISP").AsFloat();
  }
  // The filter on the joined batch keeps a product without batches (its LOTEBLOQ reads as
  // 'N') and drops one whose batches are all blocked.
  const TDataPacket p =
      Consultar(pConn,
                "Select p.PROCOD, p.PRODISP, Sum(Coalesce(l.H7_QLOCALSITE, 0)) as SALDO_LOTES "
                "from CADPRO p left join PROLOTE l on l.PROCOD = p.PROCOD "
                "where p.PROCOD = :PROCOD and Coalesce(l.LOTEBLOQ, 'N') <> 'S' "
                "group by p.PROCOD, p.PRODISP",
                "PROCOD", pProCod);
  // With batch control, a product whose batches are all blocked is filtered out and has no row, so
  // it gets 0 even for options other than 3. Without batch control it would have returned its
  // PRODISP.
  if (p.RecordCount() == 0) return 0;
  // Example: unblocked batches of 4 and 6 plus a blocked one of 10 give SALDO_LOTES = 10; option 3
  // returns 10, any other option returns PRODISP.
  return pOpcaoLote == 3 ? p.Value(0, "SALDO_LOTES").AsFloat() : p.Value(0, "PRODISP").AsFloat();
}

TPrevisaoCompra CalcularPrevisaoCompra(double pAguarda,
                                       const std::vector<TEntregaCompra>& pEntregas) {
  // restante is the part of the waited quantity not yet matched to a delivery. Deliveries are used
  // up in the order given, so the caller must pass them already sorted.
  double restante = pAguarda;
  size_t i = 0;
  while (i < pEntregas.size() && restante > 0) {
    const TEntregaCompra& e = pEntregas[i];
    // Example: waiting 15 with deliveries of 10 then 8. The first is used up and 5 remain; the
    // second has 8 > 5, so its date is returned with 3 still free and its note passed through
    // Limpa.
    if (e.Qtd > restante) return TPrevisaoCompra{e.Data, e.Qtd - restante, Limpa(e.Obs, 0, true)};
    restante -= e.Qtd;
    ++i;
  }
  // The waited quantity used up whole deliveries exactly: the next one is free in full.
  if (restante == 0 && i < pEntregas.size())
    return TPrevisaoCompra{pEntregas[i].Data, pEntregas[i].Qtd, Limpa(pEntregas[i].Obs, 0, true)};
  // The empty record is returned when there are no deliveries, when waiting exceeds them all
  // (waiting 20 with 10 and 8 leaves 2), or when the waited quantity is negative.
  return {};
}

TPrevisaoCompra getPrevisaoCompra(int64_t pProCod, TDBConnection& pConn) {
  const TDataPacket produto = Consultar(
      pConn, "Select B8_QTD_AGUARDA from CADPRO where PROCOD = :PROCOD", "PROCOD", pProCod);
  // A missing product counts as nothing waited, so its first delivery is then offered in full.
  const double aguarda =
      produto.RecordCount() == 0 ? 0 : produto.Value(0, "B8_QTD_AGUARDA").AsFloat();
  // Only rows with SITUACAO 'L' and the site-display flag 'S' count. An undated delivery sorts as
  // if due 500 days from the server date, which puts it after every delivery dated before then.
  const TDataPacket rows =
      Consultar(pConn,
                "Select r.DTENTREG, i.CQTD, r.OBSERV "
                "from ESTRES r join ESTPRO i on r.COMNUM = i.CNUM "
                "where i.CPRO = :PROCOD and r.SITUACAO = 'L' and r.A6_DISP_MSG_PREVISAO_SITE = 'S' "
                "order by Coalesce(r.DTENTREG, CURRENT_DATE + 500)",
                "PROCOD", pProCod);
  std::vector<TEntregaCompra> entregas;
  // The columns are read by position and follow the select list: date, quantity, note. Reordering
  // the select means changing these indexes. Row order is kept, so the walk follows delivery
  // order.
  for (const auto& row : rows.Rows)
    entregas.push_back(
        TEntregaCompra{DateOf(row[0].AsDateTime()), row[1].AsFloat(), row[2].AsString()});
  return CalcularPrevisaoCompra(aguarda, entregas);
}

namespace {

// The product's columns read through S, I and F (text, integer, number of a column named
// so); C1 gives the manufacturer's store id when the row has that column.
template <class TS, class TI, class TF, class TC1>
void Preencher(TProduto& xProduto, const TS& S, const TI& I, const TF& F, const TC1& C1) {
  xProduto.SetProCod(I("PROCOD"));
  xProduto.SetCodigoLojaVirtual(I("AQ_LOJAVIRTUAL_CODIGO"));
  xProduto.SetCodigoLojaVirtualString(S("AQ_LOJAVIRTUAL_CODIGO_STRING"));
  xProduto.SetProRef(S("PROREF"));
  xProduto.SetProOri(S("PROORI"));
  xProduto.SetProNome(S("PRONOME"));
  xProduto.SetProAbrev(S("ProAbrev"));
  xProduto.SetProUni(S("ProUni"));
  xProduto.SetProDisp(F("ProDisp"));
  xProduto.SetProAtu(F("ProAtu"));
  xProduto.SetProPend(F("ProPend"));
  xProduto.SetProCusto(F("ProCusto"));
  xProduto.SetPreco(F("Preco"));
  // Active only when INATIVO is exactly "N"; any other text, empty included, makes the product
  // inactive.
  xProduto.SetAtivo(S("INATIVO") == "N");
  xProduto.SetPROUND2(S("PROUND2"));
  xProduto.SetQTDE_EMB(F("QTDE_EMB"));
  xProduto.SetB8_MSG_ALERTA(S("B8_MSG_ALERTA"));
  // Availability also requires the group flag B9_GRUWEB to be 1, so an active product in a group
  // not marked for the web is unavailable.
  xProduto.SetDisponivel(S("INATIVO") == "N" && I("B9_GRUWEB") == 1);
  xProduto.SetBloqueado(S("BLOQVEN") == "S");
  xProduto.SetPeso(F("ProPeso"));
  xProduto.SetPesoBruto(F("PROPESOBRU"));

  xProduto.Fabricante->SetFabCod(I("FABCOD"));
  xProduto.Fabricante->SetFabNome(S("FABNOME"));
  // The manufacturer's store id is set only when the row carries that column; otherwise the value
  // already in Fabricante is left as it is.
  if (const std::optional<std::string> lojaId = C1()) xProduto.Fabricante->SetC1_Loja_Id(*lojaId);

  xProduto.Grupo->SetGruCod(I("GRUCOD"));
  xProduto.Grupo->SetGruNome(S("GRUNOME"));
  xProduto.Grupo->SetID_Loja(I("B9_LOJA_ID"));
  xProduto.Grupo->SetB9_LOJA_ID_STRING(S("B9_LOJA_ID_STRING"));
  // The group counts as active only when NOTVENDA is "N" and B9_GRUWEB is 1.
  xProduto.Grupo->SetAtivo(S("NOTVENDA") == "N" && I("B9_GRUWEB") == 1);

  xProduto.SubGrupo->SetSubNome(S("SUBNOME"));
  xProduto.SubGrupo->SetSubCod(I("SUBCOD"));
  xProduto.SubGrupo->SetID_Loja(I("F1_LOJA_ID"));
  // The subgroup's active flag comes from F1_SUBWEB alone, unlike the group's, which also checks
  // NOTVENDA.
  xProduto.SubGrupo->SetAtivo(I("F1_SUBWEB") == 1);

  xProduto.SetProDetalhe(S("AQ_PRODETALHE"));
  xProduto.SetDescricaoRapida(S("AQ_PRODESC_RAP"));
  xProduto.SetMensagem(S("promsgpromo"));
  xProduto.SetB8_USO_PROFISSIONAL(S("B8_USO_PROFISSIONAL") == "S");
  xProduto.SetB8_ALTURA_PRODUTO(F("B8_ALTURA_PRODUTO"));
  xProduto.SetB8_COMPRIMENTO_PRODUTO(F("B8_COMPRIMENTO_PRODUTO"));
  xProduto.SetB8_LARGURA_PRODUTO(F("B8_LARGURA_PRODUTO"));
  xProduto.SetB8_ALTURA_EMBALAGEM(F("B8_ALTURA_EMBALAGEM"));
  xProduto.SetB8_COMPRIMENTO_EMBALAGEM(F("B8_COMPRIMENTO_EMBALAGEM"));
  xProduto.SetB8_LARGURA_EMBALAGEM(F("B8_LARGURA_EMBALAGEM"));
  xProduto.SetPROMIN(F("PROMIN"));
  xProduto.SetPROTAB1(F("PROTAB1"));
  xProduto.SetPROTAB2(F("PROTAB2"));
  xProduto.SetPROTAB3(F("PROTAB3"));
  xProduto.SetPROTAB4(F("PROTAB4"));
  xProduto.SetPROTAB5(F("PROTAB5"));
  xProduto.SetPROTAB6(F("PROTAB6"));
  xProduto.SetPROTAB7(F("PROTAB7"));
  xProduto.SetPROTAB8(F("PROTAB8"));
  xProduto.SetPROTAB9(F("PROTAB9"));
  xProduto.SetPROTAB10(F("PROTAB10"));
  xProduto.SetPROTAB11(F("PROTAB11"));
  xProduto.SetPROTAB12(F("PROTAB12"));
  xProduto.SetPROLIVRE(F("PROLIVRE"));
  xProduto.SetB8_PROLIVRE_QTD_MINIMO(F("B8_PROLIVRE_QTD_MINIMO"));
  xProduto.SetProIpi(F("ProIpi"));
  xProduto.SetDisponibilidade(S("AQ_DISPONIBILIDADE"));
  xProduto.SetItensInclusos(S("AQ_ITENS_INCLUSOS"));
  xProduto.SetGarantia(S("AQ_GARANTIA"));
  xProduto.SetProdutoVariacao(S("AQ_PRODUTO_VARIACAO") == "S");
}

}  // namespace

// The lambdas hold cds by reference and are used only during this call. Each FieldByName reads
// from the dataset's current row, so the caller positions cds first.
void PreencheProduto(TProduto& xProduto, TClientDataSet& cds) {
  Preencher(
      xProduto, [&](const char* pCampo) { return cds.FieldByName(pCampo).AsString(); },
      [&](const char* pCampo) { return cds.FieldByName(pCampo).AsInteger(); },
      [&](const char* pCampo) { return cds.FieldByName(pCampo).AsFloat(); },
      [&]() -> std::optional<std::string> {
        // FindField yields null when the column is absent, which is what makes C1_LOJA_ID optional
        // here while every other column is required.
        if (TField* lojaId = cds.FindField("C1_LOJA_ID")) return lojaId->AsString();
        return std::nullopt;
      });
}

// pColunas maps each column name to its index in pLinha; every column except C1_LOJA_ID must be
// present in it.
void PreencheProduto(TProduto& xProduto, const TSQLRow& pLinha, const TColunas& pColunas) {
  Preencher(
      xProduto, [&](const char* pCampo) { return pLinha.AsString(pColunas(pCampo)); },
      [&](const char* pCampo) { return pLinha.AsInteger(pColunas(pCampo)); },
      [&](const char* pCampo) { return pLinha.AsFloat(pColunas(pCampo)); },
      [&]() -> std::optional<std::string> {
        // Opcional reports a missing column with a negative index, checked before the cast to
        // size_t.
        const int i = pColunas.Opcional("C1_LOJA_ID");
        if (i < 0) return std::nullopt;
        return pLinha.AsString(static_cast<size_t>(i));
      });
}

namespace {

// The customer fields an order's copy carries, field by field (the setters would rule on
// them: SetCLICGC empties the CPF or CNPJ copied before it).
void CopiarClienteDoPedido(const TCliente& o, TCliente& c) {
  c.ID = o.ID;
  c.CPF = o.CPF;
  c.RG = o.RG;
  c.FisJur = o.FisJur;
  c.Nome = o.Nome;
  c.CNPJ = o.CNPJ;
  c.CLICGC = o.CLICGC;
  c.IE = o.IE;
  c.NomeFantasia = o.NomeFantasia;
  c.Endereco = o.Endereco;
  c.NrEnd = o.NrEnd;
  c.Bairro = o.Bairro;
  c.Cep = o.Cep;
  c.Cidade = o.Cidade;
  c.CidCod = o.CidCod;
  c.UF = o.UF;
  c.Email = o.Email;
  c.Telefone = o.Telefone;
  c.Complemento = o.Complemento;
  c.EntEndereco = o.EntEndereco;
  c.EntBairro = o.EntBairro;
  c.EntCep = o.EntCep;
  c.EntCidade = o.EntCidade;
  c.EntUF = o.EntUF;
  c.EntNR = o.EntNR;
  c.EntComplemento = o.EntComplemento;
  c.CidCodEnt = o.CidCodEnt;
  c.DataNascimento = o.DataNascimento;
  c.ContatoEntrega = o.ContatoEntrega;
  c.CLIREFENT = o.CLIREFENT;
  c.A5_USUARIO = o.A5_USUARIO;
  c.A5_DATA_ALTERACAO = o.A5_DATA_ALTERACAO;
  c.CLICONT1 = o.CLICONT1;
  c.CLICONT2 = o.CLICONT2;
  c.CLICONT3 = o.CLICONT3;
  c.CLICONT1EMAIL = o.CLICONT1EMAIL;
  c.CLICONT2EMAIL = o.CLICONT2EMAIL;
  c.CLICONT3EMAIL = o.CLICONT3EMAIL;
  c.CLICONT1FONE = o.CLICONT1FONE;
  c.CLICONT2FONE = o.CLICONT2FONE;
  c.CLICONT3FONE = o.CLICONT3FONE;
  c.REGCOD = o.REGCOD;
  c.A5_LOJA_ID = o.A5_LOJA_ID;
}

}  // namespace

std::unique_ptr<TPedido> CopiarCabecalhoDoPedido(const TPedido& pPedido) {
  // The new order starts default-constructed and receives only the fields listed below. A header
  // field added to TPedido must also be added here, or the copy keeps its default value.
  auto r = std::make_unique<TPedido>();
  r->B5_AK_ID = pPedido.B5_AK_ID;
  r->B5_OBSERVACAO = pPedido.B5_OBSERVACAO;
  r->Data = pPedido.Data;
  r->DataFaturamento = pPedido.DataFaturamento;
  r->PedNum = pPedido.PedNum;
  r->NumSite = pPedido.NumSite;
  r->CliCod = pPedido.CliCod;
  r->ValorFrete = pPedido.ValorFrete;
  r->ValorImpostos = pPedido.ValorImpostos;
  r->ValorDesconto = pPedido.ValorDesconto;
  r->ValorTotal = pPedido.ValorTotal;
  r->DataEnvio = pPedido.DataEnvio;
  r->CodigoEnvio = pPedido.CodigoEnvio;
  r->CupomDesconto = pPedido.CupomDesconto;
  r->FormaPagamento = pPedido.FormaPagamento;
  r->CNDCOD = pPedido.CNDCOD;
  r->FreteEscolhido = pPedido.FreteEscolhido;
  r->Email = pPedido.Email;
  r->PrefixoLoja = pPedido.PrefixoLoja;
  r->Carteira = pPedido.Carteira;
  r->CarCod = pPedido.CarCod;
  r->Transportadora = pPedido.Transportadora;
  r->VendedorID = pPedido.VendedorID;
  r->TabelaPreco = pPedido.TabelaPreco;
  r->PEDTXT0 = pPedido.PEDTXT0;
  r->PEDTXT1 = pPedido.PEDTXT1;
  r->PEDTXT2 = pPedido.PEDTXT2;
  r->PEDTXT3 = pPedido.PEDTXT3;
  r->PEDTXT4 = pPedido.PEDTXT4;
  r->PEDTXT5 = pPedido.PEDTXT5;
  r->PEDTXT6 = pPedido.PEDTXT6;
  r->PEDTXT7 = pPedido.PEDTXT7;
  r->TXT1 = pPedido.TXT1;
  r->TXT2 = pPedido.TXT2;
  r->TXT3 = pPedido.TXT3;
  r->TXT4 = pPedido.TXT4;
  r->TXT5 = pPedido.TXT5;
  r->TXT6 = pPedido.TXT6;
  r->TXT7 = pPedido.TXT7;
  r->TXT8 = pPedido.TXT8;
  r->PedCli = pPedido.PedCli;
  r->NomeDoArquivoDeOrigem = pPedido.NomeDoArquivoDeOrigem;
  r->NumeroDoPedidoNaLoja = pPedido.NumeroDoPedidoNaLoja;
  r->NumeroPuroDaLoja = pPedido.NumeroPuroDaLoja;
  r->PedidoDeBrinde = pPedido.PedidoDeBrinde;
  r->PedidoDeSimplesRemessa = pPedido.PedidoDeSimplesRemessa;
  r->PedidoDeSimplesRemessaBonificada = pPedido.PedidoDeSimplesRemessaBonificada;
  r->PedidoDeAmostra = pPedido.PedidoDeAmostra;
  r->PedidoDeVendaFutura = pPedido.PedidoDeVendaFutura;
  r->PedidoDeEntregaFutura = pPedido.PedidoDeEntregaFutura;

  // With no customer on the source, the copy keeps the Cliente the new TPedido was built with. The
  // copy below writes into that object, so it relies on the constructor providing one.
  if (!pPedido.Cliente) return r;
  // Copied field by field, not through the setters: SetCLICGC would empty the CPF or CNPJ
  // copied before it, and the copy must carry the values as they are.
  CopiarClienteDoPedido(*pPedido.Cliente, *r->Cliente);
  return r;
}

std::unique_ptr<TItemPedido> CopiarItemPedido(const TItemPedido& pItem) {
  auto r = std::make_unique<TItemPedido>();
  r->PSEQ = pItem.PSEQ;
  r->PREF = pItem.PREF;
  r->QTD = pItem.QTD;
  r->QTDBonificada = pItem.QTDBonificada;
  r->B6_QTD_BONIFICADA = pItem.B6_QTD_BONIFICADA;
  r->ValorDesconto = pItem.ValorDesconto;
  r->ValorDescontoBonificado = pItem.ValorDescontoBonificado;
  r->ValorUnitario = pItem.ValorUnitario;
  r->ValorAcrecimo = pItem.ValorAcrecimo;
  r->pedtot = pItem.pedtot;
  r->pedtotipi = pItem.pedtotipi;
  // Produto and Lotes are assigned rather than rebuilt; as the header states, the new item shares
  // the product and batch list with pItem, so a change made through one shows through the other.
  r->Produto = pItem.Produto;
  r->Lotes = pItem.Lotes;
  return r;
}
