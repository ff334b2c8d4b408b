/*
 * Sends products and stock to the SOAP Magento store 3, and keeps its grouped batch products in
 * step with the ERP's PROLOTE rows. AtualizarProdutos handles one product at a time: it sends the
 * product's categories, asks the shop by store id whether the product exists, then updates it or,
 * for batch-controlled products, creates it, and finally acknowledges it and calls
 * SincronizaLotes. AtualizarEstoque sends status and stock for each product, syncs its pieces, and
 * then runs the full product send over the same list. SincronizaLotes renames and reprices the
 * pieces already linked, then creates and links new pieces from unexpired batches until five are
 * linked, writing each new piece's store id back to PROLOTE.H7_LOJA_ID.
 */
#include "connectors/magento/uLvMagento.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/uEd000005.h"
#include "common/uException.h"
#include "common/uParada.h"
#include "common/uSoapClient.h"
#include "connectors/uCriacaoDoItem.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "model/uEnvioEmCurso.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uProduto.h"

namespace {

constexpr const char* ATUALIZADO = " Atualizado com sucesso!";
constexpr const char* LIGACAO = "grouped";
// SincronizaLotes stops publishing once this many links exist; the shortfall becomes the "first N"
// of its batch query.
constexpr int MAXIMO_PECAS = 5;  // pieces published per grouped product

TSoapValor Texto(const std::string& pTexto) { return TSoapValor::Texto(pTexto); }

// A batch piece as the shop shows it: the product's name, its quantity and unit.
std::string NomeDaPeca(const TProduto& pProduto, double pQtde) {
  // The name and unit are joined around the quantity as FormatarNumeroBR3Casas writes it, and the
  // whole text goes through PrimeiraLetraMaiscula; SincronizaLotes rebuilds the same name for
  // pieces already published, so new and updated pieces read alike.
  return TUtil::PrimeiraLetraMaiscula(pProduto.ProNome + " Peça " + FormatarNumeroBR3Casas(pQtde) +
                                      " " + pProduto.ProUni);
}

std::string PrecoDaPeca(const TProduto& pProduto, double pQtde) {
  // The piece's price is the unit price times the batch quantity, e.g. quantity 2.5 at price 10
  // gives 25, written with the mask ##0.00.
  return FormatarNumeroSoap(pQtde * pProduto.Preco, "##0.00");
}

// The catalogProductCreateEntity of a new piece.
TSoapValor DadosDaPeca(const TProduto& pProduto, double pQtde, const std::string& pSku) {
  const std::string nome = NomeDaPeca(pProduto, pQtde);
  TSoapValor dados = TSoapValor::Estrutura("typens:catalogProductCreateEntity");
  // url_key and url_path reuse the SKU, so each piece gets its own URL. The weight is the batch
  // quantity, and visibility, status, stock and website are fixed values.
  dados.Membro("name", Texto(nome))
      .Membro("description", Texto(nome))
      .Membro("short_description", Texto(nome))
      .Membro("price", Texto(PrecoDaPeca(pProduto, pQtde)))
      .Membro("url_key", Texto(pSku))
      .Membro("url_path", Texto(pSku))
      .Membro("weight", Texto(FormatarNumeroSoap(pQtde, "####0.0000")))
      .Membro("visibility", Texto("1"))
      .Membro("status", Texto("1"))
      .Membro("stock_data", TMagentoSoap::DadosEstoque(1))
      .Membro("websites", TMagentoSoap::ListaDeTextos({"1"}));
  return dados;
}

}  // namespace

// The store code 3 is handed to the TMagentoSoap base.
TLvMagento::TLvMagento(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN)
    : TMagentoSoap(pConnectionLojaVirutal, pConnectionVORN, 3) {}

std::string TLvMagento::PrimeiroConjunto() {
  // Returns the set_id of the first attribute set the shop lists. An empty list raises; a first
  // set without set_id reads an empty TSoapValor instead.
  const TSoapValor conjuntos = ChamarNaSessao("catalogProductAttributeSetList", {}).Retorno();
  if (conjuntos.Filhos().empty())
    throw Exception("A loja virtual Magento não devolveu nenhum conjunto de atributos");
  const TSoapValor* set = conjuntos.Filhos().front().second.Campo("set_id");
  return std::to_string((set ? *set : TSoapValor()).AsInteger());
}

