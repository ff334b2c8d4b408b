/*
 * Exchanges XML with the Selvane service over HTTP basic authentication. Product price and stock
 * go out in one POST per batch, paid orders come from one GET and become ERP orders, and an order
 * status goes back by POST. Store 6's parameters are read once in the constructor, and Enviar
 * builds a fresh HTTP client for each request and masks the password in its errors. Every answer
 * passes through CarregarXML, which refuses undeclared entities and any DOCTYPE before the tree is
 * read. Products are acknowledged per reference, and only for references this send carried. An
 * order that fails conversion is logged and left out.
 */
#include "connectors/other/uLvSelvane.h"

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uFuncoes.h"
#include "common/uFuncoesUteis.h"
#include "common/uHttpClient.h"
#include "common/uMascaraSegredos.h"
#include "common/uTextoAscii.h"
#include "common/uUtf8.h"
#include "common/uVariant.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "model/uCliente.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uPedido.h"
#include "model/uProduto.h"

namespace {

// Matches the IDLoja = 6 of the parameter query and the store bound in the product lookup.
constexpr int kLoja = 6;
constexpr const char* SEM_XML = "A resposta do serviço Selvane não contém um documento XML";
constexpr const char* USER_AGENT = "Apache-HttpClient/4.1.1 (java 1.5)";
// The {} placeholder takes the count of answer items whose reference this send did not carry.
constexpr const char* ITENS_NAO_ENVIADOS =
    "{} itens da resposta não faziam parte deste envio e não foram registrados";

// The five entities XML defines and character references; any other is one the document
// would have to declare.
bool EntidadePredefinida(const std::string& pTexto, size_t pInicio) {
  // The name runs from '&' to the next ';', so a bare '&' with no later ';' is refused. "a & b; c"
  // is refused too, because its name " b" is neither a known entity nor a reference.
  const size_t fim = pTexto.find(';', pInicio);
  if (fim == std::string::npos) return false;
  const std::string nome = pTexto.substr(pInicio + 1, fim - pInicio - 1);
  if (nome == "amp" || nome == "lt" || nome == "gt" || nome == "quot" || nome == "apos")
    return true;
  if (nome.size() < 2 || nome[0] != '#') return false;
  // Only a lower-case 'x' marks a hex reference: "&#X41;" is checked as decimal and refused at the
  // 'X', and "&#x;" and "&#;" are too short to pass.
  const bool hex = nome[1] == 'x';
  if (hex && nome.size() < 3) return false;
  for (size_t i = hex ? 2 : 1; i < nome.size(); ++i)
    if (!(std::isdigit(static_cast<unsigned char>(nome[i])) ||
          (hex && std::isxdigit(static_cast<unsigned char>(nome[i])))))
      return false;
  return true;
}

// A whole number, or the landed conversion message; "" gives 0.
int64_t InteiroOuZero(const std::string& pTexto) {
  if (SemBrancos(pTexto).empty()) return 0;
  return Variant(pTexto).AsInt64();
}

double Decimal(const std::string& pTexto) { return StrToFloatDot(pTexto); }

// "dd/mm/yyyy", optionally followed by a time; none for any other text.
std::optional<TDateTime> DataCurta(const std::string& pTexto) {
  int d = 0, m = 0, a = 0, inicioAno = 0, fimAno = 0;
  // The %n markers record where the year starts and ends, so the year must have exactly four
  // digits and a two-digit year gives none. Day and month take one or two digits, and anything
  // after the year is ignored.
  if (std::sscanf(pTexto.c_str(), "%2d/%2d/%n%4d%n", &d, &m, &inicioAno, &a, &fimAno) != 3 ||
      fimAno - inicioAno != 4 || !IsValidDate(a, m, d))
    return std::nullopt;
  return EncodeDate(a, m, d);
}

// A required child: its text, or the order fails naming it.
pugi::xml_node Exigido(const pugi::xml_node& pPai, const char* pNome) {
  // Only presence is required: an empty element passes and gives "".
  const pugi::xml_node n = pPai.child(pNome);
  if (!n) throw Exception(std::string("Não existe a chave ") + pNome + " dentro do xml");
  return n;
}
std::string TextoExigido(const pugi::xml_node& pPai, const char* pNome) {
  return Exigido(pPai, pNome).text().get();
}
std::string Texto(const pugi::xml_node& pPai, const char* pNome) {
  return pPai.child(pNome).text().get();
}
std::string Maiusculo(const pugi::xml_node& pPai, const char* pNome) {
  return UpperCaseUtf8(Texto(pPai, pNome));
}

std::string Salvar(const pugi::xml_document& pDocumento) {
  std::ostringstream s;
  // The document is written without indentation and in UTF-8, and the declaration node appended by
  // NovoDocumento is written with it.
  pDocumento.save(s, "", pugi::format_raw, pugi::encoding_utf8);
  return s.str();
}

pugi::xml_node NovoDocumento(pugi::xml_document& pDocumento, const char* pLista) {
  pugi::xml_node declaracao = pDocumento.append_child(pugi::node_declaration);
  declaracao.append_attribute("version") = "1.0";
  declaracao.append_attribute("encoding") = "utf-8";
  // The list element sits under a root named "xml", and callers append their items to the returned
  // list node.
  return pDocumento.append_child("xml").append_child(pLista);
}

// The element children of a node, in document order.
std::vector<pugi::xml_node> Elementos(const pugi::xml_node& pPai) {
  std::vector<pugi::xml_node> r;
  // Text, comment and other non-element nodes are skipped, so whitespace between tags never counts
  // as a group or an item.
  for (const pugi::xml_node n : pPai.children())
    if (n.type() == pugi::node_element) r.push_back(n);
  return r;
}

void Filho(pugi::xml_node& pPai, const char* pNome, const std::string& pTexto) {
  // The text is set as-is, and pugixml escapes characters such as '<' and '&' when the document is
  // saved.
  pPai.append_child(pNome).text().set(pTexto.c_str());
}

}  // namespace

