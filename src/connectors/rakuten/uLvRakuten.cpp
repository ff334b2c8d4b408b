/*
 * Sends products, stock, categories and manufacturers from the ERP to store 8 and logs each
 * result. The constructor reads the store's parameters once. Products go through SOAP calls made
 * by clients that Cliente builds; stock, categories and manufacturers go as form posts through
 * Postar, and TrataResposta reads their XML answers. A product flagged for professional use gets a
 * twin under a "P" reference, recorded in CADPRO_REF_LOJA, and its stock moves to that twin. Log
 * and error texts pass through Mascarar; an exception stops a list, while a refusal by the store
 * is only logged.
 */
#include "connectors/rakuten/uLvRakuten.h"

#include <cctype>
#include <cmath>
#include <string_view>

#include <pugixml.hpp>

#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uHttpClient.h"
#include "common/uMascaraSegredos.h"
#include "common/uTextoAscii.h"
#include "common/uUrl.h"
#include "data/uCustomAttributes.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uFactorySQL.h"
#include "model/uCADPRO_REF_LOJA.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uProduto.h"
#include "model/uVORNFabricante.h"

namespace {

// Store number used to select this store's rows in PARAMETROS_LOJAS and PRODUTO_LOJA, and passed
// to the calls that mark a product's data or stock as sent.
constexpr int LOJA = 8;
// Content type of every Postar body, which is built as name=value pairs joined by '&'.
constexpr const char* TIPO_FORMULARIO = "application/x-www-form-urlencoded";

// Every SOAP value goes as text: Numero writes the integer in decimal, and Decimal uses
// DoubleToXS's pattern, so a decimal always goes with two decimal places.
TSoapValor Texto(const std::string& pTexto) { return TSoapValor::Texto(pTexto); }
TSoapValor Numero(int64_t pValor) { return TSoapValor::Texto(std::to_string(pValor)); }
TSoapValor Decimal(double pValor) { return TSoapValor::Texto(TLvRakuten::DoubleToXS(pValor)); }

// pegaXMLResposta: the document from the answer's first "<?xml" on. A document type
// declaration is refused: no DTD of a remote answer is processed.
void PegaXMLResposta(const std::string& pResposta, pugi::xml_document& pDoc) {
  // Anything before the first "<?xml" is dropped, so text placed ahead of the declaration does not
  // break the parse. An answer with no declaration is refused, quoting at most its first 200
  // characters.
  const size_t inicio = pResposta.find("<?xml");
  if (inicio == std::string::npos)
    throw Exception("A resposta do serviço não contém um documento XML: " +
                    pResposta.substr(0, 200));
  // parse_doctype is set so that a DOCTYPE becomes a node the loop below can see and refuse; with
  // parse_default alone pugixml skips it without a trace.
  const pugi::xml_parse_result lido =
      pDoc.load_buffer(pResposta.data() + inicio, pResposta.size() - inicio,
                       pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
  if (!lido)
    throw Exception(std::string("A resposta do serviço não é um XML válido: ") +
                    lido.description());
  for (pugi::xml_node n : pDoc.children())
    if (n.type() == pugi::node_doctype)
      throw Exception("A resposta do serviço contém uma declaração de tipo de documento (DOCTYPE)");
  // Callers go straight to document_element(), so an answer without a root element is refused
  // here.
  if (!pDoc.document_element()) throw Exception("A resposta do serviço não tem elemento raiz");
}

// Drops a namespace prefix at the first colon: "soap:Codigo" gives "Codigo", and a name without a
// colon is returned unchanged.
std::string_view NomeLocal(std::string_view pNome) {
  const size_t p = pNome.find(':');
  return p == std::string_view::npos ? pNome : pNome.substr(p + 1);
}

// A copy of the product with every scalar property and its manufacturer, group and
// subgroup (the subgroup bound to the copy's group).
std::unique_ptr<TProduto> CopiaDoProduto(const TProduto& pProduto) {
  auto copia = std::make_unique<TProduto>();
  // Only properties with both a getter and a setter are copied; a computed property, having no
  // setter, stays at its default.
  for (const TPropertyInfo& p : TProduto::ClassInfo().Properties)
    if (p.Get && p.Set) p.Set(*copia, p.Get(pProduto));
  *copia->Fabricante = *pProduto.Fabricante;
  *copia->Grupo = *pProduto.Grupo;
  *copia->SubGrupo = *pProduto.SubGrupo;
  // The lines above assign into objects the new product already holds, so both it and the source
  // need a manufacturer, group and subgroup. The subgroup's Grupo is then pointed at the copy's
  // own group, so the twin never refers to the source product's group.
  copia->SubGrupo->Grupo = copia->Grupo.get();
  return copia;
}

std::string Quantidade(double pValor) { return FormatarNumeroSoap(pValor, "0.###"); }

}  // namespace

TLvRakuten::TLvRakuten(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN)
    : FConnectionLojaVirtual(pConnectionLojaVirutal), FConnectionVORN(pConnectionVORN) {
  // Decided once: without Debug.txt now, the run does no trace work.
  FDebug = DebugAtivo();
  // Reads every parameter row of store 8 in one query; the lambda below looks names up in that
  // result.
  TDBCommand cmd(&FConnectionLojaVirtual);
  cmd.SetCommandText("Select PARNAME, PARVALUE From PARAMETROS_LOJAS Where IDLoja = :LOJA");
  cmd.SetParam("LOJA", LOJA);
  const auto linhas = cmd.ExecuteReader().Rows;
  // Names match ASCII case-insensitively and the first matching row wins. A missing parameter
  // gives an empty string rather than an error, except NUMERO_LOJA below.
  const auto parametro = [&](const char* pNome) {
    for (const auto& row : linhas)
      if (SameTextAscii(row[0].AsString(), pNome)) return row[1].AsString();
    return std::string();
  };
  FA1 = parametro("CHAVE_A1");
  FA2 = parametro("CHAVE_A2");
  // Registering both keys lets the masking helpers replace them in logs, traces and error texts;
  // each key is registered only when it is set.
  if (!FA1.empty()) RegistrarSegredo(FA1);
  if (!FA2.empty()) RegistrarSegredo(FA2);
  FWSDL = parametro("WSDL");
  // Service paths are appended straight after this base, as in FWSDL + "produto.asmx?WSDL", so a
  // missing trailing slash is added; an empty WSDL becomes "/".
  if (!FWSDL.ends_with('/')) FWSDL += '/';
  const std::string numero = parametro("NUMERO_LOJA");
  // NUMERO_LOJA goes into every request as LojaCodigo. A value that InteiroSemBrancos cannot read
  // as an int32 stops construction with an exception quoting it.
  const std::optional<int32_t> n = InteiroSemBrancos(numero);
  if (!n)
    throw Exception("Parâmetro NUMERO_LOJA da loja 8-Rakuten: '" + numero +
                    "' não é um valor inteiro válido");
  FNumeroLoja = *n;
  FPrefixo = parametro("PREFIXO");
  // FUsuario is stored as P7_USUARIO on each reference RegistrarReferencia inserts.
  FUsuario = parametro("USUARIO");
}

// Cut before it is masked (FA1 and FA2 are registered, so the margin covers them): a huge
// answer costs what the part kept does. A card number across the cut is masked whole, as an
// element without its end.
std::string TLvRakuten::Mascarar(const std::string& pTexto) const {
  // TextoLimitado hands the part it keeps to the lambda. Card elements are masked first and the A1
  // and A2 keys after, so a key inside a card element is already covered by the card mask.
  return TextoLimitado(pTexto, [this](std::string_view pParte) {
    return MascararSegredos(MascararCartao(std::string(pParte)), {FA1, FA2});
  });
}

// Replaces the content of each element whose local name is Cartao with MASCARA_SEGREDO, keeping
// both tags. Traced on "<a><Cartao>x</Cartao></a>": Cartao is found at 4 with its '<' at 3. The
// code copies "<a><Cartao>", finds the end tag's '<' at 12, writes the mask, then copies
// "</Cartao></a>". The result is "<a><Cartao>" + mask + "</Cartao></a>".
std::string TLvRakuten::MascararCartao(const std::string& pTexto) {
  constexpr std::string_view NOME = "Cartao";
  // Characters that can be part of an XML name; used to check a prefix and to reject longer names
  // such as CartaoNumero.
  const auto letraDeNome = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
  };
  // Whether the "<" at pLt opens (or closes) a tag named Cartao, with or without a prefix,
  // whose local name starts at pNome.
  const auto ehTag = [&](size_t pLt, size_t pNome) {
    if (pLt == std::string::npos) return false;
    size_t i = pLt + 1;
    if (i < pTexto.size() && pTexto[i] == '/') ++i;
    // A prefix is accepted only as name characters ending in ':' right before Cartao, so
    // "<ns:Cartao" matches, while "<x>Cartao", whose nearest '<' belongs to another tag, does not.
    if (i < pNome) {
      if (pTexto[pNome - 1] != ':') return false;
      for (size_t k = i; k + 1 < pNome; ++k)
        if (!letraDeNome(pTexto[k])) return false;
    }
    // The name must end right after Cartao: "<CartaoNumero>" fails, while "<Cartao>", "<Cartao/>",
    // "<Cartao a=...>" and Cartao at the very end of the text pass.
    const size_t fim = pNome + NOME.size();
    return fim >= pTexto.size() || !letraDeNome(pTexto[fim]);
  };
  std::string r;
  size_t i = 0;
  for (;;) {
    const size_t achado = pTexto.find(NOME, i);
    if (achado == std::string::npos) return r + pTexto.substr(i);
    // The nearest '<' before the match must lie in text not yet copied (at or after i) and must
    // open, not close, a Cartao tag. An end tag or a mention in content is copied through
    // unchanged.
    const size_t lt = pTexto.rfind('<', achado);
    const bool abre =
        lt != std::string::npos && lt >= i && ehTag(lt, achado) && pTexto.compare(lt, 2, "</") != 0;
    if (!abre) {
      r += pTexto.substr(i, achado + NOME.size() - i);
      i = achado + NOME.size();
      continue;
    }
    const size_t gt = pTexto.find('>', achado);
    // A start tag with no '>' is cut off: the text up to the name is kept and the mask ends the
    // result.
    if (gt == std::string::npos)
      return r + pTexto.substr(i, achado + NOME.size() - i) + MASCARA_SEGREDO;
    r += pTexto.substr(i, gt + 1 - i);
    i = gt + 1;
    // A self-closing Cartao tag has no content, so scanning resumes right after it.
    if (pTexto[gt - 1] == '/') continue;
    // The matching end tag: the next "</...Cartao" (the element does not nest).
    size_t fecha = std::string::npos;
    // Each later Cartao is tried until one is preceded, within unconsumed text, by a "</" tag of
    // that name; mentions in content are passed over.
    for (size_t k = pTexto.find(NOME, i); k != std::string::npos; k = pTexto.find(NOME, k + 1)) {
      const size_t l = pTexto.rfind('<', k);
      if (l != std::string::npos && l >= i && pTexto.compare(l, 2, "</") == 0 && ehTag(l, k)) {
        fecha = l;
        break;
      }
    }
    r += MASCARA_SEGREDO;
    // With no end tag, the rest of the text is dropped behind the mask. Otherwise scanning resumes
    // at the end tag, which the next pass copies as a non-opening match.
    if (fecha == std::string::npos) return r;
    i = fecha;
  }
}

