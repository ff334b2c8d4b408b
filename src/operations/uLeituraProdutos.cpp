/*
 * Reads the ERP product data of the store's change queue. Every side query joins the distinct
 * queued product codes (Fila) and streams its rows through PercorrerFila, gathering deliveries,
 * lots and promotions into maps keyed by product code. ColunasDoProduto and OrigemDoProduto supply
 * the select list and joins of the main product query, LerParametrosProduto and ResolverOrigemLote
 * settle which lot table applies, and TPartesDaLeitura shares manufacturer, group and subgroup
 * objects across rows. RelerValoresCompartilhados refreshes one product's stock and prices in a
 * transaction of its own, and EntreLeituras runs an optional process-wide hook.
 */
#include "operations/uLeituraProdutos.h"

#include <cctype>
#include <functional>
#include <optional>

#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uTextoAscii.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "operations/uOperacao.h"

namespace {

// The distinct products queued for the store, as a derived table to join with.
std::string Fila(const TFilaProdutos& pFila) {
  // Distinct, so a product queued several times joins once and its deliveries, lots or promotions
  // are not repeated. Deletions are left out, pFila.Tabela is written into the text, and :AN_AK_ID
  // is bound by PercorrerFila.
  return std::string(
             "(Select Distinct Cast(Q.VALOR_CHAVE as Integer) as PROCOD From UP_LOJA_VIRTUAL Q "
             "Where Q.TABELA = '") +
         pFila.Tabela + "' and Q.ACAO <> 'D' and Q.AN_AK_ID = :AN_AK_ID) F";
}

}  // namespace

void PercorrerFila(TDBConnection& pConn, const std::string& pSQL, int pIDLoja,
                   const std::function<void(const TSQLRow&, const TColunas&)>& pLinha) {
  // The only parameter bound here is :AN_AK_ID.
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText(pSQL);
  cmd->SetParam("AN_AK_ID", pIDLoja);
  std::optional<TColunas> colunas;
  cmd->ExecuteEach([&](const TSQLRow& pRow) {
    // The column index is built from the first row and reused for every later row; with no rows,
    // pLinha is never called.
    if (!colunas) colunas.emplace(pRow.Fields());
    pLinha(pRow, *colunas);
  });
}

// The select list shared by the product reads. With pComCstIcms, one more column,
// A.b8_i5_cod_cst_icms, is added before PROMIN; the store code and the waiting quantity default to
// 0 through Coalesce.
std::string ColunasDoProduto(bool pComCstIcms) {
  return std::string(
             "a.PROPESOBRU, a.PROPESO, b.FabCod, b.FabNome, b.C1_LOJA_ID, a.BLOQVEN, "
             "c.GruCod, c.GruNome, c.B9_LOJA_ID, c.notvenda, d.SubNome, d.SubCod, d.F1_LOJA_ID, "
             "Coalesce(e.AQ_LOJAVIRTUAL_CODIGO, 0) as AQ_LOJAVIRTUAL_CODIGO,"
             "e.AQ_PRODETALHE, e.AQ_PRODESC_RAP, c.B9_GRUWEB, d.F1_SUBWEB, a.promsgpromo, "
             "E.AQ_DISPONIBILIDADE, e.AQ_ITENS_INCLUSOS, e.AQ_LOJAVIRTUAL_CODIGO_STRING,"
             "a.B8_USO_PROFISSIONAL, c.B9_LOJA_ID_STRING, a.B8_ALTURA_PRODUTO, "
             "a.B8_COMPRIMENTO_PRODUTO, a.B8_LARGURA_PRODUTO, a.B8_ALTURA_EMBALAGEM, "
             "a.B8_COMPRIMENTO_EMBALAGEM, a.B8_LARGURA_EMBALAGEM, a.QTDE_EMB, a.PROUND2, "
             "a.PROTAB1, "
             "a.PROTAB2, a.PROTAB3, a.PROTAB4, a.PROTAB5, a.PROTAB6, a.PROTAB7, a.PROTAB8, "
             "a.PROTAB9, a.PROTAB10, a.PROTAB11, a.PROTAB12, a.PROLIVRE, a.B8_MSG_ALERTA, "
             "a.B8_PROLIVRE_QTD_MINIMO, e.AQ_GARANTIA, U.ID as UpLoja_Id, "
             "e.AQ_PRODUTO_VARIACAO, ") +
         (pComCstIcms ? "A.b8_i5_cod_cst_icms, " : "") +
         "A.PROMIN, Coalesce(A.B8_QTD_AGUARDA, 0) as B8_QTD_AGUARDA ";
}

