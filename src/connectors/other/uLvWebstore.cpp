/*
 * Sends products, prices and stock to the Webstore platform as JSON over HTTP and reads its orders
 * back into TPedido objects. The constructor gathers the credentials, the base url, the order
 * statuses and the CONTEUDO_ENVIADO choice from parameter tables. Every request goes through
 * Enviar, which waits FPausa and sets the key headers. Enviar turns a non-200 status, a non-object
 * body or an erro of 500 (or 404 when asked) into an exception whose text has the secrets masked.
 * Product sends group queue rows by product code, split new from existing products with one GET
 * each, post them in batches, then post each price; only then are a product's rows acknowledged.
 * Stock sends may first resend data or prices, then post and acknowledge each stock.
 */
#include "connectors/other/uLvWebstore.h"

#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <thread>
#include <utility>

#include "common/uException.h"
#include "common/uFuncoes.h"
#include "common/uFuncoesUteis.h"
#include "common/uHttpClient.h"
#include "common/uMascaraSegredos.h"
#include "common/uTextoAscii.h"
#include "common/uUrl.h"
#include "common/uVariant.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uJsonUtil.h"
#include "model/uCliente.h"
#include "model/uFuncoesConsultas.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uPedido.h"
#include "model/uProduto.h"

namespace {

using TJSON = TLvWebstore::TJSON;

constexpr const char* ERRO_PRODUTOS = "Erro ao atualizar produtos ";
constexpr const char* SUCESSO = " Atualizado com sucesso!";

const TJSON* Membro(const TJSON& pObjeto, const char* pNome) {
  return TJsonUtil::Campo(pObjeto, pNome);
}

std::string Texto(const TJSON& pObjeto, const char* pNome) {
  return TJsonUtil::LerCampo(pObjeto, pNome);
}

// A whole number's text, or nothing.
std::optional<int64_t> Inteiro(const std::string& pTexto) {
  // Empty text, trailing characters as in "12a", a leading space or a value beyond int64 all give
  // nullopt; "42" gives 42.
  int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(pTexto.data(), pTexto.data() + pTexto.size(), v);
  if (pTexto.empty() || ec != std::errc() || ptr != pTexto.data() + pTexto.size())
    return std::nullopt;
  return v;
}

// A JSON number, or a string holding a '.'-decimal number; raises the conversion message
// for anything else.
double Numero(const TJSON* pValor) {
  // A JSON number is read directly, and a string such as "12.50" goes through StrToFloatDot. Any
  // other kind of value is handed to StrToFloatDot as an empty string. A non-finite result raises.
  double v = 0;
  if (pValor && pValor->is_number())
    v = pValor->get<double>();
  else
    v = StrToFloatDot(pValor && pValor->is_string() ? pValor->get<std::string>() : std::string());
  if (!std::isfinite(v))
    throw Exception("'" + TJsonUtil::ToText(*pValor) + "' não é um valor numérico válido");
  return v;
}

// Any failure becomes 0, so a missing or unreadable quantity, unit cost or freight cost does not
// reject an order, unlike total and discount.
double NumeroOuZero(const TJSON* pValor) {
  try {
    return Numero(pValor);
  } catch (const std::exception&) {
    return 0;
  }
}

// A description as the platform shows it: each CR a line break, no LF.
std::string ComQuebras(const std::string& pTexto) {
  // "a\r\nb" becomes "a<br>b", while a lone LF is dropped, so "a\nb" becomes "ab".
  std::string r;
  r.reserve(pTexto.size());
  for (char c : pTexto) {
    if (c == '\r')
      r += "<br>";
    else if (c != '\n')
      r += c;
  }
  return r;
}

}  // namespace