TLvSelvane::TLvSelvane(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN)
    : FConnectionLojaVirtual(pConnectionLojaVirutal), FConnectionVORN(pConnectionVORN) {
  std::map<std::string, std::string> parametros;  // by upper-case name, the first row counting
  TDBCommand cmd(&FConnectionLojaVirtual);
  cmd.SetCommandText(
      "Select PARNAME, PARVALUE From PARAMETROS_LOJAS Where IDLoja = 6 order by PARID");
  for (const auto& row : cmd.ExecuteReader().Rows)
    parametros.emplace(UpperAscii(row[0].AsString()), row[1].AsString());
  const auto valor = [&](const char* pNome) {
    const auto it = parametros.find(pNome);
    return it == parametros.end() ? std::string() : it->second;
  };
  FLogin = valor("USER");
  FSenha = valor("PASSWORD");
  FURL = valor("URL");
  FPrefixo = valor("PREFIXO");
  RegistrarSegredo(FSenha);
}

TLvSelvane::~TLvSelvane() = default;

std::string TLvSelvane::Mascarar(const std::string& pTexto) const {
  return MascararLimitado(pTexto, {FSenha});
}

void TLvSelvane::Log(int pIDTarefa, bool pOK, const std::string& pMensagem) {
  GravaLog(FConnectionLojaVirtual, pOK, pIDTarefa, Mascarar(pMensagem));
}

void TLvSelvane::AtualizarClientes(TList<TVORNCliente>&, int) {
  throw Exception("Não implementado");
}

void TLvSelvane::AtualizarFabricantes(TList<TVORNFabricante>&, int) {
  throw Exception("Função não implementada para esta loja");
}

// --- requests and answers --------------------------------------------------------------------

std::string TLvSelvane::Enviar(const std::string& pMetodo, const std::string& pEndereco,
                               const std::string& pCorpo) {
  try {
    // A new client for each request means no header set for one call carries over to the next.
    std::unique_ptr<THttpClient> http = Create_IdHTTP();
    http->SetBasicAuthentication(FLogin, FSenha);
    http->SetRequestHeader("Content-Encoding", "utf-8");
    // A GET sends an empty body and asks for text/xml, while a POST sends the XML body as
    // application/xml.
    if (pMetodo == "GET") {
      http->SetRequestHeader("Accept", "text/xml");
      return http->Execute("GET", pEndereco, "", "application/x-www-form-urlencoded").Body;
    }
    http->SetRequestHeader("Connection", "Keep-Alive");
    http->SetRequestHeader("Accept", "utf-8");
    http->SetUserAgent(USER_AGENT);
    return http->Post(pEndereco, pCorpo, "application/xml").Body;
  } catch (const std::exception& e) {
    throw Exception(Mascarar(e.what()));
  }
}

void TLvSelvane::PegaXMLResposta(const std::string& pResposta, pugi::xml_document& pDocumento) {
  // Anything before the first "<?xml" is dropped. An answer with no declaration at all is refused
  // here, unlike the order download, which accepts one.
  const size_t inicio = pResposta.find("<?xml");
  if (inicio == std::string::npos) throw Exception(SEM_XML);
  CarregarXML(pResposta.substr(inicio), pDocumento);
}