// A product appears once per queue row of pTabelaFila that is not a deletion. Produto_Loja is
// left-joined for the queue row's own store, and only groups with B9_GRUWEB = 1 pass. No store
// condition is written here, and the text ends with a space after the Where condition.
std::string OrigemDoProduto(const char* pTabelaFila) {
  return std::string("From CadPro A Join UP_LOJA_VIRTUAL U On U.TABELA = '") + pTabelaFila +
         "' AND U.ACAO <> 'D' AND U.VALOR_CHAVE = A.PROCOD Join CadFab b on A.ProFab = b.FabCod "
         "Join CadGru c on c.GruCod = A.ProGru Left Join CadSub d on d.GruCod = c.GruCod and "
         "d.SubCod = A.ProSub left Join Produto_Loja e on e.AQ_PROCOD = A.ProCod and "
         "e.AQ_AK_ID = U.AN_AK_ID Where c.B9_GRUWEB = 1 ";
}

// Trims spaces, tabs, CR and LF at both ends: " 12\t" gives "12", and an all-blank text gives "".
std::string SemEspacos(const std::string& pTexto) {
  const size_t b = pTexto.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return pTexto.substr(b, pTexto.find_last_not_of(" \t\r\n") - b + 1);
}

// TABELA comes from the parameters of operation 9 and must not be blank after trimming.
// ORIGEM_LOTE, from operation 1, defaults to 0 and must be 0, 1 or 2; otherwise the read raises.
TParametrosProduto LerParametrosProduto(TDBConnection& pConnectionLoja) {
  TParametrosProduto p;
  const TParametrosOperacao produtos = TParametrosOperacao::Ler(pConnectionLoja, 9);
  p.Tabela = SemEspacos(produtos.Texto("TABELA"));
  p.Concatenar_Complemento_Produto = produtos.SimNao("CONCATENAR_COMPLEMENTO_PRODUTO", false);
  if (p.Tabela.empty()) throw Exception("Preencha o parametro tabela da operação Enviar produto");
  p.Origem_Lote = TParametrosOperacao::Ler(pConnectionLoja, 1).Inteiro("ORIGEM_LOTE", 0);
  if (p.Origem_Lote < 0 || p.Origem_Lote > 2)
    throw Exception("Preencha o parametro Origem do lote na operação Enviar Estoque com os valores "
                    "(0, 1 ou 2)");
  return p;
}

int NumeroDaTabela(const std::string& pTabela) {
  // Raises, quoting the text, when InteiroSemBrancos yields no value.
  const std::optional<int32_t> n = InteiroSemBrancos(pTabela);
  if (!n) throw Exception("'" + pTabela + "' is not a valid integer value");
  return *n;
}

int ResolverOrigemLote(TDBConnection& pConnectionVORN, int pOrigemLote) {
  ICommandPtr cmd = pConnectionVORN.CreateCommand();
  cmd->SetCommandText("Select contr_lote From CadEmp");
  const TDataPacket p = cmd->ExecuteReader();
  // Origin 0 becomes 1 only when the first CadEmp row's contr_lote is exactly "S"; an empty CadEmp
  // or any other origin passes through unchanged.
  if (pOrigemLote == 0 && !p.Rows.empty() && p.Rows[0][0].AsString() == "S") return 1;
  return pOrigemLote;
}

// Origins 1 and 2 name their lot table. Any other value gives null, and the lot reads then return
// empty maps without querying.
const char* TabelaDeLotes(int pOrigemLote) {
  switch (pOrigemLote) {
    case 1: return "PROLOTE";
    case 2: return "VW_PROLOTE_FILIAL";
    default: return nullptr;
  }
}

TEntregasPorProduto EntregasDaFila(TDBConnection& pConnectionVORN, const TFilaProdutos& pFila) {
  TEntregasPorProduto porProduto;
  // Only rows with situacao 'L' and the site-forecast flag 'S' are read. They are ordered by
  // product and delivery date, with a null date sorted as 500 days from today, so each product's
  // list runs earliest first and undated last.
  PercorrerFila(
      pConnectionVORN,
      "Select P.CPRO, R.dtentreg, P.CQTD, R.OBSERV From ESTRES R Join ESTPRO P On "
      "R.comnum = P.cnum Join " +
          Fila(pFila) +
          " On F.PROCOD = P.CPRO Where R.situacao = 'L' and R.A6_DISP_MSG_PREVISAO_SITE = "
          "'S' Order by P.CPRO, Coalesce(R.dtentreg, CURRENT_DATE + 500)",
      pFila.IDLoja, [&](const TSQLRow& row, const TColunas&) {
        // Column positions follow the select list: product, date, quantity, note.
        porProduto[row.AsInteger(0)].push_back(
            TEntregaCompra{DateOf(row.Value(1).AsDateTime()), row.AsFloat(2), row.AsString(3)});
      });
  return porProduto;
}