TLvWebstore::TLvWebstore(TDBConnection& pConnectionLojaVirtual, TDBConnection& pConnectionVORN)
    : FConnectionLojaVirtual(pConnectionLojaVirtual), FConnectionVORN(pConnectionVORN) {
  // The store's rows first, then those of operations 1 and 2; the first row of a name counts.
  std::vector<std::pair<std::string, std::string>> pares;
  for (const char* sql :
       {"Select PARNAME, PARVALUE From PARAMETROS_LOJAS Where IDLoja = 15 order by PARID",
        "Select PARNAME, PARVALUE From PARAMETROS_OPERACAO Where IDOPERACAO In (1, 2) "
        "order by IDOPERACAO, PARID"}) {
    TDBCommand cmd(&FConnectionLojaVirtual);
    cmd.SetCommandText(sql);
    for (const auto& row : cmd.ExecuteReader().Rows)
      pares.emplace_back(row[0].AsString(), row[1].AsString());
  }
  // Case-insensitive linear search over the collected pairs. Store rows were appended first, so
  // they win over operation rows of the same name. A name found nowhere gives an empty string.
  const auto valor = [&](const char* pNome) {
    for (const auto& [nome, v] : pares)
      if (SameTextAscii(nome, pNome)) return v;
    return std::string();
  };
  AccessKey = valor("AccessKey");
  AccessSecret = valor("AccessSecret");
  StoreToken = valor("StoreToken");
  url = valor("url");
  STATUS_DOWNLOAD = valor("STATUS_DOWNLOAD");
  STATUS_UPDATE = valor("STATUS_UPDATE");
  FConteudoEnviado = valor("CONTEUDO_ENVIADO");
  // The url always ends in '/', so request paths such as "stores/orders" are joined without a
  // separator; an empty url becomes "/".
  if (url.empty() || url.back() != '/') url += '/';
  RegistrarSegredo(AccessKey);
  RegistrarSegredo(AccessSecret);
  RegistrarSegredo(StoreToken);
}

TLvWebstore::~TLvWebstore() = default;

std::string TLvWebstore::Mascarar(const std::string& pTexto) const {
  return MascararLimitado(pTexto, {AccessKey, AccessSecret, StoreToken});
}

// Bounded before it is masked (Mascarar), and without Debug.txt not masked at all.
void TLvWebstore::Trace(const std::string& pTexto) const {
  if (DebugAtivo()) DebugTXT(Mascarar(pTexto));
}

void TLvWebstore::Log(int pIDTarefa, bool pOK, const std::string& pMensagem) {
  GravaLog(FConnectionLojaVirtual, pOK, pIDTarefa, Mascarar(pMensagem));
}

// --- the requests ----------------------------------------------------------------------------

TJSON TLvWebstore::Enviar(const std::string& pMetodo, const std::string& pCaminho,
                          const std::string& pCorpo, const std::string& pAcao, bool pErro404) {
  const std::string endereco = url + pCaminho;
  // Every request, GET or POST, waits FPausa first, which spaces out the calls of a whole send.
  std::this_thread::sleep_for(FPausa);
  long status = 0;
  std::string texto;
  try {
    // A fresh client per request carries the three key headers; the action header is added only
    // when one is given, which Get never does.
    std::unique_ptr<THttpClient> http = Create_IdHTTP();
    http->SetRequestHeader("AcessKey", AccessKey);
    http->SetRequestHeader("AcessSecret", AccessSecret);
    http->SetRequestHeader("StoreToken", StoreToken);
    if (!pAcao.empty()) http->SetRequestHeader("action", pAcao);
    const THttpResponse r = http->Execute(pMetodo, endereco, pCorpo, "application/json");
    status = r.StatusCode;
    texto = r.Body;
  } catch (const EHttpError& e) {
    // An answer outside 2xx keeps its body: the platform's reason.
    if (e.Kind() != THttpErrorKind::Status || e.Body().empty()) throw Exception(Mascarar(e.what()));
    status = e.StatusCode();
    texto = e.Body();
  } catch (const std::exception& e) {
    throw Exception(Mascarar(e.what()));
  }
  Trace("Result -> " + texto);
  // Only 200 counts as success: any other status, 201 included, raises with the masked body as its
  // message.
  if (status != 200) throw Exception(Mascarar(texto));
  TJSON resposta = TJsonUtil::Parse(texto);
  if (!resposta.is_object())
    throw Exception("A resposta da plataforma Webstore não é um objeto JSON: " + Mascarar(texto));
  const std::string erro = Texto(resposta, "erro");
  // A 200 answer can still carry a failure. An erro of "500" always raises, and "404" raises only
  // when pErro404 is set. Any other erro value is returned to the caller. The message is mensagem,
  // or "Erro 500 da plataforma Webstore" when that is empty.
  if (erro == "500" || (pErro404 && erro == "404")) {
    const std::string mensagem = Texto(resposta, "mensagem");
    throw Exception(
        Mascarar(mensagem.empty() ? "Erro " + erro + " da plataforma Webstore" : mensagem));
  }
  return resposta;
}

