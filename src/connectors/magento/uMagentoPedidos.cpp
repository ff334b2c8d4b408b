// The order downloads of the Magento SOAP stores 3, 4 and 7, the order status change, and the
// shop's dates and state names.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uIniFile.h"
#include "common/uParada.h"
#include "common/uUtf8.h"
#include "connectors/magento/uMagentoSoap.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "model/uCliente.h"
#include "model/uEndereco.h"
#include "model/uPedido.h"
#include "model/uProduto.h"

namespace {

constexpr int LOJA_COM_PECAS = 3;  // only store 3 publishes batches as pieces of a grouped product
constexpr int LOJA_BR = 7;         // the customised shop: its own download

// Always raises, so a caller needs no return after it; getPedidos uses it for any store other than
// 3, 4 and 7.
[[noreturn]] void Indisponivel(const char* pOperacao) {
  throw Exception(std::string("A operação ") + pOperacao +
                  " da loja virtual Magento ainda não está disponível nesta versão");
}

// A text member's content; "" when absent, null, or not a plain value.
std::string Texto(const TSoapValor& pEntidade, const char* pCampo) {
  // A nested struct or list counts as absent here, so a field the shop sends with structure in
  // place of text reads as empty rather than raising.
  const TSoapValor* v = pEntidade.Campo(pCampo);
  if (!v || (v->Tipo() != TSoapValor::TTipo::Texto && !v->EhNulo())) return {};
  return v->AsString();
}

// A struct member, nullptr when absent or null.
const TSoapValor* Entidade(const TSoapValor& pEntidade, const char* pCampo) {
  const TSoapValor* v = pEntidade.Campo(pCampo);
  return v && !v->EhNulo() ? v : nullptr;
}

// The failures of the shop's values name the order and the field: a bare conversion text
// would not tell which order of the run was dropped.
[[noreturn]] void FalhaDeCampo(const std::string& pNumero, const char* pCampo,
                               const std::exception& pErro) {
  throw Exception("Pedido " + pNumero + ", campo " + pCampo + ": " + pErro.what());
}

// A number with '.' as decimal separator; absent or empty is 0.
double Numero(const TSoapValor& pEntidade, const char* pCampo, const std::string& pNumero) {
  // Blanks are trimmed before the empty test, so a field of only spaces also reads as 0. Any other
  // text that does not convert raises through FalhaDeCampo, and Executar then logs and drops that
  // order.
  const std::string t = SemBrancos(Texto(pEntidade, pCampo));
  if (t.empty()) return 0;
  try {
    return TSoapValor::Texto(t).AsFloat();
  } catch (const std::exception& e) {
    FalhaDeCampo(pNumero, pCampo, e);
  }
}

// Store 7's amounts: a text that is no number counts as 0.
double NumeroOuZero(const TSoapValor& pEntidade, const char* pCampo) {
  // Any conversion failure gives 0 instead of raising, so a bad amount never drops a store-7
  // order. An absent or empty field also ends as 0, whether or not its empty text converts.
  try {
    return TSoapValor::Texto(SemBrancos(Texto(pEntidade, pCampo))).AsFloat();
  } catch (const std::exception&) {
    return 0;
  }
}

// Whole numbers for the order's key fields. A failed conversion raises with the order number and
// the field name, so the log tells which order was dropped.
int64_t Inteiro(const std::string& pTexto, const char* pCampo, const std::string& pNumero) {
  try {
    return TSoapValor::Texto(pTexto).AsInteger();
  } catch (const std::exception& e) {
    FalhaDeCampo(pNumero, pCampo, e);
  }
}

int32_t Inteiro32(const std::string& pTexto, const char* pCampo, const std::string& pNumero) {
  // Read as 64 bits first so the range test can see values past int32. For example, '3000000000'
  // converts, is above 2147483647 and raises here with the text quoted.
  const int64_t v = Inteiro(pTexto, pCampo, pNumero);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw Exception("Pedido " + pNumero + ", campo " + pCampo + ": '" + pTexto +
                    "' não é um valor inteiro válido");
  return static_cast<int32_t>(v);
}

TDateTime DataHora(const std::string& pTexto, const char* pCampo, const std::string& pNumero) {
  try {
    // Only a parse failure is wrapped. CapturaDataHora returns the current time for a blank text,
    // so a missing date never raises.
    return TMagentoSoap::CapturaDataHora(pTexto);
  } catch (const std::exception& e) {
    FalhaDeCampo(pNumero, pCampo, e);
  }
}

// A new lookup per address, at the service addresses the program folder sets (as the
// order importer's).
std::unique_ptr<TEndereco> ConsultaCep(const std::string& pCep) {
  // The INI is read again on every call, once per address of each order. Absent keys fall back to
  // the built-in HTTP and HTTPS service defaults.
  const TIniFile ini((std::filesystem::path(ProgramFolder()) / "Connection.INI").string());
  TEDCep consulta(ini.ReadString("CEP", "ENDERECO_HTTP", CEP_ENDERECO_HTTP_PADRAO),
                  ini.ReadString("CEP", "ENDERECO_HTTPS", CEP_ENDERECO_HTTPS_PADRAO));
  return consulta.getEndereco(pCep);
}

// The lines of a store-7 street: address, number, complement and district, in that order.
std::vector<std::string> LinhasDaRua(const std::string& pRua) {
  std::vector<std::string> linhas;
  size_t inicio = 0;
  // The test is <= so a street ending in a newline still yields a final empty line. 'Rua
  // A\n12\n\nCentro' gives four lines with an empty complement; an empty street gives one empty
  // line and raises below.
  while (inicio <= pRua.size()) {
    size_t fim = pRua.find('\n', inicio);
    if (fim == std::string::npos) fim = pRua.size();
    std::string linha = pRua.substr(inicio, fim - inicio);
    // Strips a trailing carriage return, so streets sent with CR LF line ends split the same way
    // as plain LF ones.
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    linhas.push_back(std::move(linha));
    inicio = fim + 1;
  }
  // Lines past the fourth are kept, but EnderecoBr reads only indexes 0 to 3.
  if (linhas.size() < 4)
    throw Exception("O endereço (street) tem " + std::to_string(linhas.size()) +
                    " linha(s); são esperadas 4: endereço, número, complemento e bairro");
  return linhas;
}

// The ERP product of an order item.
struct TProdutoLoja {
  int32_t ProCod = 0;
  std::string ProRef;
  std::string ProNome;
  // Taken from the integer store code, or from the text code when the integer one is null or zero;
  // see ProdutoDe.
  int32_t CodigoLojaVirtual = 0;
  std::string CodigoLojaVirtualString;
};

// A PROLOTE row published as a piece of a grouped product.
struct TPeca {
  int32_t ProCod = 0;
  // The batch balance. It becomes the item quantity for a piece and must be positive before it
  // divides the piece's price.
  double QTDE = 0;
  std::string Lote;
  TDate Validade;
  TDate Fabricacao;
};

}  // namespace