void TLvRakuten::Log(int pIDTarefa, bool pOK, const std::string& pMensagem,
                     const std::string& pAnexo) {
  // Both message and attachment are masked before GravaLog writes them; an empty attachment goes
  // as nullptr, so the entry has none.
  TStringStream anexo{Mascarar(pAnexo)};
  GravaLog(FConnectionLojaVirtual, pOK, pIDTarefa, Mascarar(pMensagem),
           pAnexo.empty() ? nullptr : &anexo);
}

// Pattern ##0.00: at least one integer digit and always two decimals, used for every decimal SOAP
// part.
std::string TLvRakuten::DoubleToXS(double pValor) { return FormatarNumeroSoap(pValor, "##0.00"); }

// Delivery days come from the digits SomenteNumero keeps. None gives 0; digits that
// InteiroSemBrancos cannot read as an int32 throw, quoting the original text.
int32_t TLvRakuten::EntregaProduto(const std::string& pPrevisaoDeEntrega) {
  const std::string digitos = SomenteNumero(pPrevisaoDeEntrega);
  if (digitos.empty()) return 0;
  const std::optional<int32_t> n = InteiroSemBrancos(digitos);
  if (!n)
    throw Exception("A previsão de entrega '" + pPrevisaoDeEntrega +
                    "' não cabe no prazo de entrega do produto");
  return *n;
}