TJSON TLvWebstore::Get(const std::string& pCaminho) {
  Trace("GET:" + url + pCaminho);
  // Every GET sends the body "{}" and treats erro 404 as a failure.
  return Enviar("GET", pCaminho, "{}", "", true);
}

TJSON TLvWebstore::Post(const std::string& pCaminho, const TJSON& pCorpo, const std::string& pAcao,
                        bool pErro404) {
  const std::string corpo = TJsonUtil::ToText(pCorpo);
  Trace("POST:" + url + pCaminho + " action: " + pAcao + " -> " + corpo);
  return Enviar("POST", pCaminho, corpo, pAcao, pErro404);
}

// --- products, prices and stock --------------------------------------------------------------

TJSON TLvWebstore::produto_to_json(const TProduto& p) const {
  TJSON j = TJSON::object();
  // The b2b prices are always 0 and variations are always empty. Both description texts pass
  // through ComQuebras. The single category holds the group name, or an empty string when there is
  // no group.
  j["available"] = p.Disponivel;
  j["sku"] = p.ProRef;
  j["title"] = p.ProNome;
  j["prices"] = TJSON{{"price", p.Preco}, {"b2b_price", 0}, {"b2b_promotional_price", 0}};
  j["stock"] = p.ProDisp;
  j["description"] = ComQuebras(p.ProDetalhe);
  j["description_short"] = ComQuebras(p.DescricaoRapida);
  j["ncm"] = p.ncm;
  j["gtin"] = p.ProOri;
  j["brand"] = p.ProNome;
  j["cost_price"] = p.ProCusto;
  j["variations"] = TJSON::array();
  j["dimensions"] = TJSON{{"weight", p.PesoBruto}};
  TJSON categorias = TJSON::array();
  categorias.push_back(p.Grupo ? p.Grupo->GruNome : std::string());
  j["categories"] = std::move(categorias);
  return j;
}

TJSON TLvWebstore::produtos_to_json(const TProdutos& pProdutos) const {
  TJSON produtos = TJSON::array();
  for (const TProduto* p : pProdutos) produtos.push_back(produto_to_json(*p));
  TJSON j = TJSON::object();
  j["webhook"] = "";
  j["products"] = std::move(produtos);
  return j;
}

TLvWebstore::TItens TLvWebstore::Agrupar(const TList<TProduto>& pListaProdutos) {
  TItens itens;
  std::map<int32_t, size_t> porCodigo;
  for (const auto& p : pListaProdutos) {
    const auto [it, novo] = porCodigo.try_emplace(p->ProCod, itens.size());
    if (novo) itens.push_back({p.get(), {}});
    itens[it->second].Linhas.Adicionar(p->uploja_id);
  }
  return itens;
}

void TLvWebstore::SplitProduto(const std::string& pAcao, const TProdutos& pProdutos, int,
                               std::set<const TProduto*>& pAceitos) {
  // With PRODUTOS_POR_LOTE at 10 and 25 products, the posts cover positions 0–9, 10–19 and 20–24.
  // A batch enters pAceitos only after its post returned; a throw ends the loop, so later batches
  // are neither posted nor accepted.
  for (size_t inicio = 0; inicio < pProdutos.size(); inicio += PRODUTOS_POR_LOTE) {
    const size_t fim = std::min(pProdutos.size(), inicio + PRODUTOS_POR_LOTE);
    const TProdutos lote(pProdutos.begin() + static_cast<std::ptrdiff_t>(inicio),
                         pProdutos.begin() + static_cast<std::ptrdiff_t>(fim));
    Post("stores/product/", produtos_to_json(lote), pAcao);
    pAceitos.insert(lote.begin(), lote.end());
  }
}

