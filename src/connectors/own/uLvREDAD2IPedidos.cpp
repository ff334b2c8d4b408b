// The REDAD2I order download, status by status, and the order status report.
#include <charconv>
#include <cmath>
#include <optional>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uParada.h"
#include "common/uUtf8.h"
#include "connectors/own/uLvREDAD2I.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uJsonUtil.h"
#include "model/uCliente.h"
#include "model/uFuncoesConsultas.h"
#include "model/uPedido.h"
#include "model/uProduto.h"

namespace {

using TJSON = TLvREDAD2I::TJSON;

constexpr const char* CRLF = "\r\n";

// Returns the member or a null pointer, so every caller treats a missing member and a pointer test
// as the same case.
const TJSON* Membro(const TJSON& pObjeto, const char* pNome) {
  return TJsonUtil::Campo(pObjeto, pNome);
}

// A member's text: a string's content, a number's digits, "" when missing or null.
std::string Texto(const TJSON& pObjeto, const char* pNome) {
  // Neither a missing member nor a JSON null raises, so required text fields must be checked by
  // the caller.
  const TJSON* v = Membro(pObjeto, pNome);
  if (!v || v->is_null()) return {};
  if (v->is_string()) return v->get<std::string>();
  // Values that are not strings, such as numbers, booleans or objects, come back as their JSON
  // text.
  return TJsonUtil::ToText(*v);
}

// A JSON number, or a string holding a "."-decimal number; "nan", "inf" and a number too
// large for a double are none.
std::optional<double> Numero(const TJSON* pValor) {
  if (!pValor) return std::nullopt;
  double v = 0;
  if (pValor->is_number()) {
    v = pValor->get<double>();
  } else {
    if (!pValor->is_string()) return std::nullopt;
    // The '+' is skipped by hand because std::from_chars accepts a leading '-' but not a '+'; a
    // lone "+" then parses nothing and is rejected.
    const std::string t = SemBrancos(pValor->get<std::string>());
    const char* inicio = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
    const auto [ptr, ec] =
        std::from_chars(inicio, t.data() + t.size(), v, std::chars_format::fixed);
    if (t.empty() || ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  }
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// For members that are required: a missing, null or non-numeric value raises with pMensagem
// instead of defaulting.
double NumeroOuFalha(const TJSON& pObjeto, const char* pNome, const std::string& pMensagem) {
  const std::optional<double> v = Numero(Membro(pObjeto, pNome));
  if (!v) throw Exception(pMensagem);
  return *v;
}

std::optional<int64_t> Inteiro(const std::string& pTexto) {
  const std::string t = SemBrancos(pTexto);
  int64_t v = 0;
  // Unlike Numero, no '+' is skipped, so "+5" is rejected; "12.0" stops at '.' and is rejected;
  // values beyond int64 set ec and give none.
  const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

// Characters 1 to 4, 6 and 7, 9 and 10 as year, month and day.
TDate DataDaIugu(const std::string& pTexto) {
  const auto parte = [&](size_t pInicio, size_t pTamanho) {
    // A text too short for the slice raises instead of reading past its end; the separator
    // characters at positions 5 and 8 are never checked.
    const std::optional<int64_t> v = pTexto.size() >= pInicio + pTamanho
                                         ? Inteiro(pTexto.substr(pInicio, pTamanho))
                                         : std::nullopt;
    if (!v) throw Exception("'" + pTexto + "' não é uma data válida");
    return static_cast<int>(*v);
  };
  const int a = parte(0, 4), m = parte(5, 2), d = parte(8, 2);
  // Slices that parse but name no calendar day, such as month 13, still raise here.
  if (!IsValidDate(a, m, d)) throw Exception("'" + pTexto + "' não é uma data válida");
  return EncodeDate(a, m, d);
}

// Whole cents of a cents member; raises with pMensagem when it is not a number.
int64_t Centavos(const TJSON& pObjeto, const char* pNome, const std::string& pMensagem) {
  const std::optional<double> v = Numero(Membro(pObjeto, pNome));
  // Beyond what a 64-bit count of cents holds, llround has no answer.
  if (!v || !(std::fabs(*v) < 9.0e18)) throw Exception(pMensagem);
  // llround rounds halves away from zero, so 1050.5 cents becomes 1051.
  return std::llround(*v);
}

}  // namespace

std::unique_ptr<TList<TPedido>> TLvREDAD2I::getPedidos(int pIDTarefa) {
  // 1.
  Trace("Inicio - getPedidos");
  auto lista = std::make_unique<TList<TPedido>>();
  // 2. Every ";" separates, so empty pieces are statuses too.
  std::vector<std::string> situacoes;
  // An empty setting yields no statuses, so no request is made and an empty list is returned;
  // "A;;B" gives "A", "" and "B", and "A;" gives "A" and "".
  if (!FSTATUS_DOWNLOAD.empty()) {
    size_t inicio = 0;
    for (;;) {
      const size_t fim = FSTATUS_DOWNLOAD.find(';', inicio);
      // When no ';' follows, fim is npos and substr takes the rest of the text.
      situacoes.push_back(FSTATUS_DOWNLOAD.substr(inicio, fim - inicio));
      if (fim == std::string::npos) break;
      inicio = fim + 1;
    }
  }
  // Both commands are prepared once per download and rebound for each order and item by
  // ConverteParaPedido.
  TDBCommand vendedor(&FConnectionVORN), produto(&FConnectionVORN);
  vendedor.SetCommandText("Select first 1 VenCod from CadVen where VenCod = :VENCOD");
  produto.SetCommandText(
      "Select ProCod, ProCusto, ProOri, ProNome from CadPro where PROCOD = :PROCOD");
  for (const std::string& situacao : situacoes) {
    PararSeSolicitado();
    TJSON corpo = TJSON::object();
    corpo["identificador"] = FIdentificador;
    corpo["status"] = situacao;
    const TJSON resposta = Post("integracao/pedido/baixar", corpo);
    // A status that is refused or has no orders is skipped; the remaining statuses are still
    // requested.
    if (!TrataResposta(resposta, pIDTarefa, TTrataRepostaTipo::rtPedido)) continue;
    const TJSON* success = Membro(resposta, "success");
    // Only a JSON boolean true passes; a string "true" or a missing member skips the status.
    if (!success || !success->is_boolean() || !success->get<bool>()) {
      Trace("Resposta sem success verdadeiro: os pedidos do status [" + situacao +
            "] não são lidos");
      continue;
    }
    const TJSON* data = Membro(resposta, "data");
    if (!data || !data->is_array())
      throw Exception("A resposta de integracao/pedido/baixar não traz a lista de pedidos em data");
    for (const TJSON& elemento : *data) {
      PararSeSolicitado();
      try {
        // A bad order is logged under the task and left out, and the rest of its status are still
        // converted.
        lista->push_back(ConverteParaPedido(elemento, vendedor, produto));
      } catch (const std::exception& e) {
        Log(pIDTarefa, false, e.what());
      }
    }
  }
  // 3.
  Trace("Fim - getPedidos");
  return lista;
}

std::unique_ptr<TPedido> TLvREDAD2I::ConverteParaPedido(const TJSON& pElemento,
                                                        TDBCommand& pVendedor,
                                                        TDBCommand& pProduto) {
  // 1.
  if (!pElemento.is_object())
    throw Exception("Erro ao converter JSON \"" + TJsonUtil::ToText(pElemento) + "\"");
  auto p = std::make_unique<TPedido>();
  p->B5_AK_ID = CodigoLoja;
  p->NumeroDoPedidoNaLoja = Texto(pElemento, "id");
  p->PrefixoLoja = "B2B";
  const std::string numero = Texto(pElemento, "numero");
  const std::optional<int64_t> numSite = Inteiro(numero);
  // A missing "numero" gives "" here and raises with an empty quote.
  if (!numSite) throw Exception("'" + numero + "' não é um valor inteiro válido");
  p->NumSite = *numSite;
  p->B5_OBSERVACAO = Texto(pElemento, "observacao");

  // 2. A code that is not a whole number is no salesperson of the ERP.
  const std::string vendedor = Texto(pElemento, "vendedorERPCodigo");
  if (!vendedor.empty()) {
    const std::optional<int64_t> codigo = Inteiro(vendedor);
    bool achou = false;
    // Codes outside the int32 range are never queried and count as not found.
    if (codigo && *codigo >= INT32_MIN && *codigo <= INT32_MAX) {
      pVendedor.SetParam("VENCOD", static_cast<int32_t>(*codigo));
      achou = !pVendedor.ExecuteReader().Rows.empty();
    }
    if (!achou) throw Exception("Vendedor [" + vendedor + "] não localizado");
    // The text is stored as received, while the lookup used the parsed whole number.
    p->VendedorID = vendedor;
  }

  // 3. to 5.
  const std::string compra = Texto(pElemento, "dataCompra");
  const size_t t = compra.find('T');
  // Only the part before 'T' is kept; without a 'T' an empty text is passed on.
  p->DataEnvio = DataAnoMesDia(t == std::string::npos ? std::string() : compra.substr(0, t));
  p->Data = dbDate(FConnectionVORN);
  // A missing or unreadable merchandise value becomes 0 instead of raising, unlike the discount
  // below.
  p->ValorTotal = Numero(Membro(pElemento, "valorMercadoria")).value_or(0);
  // Kept only when "pagamento" is missing or null; otherwise the line below overwrites it.
  p->FormaPagamento = Texto(pElemento, "condicaoDePagamento");

  // 6.
  if (const TJSON* pagamento = Membro(pElemento, "pagamento")) {
    std::string texto;
    try {
      texto = TJsonUtil::ToText(*pagamento);
    } catch (const std::exception& e) {
      throw Exception(std::string("Erro ao ler a TAG \"pagamento\" -> ") + e.what());
    }
    if (UpperAscii(texto) != "NULL") {
      if (!pagamento->is_object())
        throw Exception("Erro ao converter a TAG \"pagamento\" -> não é um objeto JSON -> " +
                        texto);
      // For example, "Cartao", "credito" and "3" give "Cartao credito 3X", which is upper-cased
      // later.
      p->FormaPagamento = Texto(*pagamento, "hubPagamento_Descricao") + " " +
                          Texto(*pagamento, "tipoPagamento") + " " +
                          Texto(*pagamento, "quantidadeParcelas") + "X";
    }
  }

  // 7. Amounts are summed in whole cents, then divided once.
  if (const TJSON* iugu = Membro(pElemento, "iuguResult")) {
    try {
      if (!iugu->is_null()) {
        if (!iugu->is_object()) throw Exception("não é um objeto JSON");
        // Without "financial_return_dates" the order simply gets no installments.
        if (const TJSON* datas = Membro(*iugu, "financial_return_dates")) {
          if (!datas->is_array())
            throw Exception("Erro ao ler a TAG \"financial_return_dates\" -> não é uma lista");
          // These flags come from the iugu object, but the amounts are read from each date entry,
          // so once a flag is set every entry must carry that member or the order raises.
          const bool taxas = Membro(*iugu, "taxes_cents") != nullptr;
          const bool checkout = Membro(*iugu, "checkout_taxes") != nullptr;
          for (const TJSON& d : *datas) {
            if (!d.is_object()) throw Exception("não é um objeto JSON");
            int64_t centavos =
                Centavos(d, "amount_cents", "Erro ao ler o campo \"amount_cents\" da IUGU");
            if (taxas)
              centavos += Centavos(d, "taxes_cents", "Erro ao ler o campo \"taxes_cents\" da IUGU");
            if (checkout)
              centavos +=
                  Centavos(d, "checkout_taxes", "Erro ao ler o campo \"checkout_taxes\" da IUGU");
            auto parcela = std::make_unique<TCNDLOJA>();
            // Example: amount_cents 1000 plus taxes_cents 250 gives 1250 cents, stored as 12.50.
            parcela->FU_VALOR_PARCELA = static_cast<double>(centavos) / 100.0;
            parcela->FU_DT_VCTO = DataDaIugu(Texto(d, "return_date"));
            p->ParcelasNaLoja->Add(std::move(parcela));
          }
        }
      }
    } catch (const std::exception& e) {
      // Every inner error, including the short "não é um objeto JSON", is raised again with the
      // tag name as a prefix.
      throw Exception(std::string("Erro ao ler a TAG \"iuguResult\" -> ") + e.what());
    }
  }

  // 8. and 9.
  p->FormaPagamento = UpperCaseUtf8(p->FormaPagamento);
  Trace("Pedido.FormaPagamento -> " + p->FormaPagamento);
  p->Carteira = Texto(pElemento, "formaDePagamento");
  p->PedCli = Texto(pElemento, "numeroPedidoCompra");

  // 10.
  const TJSON* cliente = Membro(pElemento, "cliente");
  if (!cliente || !cliente->is_object())
    throw Exception("Erro ao converter a TAG \"cliente\" -> não é um objeto JSON -> " +
                    (cliente ? TJsonUtil::ToText(*cliente) : std::string()));
  TCliente& c = *p->Cliente;
  const std::string documento = SomenteNumero(Texto(*cliente, "documento"));
  // Eleven digits after SomenteNumero mean a person; any other length, empty included, is stored
  // as a company document.
  if (documento.size() == 11) {
    c.SetCPF(documento);
    c.SetFisJur("F");
  } else {
    c.SetCNPJ(documento);
    c.SetFisJur("J");
  }
  c.SetNome(Texto(*cliente, "razaoSocial"));
  const std::string fantasia = Texto(*cliente, "nomeFantasia");
  // SetNome must come first, because the fallback reads c.Nome.
  c.SetNomeFantasia(fantasia.empty() ? c.Nome : fantasia);
  c.SetIE(Texto(*cliente, "inscricaoEstadual"));
  c.SetTelefone(Texto(*cliente, "telefone"));
  c.SetUF(Texto(*cliente, "uf"));
  // The delivery address repeats the billing fields one for one.
  c.SetEntUF(Texto(*cliente, "uf"));
  c.SetCidade(Texto(*cliente, "cidade"));
  c.SetEntCidade(Texto(*cliente, "cidade"));
  c.SetEndereco(Texto(*cliente, "logradouro"));
  c.SetEntEndereco(Texto(*cliente, "logradouro"));
  c.SetComplemento(Texto(*cliente, "complemento"));
  c.SetEntComplemento(Texto(*cliente, "complemento"));
  c.SetBairro(Texto(*cliente, "bairro"));
  c.SetEntBairro(Texto(*cliente, "bairro"));
  c.SetCep(SomenteNumero(Texto(*cliente, "cep")));
  c.SetEntCep(SomenteNumero(Texto(*cliente, "cep")));
  c.SetNrEnd(Texto(*cliente, "numeroEndereco"));
  c.SetEntNR(Texto(*cliente, "numeroEndereco"));

  // 11. and 12.
  p->ValorDesconto =
      NumeroOuFalha(pElemento, "valorDesconto", "Erro ao ler o campo valor do desconto do pedido");
  const TJSON* itens = Membro(pElemento, "itens");
  if (!itens || !itens->is_array())
    throw Exception("Erro ao ler a TAG \"itens\" -> não é uma lista");

  // 13. and 14.
  int32_t contador = 0;
  std::string faltando;
  for (const TJSON& i : *itens) {
    if (!i.is_object()) throw Exception("Erro ao converter JSON \"" + TJsonUtil::ToText(i) + "\"");
    const std::string codigo = Texto(i, "erpCodigo");
    const std::optional<int64_t> procod = Inteiro(codigo);
    TDataPacket linha;
    if (procod && *procod >= INT32_MIN && *procod <= INT32_MAX) {
      pProduto.SetParam("PROCOD", static_cast<int32_t>(*procod));
      linha = pProduto.ExecuteReader();
    }
    // Missing products are collected instead of raising at once, so a single message names all of
    // them, each on its own CRLF-separated line.
    if (linha.Rows.empty()) {
      faltando += (faltando.empty() ? std::string("Produtos não localizados:") : std::string()) +
                  CRLF + "Código Interno [" + codigo + "]";
      continue;
    }
    auto item = std::make_unique<TItemPedido>();
    item->PSEQ = ++contador;
    item->PREF = codigo;
    // Values come from the first row the lookup returned.
    item->Produto->SetProCod(linha.Value(0, "PROCOD").AsInteger());
    item->Produto->SetProCusto(linha.Value(0, "PROCUSTO").AsFloat());
    item->Produto->SetProOri(linha.Value(0, "PROORI").AsString());
    item->Produto->SetProNome(linha.Value(0, "PRONOME").AsString());
    item->QTD = NumeroOuFalha(i, "quantidade", "Erro ao ler o campo quantidade");
    item->ValorUnitario = NumeroOuFalha(i, "valorUnitario", "Erro ao ler o campo valor unitário");
    item->ValorDesconto =
        NumeroOuFalha(i, "valorDesconto", "Erro ao ler o campo valor do desconto");
    p->Itens->Add(std::move(item));
  }
  // Even one missing product drops the whole order, items found included.
  if (!faltando.empty()) throw Exception(faltando);
  return p;
}

void TLvREDAD2I::MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                                     const std::string& Comentario) {
  Trace("Inicio - MudarSituacaoPedido");
  TJSON corpo = TJSON::object();
  corpo["identificador"] = FIdentificador;
  corpo["pedidoVendedorId"] = Comentario;
  // NumSite is sent as decimal text, not as a JSON number.
  corpo["numeroPedido"] = std::to_string(pNumSite);
  corpo["status"] = NovaSituacao;
  // Task id 0: any refusal raises with the platform's message.
  TrataResposta(Post("integracao/pedido/atualizarStatus", corpo), 0,
                TTrataRepostaTipo::rtMudarStatusPedido);
  Trace("Fim - MudarSituacaoPedido");
}
