// The VORNSmart order and inventory downloads: each platform order not yet integrated
// becomes the ERP orders of the entry kinds its items carry, each inventory a TInventario;
// and the calls that tell the platform what the ERP received.
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uFuncoes.h"
#include "common/uFuncoesUteis.h"
#include "common/uHttpClient.h"
#include "common/uParada.h"
#include "common/uUtf8.h"
#include "connectors/own/uLvVORNSmart.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uJsonUtil.h"
#include "model/uFuncoesConsultas.h"
#include "model/uInventario.h"
#include "model/uPedido.h"

namespace {

// The two naointegrado paths are fetched with GET through BaixarLista. The other three are posted
// through PostRetorno.
constexpr const char* CAMINHO_PEDIDOS = "api/v2/pedido/naointegrado";
constexpr const char* CAMINHO_INVENTARIOS = "api/v2/inventario/naointegrado";
constexpr const char* CAMINHO_PEDIDO_RECEBIDO = "api/v2/pedido/recebido";
constexpr const char* CAMINHO_ASSOCIA_CLIENTE = "api/v2/cliente/associaerpcodigo";
constexpr const char* CAMINHO_INVENTARIO_RECEBIDO = "api/v2/inventario/recebido";

// The company whose observation goes to the order's two free-text lines.
constexpr const char* EMPRESA_OBSERVACAO_EM_LINHAS = "415";
// Both limits are counted in code points. Each line takes at most 70, and the text left after the
// first line is cut to 1000 before the second line is measured. Whatever remains after the second
// line is dropped.
constexpr size_t LINHA_OBSERVACAO = 70;
constexpr size_t RESTO_OBSERVACAO = 1000;
// The price of an item without a last price, for the company that keeps no price tables.
constexpr double PRECO_SEM_TABELA = 99999.99;

// The price columns by table number; the SQL never takes a column name from elsewhere.
constexpr std::array<const char*, 12> COLUNAS_PRECO = {
    "PROTAB1", "PROTAB2", "PROTAB3", "PROTAB4",  "PROTAB5",  "PROTAB6",
    "PROTAB7", "PROTAB8", "PROTAB9", "PROTAB10", "PROTAB11", "PROTAB12"};

// The six orders one platform order may become, in the order they are returned.
enum TTipoPedido : size_t {
  // The values index the pedidos array in ConverteParaPedido and fix the order of the returned
  // list. tpPrincipal must stay first because a copy is made for every value after it.
  // TIPOS_PEDIDO is the count, 6.
  tpPrincipal,
  tpSimplesRemessaBonificada,
  tpBrinde,
  tpSimplesRemessa,
  tpVendaFutura,
  tpSimplesFaturamento,
  TIPOS_PEDIDO
};

// What an entry kind does to its item before the item joins its order.
enum class TAjuste {
  Nenhum,
  QtdBonificada,   // QTD := QTDBonificada
  SoBonificada,    // the whole line is the bonus: QTD and discount from QTDBonificada
  SomaBonificada,  // the bonus added to the line and given as discount
};

// One entry kind: the order its items join, how each item is adjusted first, and whether its bonus
// quantity also yields a gift line.
struct TLancamento {
  const char* Id;  // tipoLancamentoId, upper case
  TTipoPedido Pedido;
  TAjuste Ajuste;
  bool BrindeDoBonificado;  // the bonus quantity also goes to the gift order, at cost
};

// Several ids may send items to the same order. An item whose tipoLancamentoId is not listed here
// is dropped from every order.
constexpr std::array<TLancamento, 10> LANCAMENTOS = {{
    {"A9E97315-2219-4BDC-ADE6-48BBBD0B1A5D", tpSimplesRemessaBonificada, TAjuste::QtdBonificada,
     false},
    {"6F32F3D7-FF74-43AA-AD65-09987BEB838B", tpBrinde, TAjuste::QtdBonificada, false},
    {"B9A15113-CFA0-49F3-8B13-12433E52458A", tpPrincipal, TAjuste::SoBonificada, false},
    {"0DA846F8-AF56-465D-A317-200074439AEF", tpSimplesRemessa, TAjuste::Nenhum, false},
    {"769BECCB-1604-4116-AF23-3C897BCF2940", tpVendaFutura, TAjuste::Nenhum, false},
    {"F56E5106-67BA-43D8-A397-A00D74B939CC", tpVendaFutura, TAjuste::Nenhum, true},
    {"0B1B3878-1A5A-4853-BD07-5098DC8213C4", tpPrincipal, TAjuste::Nenhum, false},
    {"95A975B9-FB35-4DD6-B8DB-F7A8D942FDB5", tpPrincipal, TAjuste::Nenhum, true},
    {"55E20D09-D3B0-4576-93DE-11DECE7ED4AF", tpPrincipal, TAjuste::SomaBonificada, false},
    {"45D967AF-6548-4BF0-A83D-F8C24FAC4146", tpSimplesFaturamento, TAjuste::Nenhum, false},
}};

// Only ASCII letters are upper-cased, then the table is searched in sequence. An empty or unknown
// id gives nullptr, and the caller skips the item.
const TLancamento* Lancamento(const std::string& pId) {
  std::string id = pId;
  for (char& c : id)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const TLancamento& l : LANCAMENTOS)
    if (id == l.Id) return &l;
  return nullptr;
}

// The copy of each kind: the mark it carries and the prefix of its store number.
void MarcarCopia(TPedido& pCopia, TTipoPedido pTipo, const std::string& pId) {
  // Only the five copies are marked. tpPrincipal is the header itself and keeps the platform id as
  // its store number. ConverteParaPedido later reassigns the discount zeroed here, for every order
  // it returns.
  switch (pTipo) {
    case tpSimplesRemessaBonificada:
      pCopia.PedidoDeSimplesRemessaBonificada = true;
      pCopia.NumeroDoPedidoNaLoja = "SIMPLES REMESSA BONIFICADA DE -> " + pId;
      pCopia.ValorDesconto = 0;
      break;
    case tpBrinde:
      pCopia.PedidoDeBrinde = true;
      pCopia.NumeroDoPedidoNaLoja = "BONIFICADO DE -> " + pId;
      pCopia.ValorDesconto = 0;
      break;
    case tpSimplesRemessa:
      pCopia.PedidoDeSimplesRemessa = true;
      pCopia.NumeroDoPedidoNaLoja = "SIMPLES REMESSA DE -> " + pId;
      break;
    case tpVendaFutura:
      pCopia.PedidoDeVendaFutura = true;
      pCopia.NumeroDoPedidoNaLoja = "VENDA FUTURA DE -> " + pId;
      break;
    case tpSimplesFaturamento:
      pCopia.PedidoDeEntregaFutura = true;
      pCopia.NumeroDoPedidoNaLoja = "SIMPLES FATURAMENTO DE -> " + pId;
      break;
    case tpPrincipal:
    case TIPOS_PEDIDO: break;
  }
}