void TLvWebstore::EnviarCadastros(const TItens& pItens, int pIDTarefa,
                                  std::set<const TProduto*>& pAceitos) {
  TProdutos novos, existentes;
  for (const TItem& i : pItens) {
    try {
      // A quantity of "0" marks the reference as new; any other value sends the product as an
      // update.
      const TJSON r = Get("stores/products/" + CodificarSegmentoUrl(i.Produto->ProRef));
      (Texto(r, "quantity") == "0" ? novos : existentes).push_back(i.Produto);
    } catch (const std::exception& e) {
      // Only this product is left out of the batches; its rows stay for the next run.
      Log(pIDTarefa, false, std::string(ERRO_PRODUTOS) + CR + i.Produto->ProRef + ": " + e.what());
    }
  }
  // One try covers both passes, so a failing new-product batch also keeps every update batch from
  // being sent.
  try {
    if (!novos.empty()) SplitProduto("new_product", novos, pIDTarefa, pAceitos);
    if (!existentes.empty()) SplitProduto("update_product", existentes, pIDTarefa, pAceitos);
  } catch (const std::exception& e) {
    Log(pIDTarefa, false, std::string(ERRO_PRODUTOS) + CR + e.what());
  }
}

void TLvWebstore::AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  const TItens itens = Agrupar(pListaProdutos);
  std::set<const TProduto*> aceitos;
  // aceitos collects the products whose batch post returned. The price pass acknowledges only
  // those, so a product whose data failed keeps its queue rows even when its price went through.
  EnviarCadastros(itens, pIDTarefa, aceitos);
  Atualizar_so_precos(itens, pIDTarefa, &aceitos);
}

void TLvWebstore::Atualizar_so_precos(const TItens& pItens, int pIDTarefa,
                                      const std::set<const TProduto*>* pAceitos) {
  for (const TItem& i : pItens) {
    const TProduto& p = *i.Produto;
    try {
      const double preco = FM(p.Preco, 2);
      // An `erro` 404 here is a price the platform did not take.
      Post("stores/products/" + CodificarSegmentoUrl(p.ProRef),
           TJSON{{"price", preco}, {"b2b_price", preco}}, "update_price", true);
    } catch (const std::exception& e) {
      Log(pIDTarefa, false, std::string(ERRO_PRODUTOS) + CR + p.ProRef + " (preço): " + e.what());
      // A failed price is never acknowledged, whatever happened to the product data.
      continue;
    }
    if (!pAceitos) continue;  // a stock send: the stock line follows
    if (!pAceitos->count(&p)) {
      Log(pIDTarefa, false,
          std::string(ERRO_PRODUTOS) + CR + p.ProRef +
              ": preço enviado, mas os dados do produto não foram aceitos; fica na fila");
      continue;
    }
    try {
      const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
      // All queue rows Agrupar gathered for this code are acknowledged together.
      CadastroEnviado(p.ProCod, FConnectionVORN, p.ProRef, CodigoLoja, i.Linhas);
      Log(pIDTarefa, true, p.ProRef + SUCESSO);
    } catch (const std::exception& e) {
      Log(pIDTarefa, false, std::string(ERRO_PRODUTOS) + CR + p.ProRef + ": " + e.what());
    }
  }
}

void TLvWebstore::AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  const TItens itens = Agrupar(pListaProdutos);
  // The product data or the prices go first; the stock rows read are all this send
  // acknowledges: no product row was read.
  if (FConteudoEnviado == "2") Atualizar_so_precos(itens, pIDTarefa);
  if (FConteudoEnviado == "1") {
    std::set<const TProduto*> aceitos;
    EnviarCadastros(itens, pIDTarefa, aceitos);
    Atualizar_so_precos(itens, pIDTarefa);
  }
  for (const TItem& i : itens) {
    const TProduto& p = *i.Produto;
    try {
      TJSON corpo = TJSON::object();
      corpo["stock"] = p.ProDisp;
      Post("stores/products/" + CodificarSegmentoUrl(p.ProRef), corpo, "update_stock");
      const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
      // Reached only when the stock post returned; a failed post lands in the catch and leaves
      // this product's stock rows queued.
      EstoqueEnviado(p.ProCod, FConnectionVORN, CodigoLoja, i.Linhas);
      Log(pIDTarefa, true, p.ProRef + SUCESSO);
    } catch (const std::exception& e) {
      Log(pIDTarefa, false, p.ProRef + " -> " + e.what());
    }
  }
}