TLvRakuten::TResposta TLvRakuten::TrataResposta(const std::string& pResposta) {
  pugi::xml_document doc;
  PegaXMLResposta(pResposta, doc);
  // By name: the record's Acao is optional, so positions shift when it is left out.
  pugi::xml_node codigo, descricao;
  // Only element children of the root are kept, so whitespace and comments do not count toward the
  // positions used below.
  std::vector<pugi::xml_node> filhos;
  for (pugi::xml_node n : doc.document_element().children()) {
    if (n.type() != pugi::node_element) continue;
    filhos.push_back(n);
    // The first Codigo and the first Descricao win, with any namespace prefix ignored.
    if (NomeLocal(n.name()) == "Codigo" && !codigo) codigo = n;
    if (NomeLocal(n.name()) == "Descricao" && !descricao) descricao = n;
  }
  // Only when neither name is found are the third and fourth elements taken as code and
  // description. With fewer than four elements, or with only Descricao found, codigo stays empty
  // and the answer is refused.
  if (!codigo && !descricao && filhos.size() >= 4) {
    codigo = filhos[2];
    descricao = filhos[3];
  }
  if (!codigo)
    throw Exception("A resposta do serviço não traz o código de retorno: " +
                    pResposta.substr(0, 200));
  // Success means the code's text, after SemBrancos, is exactly "1"; any other code gives OK
  // false. A missing Descricao gives an empty message.
  return {SemBrancos(codigo.text().get()) == "1", descricao.text().get()};
}