std::string PrevisaoDaLinha(const TEntregasPorProduto& pEntregas, int pProCod, double pAguarda) {
  const auto it = pEntregas.find(pProCod);
  // A product without deliveries has no forecast text.
  if (it == pEntregas.end()) return "";
  return TextoDaPrevisao(CalcularPrevisaoCompra(pAguarda, it->second));
}

std::map<int, TResumoLotes> ResumoDosLotesDaFila(TDBConnection& pConnectionVORN,
                                                 const TFilaProdutos& pFila, int pOrigemLote) {
  std::map<int, TResumoLotes> resumos;
  const char* tabela = TabelaDeLotes(pOrigemLote);
  if (!tabela) return resumos;
  PercorrerFila(pConnectionVORN,
                std::string("Select L.PROCOD, L.LOTE, L.QTDE From ") + tabela + " L Join " +
                    Fila(pFila) + " On F.PROCOD = L.PROCOD Where L.QTDE > 0",
                pFila.IDLoja, [&](const TSQLRow& row, const TColunas&) {
                  // Counts rows per product, keeps whether the first row's LOTE is N (compared
                  // with SameTextAscii) and adds up the quantities. For example, rows N with 5
                  // then A1 with 3 give Quantos 2, Soma 8 and PrimeiroN true.
                  TResumoLotes& r = resumos[row.AsInteger(0)];
                  if (r.Quantos++ == 0) r.PrimeiroN = SameTextAscii(row.AsString(1), "N");
                  r.Soma += row.AsFloat(2);
                });
  return resumos;
}

// No lot rows gives clNenhum, a single lot named N gives clFixo, and anything else gives
// clVariavel; this is the same rule as the overload over loaded lots.
TControleLote ControleDosLotes(const TResumoLotes& pResumo) {
  if (pResumo.Quantos == 0) return TControleLote::clNenhum;
  if (pResumo.Quantos == 1 && pResumo.PrimeiroN) return TControleLote::clFixo;
  return TControleLote::clVariavel;
}

TLotesPorProduto LotesDaFila(TDBConnection& pConnectionVORN, const TFilaProdutos& pFila,
                             int pOrigemLote) {
  TLotesPorProduto lotes;
  const char* tabela = TabelaDeLotes(pOrigemLote);
  if (!tabela) return lotes;
  int pdv = -2, motivo = -2;  // looked up at the first row: the view may lack them
  PercorrerFila(pConnectionVORN,
                std::string("Select L.* From ") + tabela + " L Join " + Fila(pFila) +
                    " On F.PROCOD = L.PROCOD Where L.QTDE > 0",
                pFila.IDLoja, [&](const TSQLRow& row, const TColunas& c) {
                  // Opcional is asked once, at the first row. A negative index then means the
                  // column is absent, and its setter is skipped.
                  if (pdv == -2) {
                    pdv = c.Opcional("H7_QLOCALPDV");
                    motivo = c.Opcional("MOTIVO_BLOQUEIO");
                  }
                  auto l = std::make_unique<TProLote>();
                  l->SetPROCOD(row.AsInteger(c("PROCOD")));
                  l->SetLOTE(row.AsString(c("LOTE")));
                  l->SetQTDE(row.AsFloat(c("QTDE")));
                  l->SetDTFABRIC(DateOf(row.Value(c("DTFABRIC")).AsDateTime()));
                  l->SetDTVALID(DateOf(row.Value(c("DTVALID")).AsDateTime()));
                  l->SetENDERECO(row.AsString(c("ENDERECO")));
                  l->SetQTDVOL(row.AsInteger(c("QTDVOL")));
                  l->SetLOTEBLOQ(row.AsString(c("LOTEBLOQ")) == "S");
                  l->SetH7_QLOCALSITE(row.AsFloat(c("H7_QLOCALSITE")));
                  if (pdv >= 0) l->SetH7_QLOCALPDV(row.AsInteger(static_cast<size_t>(pdv)));
                  if (motivo >= 0) l->SetMOTIVO_BLOQUEIO(row.AsString(static_cast<size_t>(motivo)));
                  // The code is read before l is moved into the map.
                  const int procod = l->PROCOD;
                  lotes[procod].push_back(std::move(l));
                });
  return lotes;
}