bool TLvMagento::ControlaLote() {
  TDBCommand cmd(&FConnectionVORN);
  // Batch control is a company-wide ERP flag: only "S" in the first CadEmp row turns it on, and no
  // row means off.
  cmd.SetCommandText("Select contr_lote from CadEmp");
  const TDataPacket dados = cmd.ExecuteReader();
  return !dados.Rows.empty() && dados.Rows[0][0].AsString() == "S";
}

void TLvMagento::AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  // The category ids found on the way are written into each product's own group and
  // subgroup (LevarIdsAdiante), so no product may share them.
  for (auto& p : pListaProdutos) p->SepararPartes();
  // One creation register for the product kind of this store serves every product of the list;
  // each TCriacaoDoItem below consults it.
  TCriacoesNaLoja criacoes(&FConnectionLojaVirtual, CodigoLoja, TTipoCriacao::Produto,
                           &FConnectionVORN);
  for (size_t i = 0; i < pListaProdutos.size(); ++i) {
    TProduto& p = *pListaProdutos[i];
    // A product this run cannot take is skipped without a log line.
    const TPosseDoProduto posse(p);
    if (!posse.Tomada()) continue;
    // 1. The categories; the subgroup guard ends the send.
    AtualizaGrupo(*p.Grupo, pIDTarefa);
    AtualizaSubGrupo(*p.SubGrupo, pIDTarefa);
    // Copies the category ids just obtained into the later products of the list, from index i on;
    // that is why each product got its own group and subgroup above.
    LevarIdsAdiante(pListaProdutos, i);

    // 2. The hub's record of a creation first, then the existence check by store id; only
    // "Product not exists" means new.
    std::optional<TCriacaoDoItem> criacao;
    try {
      // Only a positive ERP store id is passed on as known; otherwise the record and a lookup by
      // SKU through ProcurarProdutoPorSku decide. A failure building the record is logged and the
      // product skipped.
      const int64_t doErp = IdNaLoja(p);
      criacao.emplace(criacoes, std::to_string(p.ProCod), p.ProRef,
                      doErp > 0 ? std::to_string(doErp) : std::string(),
                      [this](const std::string& pSku) { return ProcurarProdutoPorSku(pSku); });
    } catch (const std::exception& e) {
      Log(pIDTarefa, false, e.what());
      continue;
    }
    // When the item is to be created, id 0 is asked for, so the shop is expected to report the
    // product missing. Otherwise the recorded store id must be numeric: std::stoll raises on
    // anything else, and outside a try that ends the whole send.
    const int64_t id = criacao->Criar() ? 0 : std::stoll(criacao->IdNaLoja());
    bool existe = true;
    try {
      // Only the error text decides: a message containing PRODUTO_INEXISTENTE marks the product
      // new, and any other failure propagates and ends the send.
      ChamarNaSessao("catalogProductInfo",
                     {{"product", Texto(std::to_string(id))},
                      {"storeView", Texto("")},
                      {"attributes", TSoapValor::Nulo("typens:catalogProductRequestAttributes")},
                      {Perfil().ArgumentoIdentificador, Texto("ID")}});
    } catch (const std::exception& e) {
      if (std::string_view(e.what()).find(PRODUTO_INEXISTENTE) == std::string_view::npos) throw;
      existe = false;
    }

    // 3 and 4. The send; a refusal skips the product.
    std::string codigo;  // the store code acknowledged
    try {
      // The body is built once and used either for the update or for the creation.
      const TSoapValor dados = DadosProduto(p, p.ProRef, p.Peso);
      if (existe) {
        AtualizaProdutoNaLoja(std::to_string(id), dados);
        // The int64 id is narrowed to int32 for CodigoLojaVirtual, which SincronizaLotes later
        // uses as the grouped product's id.
        p.CodigoLojaVirtual = static_cast<int32_t>(id);
        codigo = std::to_string(id);
      } else if (p.TipoControleLote != TControleLote::clNenhum) {
        // A variable-batch product becomes a "grouped" product that pieces are linked to later;
        // any other batch-controlled kind is created as "simple".
        const char* tipo = p.TipoControleLote == TControleLote::clVariavel ? "grouped" : "simple";
        const std::string set = PrimeiroConjunto();
        p.CodigoLojaVirtual = static_cast<int32_t>(CriarProduto(*criacao, tipo, set, p, dados));
        codigo = std::to_string(p.CodigoLojaVirtual);
        // The new store id is copied to the product's other entries in the list.
        LevarIdNaLojaAsOutrasEntradas(pListaProdutos, p);
      } else if (criacao->Criar()) {
        criacao->Recusado();  // nothing asked: no creation under way
      }
      // A new clNenhum product sends nothing and keeps its code empty: a stored "0" would
      // put it into the stock sends, where updating id 0 fails and ends every run.
    } catch (const std::exception& e) {
      // Refusals of the update or the creation land here: the product gets no acknowledgement and
      // no batch sync.
      Log(pIDTarefa, false, e.what());
      continue;
    }

    // 5. Acknowledgement; the line waits for it.
    {
      // For a new product without batch control, codigo is still empty here and is acknowledged as
      // such.
      const TSucessoConfirmado confirmado;
      CadastroEnviado(p.ProCod, FConnectionVORN, codigo, CodigoLoja, p.uploja_id);
      Log(pIDTarefa, true, p.ProRef + ATUALIZADO);
    }

    // 6. The pieces, without a line each.
    SincronizaLotes(p, pIDTarefa, false);
  }
}

