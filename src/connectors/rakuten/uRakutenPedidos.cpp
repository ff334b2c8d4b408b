// Store 8's order download (ListarNovos), conversion and confirmation (Validar).
#include <limits>
#include <optional>
#include <string_view>

#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uUtf8.h"
#include "connectors/rakuten/uLvRakuten.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "model/uFuncoesERP.h"
#include "model/uPedido.h"

namespace {

// The store id written to each order's B5_AK_ID and used to limit every PRODUTO_LOJA join to this
// store's rows.
constexpr int LOJA = 8;
// Kept upper-case because it is compared against the upper-cased error text, so the service's
// wording matches in any case.
constexpr const char* SEM_PEDIDOS = "NENHUM PEDIDO FOI ENCONTRADO";
// ProdutoDoItem reads these three columns by position (0, 1, 2), and the trailing space lets a
// Join clause be appended directly.
constexpr const char* COLUNAS_PRODUTO = "Select P.PROCOD, P.PROREF, P.PRONOME From CADPRO P ";

TSoapValor Texto(const std::string& pTexto) { return TSoapValor::Texto(pTexto); }
// Numbers go to the service as text, so both numeric and text parameters use the same TSoapValor
// kind.
TSoapValor Numero(int64_t pValor) { return TSoapValor::Texto(std::to_string(pValor)); }

// A member's text; "" when absent or nil.
std::string Campo(const TSoapValor& pValor, std::string_view pNome) {
  // A member that is absent, or present but not text (such as a nested structure), reads as "".
  const TSoapValor* v = pValor.Campo(pNome);
  return v && v->Tipo() == TSoapValor::TTipo::Texto ? v->AsString() : std::string();
}
// A member as a number with '.'; 0 when absent or empty.
double Decimal(const TSoapValor& pValor, std::string_view pNome) {
  const TSoapValor* v = pValor.Campo(pNome);
  // A member holding only blanks counts as 0 rather than reaching AsFloat.
  if (!v || v->EhNulo() || SemBrancos(v->AsString()).empty()) return 0;
  return v->AsFloat();
}
int64_t Inteiro(const TSoapValor& pValor, std::string_view pNome) {
  const TSoapValor* v = pValor.Campo(pNome);
  if (!v || v->EhNulo() || SemBrancos(v->AsString()).empty()) return 0;
  return v->AsInteger();
}

// The date of the service's texts by position: year 1-4, month 6-7, day 9-10.
TDate DataPorPosicao(const std::string& pTexto, const char* pCampo) {
  // A text like "YYYY-MM-DDThh:mm:ss" yields parts at offsets 0, 5 and 8; the separators at
  // offsets 4 and 7 are not checked.
  const auto parte = [&](size_t pInicio, size_t pTamanho) -> std::optional<int> {
    if (pTexto.size() < pInicio + pTamanho) return std::nullopt;
    const std::string t = pTexto.substr(pInicio, pTamanho);
    // Any character that is not a digit, such as a sign or a space, rejects the part before stoi
    // sees it.
    if (SomenteNumero(t) != t) return std::nullopt;
    return std::stoi(t);
  };
  const auto ano = parte(0, 4), mes = parte(5, 2), dia = parte(8, 2);
  // A missing part and an impossible date (month 13, or day 31 of a 30-day month) both raise with
  // the field name and its text.
  if (!ano || !mes || !dia || !IsValidDate(*ano, *mes, *dia))
    throw Exception(std::string(pCampo) + " '" + pTexto + "' não é uma data válida");
  return EncodeDate(*ano, *mes, *dia);
}

// Only delivery service codes 67, 68 and 69 get a carrier name; any other code leaves the carrier
// empty.
std::string Transportadora(int64_t pServico) {
  switch (pServico) {
    case 67: return "Sedex";
    case 68: return "e-Sedex";
    case 69: return "PAC";
    default: return "";
  }
}

}  // namespace