void TLvSelvane::CarregarXML(const std::string& pTexto, pugi::xml_document& pDocumento) {
  // Entities are never expanded: a document that declares or uses one of its own is refused.
  for (size_t i = pTexto.find('&'); i != std::string::npos; i = pTexto.find('&', i + 1))
    if (!EntidadePredefinida(pTexto, i))
      throw Exception("O documento XML do serviço Selvane usa uma entidade não aceita");
  // parse_doctype makes a DOCTYPE a node of its own so the loop below can find and refuse it,
  // instead of the parser skipping it.
  const pugi::xml_parse_result r = pDocumento.load_buffer(
      pTexto.data(), pTexto.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
  // An empty or whitespace-only text gets the same "no XML document" message as an answer with no
  // declaration.
  if (r.status == pugi::status_no_document_element) throw Exception(SEM_XML);
  if (!r)
    throw Exception(std::string("O documento XML do serviço Selvane é inválido: ") +
                    r.description());
  for (const pugi::xml_node n : pDocumento.children())
    if (n.type() == pugi::node_doctype)
      throw Exception("O documento XML do serviço Selvane traz uma declaração DOCTYPE, não aceita");
  if (!pDocumento.document_element()) throw Exception(SEM_XML);
}

// --- products and stock ----------------------------------------------------------------------

std::string TLvSelvane::DocumentoProdutos(const TList<TProduto>& pListaProdutos) {
  pugi::xml_document doc;
  pugi::xml_node produtos = NovoDocumento(doc, "produtos");
  for (const auto& p : pListaProdutos) {
    pugi::xml_node item = produtos.append_child("item");
    // The price is written with two decimals, and the same text fills both preco and preco_antigo.
    const std::string preco = fmt::format("{:.2f}", FM(p->Preco, 2));
    Filho(item, "referencia", p->ProRef);
    Filho(item, "preco", preco);
    Filho(item, "preco_antigo", preco);
    // The stock uses a '.' decimal separator whatever the locale.
    Filho(item, "estoque", FloatToStrDot(p->ProDisp));
    Filho(item, "flag_estoque", "N");
  }
  return Salvar(doc);
}

void TLvSelvane::AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  EnviarProdutos(pListaProdutos, pIDTarefa, TEnvioDeProduto::Cadastro);
}

void TLvSelvane::EnviarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa,
                                TEnvioDeProduto pEnvio) {
  // An empty list sends nothing and writes no log line.
  if (pListaProdutos.empty()) return;
  // Per reference sent, the products sent under it and the queue rows their entries read:
  // what a success may delete. Another product of the same reference was not sent.
  std::map<std::string, std::map<int32_t, TLinhasDaFila>> enviados;
  // Two products sharing reference R are both acknowledged when R's answer item reports success.
  // The same product listed twice gathers both entries' queue rows under its code.
  for (const auto& p : pListaProdutos) enviados[p->ProRef][p->ProCod].Adicionar(p->uploja_id);
  const std::string resposta =
      Enviar("POST", FURL + "products_api/product_update/", DocumentoProdutos(pListaProdutos));
  pugi::xml_document doc;
  PegaXMLResposta(resposta, doc);

  // The service may list far more items than this send carried: only the sent ones are
  // logged, the others counted in one line.
  int64_t naoEnviados = 0;
  // The answer is read two levels down: each child of the root is a group, and each child of a
  // group is an item.
  for (const pugi::xml_node grupo : Elementos(doc.document_element())) {
    for (const pugi::xml_node item : Elementos(grupo)) {
      const std::string referencia = Texto(item, "referencia");
      const auto enviado = enviados.find(referencia);
      if (enviado == enviados.end()) {
        ++naoEnviados;
        continue;
      }
      const std::string mensagem = Texto(item, "mensagem");
      // Success is recognized only by this phrase, in any ASCII case, inside the item's message.
      // Any other message is logged as a failure, and that reference's queue rows stay.
      if (LowerAscii(mensagem).find("atualizado com sucesso") == std::string::npos) {
        Log(pIDTarefa, false, mensagem);
        continue;
      }
      const TSucessoConfirmado confirmado;  // the line waits for the acknowledgements
      for (const auto& [proCod, linhas] : enviado->second)
        ProdutoEnviado(pEnvio, proCod, FConnectionVORN, "", kLoja, linhas);
      Log(pIDTarefa, true, mensagem);
    }
  }
  if (naoEnviados > 0) Log(pIDTarefa, true, fmt::format(ITENS_NAO_ENVIADOS, naoEnviados));
  Log(pIDTarefa, true, std::to_string(pListaProdutos.size()) + " produtos atualizados com sucesso");
}