void Ajustar(TItemPedido& pItem, TAjuste pAjuste) {
  // Example with QTD 10, QTDBonificada 2, ValorUnitario 5 and ValorDesconto 3. QtdBonificada gives
  // QTD 2. SoBonificada gives QTD 2 and a discount of 10. SomaBonificada gives QTD 12, a bonus
  // discount of 10 and a discount of 13. The last two move the bonus to B6_QTD_BONIFICADA and zero
  // QTDBonificada, so no gift line can follow them.
  switch (pAjuste) {
    case TAjuste::Nenhum: break;
    case TAjuste::QtdBonificada: pItem.QTD = pItem.QTDBonificada; break;
    case TAjuste::SoBonificada:
      pItem.QTD = pItem.QTDBonificada;
      pItem.B6_QTD_BONIFICADA = pItem.QTDBonificada;
      pItem.ValorDescontoBonificado = pItem.QTDBonificada * pItem.ValorUnitario;
      pItem.ValorDesconto = pItem.ValorDescontoBonificado;
      pItem.QTDBonificada = 0;
      break;
    case TAjuste::SomaBonificada:
      pItem.QTD = pItem.QTD + pItem.QTDBonificada;
      pItem.ValorDescontoBonificado = pItem.QTDBonificada * pItem.ValorUnitario;
      pItem.ValorDesconto = pItem.ValorDesconto + pItem.ValorDescontoBonificado;
      pItem.B6_QTD_BONIFICADA = pItem.QTDBonificada;
      pItem.QTDBonificada = 0;
      break;
  }
}

// --- reading the platform's values -------------------------------------------------------

using TJSON = nlohmann::ordered_json;

// The first pair whose key matches without regard to case, as LerCampo finds it.
const TJSON* Campo(const TJSON& pObjeto, const std::string& pNome) {
  return TJsonUtil::Campo(pObjeto, pNome);
}

// The object under the key; nullptr for a missing or null value or any other kind.
const TJSON* Objeto(const TJSON& pObjeto, const std::string& pNome) {
  const TJSON* v = Campo(pObjeto, pNome);
  return v && v->is_object() ? v : nullptr;
}

// The array under the key; nullptr for a missing or null one.
const TJSON* Lista(const TJSON& pObjeto, const std::string& pNome, const std::string& pOnde) {
  // A missing or null list lets the caller skip it. Any other value that is not an array fails the
  // order or inventory, naming the field and where it was.
  const TJSON* v = Campo(pObjeto, pNome);
  if (!v || v->is_null()) return nullptr;
  if (!v->is_array()) throw Exception("Campo " + pNome + pOnde + " não é uma lista");
  return v;
}

std::string Texto(const TJSON& pObjeto, const std::string& pNome) {
  return TJsonUtil::LerCampo(pObjeto, pNome);
}

// The value as the message quotes it: a string's text, else its JSON text.
std::string Citado(const TJSON& pValor) {
  // Used in error messages: a string shows without its quotes, and any other value shows as its
  // JSON text.
  return pValor.is_string() ? pValor.get<std::string>() : TJsonUtil::ToText(pValor);
}

// A null pointer, a JSON null and a blank-only string count as not sent. A number, boolean, array
// or object never does, even when it is zero or false.
bool Vazio(const TJSON* pValor) {
  return !pValor || pValor->is_null() ||
         (pValor->is_string() && SemBrancos(pValor->get<std::string>()).empty());
}