std::unique_ptr<TList<TPedido>> TLvRakuten::getPedidos(int pIDTarefa) {
  // 1. Operation 2's parameters.
  std::string status;
  {
    TDBCommand cmd(&FConnectionLojaVirtual);
    cmd.SetCommandText("Select PARNAME, PARVALUE From PARAMETROS_OPERACAO Where IDOPERACAO = 2");
    // Names are trimmed and upper-cased, so case or spacing in PARNAME does not matter.
    // FPesquisarPor is kept on the object for ProdutoDoItem, and it keeps its earlier value when
    // the row is absent.
    for (const auto& linha : cmd.ExecuteReader().Rows) {
      const std::string nome = UpperCaseUtf8(SemBrancos(linha[0].AsString()));
      const std::string valor = linha[1].IsNull() ? std::string() : linha[1].AsString();
      if (nome == "STATUS_DOWNLOAD")
        status = valor;
      else if (nome == "PESQUISAR_POR")
        FPesquisarPor = UpperCaseUtf8(SemBrancos(valor));
    }
  }

  // 2 and 3. The new orders; "none found" is a fault of the service.
  auto lista = std::make_unique<TList<TPedido>>();
  TSoapValor retorno;
  try {
    // A missing STATUS_DOWNLOAD row leaves status empty; the exception it causes is caught below
    // and surfaces as a webservice error.
    const std::optional<int32_t> statusPedido = InteiroSemBrancos(status);
    if (!statusPedido)
      throw Exception("STATUS_DOWNLOAD: '" + status + "' não é um valor inteiro válido");
    retorno = Cliente("pedido.asmx?wsdl", "PedidoSoap")
                  ->Chamar("ListarNovos", {{"LojaCodigo", Numero(FNumeroLoja)},
                                           {"StatusPedido", Numero(*statusPedido)},
                                           {"StatusInternoPedido", Texto("PENDENTE")}})
                  .Retorno();
  } catch (const std::exception& e) {
    // The text is masked before it is matched or rethrown, so A1 and A2 never reach the caller.
    // Any failure whose text contains the "none found" phrase gives an empty list.
    const std::string mensagem = Mascarar(e.what());
    if (UpperCaseUtf8(mensagem).find(SEM_PEDIDOS) != std::string::npos) return lista;
    throw Exception("Erro ao consutlar webservice: " + std::string(CR) + mensagem);
  }

  // 4. The answer, then each order on its own.
  const std::string descricao = Campo(retorno, "Descricao");
  // A missing Codigo reads as 0, so an answer without it is treated as a refusal: it is logged and
  // no orders are returned.
  if (Inteiro(retorno, "Codigo") == 0) {
    Log(pIDTarefa, false, descricao);
    return lista;
  }
  Log(pIDTarefa, true, descricao);
  // A success without a Lista member logs the description and returns an empty list.
  if (const TSoapValor* pedidos = retorno.Campo("Lista")) {
    for (const auto& [nome, pedido] : pedidos->Filhos()) {
      // Each order is converted on its own, so a bad date or an unknown item drops only that
      // order, logged under its PedidoCodigo.
      try {
        lista->push_back(PedidoRakuten_To_PedidoVORN(pedido));
      } catch (const std::exception& e) {
        Log(pIDTarefa, false,
            "Erro ao baixar Pedido " + Campo(pedido, "PedidoCodigo") + ": " + e.what());
      }
    }
  }
  return lista;
}