// --- SOAP and form transport ---------------------------------------------------------------

std::unique_ptr<TSoapCliente> TLvRakuten::Cliente(const std::string& pServico,
                                                  const std::string& pPorta) {
  // A new client per call, in document/literal style, with both keys passed to SetSegredos. A
  // trace is set only in debug runs, and each trace line goes through MascararCartao before
  // DebugTXT.
  auto cliente = std::make_unique<TSoapCliente>();
  cliente->SetEstilo(TSoapEstilo::DocumentLiteral);
  cliente->SetSegredos({FA1, FA2});
  if (FDebug)
    cliente->SetTrace([](const std::string& pLinha) { DebugTXT(MascararCartao(pLinha)); });
  // The WSDL is loaded from the parameter base plus the service path, choosing the given port.
  cliente->CarregarWsdl(FWSDL + pServico, {}, pPorta);
  // Each call carries the header clsSoapHeader, whose members A1 and A2 hold the store's keys.
  TSoapValor cabecalho = TSoapValor::Estrutura({});
  cabecalho.Membro("A1", Texto(FA1)).Membro("A2", Texto(FA2));
  cliente->SetCabecalho("clsSoapHeader", std::move(cabecalho));
  return cliente;
}

std::string TLvRakuten::Postar(const std::string& pCaminho,
                               const std::vector<std::pair<std::string, std::string>>& pCampos) {
  // Builds the form body in list order: values go through CodificarSegmentoUrl, names are written
  // as given, and pairs are joined by '&', so {{"a","1"},{"b","2"}} gives "a=1&b=2".
  std::string corpo;
  for (const auto& [nome, valor] : pCampos)
    corpo += (corpo.empty() ? "" : "&") + nome + "=" + CodificarSegmentoUrl(valor);
  // A fresh THttpClient per post; only the answer body is returned, and callers hand it to
  // TrataResposta.
  THttpClient http;
  if (FDebug) http.SetTrace([](const std::string& pLinha) { DebugTXT(pLinha); });
  http.SetRequestHeader("Connection", "Keep-Alive");
  http.SetRequestHeader("Content-Encoding", "utf-8");
  http.SetRequestHeader("Accept", "utf-8");
  // The scheme of WSDL stands: store data never goes out in the clear unless the
  // parameter itself says http.
  return http.Post(FWSDL + pCaminho, corpo, TIPO_FORMULARIO).Body;
}

