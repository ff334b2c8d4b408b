// The Plugg.To order download, status by status, its order conversion and the order status.
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "common/uCharset.h"
#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uFuncoes.h"
#include "common/uFuncoesUteis.h"
#include "common/uHttpClient.h"
#include "common/uParada.h"
#include "common/uUrl.h"
#include "common/uUtf8.h"
#include "connectors/magento/uMagentoSoap.h"
#include "connectors/other/uLvPluggTo.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uJsonUtil.h"
#include "model/uCliente.h"
#include "model/uPedido.h"
#include "model/uProduto.h"

namespace {

using TJSON = TLvPluggTo::TJSON;

// Longer texts than this are never looked up: no ERP code or reference is that long.
constexpr size_t TAMANHO_MAXIMO_CHAVE = 8191;

// Every member lookup in this file goes through here, and callers treat a null result as a missing
// member.
const TJSON* Membro(const TJSON& pObjeto, const char* pNome) {
  return TJsonUtil::Campo(pObjeto, pNome);
}

// A member's text: a string's content, a number's digits, "" when missing or null.
std::string Texto(const TJSON& pObjeto, const char* pNome) {
  const TJSON* v = Membro(pObjeto, pNome);
  if (!v || v->is_null()) return {};
  if (v->is_string()) return v->get<std::string>();
  // A value that is not a string goes through TJsonUtil::ToText, which is how an id sent as the
  // JSON number 123 still becomes the text "123".
  return TJsonUtil::ToText(*v);
}

// A JSON number, or a string holding a "."-decimal number; 0 for anything else.
double Numero(const TJSON& pObjeto, const char* pNome) {
  const TJSON* v = Membro(pObjeto, pNome);
  if (!v) return 0;
  double n = 0;
  if (v->is_number()) {
    n = v->get<double>();
  } else {
    if (!v->is_string()) return 0;
    const std::string t = SemBrancos(v->get<std::string>());
    // The '+' is skipped because std::from_chars accepts a leading '-' but not a '+', so "+12.5"
    // and "12.5" give the same value.
    const char* inicio = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
    // The fixed format reads no exponent, so "1e3" stops at 'e', fails the full-length check below
    // and gives 0. "12,50" gives 0 the same way.
    const auto [ptr, ec] =
        std::from_chars(inicio, t.data() + t.size(), n, std::chars_format::fixed);
    // The whole trimmed text must be consumed: " 12.50 " gives 12.5, while an empty text or a lone
    // "+" gives 0.
    if (t.empty() || ec != std::errc() || ptr != t.data() + t.size()) return 0;
  }
  return std::isfinite(n) ? n : 0;  // "nan" and "inf" are no amounts
}

std::string Maiusculas(const std::string& pTexto) { return UpperCaseUtf8(pTexto); }

// The parameter of a lookup by text, bound whatever its length.
std::optional<std::string> Chave(const std::string& pTexto) {
  // An over-long text yields no key, so the caller skips its query and treats the text as not
  // found. The limit matches the varchar(8191) casts of those queries.
  if (pTexto.size() > TAMANHO_MAXIMO_CHAVE) return std::nullopt;
  return pTexto;
}

}  // namespace