std::unique_ptr<TPedido> TLvRakuten::PedidoRakuten_To_PedidoVORN(const TSoapValor& p) {
  auto pedido = std::make_unique<TPedido>();
  pedido->B5_AK_ID = LOJA;
  pedido->Data = DataPorPosicao(Campo(p, "Data"), "Data");
  // A missing PedidoCodigo gives NumSite 0, and the store order number is its decimal text.
  pedido->NumSite = Inteiro(p, "PedidoCodigo");
  pedido->NumeroDoPedidoNaLoja = std::to_string(pedido->NumSite);

  TCliente& c = *pedido->Cliente;
  c.SetCPF(Campo(p, "CPF"));
  c.SetCNPJ(Campo(p, "CNPJ"));
  c.SetRG(Campo(p, "RG"));
  c.SetIE(Campo(p, "IE"));
  // Only the exact text "PessoaFísica" makes an individual; an absent or different value makes a
  // company.
  c.SetFisJur(Campo(p, "Pessoa") == "PessoaFísica" ? "F" : "J");
  const std::string nome = Campo(p, "Nome");
  // A blank first name switches both names to RazaoSocial.
  if (!SemBrancos(nome).empty()) {
    c.SetNomeFantasia(SemBrancos(nome));
    c.SetNome(SemBrancos(nome + " " + Campo(p, "Sobrenome")));
  } else {
    c.SetNomeFantasia(SemBrancos(Campo(p, "RazaoSocial")));
    c.SetNome(SemBrancos(Campo(p, "RazaoSocial")));
  }
  // The street type travels as its name in the service's list.
  const std::string endereco = Campo(p, "TipoLogradouro") + " " + Campo(p, "Logradouro");
  c.SetEndereco(endereco);
  c.SetNrEnd(Campo(p, "Numero"));
  c.SetComplemento(Campo(p, "Complemento"));
  c.SetBairro(SemBrancos(Campo(p, "Bairro")));
  c.SetCidade(SemBrancos(Campo(p, "Cidade")));
  c.SetUF(Campo(p, "Estado"));
  c.SetCep(Campo(p, "CEP"));
  c.SetEntEndereco(endereco);
  c.SetEntNR(Campo(p, "Numero"));
  c.SetEntComplemento(Campo(p, "Complemento"));
  c.SetEntBairro(Campo(p, "Bairro"));
  c.SetEntCidade(SemBrancos(Campo(p, "Cidade")));
  c.SetEntUF(Campo(p, "Estado"));
  c.SetEntCep(Campo(p, "CEP"));
  c.SetContatoEntrega(Campo(p, "NomeDestinatario"));
  c.SetEmail(Campo(p, "Email"));
  c.SetTelefone(Campo(p, "Telefone1"));
  // The birth date is optional, but a present, malformed one raises and drops the whole order.
  if (const std::string nascimento = Campo(p, "DataNascimento"); !nascimento.empty())
    c.SetDataNascimento(DataPorPosicao(nascimento, "DataNascimento"));

  pedido->ValorFrete = Decimal(p, "ValorFreteCobrado");
  pedido->ValorDesconto = Decimal(p, "Desconto");
  pedido->ValorTotal = Decimal(p, "ValorTotal");
  pedido->FreteEscolhido = Campo(p, "TipoFrete");
  pedido->Transportadora = Transportadora(Inteiro(p, "ServicoEntregaCodigo"));
  pedido->Carteira = "RAKUTEN";
  pedido->PrefixoLoja = FPrefixo;
  // FormaPgto 2 is a bank slip; any other value names the instalments, e.g. QtdeParcelas 3 gives
  // "LOJA VIRTUAL 3X", and an absent count gives "LOJA VIRTUAL 0X".
  pedido->FormaPagamento = Inteiro(p, "FormaPgto") == 2
                               ? "LOJA VIRTUAL BOLETO"
                               : "LOJA VIRTUAL " + std::to_string(Inteiro(p, "QtdeParcelas")) + "X";

  const TSoapValor* itens = p.Campo("Itens");
  // A missing or nil item list raises, while an empty one gives an order without items.
  if (!itens || itens->EhNulo()) throw Exception("O pedido não traz a lista de itens");
  for (const auto& [nomeItem, i] : itens->Filhos()) {
    auto item = std::make_unique<TItemPedido>();
    // The item's 1-based position, the number of items already added plus one, goes with its key
    // to ChaveDoItem and to the lookup.
    item->SetProduto(ProdutoDoItem(i, static_cast<int>(pedido->Itens->Items.size()) + 1));
    item->SetQTD(Decimal(i, "ItemQtde"));
    item->SetValorUnitario(Decimal(i, "ItemValor"));
    const double total = item->Total();
    const double valorFinal = Decimal(i, "ItemValorFinal");
    // The gap between Total() and ItemValorFinal is split by sign: a total of 100 against a final
    // value of 90 is a discount of 10, and against 105 it is an extra charge of 5.
    if (total >= valorFinal)
      item->SetValorDesconto(total - valorFinal);
    else
      item->SetValorAcrecimo(valorFinal - total);
    // The service's single item weight fills both the net and the gross weight.
    item->Produto->SetPeso(Decimal(i, "ItemPeso"));
    item->Produto->SetPesoBruto(Decimal(i, "ItemPeso"));
    pedido->Itens->Add(std::move(item));
  }
  return pedido;
}