void TLvMagento::AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  for (auto& item : pListaProdutos) {
    PararSeSolicitado();
    TProduto& p = *item;
    const TPosseDoProduto posse(p);
    if (!posse.Tomada()) continue;
    // The store id is read again for each product and narrowed to int32; SincronizaLotes uses it
    // as the grouped product's id.
    p.CodigoLojaVirtual = static_cast<int32_t>(IdNaLoja(p));
    TSoapValor dados = TSoapValor::Estrutura("typens:catalogProductCreateEntity");
    // The body carries only status "1" and the stock data for ProDisp.
    dados.Membro("status", Texto("1")).Membro("stock_data", DadosEstoque(p.ProDisp));
    AtualizaProdutoNaLoja(std::to_string(p.CodigoLojaVirtual), dados);
    Log(pIDTarefa, true, p.ProRef + ATUALIZADO);
    // Stock is acknowledged before the pieces are synced, so if SincronizaLotes fails, the send
    // ends with this product already acknowledged.
    EstoqueEnviado(p.ProCod, FConnectionVORN, CodigoLoja, p.uploja_id);
    SincronizaLotes(p, pIDTarefa, true);
  }
  // A stock send of this store always ends with a full product send.
  TLvMagento::AtualizarProdutos(pListaProdutos, pIDTarefa);
}