// A number with "." as the decimal separator, optionally signed; no exponent.
std::optional<double> DecimalDoTexto(const std::string& pTexto) {
  // Example: "-12.50" has one sign, four digits and one point, and parses to -12.5. "+3" skips the
  // plus, which from_chars would refuse. "1e5", "." and "1.2.3" are refused before any parsing.
  const std::string t = SemBrancos(pTexto);
  const size_t sinal = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  size_t digitos = 0, pontos = 0;
  for (size_t k = sinal; k < t.size(); ++k) {
    if (t[k] >= '0' && t[k] <= '9')
      ++digitos;
    else if (t[k] == '.')
      ++pontos;
    else
      return std::nullopt;
  }
  if (digitos == 0 || pontos > 1) return std::nullopt;
  // t cannot be empty here, since at least one digit was counted.
  const char* inicio = t.data() + (t[0] == '+' ? 1 : 0);
  double v = 0;
  // fixed keeps from_chars from reading an exponent, and the end check refuses any text it leaves
  // unread.
  const auto [ptr, ec] = std::from_chars(inicio, t.data() + t.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<double> Decimal(const TJSON& pValor) {
  if (pValor.is_number()) {
    const double v = pValor.get<double>();  // a number too large for a double is none
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
  }
  if (pValor.is_string()) return DecimalDoTexto(pValor.get<std::string>());
  return std::nullopt;
}

template <class I>
std::optional<I> InteiroDoTexto(const std::string& pTexto) {
  const std::string t = SemBrancos(pTexto);
  const char* inicio = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
  I v = 0;
  const auto [ptr, ec] = std::from_chars(inicio, t.data() + t.size(), v);
  if (inicio == t.data() + t.size() || ec != std::errc() || ptr != t.data() + t.size())
    return std::nullopt;
  return v;
}

template <class I>
std::optional<I> Inteiro(const TJSON& pValor) {
  // An unsigned value above INT64_MAX is refused before its signed reading is used. A float counts
  // only when it is whole and within I, so 3.0 gives 3 and 3.5 gives nothing. A string is parsed
  // as text.
  if (pValor.is_number_integer()) {
    const auto v = pValor.get<int64_t>();
    if (pValor.is_number_unsigned() && pValor.get<uint64_t>() > uint64_t(INT64_MAX))
      return std::nullopt;
    if (v < std::numeric_limits<I>::min() || v > std::numeric_limits<I>::max()) return std::nullopt;
    return static_cast<I>(v);
  }
  if (pValor.is_number_float()) {
    const double d = pValor.get<double>();
    if (std::trunc(d) != d || d < double(std::numeric_limits<I>::min()) ||
        d > double(std::numeric_limits<I>::max()))
      return std::nullopt;
    return static_cast<I>(d);
  }
  if (pValor.is_string()) return InteiroDoTexto<I>(pValor.get<std::string>());
  return std::nullopt;
}

// A number the order cannot do without.
double DecimalObrigatorio(const TJSON& pObjeto, const std::string& pNome,
                          const std::string& pOnde) {
  // A value that was not sent fails with "não informado". One that was sent but cannot be read
  // fails, quoting what was sent.
  const TJSON* v = Campo(pObjeto, pNome);
  if (Vazio(v)) throw Exception("Campo " + pNome + pOnde + " não informado");
  const std::optional<double> n = Decimal(*v);
  if (!n) throw Exception("Campo " + pNome + pOnde + " [" + Citado(*v) + "] não é um número");
  return *n;
}

// A number read only when the platform sent one; anything else there fails the order.
std::optional<double> DecimalSeInformado(const TJSON& pObjeto, const std::string& pNome,
                                         const std::string& pOnde) {
  const TJSON* v = Campo(pObjeto, pNome);
  // A value that was not sent gives nullopt, and the caller keeps its default. One sent but
  // unreadable still fails.
  if (Vazio(v)) return std::nullopt;
  const std::optional<double> n = Decimal(*v);
  if (!n) throw Exception("Campo " + pNome + pOnde + " [" + Citado(*v) + "] não é um número");
  return n;
}

template <class I>
std::optional<I> InteiroSeInformado(const TJSON& pObjeto, const std::string& pNome,
                                    const std::string& pOnde) {
  const TJSON* v = Campo(pObjeto, pNome);
  if (Vazio(v)) return std::nullopt;
  const std::optional<I> n = Inteiro<I>(*v);
  if (!n)
    throw Exception("Campo " + pNome + pOnde + " [" + Citado(*v) + "] não é um número inteiro");
  return n;
}

// A code that is not a whole number counts as 0.
int32_t InteiroOuZero(const TJSON& pObjeto, const std::string& pNome) {
  const TJSON* v = Campo(pObjeto, pNome);
  // This never fails: a blank, a fraction such as 2.5 or a text such as abc all give 0.
  if (Vazio(v)) return 0;
  return Inteiro<int32_t>(*v).value_or(0);
}

bool Digitos(const std::string& s, size_t pos, size_t n) {
  // A range that runs past the end of the string is simply false.
  if (pos + n > s.size()) return false;
  for (size_t i = pos; i < pos + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

std::optional<TDate> DataDoTexto(const std::string& s) {
  // Only the first ten characters are read, so text after the date is accepted. IsValidDate then
  // refuses impossible dates, such as month 13 or day 31 of a 30-day month.
  if (!Digitos(s, 0, 4) || s.size() < 10 || s[4] != '-' || !Digitos(s, 5, 2) || s[7] != '-' ||
      !Digitos(s, 8, 2))
    return std::nullopt;
  const int ano = std::stoi(s.substr(0, 4)), mes = std::stoi(s.substr(5, 2)),
            dia = std::stoi(s.substr(8, 2));
  if (!IsValidDate(ano, mes, dia)) return std::nullopt;
  return EncodeDate(ano, mes, dia);
}

// Characters 12 to 19, "hh:mm:ss".
std::optional<TTime> HoraDoTexto(const std::string& s) {
  // The character at position 10, between date and time, is not examined, so a T or a space both
  // pass. Hour 24 and second 60 are refused.
  if (!Digitos(s, 11, 2) || s.size() < 19 || s[13] != ':' || !Digitos(s, 14, 2) || s[16] != ':' ||
      !Digitos(s, 17, 2))
    return std::nullopt;
  const int h = std::stoi(s.substr(11, 2)), m = std::stoi(s.substr(14, 2)),
            seg = std::stoi(s.substr(17, 2));
  if (h > 23 || m > 59 || seg > 59) return std::nullopt;
  return EncodeTime(h, m, seg);
}

// The reference points into the JSON value, so it stays valid only while the order's JSON lives. A
// number here fails with the expected format named.
const std::string& TextoDaData(const TJSON& pObjeto, const std::string& pNome,
                               const char* pFormato) {
  const TJSON* v = Campo(pObjeto, pNome);
  if (Vazio(v)) throw Exception("Campo " + pNome + " não informado");
  if (!v->is_string())
    throw Exception("Campo " + pNome + " [" + Citado(*v) + "] não é " + pFormato);
  return v->get_ref<const std::string&>();
}

TDate Data(const TJSON& pObjeto, const std::string& pNome) {
  const char* formato = "uma data (AAAA-MM-DD)";
  const std::string& s = TextoDaData(pObjeto, pNome, formato);
  const std::optional<TDate> d = DataDoTexto(s);
  if (!d) throw Exception("Campo " + pNome + " [" + s + "] não é " + formato);
  return *d;
}

TDateTime DataHora(const TJSON& pObjeto, const std::string& pNome) {
  const char* formato = "uma data e hora (AAAA-MM-DDThh:mm:ss)";
  const std::string& s = TextoDaData(pObjeto, pNome, formato);
  const std::optional<TDate> d = DataDoTexto(s);
  // The time is parsed only after a valid date. A failure of either part gives the same message
  // with the full format. The result adds the date's day value to the time's fraction.
  const std::optional<TTime> h = d ? HoraDoTexto(s) : std::nullopt;
  if (!h) throw Exception("Campo " + pNome + " [" + s + "] não é " + formato);
  return TDateTime(d->Value + h->Value);
}

// A code bound to a numeric ERP column: one that is not a whole number fails the order
// here, with the field named, rather than in the database.
int32_t CodigoNumerico(const std::string& pCodigo, const std::string& pCampo) {
  // Example: 12 gives 12, while 12.0 or A1 fail the order, naming the field, such as
  // carteira.erpCodigo.
  const std::optional<int32_t> n = InteiroDoTexto<int32_t>(pCodigo);
  if (!n) throw Exception("Campo " + pCampo + " [" + pCodigo + "] não é um número inteiro");
  return *n;
}

// --- company 415's observation ---------------------------------------------------------

std::u32string SemBrancosPontas(std::u32string pTexto) {
  // Only space, tab, CR and LF are trimmed, and from both ends.
  const auto branco = [](char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n';
  };
  size_t b = 0, e = pTexto.size();
  while (b < e && branco(pTexto[b])) ++b;
  while (e > b && branco(pTexto[e - 1])) --e;
  return pTexto.substr(b, e - b);
}

// The cleaned text as two lines of at most 70 characters, each cut after its last blank
// within them; a line without one is cut at the 70th character, so nothing is lost.
std::pair<std::string, std::string> DuasLinhas(const std::string& pObservacao) {
  // A text of 70 code points or fewer becomes the first line, and the second line stays empty.
  // Otherwise a result from Quebra that is not positive cuts at exactly 70. Each piece, and the
  // rest, is trimmed at both ends before the next pass.
  std::u32string resto = Utf8ToCodePoints(Limpa(pObservacao, 0, true));
  std::string linhas[2];
  for (std::string& linha : linhas) {
    if (resto.size() <= LINHA_OBSERVACAO) {
      linha = CodePointsToUtf8(resto);
      resto.clear();
      break;
    }
    const int branco = Quebra(CodePointsToUtf8(resto), static_cast<int>(LINHA_OBSERVACAO));
    const size_t corte = branco > 0 ? static_cast<size_t>(branco) : LINHA_OBSERVACAO;
    linha = CodePointsToUtf8(SemBrancosPontas(resto.substr(0, corte)));
    resto = SemBrancosPontas(resto.substr(corte)).substr(0, RESTO_OBSERVACAO);
  }
  return {linhas[0], linhas[1]};
}

}  // namespace

// The ERP lookups of one download, each statement written once.
struct TLvVORNSmart::TConsultasPedido {
  // Built once per download and reused for each order. pTabela 1 to 12 picks PROTAB1 to PROTAB12,
  // and 0 or less picks PROTAB1. A number above 12 makes at() throw out_of_range, which ends
  // getPedidos before any order is read.
  explicit TConsultasPedido(TDBConnection& pERP, int pTabela)
      : Condicao(&pERP),
        Carteira(&pERP),
        CarteiraDaLoja(&pERP),
        Cidade(&pERP),
        Clientes(&pERP),
        UltimoPreco(&pERP),
        Produto(&pERP) {
    Condicao.SetCommandText("Select CNDCOD, CNDDESC from CadCnd where CNDCOD = :CNDCOD");
    Carteira.SetCommandText("Select carcod, cartipo from CadCar where CARCOD = :CARCOD");
    // The platform's texts are cast to the longest text the server compares, so one longer
    // than its column matches nothing instead of failing the order.
    CarteiraDaLoja.SetCommandText(
        "Select CarCod from CadCar where D6_LOJA_ID = cast(:D6_LOJA_ID as varchar(8191))");
    Cidade.SetCommandText("Select CIDCOD, CIDNOME, UF from CadCid where CIDIBGE = :CIDIBGE");
    // Two rows tell one customer from several; the first is the lowest code.
    Clientes.SetCommandText(
        "Select first 2 c.CliCod, c.cliendent, c.clinrent, c.clicomplent, c.clibaient, "
        "c.clicepent, d.cidnome, d.uf from CadCli c left join cadcid d on d.cidcod = "
        "c.cidcodent where c.clicgc = cast(:CLICGC as varchar(8191)) order by c.CliCod");
    UltimoPreco.SetCommandText(
        "Select first 1 AT_VALOR_UNITARIO from CADCLI_ULTIMOS_PRECOS where AT_CLICOD = :CLICOD "
        "and AT_PROCOD = :PROCOD");
    const char* coluna = COLUNAS_PRECO.at(pTabela > 0 ? static_cast<size_t>(pTabela - 1) : 0);
    Produto.SetCommandText(std::string("Select ProCod, ProCusto, ") + coluna +
                           " as Tabela from CadPro where PROCOD = :PROCOD");
  }

  TDBCommand Condicao, Carteira, CarteiraDaLoja, Cidade, Clientes, UltimoPreco, Produto;

  // The prices of the last item built: its second item (the gift line of a bonus) is
  // built from the same element and needs no new lookups.
  struct TPrecoItem {
    int32_t CliCod = 0, ProCod = 0;
    double UltimoPreco = 0, Custo = 0, Tabela = 0;
  };
  // This lives for the whole download, so consecutive items with the same customer and product
  // share one lookup, even across orders.
  std::optional<TPrecoItem> UltimoItem;
};

// A status error with a body becomes an Exception carrying the masked message and an excerpt of
// the body. Any other HTTP error is rethrown as it is. The body is returned in pCorpo for tracing.
// Anything thrown here ends the download with no order converted.
TLvVORNSmart::TJSON TLvVORNSmart::BaixarLista(const std::string& pCaminho, const std::string& pOQue,
                                              std::string& pCorpo) {
  Trace("Inicio -> Get " + pCaminho);
  try {
    pCorpo = FHttp->Execute("GET", FURL + pCaminho, {}, "application/json").Body;
  } catch (const EHttpError& e) {
    if (e.Kind() != THttpErrorKind::Status || e.Body().empty()) throw;
    throw Exception(Mascarar(e.Message()) + " -> " + Trecho(e.Body()));
  }
  Trace("Fim -> Get " + pCaminho);
  TJSON lista = TJsonUtil::Parse(pCorpo);
  if (!lista.is_array())
    throw Exception("A resposta de " + pCaminho + " não é uma lista JSON de " + pOQue + ": " +
                    Trecho(pCorpo));
  return lista;
}

// An error in BaixarLista escapes to the caller. Errors of single orders are logged and skipped.
std::unique_ptr<TList<TPedido>> TLvVORNSmart::getPedidos(int pIDTarefa) {
  // 1.
  Trace("Inicio -> getPedidos()");
  std::string corpo;
  const TJSON pedidos = BaixarLista(CAMINHO_PEDIDOS, "pedidos", corpo);

  // 2.
  Trace("Resposta do webservice com " + std::to_string(pedidos.size()) + " Pedidos");
  Trace("Resposta do webservice com " + corpo);
  Trace("Inicio -> Loop montando pedido");

  // 3. Each platform order on its own: one that fails gives its log line and no orders.
  auto lista = std::make_unique<TList<TPedido>>();
  // The lookups share one read transaction: one of their own each costs more than the
  // lookup. Not when the task log shares the connection, so a failed order's line stays.
  const TStatementReuse reuso{&FConnectionVORN};
  // The transaction starts only when the ERP and store connections differ, and it is committed
  // once, after the last order.
  std::optional<TTransacao> leitura;
  if (&FConnectionVORN != &FConnectionLojaVirutal) leitura.emplace(FConnectionVORN);
  // The same setting that chooses the price column also decides, in GerarItemPedido, whether the
  // platform's prices are replaced.
  TConsultasPedido consultas(FConnectionVORN, FIGNORAR_PRECO_PEDIDO_USAR_PRECO_DEFAULT);
  for (const TJSON& pedido : pedidos) {
    PararSeSolicitado();
    try {
      if (!pedido.is_object())
        throw Exception("Erro ao converter JSON \"" + TJsonUtil::ToText(pedido) + "\"");
      // One platform order may yield up to six ERP orders. ConverteParaPedido returns only at its
      // end, so an order that fails part-way adds none.
      for (auto& p : ConverteParaPedido(pedido, consultas)) lista->push_back(std::move(p));
    } catch (const std::exception& e) {
      Log(pIDTarefa, false, e.what(), nullptr, 0);
    }
  }

  if (leitura) leitura->Commit();

  // 4.
  Trace("Fim -> Loop montando pedido");
  Trace("Fim -> getPedidos()");
  return lista;
}

TList<TPedido> TLvVORNSmart::ConverteParaPedido(const TJSON& pPedido,
                                                TConsultasPedido& pConsultas) {
  // 1. The header is the main order; the five copies are made before any item is added.
  std::array<std::unique_ptr<TPedido>, TIPOS_PEDIDO> pedidos;
  pedidos[tpPrincipal] = GerarCabecalhoPedido(pPedido, pConsultas);
  const TPedido& cabecalho = *pedidos[tpPrincipal];
  for (size_t t = tpPrincipal + 1; t < TIPOS_PEDIDO; ++t) {
    pedidos[t] = CopiarPedido(cabecalho);
    MarcarCopia(*pedidos[t], static_cast<TTipoPedido>(t), cabecalho.NumeroPuroDaLoja);
  }
  // The customer code is the ID that GerarClientePedido set. It sets one only for exactly one ERP
  // customer with the order's CNPJ; otherwise the code is whatever ID the header's customer
  // started with.
  const int32_t cliCod = cabecalho.Cliente->ID;

  // 2 and 3.
  auto acrescentar = [&](TTipoPedido pTipo, std::unique_ptr<TItemPedido> pItem) {
    TObjectList<TItemPedido>& itens = *pedidos[pTipo]->Itens;
    // PSEQ is renumbered by position in the target order, replacing the platform's sequence: the
    // third item added to the gift order gets 3.
    pItem->PSEQ = static_cast<int32_t>(itens.Count()) + 1;
    itens.Add(std::move(pItem));
  };
  if (const TJSON* itens = Lista(pPedido, "itens", " do pedido")) {
    for (const TJSON& elemento : *itens) {
      // The item is built, and its product looked up, before its kind is checked. An item of an
      // unknown kind is dropped, but a product that is not found still fails the whole order.
      std::unique_ptr<TItemPedido> item = GerarItemPedido(cliCod, elemento, pConsultas);
      const TLancamento* lancamento = Lancamento(Texto(elemento, "tipoLancamentoId"));
      if (!lancamento) continue;
      Ajustar(*item, lancamento->Ajuste);
      // This is read after Ajustar, by which time SoBonificada and SomaBonificada have zeroed it.
      const double bonificada = item->QTDBonificada;
      acrescentar(lancamento->Pedido, std::move(item));
      if (lancamento->BrindeDoBonificado && bonificada > 0) {
        // The gift line is built again from the same element, and UltimoItem spares it the
        // lookups. It takes the bonus quantity at the product's cost, which GerarItemPedido set
        // from CadPro.
        std::unique_ptr<TItemPedido> brinde = GerarItemPedido(cliCod, elemento, pConsultas);
        brinde->QTD = brinde->QTDBonificada;
        brinde->ValorUnitario = brinde->Produto->ProCusto;
        acrescentar(tpBrinde, std::move(brinde));
      }
    }
  }

  // 4. The header's money is counted once: freight and taxes go with the first order
  // returned that may carry a discount (normally the main sale; bonus and gift orders carry
  // none), else the first one. The discount goes with the first that may carry one: the
  // importer shares it among the orders once their prices are set.
  const double frete = cabecalho.ValorFrete, impostos = cabecalho.ValorImpostos,
               desconto = cabecalho.ValorDesconto;
  TList<TPedido> comItens;
  std::optional<size_t> portador;
  // Example: with items only in the bonus and future-sale orders, the list is [bonus, future sale]
  // and the bearer is index 1, which gets freight, taxes and discount. With only bonus and gift
  // orders there is no bearer: index 0 gets freight and taxes, and no order gets the discount.
  // With no items at all the list is empty.
  for (size_t t = 0; t < TIPOS_PEDIDO; ++t) {
    if (pedidos[t]->Itens->Items.empty()) continue;
    const bool bonificado = t == tpBrinde || t == tpSimplesRemessaBonificada;
    if (!portador && !bonificado) portador = comItens.size();
    comItens.push_back(std::move(pedidos[t]));
  }
  for (size_t i = 0; i < comItens.size(); ++i) {
    const bool leva = i == portador.value_or(0);
    comItens[i]->ValorFrete = leva ? frete : 0;
    comItens[i]->ValorImpostos = leva ? impostos : 0;
    comItens[i]->ValorDesconto = portador && i == *portador ? desconto : 0;
  }
  return comItens;
}

std::unique_ptr<TPedido> TLvVORNSmart::GerarCabecalhoPedido(const TJSON& pPedido,
                                                            TConsultasPedido& pConsultas) {
  // 1.
  Trace("Inicio -> GerarCabecalhoPedido()");
  Trace("JSON -> " + TJsonUtil::ToText(pPedido));

  // 2.
  auto pedido = std::make_unique<TPedido>();
  pedido->B5_AK_ID = CodigoLoja;
  pedido->PedidoDeBrinde = false;
  pedido->PedidoDeSimplesRemessaBonificada = false;
  // Texto matches Id without regard to case, so id in the JSON is found too. The same id serves as
  // the store number and as the base of the copies' numbers.
  const std::string id = Texto(pPedido, "Id");
  pedido->NumeroDoPedidoNaLoja = id;
  pedido->NumeroPuroDaLoja = id;
  // This field is optional, but a value that is not a whole number fails the order.
  if (const auto n = InteiroSeInformado<int64_t>(pPedido, "numeroSequencialPedido", ""))
    pedido->NumSite = *n;
  pedido->B5_OBSERVACAO = Texto(pPedido, "observacoes");

  // 3.
  if (ERPCodigoEmitente == EMPRESA_OBSERVACAO_EM_LINHAS) {
    // For this company the observation is moved to PEDTXT1 and PEDTXT2, and B5_OBSERVACAO is
    // cleared.
    const auto [linha1, linha2] = DuasLinhas(pedido->B5_OBSERVACAO);
    pedido->PEDTXT1 = linha1;
    pedido->PEDTXT2 = linha2;
    pedido->B5_OBSERVACAO.clear();
  }

  // 4.
  pedido->ValorDesconto = DecimalObrigatorio(pPedido, "valorDescontoTotal", "");
  // valorDescontoTotal is required. When valorDescontoCondicaoPgto is sent it replaces the total,
  // and only then is valorDescontoRateado added. Example: total 30, condition 10 and rateado 5
  // give 15. Total 30 with no condition gives 30, whatever rateado holds.
  if (const auto condicao = DecimalSeInformado(pPedido, "valorDescontoCondicaoPgto", "")) {
    pedido->ValorDesconto = *condicao;
    if (const auto rateado = DecimalSeInformado(pPedido, "valorDescontoRateado", ""))
      pedido->ValorDesconto += *rateado;
  }
  // data and criadoEm are both required, so a missing or malformed one fails the order.
  pedido->Data = Data(pPedido, "data");
  pedido->DataEnvio = DataHora(pPedido, "criadoEm");
  pedido->PedCli = Texto(pPedido, "numeroPedidoCliente");
  if (const auto total = DecimalSeInformado(pPedido, "valorContabil", ""))
    pedido->ValorTotal = *total;

  // 5. These keys are matched as written.
  for (auto it = pPedido.begin(); it != pPedido.end(); ++it) {
    // Keys are read in document order, as ordered_json keeps them. A key written as Cliente or
    // CLIENTE is not matched here and is ignored.
    const std::string& chave = it.key();
    const TJSON& valor = it.value();
    if (chave == "cliente") {
      // A cliente that is not an object leaves the header's customer untouched.
      if (valor.is_object()) GerarClientePedido(*pedido->Cliente, valor, pConsultas);
    } else if (chave == "vendedor") {
      if (valor.is_object()) pedido->VendedorID = Texto(valor, "erpCodigo");
    } else if (chave == "condicaoPgto") {
      const std::string codigo = valor.is_object() ? Texto(valor, "erpCodigo") : std::string();
      if (codigo.empty()) continue;
      // A code that is not a whole number fails the order. An unknown code leaves FormaPagamento
      // and CNDCOD as they were, with no log line.
      pConsultas.Condicao.SetParam("CNDCOD", CodigoNumerico(codigo, "condicaoPgto.erpCodigo"));
      const TDataPacket cnd = pConsultas.Condicao.ExecuteReader();
      if (cnd.RecordCount() > 0) {
        pedido->FormaPagamento = cnd.Value(0, "CNDDESC").AsString();
        pedido->CNDCOD = cnd.Value(0, "CNDCOD").AsInteger();
      }
    } else if (chave == "carteira") {
      const std::string codigo = valor.is_object() ? Texto(valor, "erpCodigo") : std::string();
      if (codigo.empty()) continue;
      pConsultas.Carteira.SetParam("CARCOD", CodigoNumerico(codigo, "carteira.erpCodigo"));
      const TDataPacket car = pConsultas.Carteira.ExecuteReader();
      if (car.RecordCount() > 0) {
        pedido->Carteira = car.Value(0, "CARTIPO").AsString();
        pedido->CarCod = car.Value(0, "CARCOD").AsInteger();
      }
    }
  }

  // 6.
  Trace("Fim -> GerarCabecalhoPedido()");
  return pedido;
}

void TLvVORNSmart::GerarClientePedido(TCliente& pCliente, const TJSON& pJson,
                                      TConsultasPedido& pConsultas) {
  // 1.
  pCliente.SetNome(Texto(pJson, "razaoSocial"));
  pCliente.SetNomeFantasia(Texto(pJson, "nomeFantasia"));
  // This CNPJ or CPF text is what the Clientes lookup below searches by.
  pCliente.SetCLICGC(Texto(pJson, "cnpJ_CPF"));
  pCliente.SetIE(Texto(pJson, "inscricaoEstadual"));
  pCliente.SetTelefone(Texto(pJson, "telefone"));
  pCliente.SetEmail(Texto(pJson, "email"));
  pCliente.SetCep(Texto(pJson, "cep"));
  pCliente.SetEndereco(Texto(pJson, "endereco"));
  pCliente.SetNrEnd(Texto(pJson, "numero"));
  pCliente.SetComplemento(Texto(pJson, "complemento"));
  pCliente.SetBairro(Texto(pJson, "bairro"));
  pCliente.SetA5_LOJA_ID(Texto(pJson, "id"));
  pCliente.SetA5_OBSERVACAO(Texto(pJson, "observacao"));
  pCliente.SetTelefone2(Texto(pJson, "telefone2"));
  pCliente.SetCLIFAX(Texto(pJson, "celular"));
  pCliente.SetA5_PROFISSIONAL(TJsonUtil::LerCampoBoolean(pJson, "profissional", false));

  // 2.
  if (const std::string carteira = Texto(pJson, "carteiraId"); !carteira.empty()) {
    // A carteiraId with no matching CadCar row leaves CARCOD as it was.
    pConsultas.CarteiraDaLoja.SetParam("D6_LOJA_ID", carteira);
    const TDataPacket car = pConsultas.CarteiraDaLoja.ExecuteReader();
    if (car.RecordCount() > 0) pCliente.SetCARCOD(car.Value(0, "CARCOD").AsInteger());
  }

  // 3.
  const TJSON* cidade = Objeto(pJson, "cidade");
  // Unlike the payment term and the portfolio, a city that is not found fails the order. The IBGE
  // code must be a whole number and must exist in CadCid.
  if (const std::string ibge = cidade ? Texto(*cidade, "codigoIBGE") : std::string();
      !ibge.empty()) {
    Trace("Inicio -> Resolvendo Cidade");
    pConsultas.Cidade.SetParam("CIDIBGE", CodigoNumerico(ibge, "cidade.codigoIBGE"));
    const TDataPacket cid = pConsultas.Cidade.ExecuteReader();
    if (cid.RecordCount() == 0)
      throw Exception("Cidade com código IBGE [" + ibge + "] não localizada");
    pCliente.SetCidCod(cid.Value(0, "CIDCOD").AsInteger());
    pCliente.SetCidCodEnt(pCliente.CidCod);
    pCliente.SetCidade(cid.Value(0, "CIDNOME").AsString());
    pCliente.SetUF(cid.Value(0, "UF").AsString());
    pCliente.SetEntUF(pCliente.UF);
    Trace("Fim -> Resolvendo Cidade");
  }

  // 4.
  pCliente.SetEntEndereco(pCliente.Endereco);
  // The delivery address starts as the billing address and is overwritten below when the ERP
  // already knows the CNPJ.
  pCliente.SetEntBairro(pCliente.Bairro);
  pCliente.SetEntCep(pCliente.Cep);
  pCliente.SetEntCidade(pCliente.Cidade);
  pCliente.SetEntUF(pCliente.UF);
  pCliente.SetEntComplemento(pCliente.Complemento);
  pCliente.SetEntNR(pCliente.NrEnd);

  // 5.
  pConsultas.Clientes.SetParam("CLICGC", pCliente.CLICGC);
  const TDataPacket clientes = pConsultas.Clientes.ExecuteReader();
  // Two rows mean several customers share the CNPJ: no ID is set, but the delivery address still
  // comes from the lowest code. With no rows the billing copy stays.
  if (clientes.RecordCount() == 1) pCliente.SetID(clientes.Value(0, "CLICOD").AsInteger());
  if (clientes.RecordCount() > 0) {
    pCliente.SetEntEndereco(clientes.Value(0, "CLIENDENT").AsString());
    pCliente.SetEntBairro(clientes.Value(0, "CLIBAIENT").AsString());
    pCliente.SetEntCep(clientes.Value(0, "CLICEPENT").AsString());
    pCliente.SetEntCidade(clientes.Value(0, "CIDNOME").AsString());
    pCliente.SetEntUF(clientes.Value(0, "UF").AsString());
    pCliente.SetEntComplemento(clientes.Value(0, "CLICOMPLENT").AsString());
    pCliente.SetEntNR(clientes.Value(0, "CLINRENT").AsString());
  }

  // 6.
  if (const TJSON* regiao = Objeto(pJson, "regiao"); regiao && !Texto(*regiao, "erpCodigo").empty())
    pCliente.SetREGCOD(InteiroOuZero(*regiao, "erpCodigo"));
  // For both the region and the line of business, an erpCodigo that is present but not a whole
  // number sets the code to 0 rather than leaving it as it was.
  if (const TJSON* ramo = Objeto(pJson, "ramoDeAtividade");
      ramo && !Texto(*ramo, "erpCodigo").empty())
    pCliente.SetCLIRAM(InteiroOuZero(*ramo, "erpCodigo"));

  // 7.
  if (const TJSON* contatos = Lista(pJson, "contatos", " do cliente")) {
    size_t n = 0;
    for (const TJSON& c : *contatos) {
      const std::string nome = Texto(c, "nome"), email = Texto(c, "eMail"),
                        telefone = Texto(c, "telefone");
      // The first three contacts fill CLICONT1 to CLICONT3. The fourth and later ones go to
      // ListaDeContatos.
      switch (++n) {
        case 1:
          pCliente.SetCLICONT1(nome);
          pCliente.SetCLICONT1EMAIL(email);
          pCliente.SetCLICONT1FONE(telefone);
          break;
        case 2:
          pCliente.SetCLICONT2(nome);
          pCliente.SetCLICONT2EMAIL(email);
          pCliente.SetCLICONT2FONE(telefone);
          break;
        case 3:
          pCliente.SetCLICONT3(nome);
          pCliente.SetCLICONT3EMAIL(email);
          pCliente.SetCLICONT3FONE(telefone);
          break;
        default: {
          auto contato = std::make_unique<TVORNClienteContato>();
          contato->SetX5_CONTATO(nome);
          contato->SetX5_EMAIL(email);
          contato->SetX5_TELEFONE(telefone);
          pCliente.ListaDeContatos->Add(std::move(contato));
        }
      }
    }
  }
}

std::unique_ptr<TItemPedido> TLvVORNSmart::GerarItemPedido(int32_t pCliCod, const TJSON& pItem,
                                                           TConsultasPedido& pConsultas) {
  // 1.
  auto item = std::make_unique<TItemPedido>();
  TProduto& produto = *item->Produto;
  const std::string onde = " do item";
  // ConverteParaPedido replaces the platform's sequence when it adds the item to an order.
  if (const auto v = InteiroSeInformado<int32_t>(pItem, "sequencia", onde)) item->PSEQ = *v;
  if (const auto v = DecimalSeInformado(pItem, "quantidade", onde)) item->QTD = *v;
  // A bonus of zero or less leaves QTDBonificada as the item was built, so no gift line follows.
  if (const auto v = DecimalSeInformado(pItem, "qtdBonificada", onde); v && *v > 0)
    item->QTDBonificada = *v;
  if (const auto v = DecimalSeInformado(pItem, "precoUnitario", onde)) item->ValorUnitario = *v;
  if (const auto v = DecimalSeInformado(pItem, "valorDesconto", onde)) item->ValorDesconto = *v;
  // The accounting value goes to both pedtot and pedtotipi.
  if (const auto v = DecimalSeInformado(pItem, "valorContabil", onde)) {
    item->pedtot = *v;
    item->pedtotipi = item->pedtot;
  }
  // Without a product object or its erpCodigo, ProCod keeps the value the item was built with, and
  // the CadPro lookup below runs with that value.
  if (const TJSON* p = Objeto(pItem, "produto")) {
    item->PREF = Texto(*p, "referencia");
    produto.SetProRef(item->PREF);
    produto.SetProNome(Texto(*p, "descricao"));
    if (const auto cod = InteiroSeInformado<int32_t>(*p, "erpCodigo", " do produto"))
      produto.SetProCod(*cod);
  }
  produto.SetProOri(Texto(pItem, "codigoBarra"));
  produto.SetProUni(Texto(pItem, "unidadeSigla"));

  // 2 and 3, once for an element however many items are built from it.
  using TPrecoItem = TConsultasPedido::TPrecoItem;
  std::optional<TPrecoItem>& precos = pConsultas.UltimoItem;
  // The lookups run only when the customer or product differs from the last item built, so they do
  // not run for the gift line of the same element. The cache is replaced only after both lookups
  // succeed.
  if (!precos || precos->CliCod != pCliCod || precos->ProCod != produto.ProCod) {
    TPrecoItem novo;
    novo.CliCod = pCliCod;
    novo.ProCod = produto.ProCod;
    const int tabela = FIGNORAR_PRECO_PEDIDO_USAR_PRECO_DEFAULT;
    if (tabela >= 1) {
      pConsultas.UltimoPreco.SetParam("CLICOD", pCliCod);
      pConsultas.UltimoPreco.SetParam("PROCOD", produto.ProCod);
      const TDataPacket ultimo = pConsultas.UltimoPreco.ExecuteReader();
      // Rows[0][0] is the single selected column, AT_VALOR_UNITARIO.
      if (ultimo.RecordCount() > 0) novo.UltimoPreco = ultimo.Rows[0][0].AsFloat();
    }
    pConsultas.Produto.SetParam("PROCOD", produto.ProCod);
    const TDataPacket cadPro = pConsultas.Produto.ExecuteReader();
    // A product that is not in CadPro fails the whole platform order.
    if (cadPro.RecordCount() == 0)
      throw Exception("Produto código [" + std::to_string(produto.ProCod) + "] não localizado");
    // The cost is read whatever the price setting and is set on every item at the end. The gift
    // line's unit price comes from it.
    novo.Custo = cadPro.Value(0, "PROCUSTO").AsFloat();
    novo.Tabela = cadPro.Value(0, "TABELA").AsFloat();
    precos = novo;
  }

  // 4.
  if (FIGNORAR_PRECO_PEDIDO_USAR_PRECO_DEFAULT >= 1) {
    // With a price table chosen, the platform's precoUnitario is replaced: by the customer's last
    // price when it is above 0, else by the table column, or by PRECO_SEM_TABELA for the company
    // that EMPRESA_OBSERVACAO_EM_LINHAS names. Example: a last price of 0 and a table price of
    // 12.5 give 12.5. With a setting of 0 the platform's price stays.
    if (precos->UltimoPreco > 0)
      item->ValorUnitario = precos->UltimoPreco;
    else if (ERPCodigoEmitente != EMPRESA_OBSERVACAO_EM_LINHAS)
      item->ValorUnitario = precos->Tabela;
    else
      item->ValorUnitario = PRECO_SEM_TABELA;
  }

  // 5.
  produto.SetProCusto(precos->Custo);
  return item;
}

std::unique_ptr<TPedido> TLvVORNSmart::CopiarPedido(const TPedido& pPedido) {
  // The shared header copy, less the one flag the copies here do not carry: the simple
  // invoicing copy is marked by the caller.
  auto r = CopiarCabecalhoDoPedido(pPedido);
  r->PedidoDeEntregaFutura = false;
  return r;
}

// --- inventories ------------------------------------------------------------------------

namespace {

// A whole number the inventory cannot do without.
template <class I>
I InteiroObrigatorio(const TJSON& pObjeto, const std::string& pNome, const std::string& pOnde) {
  // A value that was not sent fails with "não informado". One sent but not a whole number fails
  // earlier, in InteiroSeInformado.
  const std::optional<I> n = InteiroSeInformado<I>(pObjeto, pNome, pOnde);
  if (!n) throw Exception("Campo " + pNome + pOnde + " não informado");
  return *n;
}

// Within the items and suggestions a missing or unreadable number counts as 0.
double DecimalOuZero(const TJSON& pObjeto, const std::string& pNome) {
  // This never fails: an unreadable value such as abc counts as 0, like a missing one.
  const TJSON* v = Campo(pObjeto, pNome);
  if (Vazio(v)) return 0;
  return Decimal(*v).value_or(0);
}

// The elements of a list of the inventory, each an object.
std::vector<const TJSON*> Elementos(const TJSON& pInventario, const std::string& pNome) {
  // A missing or null list gives no elements. An element that is not an object fails the whole
  // inventory, quoting its JSON.
  std::vector<const TJSON*> r;
  const TJSON* lista = Lista(pInventario, pNome, " do inventário");
  if (!lista) return r;
  for (const TJSON& e : *lista) {
    if (!e.is_object())
      throw Exception("Elemento de " + pNome +
                      " do inventário não é um objeto: " + TJsonUtil::ToText(e));
    r.push_back(&e);
  }
  return r;
}

}  // namespace

std::unique_ptr<TList<TInventario>> TLvVORNSmart::getInventarios(int pIDTarefa) {
  Trace("Inicio -> getInventarios()");
  std::string corpo;
  const TJSON inventarios = BaixarLista(CAMINHO_INVENTARIOS, "inventários", corpo);
  Trace("Resposta do webservice com " + std::to_string(inventarios.size()) + " Inventarios");
  Trace("Resposta do webservice com " + corpo);
  Trace("Inicio -> Loop montando pedido");

  // Each inventory on its own: one that fails gives its log line and is left out.
  auto lista = std::make_unique<TList<TInventario>>();
  // No read transaction is opened here, because converting an inventory reads nothing from the
  // database.
  for (const TJSON& inventario : inventarios) {
    PararSeSolicitado();
    try {
      if (!inventario.is_object())
        throw Exception("Erro ao converter JSON \"" + TJsonUtil::ToText(inventario) + "\"");
      lista->push_back(ConverteParaInventario(inventario));
    } catch (const std::exception& e) {
      Log(pIDTarefa, false, e.what(), nullptr, 0);
    }
  }

  Trace("Fim -> Loop montando inventario");
  Trace("Fim -> getInventarios()");
  return lista;
}

std::unique_ptr<TInventario> TLvVORNSmart::ConverteParaInventario(const TJSON& pInventario) {
  const std::string onde = " do inventário";
  auto i = std::make_unique<TInventario>();
  // clienteERPCodigo, numeroNoSmart, the two date-times and qtdSomaTotal are required. The other
  // fields fall back to 0 or to LerCampo's text.
  i->DT_CLICOD = InteiroObrigatorio<int32_t>(pInventario, "clienteERPCodigo", onde);
  i->DT_NUMERO_NO_SMART = InteiroObrigatorio<int32_t>(pInventario, "numeroNoSmart", onde);
  const TDateTime fechamento = DataHora(pInventario, "dataHoraFechamento");
  // The date fields keep the day only, while the hour fields keep the full date-time.
  i->DT_DATA_FECHAMENTO = DateOf(fechamento);
  i->DT_HORA_FECHAMENTO = fechamento;
  const TDateTime enviou = DataHora(pInventario, "dataHoraSmartEnviou");
  i->DT_DATA_SMART_ENVIOU = DateOf(enviou);
  i->DT_HORA_SMART_ENVIOU = enviou;
  i->DT_QTDDIFERENTEITENS = InteiroOuZero(pInventario, "qtdDiferenteItens");
  i->DT_QTDSOMATOTAL = DecimalObrigatorio(pInventario, "qtdSomaTotal", onde);
  i->DT_LOJA_ID = Texto(pInventario, "id");
  i->DT_OBSERVACAO = Texto(pInventario, "observacao");
  i->DT_VENCOD = InteiroOuZero(pInventario, "vendedorERPCodigo");

  for (const TJSON* e : Elementos(pInventario, "sugestoes")) {
    auto s = std::make_unique<TInventarioSugestao>();
    s->DX_PROCOD = InteiroOuZero(*e, "produtoERPCodigo");
    s->DX_PROREF = Texto(*e, "produtoReferencia");
    s->DX_PRONOME = Texto(*e, "produtoDescricao");
    s->DX_QUANTIDADE = DecimalOuZero(*e, "quantidade");
    s->DX_SEQUENCIA = InteiroOuZero(*e, "sequencia");
    s->DX_ORIGEM = InteiroOuZero(*e, "origem");
    s->DX_GIRO = DecimalOuZero(*e, "giro");
    s->DX_COMPRADO = DecimalOuZero(*e, "comprado");
    s->DX_ULTIMA_INVENTARIO = DecimalOuZero(*e, "ultimoInventario");
    s->DX_INVENTARIO_ATUAL = DecimalOuZero(*e, "inventarioAtual");
    s->DX_DIAS_GIRO = InteiroOuZero(*e, "diasGiro");
    s->DX_DIAS_PROXIMA_VISITA = InteiroOuZero(*e, "diasProximaVisita");
    s->DX_PROUND = Texto(*e, "produtoUnidade");
    s->DX_LOJA_ID = Texto(*e, "id");
    i->Sugestoes->Add(std::move(s));
  }
  for (const TJSON* e : Elementos(pInventario, "itens")) {
    auto item = std::make_unique<TInventarioItem>();
    item->DU_PROCOD = InteiroOuZero(*e, "produtoERPCodigo");
    item->DU_PROREF = Texto(*e, "produtoReferencia");
    item->DU_PRONOME = Texto(*e, "produtoDescricao");
    item->DU_QUANTIDADE = DecimalOuZero(*e, "quantidade");
    item->DU_SEQUENCIA = InteiroOuZero(*e, "sequencia");
    i->Itens->Add(std::move(item));
  }
  return i;
}

// --- what the ERP received ----------------------------------------------------------------

std::string TLvVORNSmart::PostRetorno(const std::string& pCaminho, const std::string& pCorpo) {
  // FResposta is cleared first, so after a failed post it holds nothing from an earlier call.
  // Every HTTP error becomes an Exception with a masked message, plus an excerpt of the body when
  // a status came with one.
  FResposta.clear();
  try {
    FResposta = Post(pCaminho, pCorpo).Body;
  } catch (const EHttpError& e) {
    std::string mensagem = Mascarar(e.Message());
    if (e.Kind() == THttpErrorKind::Status && !e.Body().empty())
      mensagem += " -> " + Trecho(e.Body());
    throw Exception(mensagem);
  }
  return FResposta;
}

// The platform's answer is only traced: it reads nothing from it, and an order the ERP
// holds must not fail its import run because the platform refused the news.
void TLvVORNSmart::MudarSituacaoPedido(int64_t, const std::string& NovaSituacao,
                                       const std::string& Comentario) {
  // The first argument is not used. Comentario goes out as id, and NovaSituacao as pednum.
  const std::string corpo = TJsonUtil::ToText(TJSON{{"id", Comentario}, {"pednum", NovaSituacao}});
  Trace(std::string("Inicio -> POST EM ") + CAMINHO_PEDIDO_RECEBIDO + ": " + corpo);
  const std::string resposta = PostRetorno(CAMINHO_PEDIDO_RECEBIDO, corpo);
  Trace(std::string("Fim -> POST EM ") + CAMINHO_PEDIDO_RECEBIDO + ": Resposta: " + resposta);
}

void TLvVORNSmart::DeParaCliente(int pCliCod, const std::string& pCodigoNaLoja) {
  const std::string corpo =
      TJsonUtil::ToText(TJSON{{"id", pCodigoNaLoja}, {"erpcodigo", std::to_string(pCliCod)}});
  Trace(FURL + CAMINHO_ASSOCIA_CLIENTE + " -> " + corpo);
  // The answer is parsed into xResp for the caller. A failed post throws from PostRetorno before
  // xResp is touched.
  xResp = TVORNSmartRespPadrao::Ler(PostRetorno(CAMINHO_ASSOCIA_CLIENTE, corpo));
}

void TLvVORNSmart::ConfirmarRecebimento_do_Inventario(const std::string& DT_LOJA_ID, int DT_ID) {
  // DT_ID is sent as text under erpCodigo.
  const std::string corpo =
      TJsonUtil::ToText(TJSON{{"id", DT_LOJA_ID}, {"erpCodigo", std::to_string(DT_ID)}});
  Trace(std::string("Inicio -> POST EM ") + CAMINHO_INVENTARIO_RECEBIDO + ": " + corpo);
  const std::string resposta = PostRetorno(CAMINHO_INVENTARIO_RECEBIDO, corpo);
  Trace(std::string("Fim -> POST EM ") + CAMINHO_INVENTARIO_RECEBIDO + ": Resposta: " + resposta);
}