std::shared_ptr<TProduto> TLvRakuten::ProdutoDoItem(const TSoapValor& pItem, int pNumero) {
  // Only PESQUISAR_POR "PROREF" matches CodigoInterno against PROREF; any other value, empty
  // included, matches ItemCodigo against the store codes.
  const bool porReferencia = FPesquisarPor == "PROREF";
  const std::string chave =
      porReferencia ? SemBrancos(Campo(pItem, "CodigoInterno")) : Campo(pItem, "ItemCodigo");
  ChaveDoItem(chave, pNumero);

  TDBCommand cmd(&FConnectionVORN);
  if (porReferencia) {
    cmd.SetCommandText(std::string(COLUNAS_PRODUTO) +
                       "Join PRODUTO_LOJA A on A.AQ_PROCOD = P.PROCOD and A.AQ_AK_ID = :LOJA "
                       "Where P.PROREF = :REF Order by P.PROCOD");
    cmd.SetParam("REF", chave);
  } else {
    // The text column too: no part of the system writes the integer one.
    const std::optional<int32_t> id = InteiroSemBrancos(chave);
    cmd.SetCommandText(std::string(COLUNAS_PRODUTO) +
                       "Join PRODUTO_LOJA A on A.AQ_PROCOD = P.PROCOD and A.AQ_AK_ID = :LOJA "
                       "Where A.AQ_LOJAVIRTUAL_CODIGO = :ID or A.AQ_LOJAVIRTUAL_CODIGO_STRING = "
                       ":TEXTO Order by P.PROCOD");
    // A key that is not a whole number binds a null, so only the text column can match it.
    cmd.SetParam("ID", id ? Variant(*id) : Variant());
    cmd.SetParam("TEXTO", chave);
  }
  cmd.SetParam("LOJA", LOJA);
  TDataPacket achado = cmd.ExecuteReader();

  // The CADPRO_REF_LOJA lookup runs only when the direct search found nothing, using the same key.
  if (achado.Rows.empty()) {
    // A "P" twin reference is known only through CADPRO_REF_LOJA.
    TDBCommand ref(&FConnectionVORN);
    ref.SetCommandText(std::string(COLUNAS_PRODUTO) +
                       "Join CADPRO_REF_LOJA R on R.P7_PROCOD = P.PROCOD Join PRODUTO_LOJA L on "
                       "L.AQ_ID = R.P7_AQ_ID and L.AQ_AK_ID = :LOJA Where "
                       "R.P7_REF_LOJA_VIRTUAL = :REF Order by R.P7_ID");
    ref.SetParam("LOJA", LOJA);
    ref.SetParam("REF", chave);
    achado = ref.ExecuteReader();
  }
  if (achado.Rows.empty())
    throw Exception(porReferencia ? "SKU (PROREF) = " + chave + " Não existe na base de dados!"
                                  : "Product_ID = " + chave + " Nao existe na base de dados!");

  auto produto = std::make_shared<TProduto>();
  // When several rows match, only the first is used: the lowest PROCOD, or in the fallback the
  // lowest P7_ID.
  produto->SetProCod(achado.Rows[0][0].AsInteger());
  produto->SetProRef(achado.Rows[0][1].AsString());
  produto->SetProNome(achado.Rows[0][2].AsString());
  return produto;
}

void TLvRakuten::MudarSituacaoPedido(int64_t pNumSite, const std::string&,
                                     const std::string& Comentario) {
  // Checked before any call, because the service's order code is a 32-bit integer.
  if (pNumSite < std::numeric_limits<int32_t>::min() ||
      pNumSite > std::numeric_limits<int32_t>::max())
    throw Exception("O pedido " + std::to_string(pNumSite) +
                    " não cabe no código de pedido do serviço (inteiro de 32 bits)");
  TSoapValor retorno;
  try {
    retorno = Cliente("pedido.asmx?wsdl", "PedidoSoap")
                  ->Chamar("Validar", {{"LojaCodigo", Numero(FNumeroLoja)},
                                       {"CodigoPedido", Numero(pNumSite)},
                                       {"CodigoInternoPedido", Texto(Comentario)}})
                  .Retorno();
  } catch (const std::exception& e) {
    // Call failures are rethrown masked and without the download's prefix.
    throw Exception(Mascarar(e.what()));
  }
  // A missing Codigo also reads as 0 and raises, with the service's Descricao masked into the
  // message.
  if (Inteiro(retorno, "Codigo") == 0)
    throw Exception(Mascarar("Erro ao mudar situação do pedido no site: " + std::string(CR) +
                             Campo(retorno, "Descricao")));
}