// --- dates and states --------------------------------------------------------------------

TDateTime TMagentoSoap::CapturaDataHora(const std::string& pTexto) {
  // Positions are fixed: year at 0 to 3, month at 5 and 6, day at 8 and 9, hour at 11 and 12,
  // minute at 14 and 15. The characters between them are never checked, and anything after the
  // minute, such as seconds, is ignored.
  const std::string t = SemBrancos(pTexto);
  // A blank text is not a failure: it gives the current time.
  if (t.empty()) return Now();
  const auto falha = [&]() -> Exception {
    return Exception("'" + pTexto + "' não é uma data e hora válida");
  };
  const auto parte = [&](size_t pInicio, size_t pTamanho) {
    // A text too short for a part raises rather than reading past its end, so a date with no time
    // part fails at the hour.
    if (t.size() < pInicio + pTamanho) throw falha();
    int v = 0;
    for (size_t i = pInicio; i < pInicio + pTamanho; ++i) {
      if (t[i] < '0' || t[i] > '9') throw falha();
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  TDateTimeParts partes;
  partes.Year = parte(0, 4);
  partes.Month = parte(5, 2);
  partes.Day = parte(8, 2);
  partes.Hour = parte(11, 2);
  partes.Minute = parte(14, 2);
  // The digit reader accepts any two digits, so this check is what rejects values such as month
  // 13, day 31 of a short month, hour 24 or minute 60.
  if (!IsValidDate(partes.Year, partes.Month, partes.Day) || partes.Hour > 23 || partes.Minute > 59)
    throw falha();
  return EncodeDateTime(partes);
}

std::string TMagentoSoap::GetUF(const std::string& pNomeEstado) {
  // Names are matched whole and exactly after trimming and upper-casing, so row order does not
  // matter. A name spelt without its accents, or an abbreviation, finds nothing and yields an
  // empty state.
  static constexpr std::pair<std::string_view, const char*> ESTADOS[] = {
      {"ACRE", "AC"},
      {"ALAGOAS", "AL"},
      {"AMAZONAS", "AM"},
      {"AMAPÁ", "AP"},
      {"BAHIA", "BA"},
      {"CEARÁ", "CE"},
      {"DISTRITO FEDERAL", "DF"},
      {"ESPÍRITO SANTO", "ES"},
      {"GOIÁS", "GO"},
      {"MARANHÃO", "MA"},
      {"MINAS GERAIS", "MG"},
      {"MATO GROSSO DO SUL", "MS"},
      {"MATO GROSSO", "MT"},
      {"PARÁ", "PA"},
      {"PARAÍBA", "PB"},
      {"PERNAMBUCO", "PE"},
      {"PIAUÍ", "PI"},
      {"PARANÁ", "PR"},
      {"RIO DE JANEIRO", "RJ"},
      {"RIO GRANDE DO NORTE", "RN"},
      {"RONDÔNIA", "RO"},
      {"RORAIMA", "RR"},
      {"RIO GRANDE DO SUL", "RS"},
      {"SANTA CATARINA", "SC"},
      {"SERGIPE", "SE"},
      {"SÃO PAULO", "SP"},
      {"TOCANTINS", "TO"},
  };
  const std::string nome = UpperCaseUtf8(SemBrancos(pNomeEstado));
  for (const auto& [estado, uf] : ESTADOS)
    if (nome == estado) return uf;
  return {};
}

// --- the order download of stores 3 and 4 -------------------------------------------------

struct TMagentoSoap::TBaixaPedidos {
  TBaixaPedidos(TMagentoSoap& pLoja, int pIDTarefa);

  // Meant for one call per object: it reads store 7's parameters first, then each listed order.
  // FNumero and the prepared commands are reused from order to order.
  std::unique_ptr<TList<TPedido>> Executar();

private:
  void Entrada(const TSoapValor& pEntrada, TList<TPedido>& pLista);
  bool JaNoSistema(const std::string& pNumero);
  std::unique_ptr<TPedido> Pedido(const TSoapValor& pEntrada, const TSoapValor& pVenda);
  void Cliente(TCliente& pCliente, const TSoapValor& pEntrada, const TSoapValor& pVenda);
  void Enderecos(TCliente& pCliente, const TSoapValor& pVenda);
  void Item(TPedido& pPedido, const TSoapValor& pItem);
  // Store 7: the parameters of operation 2, its order, addresses and items.
  void ParametrosDaBaixa();
  std::unique_ptr<TPedido> PedidoBr(const TSoapValor& pEntrada, const TSoapValor& pVenda);
  void CabecalhoBr(TPedido& pPedido, const TSoapValor& pVenda);
  void EnderecoBr(TCliente& pCliente, const TSoapValor& pVenda, bool pEntrega);
  void ItemBr(TPedido& pPedido, const TSoapValor& pItem);
  // The order's item of pProduto, new or joined: quantities and discounts add and the unit
  // price is the mean weighted by quantity.
  TItemPedido& Juntar(TPedido& pPedido, const TProdutoLoja& pProduto, double pQtd, double pBruto,
                      double pDesconto);
  std::optional<TProdutoLoja> ProdutoDe(TDBCommand& pComando);
  std::optional<TPeca> PecaPorId(int32_t pId);

  TMagentoSoap& Loja;
  const int IDTarefa;
  const bool Pecas;  // store 3 with the company's batch switch on
  // True for store 4. Store 3 keeps the street text the shop sent, even when the postal-code
  // lookup fills in the rest of the address.
  const bool LogradouroDoCep;
  std::string FNumero;  // the increment_id of the order being read
  // Store 7's operation-2 parameters.
  bool FPorReferencia = false;  // PESQUISAR_POR "PROREF": items by SKU
  // Store 7's status filter, passed to salesOrderList exactly as stored, untrimmed.
  std::string FStatusDownload;
  // After ParametrosDaBaixa it is 1 or 2. With 2, the shipping address's name replaces the
  // customer's name (see EnderecoBr).
  int FNomeDoCliente = 0;
  // Each query text is prepared once in the constructor and only its parameters change per order
  // or item.
  TDBCommand Duplicado, ProdutoPorId, Peca, ProdutoPorCodigo, ProdutoPorRef, RefLoja;
};

namespace {

bool ControleDeLote(TDBConnection& pERP, int pLoja) {
  // Only store 3 can use pieces. For it, the switch is on when the first CadEmp row's CONTR_LOTE,
  // trimmed, equals 'S'; an empty table means off.
  if (pLoja != LOJA_COM_PECAS) return false;
  TDBCommand cmd(&pERP);
  cmd.SetCommandText("Select CONTR_LOTE From CadEmp");
  const TDataPacket dados = cmd.ExecuteReader();
  return !dados.Rows.empty() && SemBrancos(dados.Rows[0][0].AsString()) == "S";
}

// Every product query appends a join that aliases PRODUTO_LOJA as A, so these columns resolve and
// ProdutoDe can read them by name.
constexpr const char* COLUNAS_PRODUTO =
    "Select P.PROCOD, P.PROREF, P.PRONOME, A.AQ_LOJAVIRTUAL_CODIGO, "
    "A.AQ_LOJAVIRTUAL_CODIGO_STRING From CadPro P ";

}  // namespace

// Pecas and LogradouroDoCep are fixed for the whole run from the store code, and all six commands
// use the ERP connection.
TMagentoSoap::TBaixaPedidos::TBaixaPedidos(TMagentoSoap& pLoja, int pIDTarefa)
    : Loja(pLoja),
      IDTarefa(pIDTarefa),
      Pecas(ControleDeLote(pLoja.FConnectionVORN, pLoja.CodigoLoja)),
      // Store 4 takes the street of the postal-code lookup, store 3 the shop's own.
      LogradouroDoCep(pLoja.CodigoLoja != LOJA_COM_PECAS),
      Duplicado(&pLoja.FConnectionVORN),
      ProdutoPorId(&pLoja.FConnectionVORN),
      Peca(&pLoja.FConnectionVORN),
      ProdutoPorCodigo(&pLoja.FConnectionVORN),
      ProdutoPorRef(&pLoja.FConnectionVORN),
      RefLoja(&pLoja.FConnectionVORN) {
  // Store 7's orders carry the increment_id as PedCli; stores 3 and 4 set none, so the
  // importer's own key finds what they imported.
  Duplicado.SetCommandText(
      "Select first 1 PEDNUM From PedRes Where PEDCLI = :NUMERO or (B5_LOJAVIRTUAL_NUMERO = "
      ":NUMERO and (coalesce(B5_AK_ID, 0) <= 0 or B5_AK_ID = :AK_ID))");
  // No part of the system writes the integer store code, only its text.
  ProdutoPorId.SetCommandText(std::string(COLUNAS_PRODUTO) +
                              "Join PRODUTO_LOJA A on A.AQ_PROCOD = P.PROCOD and A.AQ_AK_ID = "
                              ":LOJA Where A.AQ_LOJAVIRTUAL_CODIGO = :ID or "
                              "A.AQ_LOJAVIRTUAL_CODIGO_STRING = :TEXTO Order by P.PROCOD");
  // A piece is the batch row whose H7_LOJA_ID is the shop's product id, and it counts only while
  // its product is linked to this store.
  Peca.SetCommandText(
      "Select L.PROCOD, L.QTDE, L.LOTE, L.DTVALID, L.DTFABRIC From ProLote L Join CadPro P on "
      "P.PROCOD = L.PROCOD Join PRODUTO_LOJA A on A.AQ_PROCOD = P.PROCOD and A.AQ_AK_ID = :LOJA "
      "Where L.H7_LOJA_ID = :ID");
  // A left join: a product found by its ERP code comes back even without a link to this store, its
  // store codes then empty.
  ProdutoPorCodigo.SetCommandText(std::string(COLUNAS_PRODUTO) +
                                  "Left Join PRODUTO_LOJA A on A.AQ_PROCOD = P.PROCOD and "
                                  "A.AQ_AK_ID = :LOJA Where P.PROCOD = :PROCOD");
  ProdutoPorRef.SetCommandText(std::string(COLUNAS_PRODUTO) +
                               "Join PRODUTO_LOJA A on A.AQ_PROCOD = P.PROCOD and A.AQ_AK_ID = "
                               ":LOJA Where P.PROREF = :REF Order by P.PROCOD");
  // The fallback mapping ItemBr uses when a SKU or an id is not found on PRODUTO_LOJA; only its
  // first row counts.
  RefLoja.SetCommandText(
      "Select first 1 P7_PROCOD From CADPRO_REF_LOJA Where P7_REF_LOJA_VIRTUAL = :REF");
}

void TMagentoSoap::TBaixaPedidos::ParametrosDaBaixa() {
  TDBCommand cmd(&Loja.FConnectionLojaVirtual);
  cmd.SetCommandText("Select PARVALUE, PARNAME FROM PARAMETROS_OPERACAO WHERE IDOPERACAO = 2");
  const TDataPacket linhas = cmd.ExecuteReader();
  std::string nomeDoCliente;
  for (const auto& linha : linhas.Rows) {
    const std::string nome = UpperCaseUtf8(SemBrancos(linha[1].AsString()));
    // A null value reads as empty, so an unset NOME_DO_CLIENTE falls to 0 and raises below.
    const std::string valor = linha[0].IsNull() ? std::string() : linha[0].AsString();
    // Any PESQUISAR_POR other than PROREF, after trimming and upper-casing, leaves items looked up
    // by product id.
    if (nome == "PESQUISAR_POR")
      FPorReferencia = UpperCaseUtf8(SemBrancos(valor)) == "PROREF";
    else if (nome == "STATUS_DOWNLOAD")
      FStatusDownload = valor;
    else if (nome == "NOME_DO_CLIENTE")
      nomeDoCliente = valor;
  }
  // Only 1 and 2 pass. A missing, blank or non-numeric value becomes 0 and stops the download
  // before any order is read.
  FNomeDoCliente = InteiroSemBrancos(nomeDoCliente).value_or(0);
  if (FNomeDoCliente != 1 && FNomeDoCliente != 2)
    throw Exception("Os valores aceitos para o parametro NOME_DO_CLIENTE são [1, 2]");
}

std::unique_ptr<TList<TPedido>> TMagentoSoap::TBaixaPedidos::Executar() {
  // Store 7 must read its parameters before the filter is built, because the filter's status is
  // one of them.
  if (Loja.CodigoLoja == LOJA_BR) ParametrosDaBaixa();
  auto lista = std::make_unique<TList<TPedido>>();
  // The filter takes the shape filters.filter[0] = {key: status, value: the store's status}, an
  // associative array of one entity.
  TSoapValor filtro = TSoapValor::Estrutura("typens:associativeEntity");
  // The shop compares status codes without regard to case.
  const std::string status = Loja.CodigoLoja == LOJA_BR          ? FStatusDownload
                             : Loja.CodigoLoja == LOJA_COM_PECAS ? "processing"
                                                                 : "Processing";
  filtro.Membro("key", TSoapValor::Texto("status")).Membro("value", TSoapValor::Texto(status));
  TSoapValor filtroLista = TSoapValor::Lista("typens:associativeArray", "typens:associativeEntity");
  filtroLista.Item(std::move(filtro));
  TSoapValor filtros = TSoapValor::Estrutura("typens:filters");
  filtros.Membro("filter", std::move(filtroLista));
  TSoapValor entradas;
  try {
    entradas = Loja.ChamarNaSessao("salesOrderList", {{"filters", std::move(filtros)}}).Retorno();
  } catch (const std::exception& e) {
    // Only a failure of the list call ends the whole run; any failure after it concerns a single
    // order.
    throw Exception(std::string("Erro ao executar a funçao SalesOrderList: ") + e.what());
  }
  for (const auto& [nome, entrada] : entradas.Filhos()) {
    PararSeSolicitado();
    try {
      Entrada(entrada, *lista);
    } catch (const std::exception& e) {
      // One order's bad data drops that order alone.
      Loja.Log(IDTarefa, false, e.what());
      // The rethrow stops a stop request that surfaces inside an order from being logged as that
      // order's failure and skipped.
      if (StopRequested()) throw;
    }
  }
  return lista;
}

bool TMagentoSoap::TBaixaPedidos::JaNoSistema(const std::string& pNumero) {
  // With AK_ID, an order imported under store 4 does not block the same number for store 3. Rows
  // with no store id, or a non-positive one, block the number for every store.
  Duplicado.SetParam("NUMERO", pNumero);
  Duplicado.SetParam("AK_ID", Loja.CodigoLoja);
  return !Duplicado.ExecuteReader().Rows.empty();
}

void TMagentoSoap::TBaixaPedidos::Entrada(const TSoapValor& pEntrada, TList<TPedido>& pLista) {
  // Set first, so every later failure of this order raised through FalhaDeCampo names it.
  FNumero = SemBrancos(Texto(pEntrada, "increment_id"));
  if (JaNoSistema(FNumero)) {
    Loja.Log(IDTarefa, false,
             "Pedido Número Loja Virtual = " + FNumero + " Já se encontra no Sistema");
    return;
  }
  // A failed lookup only logs and skips the order. A missing items list below raises instead, and
  // Executar logs it.
  TSoapValor venda;
  try {
    venda =
        Loja.ChamarNaSessao("salesOrderInfo", {{"orderIncrementId", TSoapValor::Texto(FNumero)}})
            .Retorno();
  } catch (const std::exception& e) {
    Loja.Log(IDTarefa, false,
             "Erro ao buscar dados da venda " + FNumero + " no WebService: " + e.what());
    return;
  }
  const TSoapValor* itens = venda.Campo("items");
  if (!itens) throw Exception("Pedido " + FNumero + ": a venda não traz a lista de itens (items)");
  // Not invoiced yet: offered again on a later run.
  const bool faturado = std::any_of(itens->Filhos().begin(), itens->Filhos().end(), [&](auto& i) {
    // One line with an invoiced quantity above zero is enough to accept the whole order; only such
    // lines become items.
    return Numero(i.second, "qty_invoiced", FNumero) > 0;
  });
  if (!faturado) return;
  pLista.push_back(Loja.CodigoLoja == LOJA_BR ? PedidoBr(pEntrada, venda)
                                              : Pedido(pEntrada, venda));
}

std::unique_ptr<TPedido> TMagentoSoap::TBaixaPedidos::Pedido(const TSoapValor& pEntrada,
                                                             const TSoapValor& pVenda) {
  auto p = std::make_unique<TPedido>();
  p->B5_AK_ID = Loja.CodigoLoja;
  // The increment_id must be a whole number: '100000123' becomes NumSite 100000123, and a
  // non-numeric one drops the order.
  p->NumSite = Inteiro(FNumero, "increment_id", FNumero);
  p->NumeroDoPedidoNaLoja = FNumero;
  p->ValorImpostos = Numero(pVenda, "tax_amount", FNumero);
  p->ValorTotal = Numero(pVenda, "grand_total", FNumero);
  p->ValorFrete = Numero(pVenda, "shipping_amount", FNumero);
  p->ValorDesconto = Numero(pVenda, "discount_amount", FNumero);
  p->Email = Texto(pVenda, "customer_email");
  p->Data = DataHora(Texto(pVenda, "created_at"), "created_at", FNumero);
  // Stores 3 and 4 take no payment terms from the shop.
  p->FormaPagamento = "A VISTA";

  Cliente(*p->Cliente, pEntrada, pVenda);
  Enderecos(*p->Cliente, pVenda);

  for (const auto& [nome, item] : pVenda.Campo("items")->Filhos())
    if (Numero(item, "qty_invoiced", FNumero) > 0) Item(*p, item);
  return p;
}

void TMagentoSoap::TBaixaPedidos::Cliente(TCliente& pCliente, const TSoapValor& pEntrada,
                                          const TSoapValor& pVenda) {
  const bool br = Loja.CodigoLoja == LOJA_BR;
  const std::string idEntrada = SemBrancos(Texto(pEntrada, "customer_id"));
  TSoapValor info;
  // Store 7 decides by the order's own customer_id: when it is blank, no customer service call is
  // made and the order supplies the fields.
  if (br && SemBrancos(Texto(pVenda, "customer_id")).empty()) {
    // Store 7's guest: the customer record is made from the order itself.
    const std::string cpf = Texto(pVenda, "customer_cpf");
    info = TSoapValor::Estrutura("typens:customerCustomerEntity");
    info.Membro("email", TSoapValor::Texto(Texto(pVenda, "customer_email")))
        .Membro("firstname", TSoapValor::Texto(Texto(pVenda, "customer_firstname")))
        .Membro("lastname", TSoapValor::Texto(Texto(pVenda, "customer_lastname")))
        .Membro("taxvat",
                TSoapValor::Texto(!SemBrancos(cpf).empty() ? cpf : Texto(pVenda, "customer_cnpj")));
  } else {
    // A guest order of stores 3 and 4 fails here, as the shop gives no tax number for it.
    const int32_t idVenda = Inteiro32(Texto(pVenda, "customer_id"), "customer_id", FNumero);
    TSoapValor atributos = TSoapValor::Lista("typens:ArrayOfString", "xsd:string");
    for (const char* a : {"firstname", "middlename", "lastname", "email", "dob", "taxvat"})
      atributos.Item(TSoapValor::Texto(a));
    // Exactly these six attributes are requested. The guest struct above uses the same member
    // names, so both paths are read by the code below.
    info =
        Loja.ChamarNaSessao("customerCustomerInfo", {{"customerId", TSoapValor::Inteiro(idVenda)},
                                                     {"attributes", std::move(atributos)}})
            .Retorno();
    // The ID comes from the list entry's customer_id, while the lookup above used the order's
    // customer_id.
    pCliente.SetID(Inteiro32(idEntrada, "customer_id", FNumero));
  }

  const std::string nome = Texto(info, "firstname"), meio = Texto(info, "middlename"),
                    sobrenome = Texto(info, "lastname");
  // Only non-blank parts are joined: a first name, a blank middle name and a last name give 'first
  // last' with one space. The fantasy name is the first name alone.
  std::string completo = nome;
  if (!SemBrancos(meio).empty()) completo += " " + meio;
  if (!SemBrancos(sobrenome).empty()) completo += " " + sobrenome;
  pCliente.SetNome(completo);
  pCliente.SetNomeFantasia(nome);
  pCliente.SetEmail(Texto(info, "email"));
  const std::string nascimento = Texto(info, "dob");
  if (!SemBrancos(nascimento).empty())
    pCliente.SetDataNascimento(DataHora(nascimento, "dob", FNumero));

  std::string documento = SemBrancos(Texto(info, "taxvat"));
  // Store 7 alone falls back to the list entry's customer_taxvat.
  if (br && documento.empty()) documento = SemBrancos(Texto(pEntrada, "customer_taxvat"));
  if (documento.empty())
    throw Exception("Cliente " + idEntrada + " - " + nome + " " + sobrenome +
                    " sem CPF/CNPJ Preenchido!");
  const std::string digitos = SomenteNumero(documento);
  // Punctuation is stripped and only an 11-digit result is a CPF; any other length, 14 or not, is
  // stored as a CNPJ.
  if (digitos.size() == 11)
    pCliente.SetCPF(digitos);
  else
    pCliente.SetCNPJ(digitos);
}

void TMagentoSoap::TBaixaPedidos::Enderecos(TCliente& pCliente, const TSoapValor& pVenda) {
  // Without a postal code the state comes from the region's name: region_id is the shop's
  // own number, which the importer would take for a state code.
  if (const TSoapValor* a = Entidade(pVenda, "billing_address");
      a && !SemBrancos(Texto(pVenda, "billing_address_id")).empty()) {
    // The phone is taken from the billing address only.
    pCliente.SetTelefone(Texto(*a, "telephone"));
    const std::string cep = SemBrancos(Texto(*a, "postcode"));
    if (!cep.empty()) {
      pCliente.SetCep(cep);
      // With a postal code, the district, state and city come from the lookup, not from the shop's
      // own fields.
      const std::unique_ptr<TEndereco> e = ConsultaCep(cep);
      pCliente.SetBairro(e->Bairro);
      pCliente.SetUF(e->Uf);
      pCliente.SetCidade(e->CidadeNome);
      pCliente.SetEndereco(LogradouroDoCep ? e->Logradouro : Texto(*a, "street"));
    } else {
      // Without a postal code, no district is set at all.
      pCliente.SetEndereco(Texto(*a, "street"));
      pCliente.SetCidade(Texto(*a, "city"));
      pCliente.SetUF(GetUF(Texto(*a, "region")));
    }
  }
  // The delivery address follows the same rules as billing but carries no phone.
  if (const TSoapValor* a = Entidade(pVenda, "shipping_address");
      a && !SemBrancos(Texto(pVenda, "shipping_address_id")).empty()) {
    const std::string cep = SemBrancos(Texto(*a, "postcode"));
    if (!cep.empty()) {
      pCliente.SetEntCep(cep);
      const std::unique_ptr<TEndereco> e = ConsultaCep(cep);
      pCliente.SetEntBairro(e->Bairro);
      pCliente.SetEntUF(e->Uf);
      pCliente.SetEntCidade(e->CidadeNome);
      pCliente.SetEntEndereco(LogradouroDoCep ? e->Logradouro : Texto(*a, "street"));
    } else {
      pCliente.SetEntEndereco(Texto(*a, "street"));
      pCliente.SetEntCidade(Texto(*a, "city"));
      pCliente.SetEntUF(GetUF(Texto(*a, "region")));
    }
  }
}

std::optional<TProdutoLoja> TMagentoSoap::TBaixaPedidos::ProdutoDe(TDBCommand& pComando) {
  // LOJA is set here for every command passed in, so callers set only their own keys.
  pComando.SetParam("LOJA", Loja.CodigoLoja);
  const TDataPacket dados = pComando.ExecuteReader();
  // Only the first row counts. The queries that can match several rows order by PROCOD, so the
  // lowest code wins.
  if (dados.Rows.empty()) return std::nullopt;
  TProdutoLoja p;
  p.ProCod = dados.Value(0, "PROCOD").AsInteger();
  p.ProRef = dados.Value(0, "PROREF").AsString();
  p.ProNome = dados.Value(0, "PRONOME").AsString();
  const Variant& codigo = dados.Value(0, "AQ_LOJAVIRTUAL_CODIGO");
  p.CodigoLojaVirtualString = dados.Value(0, "AQ_LOJAVIRTUAL_CODIGO_STRING").AsString();
  // The text code stands in while the integer one is empty (see IdNaLoja).
  p.CodigoLojaVirtual = codigo.IsNull() ? 0 : codigo.AsInteger();
  // Example: an integer code that is null and a text code of '57' give 57; a text of 'abc' or '0'
  // leaves 0.
  if (p.CodigoLojaVirtual == 0) {
    const std::optional<int32_t> texto = InteiroSemBrancos(p.CodigoLojaVirtualString);
    if (texto && *texto > 0) p.CodigoLojaVirtual = *texto;
  }
  return p;
}

std::optional<TPeca> TMagentoSoap::TBaixaPedidos::PecaPorId(int32_t pId) {
  Peca.SetParam("LOJA", Loja.CodigoLoja);
  Peca.SetParam("ID", pId);
  const TDataPacket dados = Peca.ExecuteReader();
  if (dados.Rows.empty()) return std::nullopt;
  // A null date becomes an empty TDate rather than raising.
  const auto data = [&](const char* pColuna) {
    const Variant& v = dados.Value(0, pColuna);
    return v.IsNull() ? TDate() : v.AsDateTime();
  };
  TPeca peca;
  peca.ProCod = dados.Value(0, "PROCOD").AsInteger();
  peca.QTDE = dados.Value(0, "QTDE").IsNull() ? 0 : dados.Value(0, "QTDE").AsFloat();
  peca.Lote = dados.Value(0, "LOTE").AsString();
  peca.Validade = data("DTVALID");
  peca.Fabricacao = data("DTFABRIC");
  return peca;
}

void TMagentoSoap::TBaixaPedidos::Item(TPedido& pPedido, const TSoapValor& pItem) {
  const std::string productId = SemBrancos(Texto(pItem, "product_id"));
  // The position is one past the items already held, and a line that later joins an existing item
  // does not add a new one.
  ChaveDoItem(productId, static_cast<int>(pPedido.Itens->Items.size()) + 1, Texto(pItem, "name"));
  // Empty when product_id is not a whole number. The id query then binds null so only the text
  // code can match, and no piece is tried.
  const std::optional<int32_t> id = InteiroSemBrancos(productId);
  const std::string naoExiste = "Product_ID = " + productId + " Nao existe na base de dados!";
  const double qtdFaturada = Numero(pItem, "qty_invoiced", FNumero);
  const double preco = Numero(pItem, "base_price", FNumero);
  const double desconto = Numero(pItem, "discount_amount", FNumero);

  // 1. to 3. The product by its store id, else (store 3 with batches) the piece of a batch.
  ProdutoPorId.SetParam("ID", id ? Variant(*id) : Variant());
  ProdutoPorId.SetParam("TEXTO", productId);
  std::optional<TProdutoLoja> produto = ProdutoDe(ProdutoPorId);
  std::optional<TPeca> peca;
  if (!produto) {
    // A piece needs store 3's batch switch and a numeric id; otherwise the unknown product raises
    // and drops the order.
    if (!Pecas || !id) throw Exception(naoExiste);
    peca = PecaPorId(*id);
    if (!peca) throw Exception(naoExiste);
    const std::string sku = Texto(pItem, "sku");
    // The ERP code is the SKU's text before the first '|': '1234|A' gives 1234, and a SKU with no
    // '|' is taken whole.
    const std::string codigo = sku.substr(0, sku.find('|'));
    const std::optional<int32_t> proCod = InteiroSemBrancos(codigo);
    if (proCod) {
      ProdutoPorCodigo.SetParam("PROCOD", *proCod);
      produto = ProdutoDe(ProdutoPorCodigo);
    }
    if (!produto) throw Exception("Produto código interno " + codigo + "Não localizado");
    // Checked before the price is divided by it.
    if (peca->QTDE <= 0)
      throw Exception("Lote " + peca->Lote + " do produto " + std::to_string(peca->ProCod) +
                      " não tem saldo!");
  }

  // 4. to 6. A later line or piece of a product already on the order joins its item.
  const double qtd = peca ? peca->QTDE : qtdFaturada;
  // Example: a piece of 2.5 at base_price 50 adds 50 gross, a unit price of 20. An ordinary line
  // of 3 at 10 adds 30.
  const double bruto = peca ? preco : qtdFaturada * preco;  // a piece's price is for all of it
  TItemPedido* item = &Juntar(pPedido, *produto, qtd, bruto, desconto);

  // 7. The batches: one per piece, unlinked from its grouped product as soon as it is read;
  // store 3's other lines under batch "N"; store 4 none.
  if (peca) {
    TLote lote;
    lote.ProCod = peca->ProCod;
    lote.QTDE = peca->QTDE;
    lote.Lote = peca->Lote;
    lote.Validade = peca->Validade;
    lote.Fabricacao = peca->Fabricacao;
    item->Lotes->push_back(lote);
    // Uses the store code of the item that took in the piece, and the piece's own id as read from
    // the order line.
    Loja.catalogProductLinkRemove(item->Produto->CodigoLojaVirtual, *id);
  } else if (Loja.CodigoLoja == LOJA_COM_PECAS) {
    // Store 3's ordinary lines share one 'N' batch per product: lines of 3 and 2 give a single 'N'
    // batch of 5.
    auto n = std::find_if(item->Lotes->begin(), item->Lotes->end(), [&](const TLote& l) {
      return l.Lote == "N" && l.ProCod == produto->ProCod;
    });
    if (n != item->Lotes->end()) {
      n->QTDE += qtd;
    } else {
      TLote lote;
      lote.ProCod = produto->ProCod;
      lote.Lote = "N";
      lote.QTDE = qtd;
      item->Lotes->push_back(lote);
    }
  }
}

TItemPedido& TMagentoSoap::TBaixaPedidos::Juntar(TPedido& pPedido, const TProdutoLoja& pProduto,
                                                 double pQtd, double pBruto, double pDesconto) {
  for (const auto& i : pPedido.Itens->Items)
    if (i->Produto->ProCod == pProduto.ProCod) {
      // Example: 2 at 10 joined by 3 with a gross of 45 gives QTD 5 and a unit price of (20 + 45)
      // / 5 = 13. The discounts simply add.
      const double anterior = i->QTD * i->ValorUnitario;
      i->QTD += pQtd;
      i->ValorUnitario = (anterior + pBruto) / i->QTD;
      i->ValorDesconto += pDesconto;
      return *i;
    }
  auto novo = std::make_unique<TItemPedido>();
  novo->Produto->SetProCod(pProduto.ProCod);
  novo->Produto->SetProRef(pProduto.ProRef);
  novo->Produto->SetCodigoLojaVirtual(pProduto.CodigoLojaVirtual);
  novo->Produto->SetCodigoLojaVirtualString(pProduto.CodigoLojaVirtualString);
  novo->Produto->SetProNome(pProduto.ProNome);
  novo->QTD = pQtd;
  novo->ValorUnitario = pBruto / pQtd;
  novo->ValorDesconto = pDesconto;
  // The reference is taken before the move empties novo. The item itself stays in place, owned by
  // the list.
  TItemPedido& item = *novo;
  pPedido.Itens->Add(std::move(novo));
  return item;
}

// --- the order download of store 7 --------------------------------------------------------

std::unique_ptr<TPedido> TMagentoSoap::TBaixaPedidos::PedidoBr(const TSoapValor& pEntrada,
                                                               const TSoapValor& pVenda) {
  auto p = std::make_unique<TPedido>();
  p->B5_AK_ID = LOJA_BR;
  // Each section names itself in the failure, so the log tells which part of the order failed.
  const auto secao = [&](const char* pPrefixo, const auto& pPasso) {
    try {
      pPasso();
    } catch (const std::exception& e) {
      throw Exception("Pedido no site " + std::to_string(p->NumSite) + ": " + pPrefixo + e.what());
    }
  };
  secao("[Cabeçalho do Pedido] --> ", [&] { CabecalhoBr(*p, pVenda); });
  secao("[Pega dados do Cliente] --> ", [&] { Cliente(*p->Cliente, pEntrada, pVenda); });
  secao("[Endereço de Faturamento] --> ", [&] { EnderecoBr(*p->Cliente, pVenda, false); });
  // Runs after the customer section, so under NOME_DO_CLIENTE 2 the shipping name overwrites the
  // name Cliente built.
  secao("[Endereço de Entrega] --> ", [&] { EnderecoBr(*p->Cliente, pVenda, true); });
  secao("[Itens] --> ", [&] {
    // Lines with no invoiced quantity, or with a price that is zero, negative or unreadable, are
    // skipped. ItemBr then reads the price again with Numero.
    for (const auto& [nome, item] : pVenda.Campo("items")->Filhos())
      if (Numero(item, "qty_invoiced", FNumero) > 0 && NumeroOuZero(item, "base_price") > 0)
        ItemBr(*p, item);
  });
  return p;
}

void TMagentoSoap::TBaixaPedidos::CabecalhoBr(TPedido& pPedido, const TSoapValor& pVenda) {
  pPedido.NumSite = Inteiro(FNumero, "increment_id", FNumero);
  pPedido.NumeroDoPedidoNaLoja = FNumero;
  pPedido.SetPedCli(FNumero);
  pPedido.ValorImpostos = NumeroOuZero(pVenda, "tax_amount");
  pPedido.ValorTotal = NumeroOuZero(pVenda, "grand_total");
  pPedido.ValorFrete = NumeroOuZero(pVenda, "shipping_amount");
  // The discount is kept as its absolute value, whatever sign the shop sends.
  pPedido.ValorDesconto = std::fabs(NumeroOuZero(pVenda, "discount_amount"));
  pPedido.Email = Texto(pVenda, "customer_email");
  pPedido.Data = DataHora(Texto(pVenda, "created_at"), "created_at", FNumero);

  std::string transportadora = SemBrancos(Texto(pVenda, "shipping_method"));
  if (transportadora.empty()) transportadora = SemBrancos(Texto(pVenda, "shipping_description"));
  std::string minusculo = transportadora;
  std::transform(minusculo.begin(), minusculo.end(), minusculo.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Case is ignored: any method containing matrixrate, such as 'MatrixRate_2', is stored as plain
  // 'matrixrate'.
  if (minusculo.find("matrixrate") != std::string::npos) transportadora = "matrixrate";
  pPedido.Transportadora = transportadora;

  const TSoapValor* pagamento = Entidade(pVenda, "payment");
  // An order without a payment entity is read through this empty one, so its method, card type and
  // installments come back empty.
  const TSoapValor vazio = TSoapValor::Estrutura("typens:salesOrderPaymentEntity");
  const TSoapValor& pg = pagamento ? *pagamento : vazio;
  const std::string metodo = UpperCaseUtf8(SemBrancos(Texto(pg, "method")));
  std::string carteira = UpperCaseUtf8(SemBrancos(Texto(pg, "cc_type")));
  if (carteira.empty()) carteira = metodo;
  if (carteira == "DEPOSITO") carteira = "DEPÓSITO";
  pPedido.Carteira = carteira;
  const std::string parcelas = SemBrancos(Texto(pg, "cc_installments"));
  // '3' gives '3 PARCELAS' and '1' gives '1 PARCELA'. With no installments the method is used, and
  // 'A VISTA' only when the method is empty too.
  if (!parcelas.empty())
    pPedido.FormaPagamento = parcelas + " PARCELA" + (parcelas != "1" ? "S" : "");
  else
    pPedido.FormaPagamento = !metodo.empty() ? metodo : "A VISTA";
}

void TMagentoSoap::TBaixaPedidos::EnderecoBr(TCliente& pCliente, const TSoapValor& pVenda,
                                             bool pEntrega) {
  const TSoapValor* a = Entidade(pVenda, pEntrega ? "shipping_address" : "billing_address");
  // A missing entity or a blank address id leaves that address unset, with no error.
  if (!a ||
      SemBrancos(Texto(pVenda, pEntrega ? "shipping_address_id" : "billing_address_id")).empty())
    return;
  // Raises when the street has fewer than four lines; secao then names the address section in the
  // message.
  const std::vector<std::string> rua = LinhasDaRua(Texto(*a, "street"));
  if (!pEntrega) {
    pCliente.SetEndereco(rua[0]);
    pCliente.SetNrEnd(rua[1]);
    pCliente.SetComplemento(rua[2]);
    pCliente.SetBairro(rua[3]);
    pCliente.SetTelefone(Texto(*a, "telephone"));
    pCliente.SetCidade(SemBrancos(Texto(*a, "city")));
    pCliente.SetUF(GetUF(Texto(*a, "region")));
    pCliente.SetCep(Texto(*a, "postcode"));
    return;
  }
  pCliente.SetEntEndereco(rua[0]);
  pCliente.SetEntNR(rua[1]);
  pCliente.SetEntComplemento(rua[2]);
  pCliente.SetEntBairro(rua[3]);
  pCliente.SetEntCidade(Texto(*a, "city"));
  pCliente.SetEntUF(GetUF(Texto(*a, "region")));
  pCliente.SetEntCep(Texto(*a, "postcode"));
  if (FNomeDoCliente == 2)
    pCliente.SetNome(UpperCaseUtf8(SemBrancos(Texto(*a, "firstname")) + " " +
                                   SemBrancos(Texto(*a, "lastname"))));
}

void TMagentoSoap::TBaixaPedidos::ItemBr(TPedido& pPedido, const TSoapValor& pItem) {
  const std::string sku = Texto(pItem, "sku");
  const std::string productId = SemBrancos(Texto(pItem, "product_id"));
  const double qtd = Numero(pItem, "qty_invoiced", FNumero);
  const double preco = Numero(pItem, "base_price", FNumero);
  const double desconto = Numero(pItem, "discount_amount", FNumero);

  // Keyed by the SKU or by the product id, following PESQUISAR_POR.
  ChaveDoItem(FPorReferencia ? sku : productId, static_cast<int>(pPedido.Itens->Items.size()) + 1,
              Texto(pItem, "name"));
  std::optional<TProdutoLoja> produto;
  if (FPorReferencia) {
    ProdutoPorRef.SetParam("REF", sku);
    produto = ProdutoDe(ProdutoPorRef);
  } else {
    const std::optional<int32_t> id = InteiroSemBrancos(productId);
    ProdutoPorId.SetParam("ID", id ? Variant(*id) : Variant());
    ProdutoPorId.SetParam("TEXTO", productId);
    produto = ProdutoDe(ProdutoPorId);
  }
  if (!produto) {
    // The second mapping of the shop's SKUs and ids to ERP products.
    const std::string naoExiste =
        FPorReferencia ? "SKU (PROREF) = " + sku + " Não existe na base de dados!"
                       : "Product_ID = " + productId + " Nao existe na base de dados!";
    // The SKU is trimmed for this lookup, while ProdutoPorRef above used it as sent.
    RefLoja.SetParam("REF", FPorReferencia ? SemBrancos(sku) : productId);
    const TDataPacket ref = RefLoja.ExecuteReader();
    if (ref.Rows.empty() || ref.Rows[0][0].IsNull()) throw Exception(naoExiste);
    // ProdutoPorCodigo's left join lets a product with no link to this store still be found, its
    // store codes then zero and empty.
    ProdutoPorCodigo.SetParam("PROCOD", ref.Rows[0][0].AsInteger());
    produto = ProdutoDe(ProdutoPorCodigo);
    if (!produto) throw Exception(naoExiste);
  }
  // Store 7 has no pieces or batches: each line's gross is quantity times base_price.
  Juntar(pPedido, *produto, qtd, qtd * preco, desconto);
}

// --- the connector's entry points -------------------------------------------------------------

std::unique_ptr<TList<TPedido>> TMagentoSoap::getPedidos(int pIDTarefa) {
  // Each call builds a new downloader, so the commands and store 7's parameters are read again on
  // every run.
  if (CodigoLoja != 3 && CodigoLoja != 4 && CodigoLoja != LOJA_BR) Indisponivel("getPedidos");
  return TBaixaPedidos(*this, pIDTarefa).Executar();
}

void TMagentoSoap::MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                                       const std::string& Comentario) {
  // Zero and negative numbers raise before any call to the shop.
  if (pNumSite <= 0) throw Exception("Informe o número do pedido no Site");
  const std::string numero = std::to_string(pNumSite);
  // notify "true": the customer is told of the new status.
  const bool feito =
      ChamarNaSessao("salesOrderAddComment", {{"orderIncrementId", TSoapValor::Texto(numero)},
                                              {"status", TSoapValor::Texto(NovaSituacao)},
                                              {"comment", TSoapValor::Texto(Comentario)},
                                              {"notify", TSoapValor::Texto("true")}})
          .Retorno()
          .AsBoolean();
  // A false reply raises, naming the order and the status. A fault from the call itself passes
  // through unchanged.
  if (!feito)
    throw Exception("O sistema não conseguiu mudar a situação do pedido " + numero + " Para " +
                    NovaSituacao);
}