// The same document; the stock rows read go for each product the service took.
void TLvSelvane::AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  EnviarProdutos(pListaProdutos, pIDTarefa, TEnvioDeProduto::Estoque);
}

// --- orders ----------------------------------------------------------------------------------

std::unique_ptr<TList<TPedido>> TLvSelvane::getPedidos(int pIDTarefa) {
  const std::string resposta = Enviar("GET", FURL + "/orders_api/orders_paid/", "");
  // The orders come as a document of their own: a declaration is not required.
  pugi::xml_document doc;
  const size_t inicio = resposta.find("<?xml");
  // A missing declaration is tolerated here, so the whole answer is parsed as it stands.
  CarregarXML(inicio == std::string::npos ? resposta : resposta.substr(inicio), doc);
  auto lista = std::make_unique<TList<TPedido>>();
  TDBCommand produto(&FConnectionVORN);
  produto.SetCommandText(
      "Select first 1 a.ProCod, a.ProRef, a.ProOri, a.ProCusto From CadPro a Join Produto_Loja e "
      "on e.AQ_PROCOD = a.ProCod and e.AQ_AK_ID = :LOJA Where a.PROREF = :PROREF");
  produto.SetParam("LOJA", kLoja);
  for (const pugi::xml_node grupo : Elementos(doc.document_element()))
    for (const pugi::xml_node pedido : grupo.children("pedido")) {
      try {
        lista->push_back(ConverteParaPedido(pedido, produto));
      } catch (const std::exception& e) {
        // The message of a failed order is logged as it stands, and the remaining orders are still
        // converted.
        Log(pIDTarefa, false, e.what());
      }
    }
  return lista;
}