// --- professional-use twins ----------------------------------------------------------------

void TLvRakuten::RegistrarReferencia(const TProduto& pProduto, const std::string& pReferencia) {
  // The product must already be linked to store 8 in PRODUTO_LOJA, or the call throws; the first
  // row's AQ_ID becomes P7_AQ_ID of a new reference.
  TDBCommand loja(&FConnectionVORN);
  loja.SetCommandText(
      "Select AQ_ID From PRODUTO_LOJA Where AQ_AK_ID = :LOJA and AQ_PROCOD = :PROCOD");
  loja.SetParam("LOJA", LOJA);
  loja.SetParam("PROCOD", pProduto.ProCod);
  const TDataPacket aq = loja.ExecuteReader();
  if (aq.Rows.empty())
    throw Exception("A referência [" + pReferencia + "] de Código Interno [" +
                    std::to_string(pProduto.ProCod) +
                    "] não esta habilitada para a loja 8-Rakuten");
  const int32_t aqId = aq.Rows[0][0].AsInteger();

  // Looks the reference up across every product of store 8, comparing with the SemBrancos form of
  // pReferencia.
  TDBCommand ref(&FConnectionVORN);
  ref.SetCommandText("Select R.P7_PROCOD From CADPRO_REF_LOJA R Join PRODUTO_LOJA L On L.AQ_ID = "
                     "R.P7_AQ_ID Where L.AQ_AK_ID = :LOJA and R.P7_REF_LOJA_VIRTUAL = :REF");
  ref.SetParam("LOJA", LOJA);
  ref.SetParam("REF", SemBrancos(pReferencia));
  const TDataPacket existentes = ref.ExecuteReader();
  // A row for another product means the reference is taken, and the call throws naming that
  // product's code.
  for (const auto& row : existentes.Rows)
    if (row[0].AsInteger() != pProduto.ProCod)
      throw Exception("Já existe a referência [" + pReferencia + "] no produto Código Interno [" +
                      row[0].AsString() + "]");
  // Rows only for this product mean the reference is already registered, so nothing is written.
  if (!existentes.Rows.empty()) return;

  // The new row takes the connection's current date and time and FUsuario, and TFactorySQL::Save
  // writes it.
  TCADPRO_REF_LOJA novo;
  novo.SetP7_AQ_ID(aqId);
  novo.SetP7_PROCOD(pProduto.ProCod);
  novo.SetP7_REF_LOJA_VIRTUAL(pReferencia);
  novo.SetP7_DATA_HORA(FConnectionVORN.GetCurrentDateTime());
  novo.SetP7_USUARIO(FUsuario);
  TFactorySQL::Save(&novo, FConnectionVORN);
}

// For each product with B8_USO_PROFISSIONAL set, builds a twin with reference "P" + ProRef and
// ProCod 0, so reference 123 gives P123. The twin is copied before the original's ProDisp is
// zeroed, so the twin carries the stock and the original goes with 0. The "P" reference is
// registered under the original's ProCod. The returned list owns the twins; pListaProdutos is
// changed in place.
TList<TProduto> TLvRakuten::GemeosProfissionais(TList<TProduto>& pListaProdutos) {
  TList<TProduto> gemeos;
  for (auto& item : pListaProdutos) {
    TProduto& p = *item;
    if (!p.B8_USO_PROFISSIONAL) continue;
    try {
      auto gemeo = CopiaDoProduto(p);
      gemeo->SetProRef("P" + p.ProRef);
      gemeo->SetProCod(0);
      // The stock of such a product is offered under the "P" reference only.
      p.SetProDisp(0);
      RegistrarReferencia(p, gemeo->ProRef);
      gemeos.push_back(std::move(gemeo));
    } catch (const std::exception& e) {
      throw Exception(
          Mascarar("Erro ao atualizar tabela de referências no site, Referência do Produto [" +
                   p.ProRef + "] -> " + e.what()));
    }
  }
  return gemeos;
}

// --- products and stock --------------------------------------------------------------------