// --- orders ------------------------------------------------------------------------------------

std::unique_ptr<TList<TPedido>> TLvWebstore::getPedidos(int pIDTarefa) {
  auto lista = std::make_unique<TList<TPedido>>();
  // Only page 1 of the orders in the STATUS_DOWNLOAD status is requested.
  const TJSON resposta =
      Get("stores/orders?page=1&search_status=" + CodificarSegmentoUrl(STATUS_DOWNLOAD));
  Trace("<< jsonResult.ToString >>" + TJsonUtil::ToText(resposta));
  // A quantity that is not a whole number, or is 0 or less, yields an empty list without looking
  // at orders.
  if (Inteiro(Texto(resposta, "quantity")).value_or(0) <= 0) return lista;
  const TJSON* pedidos = Membro(resposta, "orders");
  if (!pedidos || !pedidos->is_array())
    throw Exception("A resposta de stores/orders não traz a lista de pedidos em orders");

  TDBCommand cliente(&FConnectionVORN), produto(&FConnectionVORN);
  cliente.SetCommandText("Select first 1 CliCod from CadCli where CliCgc = :CLICGC");
  produto.SetCommandText("Select first 1 ProCod, ProCusto from CadPro where PROREF = :PROREF");
  for (const TJSON& elemento : *pedidos) {
    try {
      lista->push_back(ConverteParaPedido(elemento, cliente, produto));
    } catch (const std::exception& e) {
      // An order that fails to convert is logged with its site id and left out; the other orders
      // are still returned.
      Log(pIDTarefa, false, "Pedido no site " + Texto(elemento, "id") + ": " + e.what());
    }
  }
  return lista;
}