std::map<int, std::vector<TPrecoPromocao>> PromocoesDaFila(TDBConnection& pConnectionVORN,
                                                           const TFilaProdutos& pFila) {
  std::map<int, std::vector<TPrecoPromocao>> promocoes;
  // A product may have several promotion rows; each keeps its price and quantity, in the order the
  // rows arrive.
  PercorrerFila(pConnectionVORN,
                "Select P.* From PRECO_PROMOCIONAL P Join " + Fila(pFila) +
                    " On F.PROCOD = P.CJ_PROCOD",
                pFila.IDLoja, [&](const TSQLRow& row, const TColunas& c) {
                  TPrecoPromocao preco;
                  preco.SetPreco(row.AsFloat(c("CJ_PRECO")));
                  preco.SetQuantidade(row.AsFloat(c("CJ_QUANTIDADE")));
                  promocoes[row.AsInteger(c("CJ_PROCOD"))].push_back(preco);
                });
  return promocoes;
}

// Builds one product's manufacturer, group and subgroup, shared with earlier rows through
// code-keyed caches. A cached object is reused while its values match and replaced by a new one
// when they differ, so products read earlier keep the object they got. A group is active when
// NOTVENDA is N and B9_GRUWEB is 1.
TPartesProduto TPartesDaLeitura::Partes(const TSQLRow& pLinha, const TColunas& c) {
  const auto s = [&](const char* n) { return pLinha.AsString(c(n)); };
  const auto i = [&](const char* n) { return pLinha.AsInteger(c(n)); };
  TPartesProduto partes;

  TFabricante fabricante;
  fabricante.SetFabCod(i("FABCOD"));
  fabricante.SetFabNome(s("FABNOME"));
  fabricante.SetC1_Loja_Id(s("C1_LOJA_ID"));
  auto& f = FFabricantes[fabricante.FabCod];
  if (!f || f->FabNome != fabricante.FabNome || f->C1_Loja_Id != fabricante.C1_Loja_Id)
    f = std::make_shared<TFabricante>(std::move(fabricante));
  partes.Fabricante = f;

  TGrupo grupo;
  grupo.SetGruCod(i("GRUCOD"));
  grupo.SetGruNome(s("GRUNOME"));
  grupo.SetID_Loja(i("B9_LOJA_ID"));
  grupo.SetB9_LOJA_ID_STRING(s("B9_LOJA_ID_STRING"));
  grupo.SetAtivo(s("NOTVENDA") == "N" && i("B9_GRUWEB") == 1);
  auto& g = FGrupos[grupo.GruCod];
  if (!g || g->GruNome != grupo.GruNome || g->ID_Loja != grupo.ID_Loja ||
      g->B9_LOJA_ID_STRING != grupo.B9_LOJA_ID_STRING || g->Ativo != grupo.Ativo)
    g = std::make_shared<TGrupo>(std::move(grupo));
  partes.Grupo = g;

  TSubGrupo subGrupo(g.get());
  subGrupo.SetSubNome(s("SUBNOME"));
  subGrupo.SetSubCod(i("SUBCOD"));
  subGrupo.SetID_Loja(i("F1_LOJA_ID"));
  subGrupo.SetAtivo(i("F1_SUBWEB") == 1);
  // Subgroups are keyed by group and subgroup code and point to their group; a replaced group
  // fails the pointer check, so its subgroup is rebuilt too.
  auto& sg = FSubGrupos[{g->GruCod, subGrupo.SubCod}];
  if (!sg || sg->Grupo != g.get() || sg->SubNome != subGrupo.SubNome ||
      sg->ID_Loja != subGrupo.ID_Loja || sg->Ativo != subGrupo.Ativo)
    sg = std::make_shared<TSubGrupo>(std::move(subGrupo));
  partes.SubGrupo = sg;
  return partes;
}

// True when both have the same queue row id and the same values in the eight other listed fields;
// nothing else of the product is compared.
bool MesmaEntrada(const TProduto& a, const TProduto& b) {
  return a.uploja_id == b.uploja_id && a.CodigoLojaVirtual == b.CodigoLojaVirtual &&
         a.CodigoLojaVirtualString == b.CodigoLojaVirtualString && a.ProDetalhe == b.ProDetalhe &&
         a.DescricaoRapida == b.DescricaoRapida && a.Disponibilidade == b.Disponibilidade &&
         a.ItensInclusos == b.ItensInclusos && a.Garantia == b.Garantia &&
         a.ProdutoVariacao == b.ProdutoVariacao;
}