void TLvRakuten::AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  // Twins are built first, so originals carry ProDisp 0 in both sends. Every product record then
  // goes by SOAP, originals before twins, before any stock post.
  TList<TProduto> gemeos = GemeosProfissionais(pListaProdutos);
  AtualizarProdutosSOAP(pListaProdutos, pIDTarefa);
  AtualizarProdutosSOAP(gemeos, pIDTarefa);
  AtualizarEstoquePost(pListaProdutos, pIDTarefa);
  AtualizarEstoquePost(gemeos, pIDTarefa);
}

void TLvRakuten::AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  // A stock-only run builds the twins too, so a professional product still posts 0 under its own
  // reference and its stock under the "P" one.
  TList<TProduto> gemeos = GemeosProfissionais(pListaProdutos);
  AtualizarEstoquePost(pListaProdutos, pIDTarefa);
  AtualizarEstoquePost(gemeos, pIDTarefa);
}

void TLvRakuten::AtualizarProdutosSOAP(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  for (auto& item : pListaProdutos) {
    TProduto& p = *item;
    try {
      // Read first, so a delivery text that does not fit stops this product before anything is
      // sent.
      const int32_t entrega = EntregaProduto(p.PrevisaoDeEntrega);
      // The store refuses a weight of 0; the product keeps what was sent.
      const auto peso = [](double pValor) {
        const double v = FM(pValor, 2);
        return v == 0 ? 0.01 : v;
      };
      p.SetPeso(peso(p.Peso));
      p.SetPesoBruto(peso(p.PesoBruto));

      // Parts are added in this sequence: descriptive fields, ten blank TextoNProduto parts, ten
      // zero NumeroNProduto parts, then the rest. CodigoInternoFornecedor is the manufacturer's
      // C1_Loja_Id, or empty when the product has no manufacturer.
      TSoapPartes partes{
          {"LojaCodigo", Numero(FNumeroLoja)},
          {"CodigoInternoProduto", Texto(p.ProRef)},
          {"CodigoInternoFornecedor", Texto(p.Fabricante ? p.Fabricante->C1_Loja_Id : "")},
          {"NomeProduto", Texto(p.ProNome)},
          {"TituloProduto", Texto("")},
          {"SubTituloProduto", Texto("")},
          {"DescricaoProduto", Texto(p.ProDetalhe)},
          {"CaracteristicaProduto", Texto(p.DescricaoRapida)},
      };
      for (int i = 1; i <= 10; ++i)
        partes.emplace_back("Texto" + std::to_string(i) + "Produto", Texto(""));
      for (int i = 1; i <= 10; ++i)
        partes.emplace_back("Numero" + std::to_string(i) + "Produto", Decimal(0));
      // Both price parts carry Preco and EAN13 carries ProOri; the other numbers and texts here
      // are fixed values sent on every call.
      const TSoapPartes resto{
          {"CodigoInternoEnquadramento", Texto("")},
          {"ModeloProduto", Texto("")},
          {"PesoProduto", Decimal(p.Peso)},
          {"PesoEmbalagemProduto", Decimal(p.PesoBruto)},
          {"AlturaProduto", Decimal(p.B8_ALTURA_PRODUTO)},
          {"AlturaEmbalagemProduto", Decimal(p.B8_ALTURA_EMBALAGEM)},
          {"LarguraProduto", Decimal(p.B8_LARGURA_PRODUTO)},
          {"LarguraEmbalagemProduto", Decimal(p.B8_LARGURA_EMBALAGEM)},
          {"ProfundidadeProduto", Decimal(p.B8_COMPRIMENTO_PRODUTO)},
          {"ProfundidadeEmbalagemProduto", Decimal(p.B8_COMPRIMENTO_EMBALAGEM)},
          {"EntregaProduto", Numero(entrega)},
          {"QuantidadeMaximaPorVenda", Numero(999)},
          {"StatusProduto", Numero(1)},
          {"TipoProduto", Texto("1")},
          {"Presente", Numero(2)},
          {"PrecoCheioProduto", Decimal(p.Preco)},
          {"PrecoPor", Decimal(p.Preco)},
          {"PersonalizacaoExtra", Numero(2)},
          {"PersonalizacaoLabel", Texto("1")},
          {"ISBN", Texto("")},
          {"EAN13", Texto(p.ProOri)},
          {"YouTubeCode", Texto("")},
      };
      partes.insert(partes.end(), resto.begin(), resto.end());

      // A client per product, as the store's own integration does.
      const TSoapValor resposta =
          Cliente("produto.asmx?WSDL", "ProdutoSoap")->Chamar("Salvar", partes).Retorno();
      // Codigo is required and read as an integer; Descricao is optional and otherwise empty.
      const TSoapValor* campoCodigo = resposta.Campo("Codigo");
      const TSoapValor* campoDescricao = resposta.Campo("Descricao");
      if (!campoCodigo) throw Exception("Salvar: a resposta não traz o Codigo");
      const int64_t codigo = campoCodigo->AsInteger();
      const std::string descricao = campoDescricao ? campoDescricao->AsString() : "";
      // The log counts any non-zero code as success, but CadastroEnviado marks the product as sent
      // only for code 1.
      Log(pIDTarefa, codigo != 0, descricao + " " + p.ProRef);
      if (codigo == 1) CadastroEnviado(p.ProCod, FConnectionVORN, "", LOJA, p.uploja_id);
    } catch (const std::exception& e) {
      // Any exception, from the store or the transport, stops the list; the message names the
      // reference and is masked.
      throw Exception(Mascarar("Referência Produto [" + p.ProRef + "] -> " + e.what()));
    }
  }
}