TDateTime ISO8601ToDate_XE2(const std::string& pTexto) {
  std::string t;
  for (char c : pTexto)
    if (c != 'Z') t += c == 'T' ? ' ' : c;
  // The fraction is cut off, not rounded, so ".999" seconds still count as the whole second before
  // it.
  if (const size_t ponto = t.find('.'); ponto != std::string::npos) t.erase(ponto);
  const auto falha = [&] { return Exception("'" + pTexto + "' não é uma data e hora válida"); };
  // Only exactly 19 characters with the separators at positions 4, 7, 10, 13 and 16 pass. A text
  // carrying an offset such as "+03:00" after the seconds is longer and raises.
  if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
    throw falha();
  const auto parte = [&](size_t pInicio, size_t pTamanho) {
    int v = 0;
    for (size_t i = pInicio; i < pInicio + pTamanho; ++i) {
      // Each field is read digit by digit, so a sign or a blank inside a field raises instead of
      // being skipped.
      if (t[i] < '0' || t[i] > '9') throw falha();
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  TDateTimeParts p;
  p.Year = parte(0, 4);
  p.Month = parte(5, 2);
  p.Day = parte(8, 2);
  p.Hour = parte(11, 2);
  p.Minute = parte(14, 2);
  p.Second = parte(17, 2);
  // IsValidDate rejects a month of 13 or a day past the month's end. The time fields are checked
  // by hand because they are parsed as plain integers.
  if (!IsValidDate(p.Year, p.Month, p.Day) || p.Hour > 23 || p.Minute > 59 || p.Second > 59)
    throw falha();
  return EncodeDateTime(p);
}

std::unique_ptr<TList<TPedido>> TLvPluggTo::getPedidos(int pIDTarefa) {
  // 1.
  auto lista = std::make_unique<TList<TPedido>>();
  // 2. Only the named statuses: blank pieces between separators are none.
  std::vector<std::string> situacoes;
  // The loop condition is <=, so the piece after the last ';' is still read. For example "A; ;B;"
  // gives A and B, and an empty STATUS_DOWNLOAD gives no status and an empty list.
  for (size_t inicio = 0; inicio <= Fstatus_Download.size();) {
    size_t fim = Fstatus_Download.find(';', inicio);
    if (fim == std::string::npos) fim = Fstatus_Download.size();
    const std::string s = SemBrancos(Fstatus_Download.substr(inicio, fim - inicio));
    if (!s.empty()) situacoes.push_back(s);
    inicio = fim + 1;
  }
  for (const std::string& situacao : situacoes) {
    // The stop check runs before each status's request and again before each order.
    PararSeSolicitado();
    CabecalhosJson(true);
    std::string texto;
    try {
      texto = FHttp->Get(FURL + "orders?status=" + CodificarSegmentoUrl(situacao)).Body;
    } catch (const std::exception& e) {
      Log(pIDTarefa, false, "Erro Plugg.To [" + situacao + "]: " + e.what());
      continue;
    }
    // 3.
    std::optional<TJSON> resposta;
    try {
      // A body that is not JSON is swallowed here and leaves resposta empty, so it takes the same
      // skip as an answer without "result".
      resposta = TJsonUtil::StringToJson(texto);
    } catch (const std::exception&) {
    }
    const TJSON* result = resposta ? Membro(*resposta, "result") : nullptr;
    if (!result || !result->is_array()) {
      Trace("Resposta sem a lista result: os pedidos do status [" + situacao + "] não são lidos");
      continue;
    }
    Trace(TJsonUtil::ToText(*result));
    // Each element is converted on its own. One that lacks an Order object or fails conversion is
    // logged, and the rest are still returned.
    for (const TJSON& elemento : *result) {
      PararSeSolicitado();
      try {
        const TJSON* order = Membro(elemento, "Order");
        if (!order || !order->is_object())
          throw Exception("o elemento não traz o objeto Order: " + TJsonUtil::ToText(elemento));
        lista->push_back(ConverteParaPedido(*order));
      } catch (const std::exception& e) {
        Log(pIDTarefa, false, std::string("Erro ao processar pedido JSON: ") + e.what());
      }
    }
  }
  // 4.
  return lista;
}

std::string TLvPluggTo::GetUF(const std::string& pNomeEstado) {
  // The name is trimmed and upper-cased before TMagentoSoap::GetUF sees it, and that same
  // upper-case text is the fallback when no code is found.
  const std::string nome = Maiusculas(SemBrancos(pNomeEstado));
  std::string uf = TMagentoSoap::GetUF(nome);
  if (uf.empty()) uf = nome;
  bool existe = false;
  // An over-long value runs no query and so counts as missing. An empty state becomes "", which
  // must exist in CADUF or the order fails.
  if (const std::optional<std::string> chave = Chave(uf)) {
    TDBCommand cmd(&FConnectionVORN);
    cmd.SetCommandText("Select first 1 P4_UF From CADUF Where P4_UF = cast(:UF as varchar(8191))");
    cmd.SetParam("UF", *chave);
    existe = !cmd.ExecuteReader().Rows.empty();
  }
  // The message names the state as received, trimmed and upper-cased, not the code that was looked
  // up.
  if (!existe) throw Exception("UF não cadastrada: " + nome);
  return uf;
}

std::unique_ptr<TPedido> TLvPluggTo::ConverteParaPedido(const TJSON& o) {
  auto p = std::make_unique<TPedido>();
  const std::string id = Texto(o, "id");
  const std::string originalId = Texto(o, "original_id");

  // The header.
  if (const TJSON* outros = Membro(o, "other_ids");
      outros && outros->is_array() && !outros->empty())
    p->PedCli = Texto((*outros)[0], "code");
  p->B5_AK_ID = FCodigoLoja;
  p->NumSite = 0;
  // The Plugg.To id is kept here. MudarSituacaoPedido expects that id as Comentario, and NumSite
  // stays 0 at this point.
  p->NumeroDoPedidoNaLoja = id;
  p->NumeroPuroDaLoja = originalId;
  // An unreadable "created" raises, so the whole order is logged and left out of the download.
  p->Data = ISO8601ToDate_XE2(Texto(o, "created"));
  // Each amount goes through Numero, so a missing or unreadable value becomes 0 instead of failing
  // the order.
  p->ValorImpostos = Numero(o, "taxes");
  p->ValorDesconto = Numero(o, "discount");
  p->ValorFrete = Numero(o, "shipping");
  p->ValorTotal = Numero(o, "total");

  // The payer, and the receiver as the delivery address.
  TCliente& c = *p->Cliente;
  c.SetEmail(Texto(o, "payer_email"));
  c.SetNome(Texto(o, "payer_name") + " " + Texto(o, "payer_lastname"));
  c.SetNomeFantasia(Utf8Left(c.Nome, 35));
  const std::string cnpj = SomenteNumero(Texto(o, "payer_cnpj"));
  const std::string cpf = SomenteNumero(Texto(o, "payer_cpf"));
  // CLICGC takes the CNPJ digits when there are any, otherwise the CPF digits. For example, 14
  // digits give "J" and 11 give "F".
  c.CLICGC = cnpj.empty() ? cpf : cnpj;
  c.FisJur = c.CLICGC.size() == 14 ? "J" : "F";
  c.CNPJ = cnpj;
  // The importer keys a customer on CPF first: a company must not carry one.
  c.CPF = c.FisJur == "J" ? std::string() : cpf;
  // The state registration is read only for a company.
  if (c.FisJur == "J") c.SetIE(Texto(o, "payer_tax_id"));
  c.SetTelefone(Texto(o, "payer_phone"));
  c.SetEndereco(Maiusculas(Texto(o, "payer_address")));
  c.SetNrEnd(Maiusculas(Texto(o, "payer_address_number")));
  c.SetComplemento(Maiusculas(Texto(o, "payer_address_complement")));
  c.SetBairro(Maiusculas(Texto(o, "payer_neighborhood")));
  c.SetCidade(Maiusculas(Texto(o, "payer_city")));
  // An unknown payer or receiver state raises inside GetUF, and the whole order is dropped.
  c.SetUF(GetUF(Texto(o, "payer_state")));
  c.SetCep(Texto(o, "payer_zipcode"));
  c.SetEntEndereco(Maiusculas(Texto(o, "receiver_address")));
  c.SetEntNR(Maiusculas(Texto(o, "receiver_address_number")));
  c.SetEntComplemento(Maiusculas(Texto(o, "receiver_address_complement")));
  c.SetEntBairro(Maiusculas(Texto(o, "receiver_neighborhood")));
  c.SetEntCidade(Maiusculas(Texto(o, "receiver_city")));
  c.SetEntUF(GetUF(Texto(o, "receiver_state")));
  c.SetEntCep(Texto(o, "receiver_zipcode"));
  c.SetContatoEntrega(Maiusculas(Texto(o, "receiver_name") + " " + Texto(o, "receiver_lastname")));

  if (const TJSON* envios = Membro(o, "shipments"); envios && envios->is_array())
    for (const TJSON& envio : *envios) p->Transportadora = Texto(envio, "shipping_company");
  p->FormaPagamento = "A VISTA";
  p->Carteira = "MARKET PLACE";

  // The channel's seller.
  const std::string canal = Maiusculas(SemBrancos(Texto(o, "channel")));
  if (!canal.empty()) {
    TDataPacket linha;
    if (const std::optional<std::string> chave = Chave(canal)) {
      TDBCommand cmd(&FConnectionVORN);
      cmd.SetCommandText("Select first 1 ZS_VENCOD, ZS_NOME From CADINTERMEDIADOR Where "
                         "Upper(ZS_IDCADINTTRAN) = cast(:CANAL as varchar(8191))");
      cmd.SetParam("CANAL", *chave);
      linha = cmd.ExecuteReader();
    }
    // An over-long channel runs no query and fails with the same message as an unregistered
    // channel.
    if (linha.Rows.empty())
      throw Exception("Intermediador não cadastrado [" + canal +
                      "] - Verifique o campo nome do vendedor/perfil no cadastro / ID Plugg.To [" +
                      id + "] / ID Intermediador [" + originalId + "]");
    const Variant vencod = linha.Value(0, "ZS_VENCOD");
    // A null ZS_VENCOD reads as 0, so it fails the check below just as a zero or negative seller
    // does.
    const int32_t vendedor = vencod.IsNull() ? 0 : vencod.AsInteger();
    if (vendedor < 1)
      throw Exception("Vendedor não configurado no Intermediador [" +
                      linha.Value(0, "ZS_NOME").AsString() + "] ID Plugg.To [" + id +
                      "] / ID Intermediador [" + originalId + "]");
    p->VendedorID = std::to_string(vendedor);
  }

  // The items.
  const TJSON* itens = Membro(o, "items");
  // An empty items array passes, and the order is then returned with no lines.
  if (!itens || !itens->is_array())
    throw Exception("Pedido: " + id + " -> a TAG \"items\" não é uma lista de itens");
  // One prepared command serves every item, and ler sets its parameter again before each read.
  TDBCommand produto(&FConnectionVORN);
  produto.SetCommandText("Select first 1 ProRef, ProCod, ProCusto, ProOri, ProNome From CadPro "
                         "Where PROREF = cast(:PROREF as varchar(8191))");
  const auto ler = [&](const std::string& pRef) {
    TDataPacket linha;
    if (const std::optional<std::string> chave = Chave(pRef)) {
      produto.SetParam("PROREF", *chave);
      linha = produto.ExecuteReader();
    }
    return linha;
  };
  int32_t contador = 0;
  for (const TJSON& i : *itens) {
    if (!i.is_object())
      throw Exception("Pedido: " + id +
                      " -> item que não é um objeto JSON: " + TJsonUtil::ToText(i));
    // 1. and 2.
    std::string referencia = Texto(i, "sku");
    TDataPacket linha;
    if (const TJSON* variacao = Membro(i, "variation"); variacao && variacao->is_object()) {
      const std::string sku = SemBrancos(Texto(*variacao, "sku"));
      if (!sku.empty()) {
        // A variation SKU that finds a product replaces the item's own sku as the reference. One
        // that does not is ignored, and the item's sku is tried.
        linha = ler(sku);
        if (!linha.Rows.empty()) referencia = sku;
      }
    }
    // The lookup is given contador + 1, the sequence the next new line would take. With items A,
    // A, B, the second A is looked up with 2 and then merged, and B gets sequence 2.
    if (linha.Rows.empty()) linha = ler(ChaveDoItem(referencia, contador + 1, Texto(i, "name")));
    if (linha.Rows.empty())
      throw Exception("Pedido: " + id + " -> Produto [" + referencia + "] não localizado");
    // 3. to 5.
    const double quantidade = Numero(i, "quantity");
    const double preco = Numero(i, "price");
    TItemPedido* existente = nullptr;
    // Lines are matched by PREF, the reference chosen above, so two variations that resolve to the
    // same SKU merge into one line.
    for (const auto& item : *p->Itens)
      if (item->PREF == referencia) existente = item.get();
    if (existente) {
      // Quantities add up, for example 2 and 3 give 5. A differing unit price raises, and the
      // whole order is dropped because one line holds only one price.
      existente->QTD += quantidade;
      if (existente->ValorUnitario != preco)
        throw Exception("Pedido: " + id + " -> Produto [" + referencia +
                        "] em duplicidade com preço diferente, revise o pedido no Portal Plugg.To");
      continue;
    }
    auto item = std::make_unique<TItemPedido>();
    item->PREF = referencia;
    item->Produto->SetProRef(linha.Value(0, "PROREF").AsString());
    item->Produto->SetProCod(linha.Value(0, "PROCOD").AsInteger());
    // A null cost reads as 0.
    item->Produto->SetProCusto(
        linha.Value(0, "PROCUSTO").IsNull() ? 0 : linha.Value(0, "PROCUSTO").AsFloat());
    item->Produto->SetProOri(linha.Value(0, "PROORI").AsString());
    item->Produto->SetProNome(linha.Value(0, "PRONOME").AsString());
    item->PSEQ = ++contador;
    item->QTD = quantidade;
    item->ValorUnitario = preco;
    p->Itens->Add(std::move(item));
  }
  return p;
}

void TLvPluggTo::MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                                     const std::string& Comentario) {
  // The body is {"status": ..., "external": ...}, with the ERP order number sent as a string, not
  // a number.
  TJSON corpo = TJSON::object();
  corpo["status"] = NovaSituacao;
  corpo["external"] = std::to_string(pNumSite);
  CabecalhosJson(true);
  try {
    // The Plugg.To id is URL-encoded as a path segment, so a '/' inside it cannot change the
    // endpoint.
    FHttp->Put(FURL + "orders/" + CodificarSegmentoUrl(Comentario), TJsonUtil::ToText(corpo),
               "application/json");
  } catch (const std::exception& e) {
    // The error text is masked before it is raised again, as log lines are.
    throw Exception(Mascarar(e.what()));
  }
}