std::unique_ptr<TPedido> TLvSelvane::ConverteParaPedido(const pugi::xml_node& pPedido,
                                                        TDBCommand& pProduto) {
  auto p = std::make_unique<TPedido>();
  TCliente& c = *p->Cliente;
  const std::string numero = TextoExigido(pPedido, "numero");
  // The order number must also read as a whole number, since it becomes NumSite.
  p->NumSite = Variant(numero).AsInt64();
  p->NumeroDoPedidoNaLoja = numero;
  // An unreadable creation date does not fail the order; it takes the current moment instead.
  p->Data = DataCurta(TextoExigido(pPedido, "criado")).value_or(Now());
  p->ValorTotal = Decimal(TextoExigido(pPedido, "subtotal"));
  p->ValorDesconto = Decimal(TextoExigido(pPedido, "desconto"));
  p->Email = TextoExigido(pPedido, "email");

  // The delivery address and each of its children read below are required, so a missing one drops
  // the whole order.
  const pugi::xml_node entrega = Exigido(pPedido, "endereco_entrega");
  const auto exigido = [&](const char* pNome) {
    return UpperCaseUtf8(TextoExigido(entrega, pNome));
  };
  c.SetEntCidade(exigido("cidade"));
  c.SetEntEndereco(exigido("endereco"));
  // Only the digits of the postal code are kept.
  c.SetEntCep(SomenteNumero(TextoExigido(entrega, "cep")));
  c.SetEntBairro(exigido("bairro"));
  c.SetTelefone(TextoExigido(entrega, "fone"));
  c.SetCLIREFENT(exigido("referencia"));
  c.SetContatoEntrega(exigido("destinatario"));
  c.SetEntUF(exigido("uf"));

  if (const pugi::xml_node pagamento = pPedido.child("pagamento")) {
    // Payment method "3" is treated as a card: "1" installment gives "1 PARCELA" and "3" gives "3
    // PARCELAS". Any other method is "A VISTA", with its name as Carteira.
    if (Texto(pagamento, "forma_id") == "3") {
      const std::string parcelas = Texto(pagamento, "cartao_parcelas");
      p->FormaPagamento = parcelas + (parcelas == "1" ? " PARCELA" : " PARCELAS");
      p->Carteira = Maiusculo(pagamento, "cartao_bandeira");
    } else {
      p->FormaPagamento = "A VISTA";
      p->Carteira = Maiusculo(pagamento, "forma");
    }
  }

  if (const pugi::xml_node cliente = pPedido.child("cliente")) {
    c.SetID(static_cast<int32_t>(InteiroOuZero(Texto(cliente, "id"))));
    // The comparison is made after UTF-8 upper-casing, so "Pessoa Física" in any case matches. Any
    // other type is filed as a company.
    if (Maiusculo(cliente, "tipo") == "PESSOA FÍSICA") {
      c.SetFisJur("F");
      c.SetNome(UpperCaseUtf8(Texto(cliente, "nome") + " " + Texto(cliente, "sobrenome")));
    } else {
      c.SetFisJur("J");
      c.SetNome(Maiusculo(cliente, "razao_social"));
    }
    c.SetEmail(Texto(cliente, "email"));
    c.SetNomeFantasia(Maiusculo(cliente, "nome_fantasia"));
    // The importer keys on CPF first: a company's CPF would file it as a person.
    const std::string cpf = SomenteNumero(Texto(cliente, "cpf"));
    const std::string cnpj = SomenteNumero(Texto(cliente, "cnpj"));
    if (c.FisJur == "F") {
      c.SetCPF(cpf);
      c.SetCNPJ("");
    } else {
      // A company without a CNPJ keeps the CPF, so it still has a document to be keyed on.
      c.SetCPF(cnpj.empty() ? cpf : "");
      c.SetCNPJ(cnpj);
    }
  }

  if (const pugi::xml_node frete = pPedido.child("frete")) {
    p->FreteEscolhido = Texto(frete, "tipo_frete");
    p->Transportadora = Texto(frete, "transportadora");
    const std::string valor = Texto(frete, "valor");
    // A blank freight value gives 0 instead of reaching Decimal.
    p->ValorFrete = SemBrancos(valor).empty() ? 0 : Decimal(valor);
  }

  // The billing address is optional, and without it the customer's own address fields stay unset.
  if (const pugi::xml_node cobranca = pPedido.child("endereco_cobranca")) {
    c.SetCidade(Maiusculo(cobranca, "cidade"));
    c.SetEndereco(Maiusculo(cobranca, "endereco"));
    c.SetCep(SomenteNumero(Texto(cobranca, "cep")));
    c.SetBairro(Maiusculo(cobranca, "bairro"));
    c.SetUF(Maiusculo(cobranca, "uf"));
  }

  const pugi::xml_node produtos = Exigido(pPedido, "produtos");
  int sequencia = 0;
  for (const pugi::xml_node i : Elementos(produtos)) {
    const std::string referencia = Texto(i, "referencia");
    // The sequence counts every element of produtos, and the prefix names the order in any message
    // ChaveDoItem raises.
    pProduto.SetParam("PROREF", ChaveDoItem(referencia, ++sequencia, Texto(i, "name"),
                                            "Pedido " + numero + ": "));
    const TDataPacket linha = pProduto.ExecuteReader();
    // A reference that is not found raises, and the whole order is logged and left out.
    if (linha.Rows.empty())
      throw Exception("Item referência = " + referencia +
                      " não localizado no sistema VORN-Corp, item no pedido " +
                      std::to_string(p->NumSite));
    auto item = std::make_unique<TItemPedido>();
    TProduto& pr = *item->Produto;
    // The item's name comes from the order, upper-cased, while the reference, code, origin and
    // cost come from CadPro.
    pr.SetProNome(Maiusculo(i, "name"));
    pr.SetProRef(linha.Value(0, "PROREF").AsString());
    pr.SetProCod(linha.Value(0, "PROCOD").AsInteger());
    pr.SetProOri(linha.Value(0, "PROORI").AsString());
    pr.SetProCusto(linha.Value(0, "PROCUSTO").AsFloat());
    pr.SetCodigoLojaVirtual(static_cast<int32_t>(InteiroOuZero(Texto(i, "pid"))));
    pr.SetProAbrev(Texto(i, "atributos"));
    item->QTD = Decimal(Texto(i, "qty"));
    item->ValorUnitario = Decimal(Texto(i, "valor"));
    item->ValorDesconto = 0;
    p->Itens->Add(std::move(item));
  }

  p->B5_AK_ID = kLoja;
  // Every order returned carries store 6 and the PREFIXO parameter.
  p->PrefixoLoja = FPrefixo;
  return p;
}

void TLvSelvane::MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                                     const std::string& /*Comentario*/) {
  pugi::xml_document doc;
  pugi::xml_node item = NovoDocumento(doc, "pedidos").append_child("item");
  Filho(item, "numero_pedido", std::to_string(pNumSite));
  Filho(item, "status", NovaSituacao);
  // The answer is not read: only a failed request raises.
  Enviar("POST", FURL + "orders_api/status_update/", Salvar(doc));
}