void TLvRakuten::AtualizarEstoquePost(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  for (auto& item : pListaProdutos) {
    TProduto& p = *item;
    try {
      // QtdEstoque is ProDisp rounded to the nearest whole number, halves away from zero, so 2.5
      // posts 3 and 2.4 posts 2. PartNumber goes blank and QtdMinima goes as 0.
      const std::string resposta =
          Postar("estoque.asmx/Salvar", {{"LojaCodigo", std::to_string(FNumeroLoja)},
                                         {"CodigoProdutoInterno", p.ProRef},
                                         {"PartNumber", ""},
                                         {"QtdEstoque", std::to_string(std::llround(p.ProDisp))},
                                         {"QtdMinima", "0"},
                                         {"TipoAlteracao", "3"}});
      // TrataResposta throws on an answer it cannot read, and the catch below turns that into an
      // error naming the reference and quantity.
      const TResposta r = TrataResposta(resposta);
      const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
      // Only an accepted post marks the stock as sent; either way the raw answer is attached to
      // the log entry.
      if (r.OK) EstoqueEnviado(p.ProCod, FConnectionVORN, LOJA, p.uploja_id);
      Log(pIDTarefa, r.OK, p.ProRef + " " + r.Mensagem, resposta);
    } catch (const std::exception& e) {
      throw Exception(Mascarar("Erro ao enviar estoque, Referência de produto [" + p.ProRef +
                               "] qtd [" + Quantidade(p.ProDisp) + "] -> " + e.what()));
    }
  }
}

// --- categories and manufacturers ----------------------------------------------------------

void TLvRakuten::AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) {
  for (auto& item : pListaGrupos) {
    TGrupo& g = *item;
    std::string resposta;
    TResposta r;
    try {
      // The category code is "G" followed by GruCod, with no parent, so group 12 posts G12.
      resposta = Postar("categoria.asmx/Salvar",
                        {{"LojaCodigo", std::to_string(FNumeroLoja)},
                         {"CodigoInternoCategoria", "G" + std::to_string(g.GruCod)},
                         {"NomeCategoria", g.GruNome},
                         {"CategoriaStatus", "1"},
                         {"CategoriaPai", ""}});
      // Transport and parse errors stop the list; a refusal, below, is logged and only this group
      // is skipped.
      r = TrataResposta(resposta);
    } catch (const std::exception& e) {
      throw Exception(Mascarar("Erro ao enviar o grupo [" + g.GruNome + "] -> " + e.what()));
    }
    if (!r.OK) {
      Log(pIDTarefa, false, r.Mensagem, resposta);
      continue;
    }
    TDBCommand cmd(&FConnectionVORN);
    // On success, the group's store id is saved as GruCod itself, without the "G" that was sent,
    // in CADGRU and in the object.
    cmd.SetCommandText("Update CADGRU set B9_LOJA_ID = :ID where GRUCOD = :GRUCOD");
    cmd.SetParam("ID", g.GruCod);
    cmd.SetParam("GRUCOD", g.GruCod);
    cmd.ExecuteCommand();
    g.SetID_Loja(g.GruCod);
    Log(pIDTarefa, true, g.GruNome + " " + r.Mensagem, resposta);
  }
}