std::unique_ptr<TPedido> TLvWebstore::ConverteParaPedido(const TJSON& pElemento,
                                                         TDBCommand& pCliente,
                                                         TDBCommand& pProduto) {
  if (!pElemento.is_object())
    throw Exception("Erro ao converter JSON \"" + TJsonUtil::ToText(pElemento) + "\"");
  auto p = std::make_unique<TPedido>();
  p->B5_AK_ID = CodigoLoja;
  p->NumeroDoPedidoNaLoja = Texto(pElemento, "id");
  // NumSite is 0 when the id text is not a whole number, for example "A12".
  p->NumSite = Inteiro(p->NumeroDoPedidoNaLoja).value_or(0);
  p->Data = dbDate(FConnectionVORN);
  // Total and discount must read as numbers, or the order raises and is dropped in getPedidos.
  p->ValorTotal = Numero(Membro(pElemento, "total"));
  p->ValorDesconto = Numero(Membro(pElemento, "discount"));
  p->PEDTXT0 = Texto(pElemento, "notes");

  // The customer; its ERP code when the document is known.
  const TJSON* customer = Membro(pElemento, "customer");
  if (!customer || !customer->is_object()) throw Exception("O pedido não traz o objeto customer");
  TCliente& c = *p->Cliente;
  c.SetNome(Texto(*customer, "name"));
  c.SetCLICONT1(Texto(*customer, "contact"));
  const std::string documento = SomenteNumero(Texto(*customer, "document"));
  c.SetCLICGC(documento);
  // The importer keys on CPF first: a company's number goes to CNPJ only.
  if (documento.size() == 11) {
    c.SetCPF(documento);
    c.SetCNPJ("");
  } else {
    c.SetCNPJ(documento);
    c.SetCPF("");
  }
  // The customer is matched on CliCgc only when a document came; no match leaves the customer ID
  // and CliCod as they were.
  if (!documento.empty()) {
    pCliente.SetParam("CLICGC", documento);
    const TDataPacket linha = pCliente.ExecuteReader();
    if (!linha.Rows.empty()) {
      c.SetID(linha.Value(0, "CLICOD").AsInteger());
      p->CliCod = c.ID;
    }
  }
  c.SetEmail(Texto(*customer, "email"));
  c.SetTelefone(Texto(*customer, "phone"));
  c.SetTelefone2(Texto(*customer, "mobile_phone"));
  // Only the first address fills the billing fields, and only when it is an object.
  if (const TJSON* enderecos = Membro(*customer, "address");
      enderecos && enderecos->is_array() && !enderecos->empty() && (*enderecos)[0].is_object()) {
    const TJSON& e = (*enderecos)[0];
    c.SetCep(Texto(e, "zip_code"));
    c.SetEndereco(Texto(e, "street"));
    c.SetNrEnd(Texto(e, "number"));
    c.SetBairro(Texto(e, "neighborhood"));
    c.SetComplemento(Texto(e, "complement"));
    c.SetCidade(Texto(e, "city"));
    c.SetUF(Texto(e, "state"));
  }

  // Freight, delivery address and payment.
  if (const TJSON* shipping = Membro(pElemento, "shipping"); shipping && shipping->is_object()) {
    p->FreteEscolhido = Texto(*shipping, "type");
    p->ValorFrete = NumeroOuZero(Membro(*shipping, "cost"));
    if (const TJSON* e = Membro(*shipping, "address"); e && e->is_object()) {
      c.SetEntCep(Texto(*e, "zip_code"));
      c.SetEntEndereco(Texto(*e, "street"));
      c.SetEntNR(Texto(*e, "number"));
      c.SetEntBairro(Texto(*e, "neighborhood"));
      c.SetEntComplemento(Texto(*e, "complement"));
      c.SetEntCidade(Texto(*e, "city"));
      c.SetEntUF(Texto(*e, "state"));
    }
  }
  if (const TJSON* payment = Membro(pElemento, "payment"); payment && payment->is_object())
    p->FormaPagamento = Texto(*payment, "type");

  // The items, each an ERP product by its reference.
  const TJSON* produtos = Membro(pElemento, "products");
  if (!produtos || !produtos->is_array()) throw Exception("O pedido não traz a lista products");
  int32_t sequencia = 0;
  for (const TJSON& i : *produtos) {
    if (!i.is_object()) throw Exception("Erro ao converter JSON \"" + TJsonUtil::ToText(i) + "\"");
    const std::string sku = ChaveDoItem(Texto(i, "sku"), sequencia + 1, Texto(i, "title"));
    pProduto.SetParam("PROREF", sku);
    const TDataPacket linha = pProduto.ExecuteReader();
    // One reference missing from CadPro raises and drops the whole order in getPedidos.
    if (linha.Rows.empty()) throw Exception("Produto referência [" + sku + "] não localizado");
    auto item = std::make_unique<TItemPedido>();
    item->PSEQ = ++sequencia;
    item->PREF = sku;
    item->QTD = NumeroOuZero(Membro(i, "quantity"));
    item->ValorUnitario = NumeroOuZero(Membro(i, "unit_cost"));
    item->Produto->SetProNome(Texto(i, "title"));
    item->Produto->SetProCod(linha.Value(0, "PROCOD").AsInteger());
    item->Produto->SetProCusto(linha.Value(0, "PROCUSTO").AsFloat());
    p->Itens->Add(std::move(item));
  }
  return p;
}

void TLvWebstore::MudarSituacaoPedido(int64_t /*pNumSite*/, const std::string& /*NovaSituacao*/,
                                      const std::string& Comentario) {
  // The order is addressed by Comentario as a path segment, and the status sent is always
  // STATUS_UPDATE; pNumSite and NovaSituacao are not read. A parameter InteiroSemBrancos cannot
  // read raises before any request.
  const std::optional<int32_t> status = InteiroSemBrancos(STATUS_UPDATE);
  if (!status) throw Exception("'" + STATUS_UPDATE + "' não é um valor inteiro válido");
  TJSON corpo = TJSON::object();
  corpo["status"] = *status;
  Post("stores/orders/" + CodificarSegmentoUrl(Comentario), corpo, "update_status");
}