namespace {
// One hook for the whole process, replaced by each DefinirGanchoEntreLeituras call; EntreLeituras
// does nothing while it is empty.
std::function<void()> GanchoEntreLeituras;
}  // namespace

void DefinirGanchoEntreLeituras(std::function<void()> pGancho) {
  GanchoEntreLeituras = std::move(pGancho);
}

void EntreLeituras() {
  if (GanchoEntreLeituras) GanchoEntreLeituras();
}

std::string TextoDaPrevisao(const TPrevisaoCompra& pPrevisao) {
  // Written as a negated comparison, so a zero, negative or NaN quantity gives no text. A date
  // above zero gives "Previsao" with dd/mm/yyyy; otherwise the purchase note is the text.
  if (!(pPrevisao.Qtd > 0)) return "";
  if (pPrevisao.Data.Value > 0) return "Previsao " + FormatDateTime("dd/mm/yyyy", pPrevisao.Data);
  return pPrevisao.Obs;
}

TControleLote ControleDosLotes(const std::vector<std::unique_ptr<TProLote>>& pLotes) {
  if (pLotes.empty()) return TControleLote::clNenhum;
  // Same rule as the summary overload: a single lot named N (compared with SameTextAscii) is
  // fixed.
  if (pLotes.size() == 1 && SameTextAscii(pLotes[0]->LOTE, "N")) return TControleLote::clFixo;
  return TControleLote::clVariavel;
}

void RelerValoresCompartilhados(TDBConnection& pConnectionVORN, const TReleituraProduto& pComo,
                                TProduto& pProduto) {
  // Reads the price of table pComo.Tabela as Preco, plus all twelve price tables. With a lot
  // table, the quantities of lots above zero are summed as SOMA_LOTES.
  std::string sql = "Select a.ProDisp, a.ProAtu, a.ProPend, a.PROMIN, a.ProCusto, a.ProTab" +
                    std::to_string(pComo.Tabela) + " as Preco";
  for (int i = 1; i <= 12; ++i) sql += ", a.PROTAB" + std::to_string(i);
  if (pComo.TabelaLotes)
    sql += std::string(", (Select Sum(L.QTDE) From ") + pComo.TabelaLotes +
           " L Where L.PROCOD = a.PROCOD and L.QTDE > 0) as SOMA_LOTES";
  sql += " From CadPro a Where a.PROCOD = :PROCOD";
  TDBCommand cmd(&pConnectionVORN);
  cmd.SetCommandText(sql);
  cmd.SetParam("PROCOD", pProduto.ProCod);
  // Of its own: whatever the thread has open, this read sees what is committed now.
  const TDataPacket linha = pConnectionVORN.QueryOwnTransaction(cmd.BuildStatement());
  // An unknown product code leaves pProduto untouched.
  if (linha.Rows.empty()) return;
  const auto f = [&](const char* pCampo) { return linha.Value(0, pCampo).AsFloat(); };
  pProduto.SetProDisp(f("PRODISP"));
  pProduto.SetProAtu(f("PROATU"));
  pProduto.SetProPend(f("PROPEND"));
  pProduto.SetPROMIN(f("PROMIN"));
  pProduto.SetPreco(f("PRECO"));
  // Cost is written only when pComo.ComCusto asks for it.
  if (pComo.ComCusto) pProduto.SetProCusto(f("PROCUSTO"));
  double* const tabelas[12] = {&pProduto.PROTAB1,  &pProduto.PROTAB2,  &pProduto.PROTAB3,
                               &pProduto.PROTAB4,  &pProduto.PROTAB5,  &pProduto.PROTAB6,
                               &pProduto.PROTAB7,  &pProduto.PROTAB8,  &pProduto.PROTAB9,
                               &pProduto.PROTAB10, &pProduto.PROTAB11, &pProduto.PROTAB12};
  for (int i = 0; i < 12; ++i) *tabelas[i] = f(("PROTAB" + std::to_string(i + 1)).c_str());
  // With a lot table, the lot sum overrides both ProDisp and ProAtu as read above.
  if (pComo.TabelaLotes) {
    pProduto.SetProDisp(f("SOMA_LOTES"));
    pProduto.SetProAtu(f("SOMA_LOTES"));
  }
}