void TLvRakuten::AtualizarSubGrupos(TList<TSubGrupo>& pListaSubGrupos, int pIDTarefa) {
  for (auto& item : pListaSubGrupos) {
    TSubGrupo& s = *item;
    // A subgroup needs its group because the parent code is built from it; a missing group stops
    // the whole list.
    if (!s.Grupo) throw Exception("O sub grupo [" + s.SubNome + "] não tem grupo");
    const TGrupo& g = *s.Grupo;
    std::string resposta;
    TResposta r;
    try {
      // Codes are built as in AtualizarGrupos: subgroup 3 of group 12 posts S3 with parent G12.
      resposta = Postar("categoria.asmx/Salvar",
                        {{"LojaCodigo", std::to_string(FNumeroLoja)},
                         {"CodigoInternoCategoria", "S" + std::to_string(s.SubCod)},
                         {"NomeCategoria", s.SubNome},
                         {"CategoriaStatus", "1"},
                         {"CategoriaPai", "G" + std::to_string(g.GruCod)}});
      r = TrataResposta(resposta);
    } catch (const std::exception& e) {
      throw Exception(Mascarar("Erro ao enviar o sub grupo [" + g.GruNome + " -> " + s.SubNome +
                               "] -> " + e.what()));
    }
    if (!r.OK) {
      Log(pIDTarefa, false, r.Mensagem, resposta);
      continue;
    }
    TDBCommand cmd(&FConnectionVORN);
    // The update is keyed by both SUBCOD and GRUCOD, and it stores SubCod as F1_LOJA_ID.
    cmd.SetCommandText(
        "Update CADSUB set F1_LOJA_ID = :ID where SUBCOD = :SUBCOD and GRUCOD = :GRUCOD");
    cmd.SetParam("ID", s.SubCod);
    cmd.SetParam("SUBCOD", s.SubCod);
    cmd.SetParam("GRUCOD", g.GruCod);
    cmd.ExecuteCommand();
    s.SetID_Loja(s.SubCod);
    Log(pIDTarefa, true, g.GruNome + " -> " + s.SubNome + CR + r.Mensagem, resposta);
  }
}

void TLvRakuten::AtualizarFabricantes(TList<TVORNFabricante>& pListaFabricantes, int pIDTarefa) {
  for (auto& item : pListaFabricantes) {
    TVORNFabricante& f = *item;
    std::string resposta;
    TResposta r;
    try {
      // The manufacturer code is FABCOD in decimal, with no letter prefix.
      resposta =
          Postar("fabricante.asmx/Salvar", {{"LojaCodigo", std::to_string(FNumeroLoja)},
                                            {"CodigoInternoFabricante", std::to_string(f.FABCOD)},
                                            {"NomeFabricante", f.FABNOME},
                                            {"FabricanteStatus", "1"}});
      r = TrataResposta(resposta);
    } catch (const std::exception& e) {
      throw Exception(Mascarar("Erro ao enviar o fabricante [" + f.FABNOME + "] -> " + e.what()));
    }
    if (!r.OK) {
      Log(pIDTarefa, false, r.Mensagem, resposta);
      continue;
    }
    // On success, C1_LOJA_ID becomes that same code as text, and the whole record is saved through
    // TFactorySQL.
    f.SetC1_LOJA_ID(std::to_string(f.FABCOD));
    TFactorySQL::Save(&f, FConnectionVORN);
    Log(pIDTarefa, true, f.FABNOME + " " + r.Mensagem, resposta);
  }
}

// --- what this store does not take ---------------------------------------------------------

void TLvRakuten::AtualizarClientes(TList<TVORNCliente>&, int) {
  // Customers are refused with an exception, so a run that hands customers to this store fails;
  // users, images and orders below are accepted and ignored.
  throw Exception("Não implementado");
}
void TLvRakuten::AtualizarUsuario(TList<TUsuario>&, int) {}
void TLvRakuten::AtualziarImagens(TList<TProduto>&, int) {}
void TLvRakuten::AtualizarPedidos(TList<TPedido>&, int) {}