void TLvMagento::SincronizaLotes(const TProduto& pProduto, int pIDTarefa, bool pLogPecas) {
  // Nothing is done unless the product is variable-batch and the company flag is on; ControlaLote
  // runs its query on every call.
  if (pProduto.TipoControleLote != TControleLote::clVariavel || !ControlaLote()) return;
  const std::string grupo = std::to_string(pProduto.CodigoLojaVirtual);

  // The published pieces: each link's batch gets its name and price again.
  const TSoapValor links =
      ChamarNaSessao("catalogProductLinkList", {{"type", Texto(LIGACAO)},
                                                {"product", Texto(grupo)},
                                                {Perfil().ArgumentoIdentificador, Texto("ID")}})
          .Retorno();
  // Every link counts, even one whose batch row is missing, so the limit of five applies to links
  // whatever their state.
  int contagem = 0;
  for (const auto& [nome, link] : links.Filhos()) {
    ++contagem;
    const TSoapValor* campo = link.Campo("product_id");
    // A link without product_id reads an empty value; the batch is then looked up by that store id
    // in PROLOTE.H7_LOJA_ID.
    const int64_t idPeca = (campo ? *campo : TSoapValor()).AsInteger();
    TDBCommand cmd(&FConnectionVORN);
    cmd.SetCommandText("select QTDE, LOTE  from prolote a  where a.procod = :PROCOD   and "
                       "a.H7_LOJA_ID = :ID_LOJA order by a.dtvalid");
    cmd.SetParam("PROCOD", pProduto.ProCod);
    cmd.SetParam("ID_LOJA", idPeca);
    const TDataPacket lote = cmd.ExecuteReader();
    // A linked piece whose batch no longer has a row is left untouched in the shop.
    if (lote.Rows.empty()) continue;
    // When several rows match, the one with the earliest expiry gives the quantity.
    const double qtde = lote.Rows[0][0].AsFloat();
    const std::string nomePeca = NomeDaPeca(pProduto, qtde);
    TSoapValor dados = TSoapValor::Estrutura("typens:catalogProductCreateEntity");
    dados.Membro("price", Texto(PrecoDaPeca(pProduto, qtde))).Membro("name", Texto(nomePeca));
    AtualizaProdutoNaLoja(std::to_string(idPeca), dados);
    if (pLogPecas) Log(pIDTarefa, true, nomePeca + " Lote Atualizado");
  }
  // With five or more links, no new pieces are made.
  if (contagem >= MAXIMO_PECAS) return;

  // New pieces, earliest expiry first, up to five in all. The count is ours, 1 to 5, so it
  // can stand in the text.
  const int faltam = MAXIMO_PECAS - contagem;
  TDBCommand cmd(&FConnectionVORN);
  // Only batches not yet published, with stock, a real lot (not "N") and not expired. For example,
  // 3 links leave faltam at 2, so the query asks for "first 2".
  cmd.SetCommandText("select first " + std::to_string(faltam) +
                     " QTDE, LOTE  from prolote a  where a.procod = :PROCOD   and a.qtde > 0   "
                     "and a.LOTE <> 'N'   and a.dtvalid >= current_date   and a.H7_LOJA_ID IS "
                     "NULL order by a.dtvalid");
  cmd.SetParam("PROCOD", pProduto.ProCod);
  const TDataPacket novos = cmd.ExecuteReader();
  for (const auto& row : novos.Rows) {
    const double qtde = row[0].AsFloat();
    const std::string lote = row[1].AsString();
    // The SKU is the product code, "|" and the lot, e.g. product 120 and lot "A7" give "120|A7".
    const std::string sku = std::to_string(pProduto.ProCod) + "|" + lote;

    const TSoapValor dados = DadosDaPeca(pProduto, qtde, sku);
    // The attribute set is asked for again for every piece.
    const std::string set = PrimeiroConjunto();
    const int64_t novo = CriaProdutoNaLoja("simple", set, sku, dados);

    TDBCommand grava(&FConnectionVORN);
    grava.SetCommandText(
        "Update PROLOTE set H7_LOJA_ID = :H7_LOJA_ID where PROCOD = :PROCOD and LOTE = :LOTE");
    // Storing the id marks the batch as published: the selection above skips it next time, and the
    // update loop finds it by this id.
    grava.SetParam("H7_LOJA_ID", novo);
    grava.SetParam("PROCOD", pProduto.ProCod);
    grava.SetParam("LOTE", lote);
    grava.ExecuteCommand();

    // The link entity repeats the piece's id and SKU, with quantity 1 and position 0, under the
    // "grouped" link type.
    TSoapValor ligacao = TSoapValor::Estrutura("typens:catalogProductLinkEntity");
    ligacao.Membro("product_id", Texto(std::to_string(novo)))
        .Membro("type", Texto(LIGACAO))
        .Membro("sku", Texto(sku))
        .Membro("qty", Texto("1"))
        .Membro("position", Texto("0"));
    // Pieces are created and linked one after another, so a failure here leaves the earlier pieces
    // already linked and stored.
    ChamarNaSessao("catalogProductLinkAssign", {{"type", Texto(LIGACAO)},
                                                {"product", Texto(grupo)},
                                                {"linkedProduct", Texto(std::to_string(novo))},
                                                {"data", std::move(ligacao)},
                                                {Perfil().ArgumentoIdentificador, Texto("ID")}});
  }
}
