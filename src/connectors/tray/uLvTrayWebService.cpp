/*
 * Drives a Tray store through its SOAP web service: categories, products and stock go out, orders
 * come in, and order status goes back. The constructor reads the store's credentials, number and
 * WSDL from PARAMETROS_LOJAS, with the WSDL falling back to Connection.INI, and every call then
 * goes through Chamar, which prepends the credentials. Groups, subgroups and products without a
 * store id are created under a creation record, and ids made in a run are kept in FGruposCriados,
 * FSubGruposCriados and FProdutosCriados for later items. Orders are listed with one call, and
 * each is completed by two more, one for its customer and one for its items.
 */
#include "connectors/tray/uLvTrayWebService.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/uCharset.h"
#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uIniFile.h"
#include "common/uMascaraSegredos.h"
#include "common/uParada.h"
#include "common/uTextoAscii.h"
#include "common/uUtf8.h"
#include "connectors/uCriacaoDoItem.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "model/uCliente.h"
#include "model/uEnvioEmCurso.h"
#include "model/uFuncoesConsultas.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uPedido.h"
#include "model/uProduto.h"

namespace {

// Target namespace used when Connection.INI has no TRAY/NAMESPACE. It is also the default stem of
// each SOAPAction.
constexpr const char* NAMESPACE_PADRAO = "urn:TrayWebServicewsdl";
// The constructor gives each operation listed here a SOAPAction.
constexpr const char* OPERACOES[] = {
    "fWSCadastraCategoria",       "fWSCadastraProduto",       "fWSRelacionaCategProduto",
    "fWSAtualizaEstoqueProduto",  "fWSImportaPedidos",        "fWSImportaClientePorIdAvancado",
    "fWSImportaItensPedidoPorId", "fWSAtualizaStatusPedidos",
};

TSoapValor Texto(const std::string& pTexto) { return TSoapValor::Texto(pTexto); }
// Whole numbers go out as text typed xsd:long, so 57 is sent as "57".
TSoapValor Longo(int64_t pValor) { return TSoapValor::Texto(std::to_string(pValor), "xsd:long"); }

std::string Maiusculo(const std::string& pTexto) { return UpperCaseUtf8(pTexto); }

// Compares after UTF-8 uppercasing, so "ok" and "Ok" pass but " OK" with a leading blank does not.
bool StatusOK(const std::string& pStatus) { return Maiusculo(pStatus) == "OK"; }

// The answer's status; an answer without one is no answer of the service.
std::string Status(const std::string& pOperacao, const TSoapValor& pResposta) {
  // A status that is a struct or a list raises just like a missing one. Any other kind is returned
  // as text.
  const TSoapValor* status = pResposta.Campo("status");
  if (!status || status->Tipo() == TSoapValor::TTipo::Estrutura ||
      status->Tipo() == TSoapValor::TTipo::Lista)
    throw Exception(pOperacao + ": a resposta do webservice não traz o status");
  return status->AsString();
}

// An in/out whole number of the answer; absent, it keeps what was sent.
int64_t Devolvido(const TSoapValor& pResposta, const char* pParte, int64_t pEnviado) {
  // A creation sends id_categoria 0. An answer holding 57 gives 57, while an answer without it or
  // with null gives the 0 back.
  const TSoapValor* v = pResposta.Campo(pParte);
  if (!v || v->EhNulo()) return pEnviado;
  return v->AsInteger();
}

// A text member of a service struct; "" when absent, null or not a text.
std::string Campo(const TSoapValor& pEntidade, const char* pNome) {
  const TSoapValor* v = pEntidade.Campo(pNome);
  if (!v || v->Tipo() != TSoapValor::TTipo::Texto) return {};
  return v->AsString();
}

double Numero(const TSoapValor& pEntidade, const char* pNome) {
  // Converts through a text value's AsFloat, and whatever that raises reaches the caller.
  // NumeroOuZero turns such a failure into 0.
  return TSoapValor::Texto(Campo(pEntidade, pNome)).AsFloat();
}

double NumeroOuZero(const TSoapValor& pEntidade, const char* pNome) {
  try {
    return Numero(pEntidade, pNome);
  } catch (const std::exception&) {
    return 0;
  }
}

// Runs one step of the order conversion; its failure carries the step's prefix.
template <class F>
void Passo(const char* pPrefixo, F&& pPasso) {
  try {
    // Any failure is rethrown as a plain Exception whose text is the prefix followed by the
    // original message.
    pPasso();
  } catch (const std::exception& e) {
    throw Exception(pPrefixo + std::string(e.what()));
  }
}

}  // namespace

// A missing parameter reads as "", and so does a null value. Names are compared case-insensitively
// and the first matching row wins. A NUMERO that is not an integer raises, so the object is never
// built.
TLvTrayWebService::TLvTrayWebService(TDBConnection& pConnectionLojaVirutal,
                                     TDBConnection& pConnectionVORN)
    : FConnectionLojaVirtual(pConnectionLojaVirutal), FConnectionVORN(pConnectionVORN) {
  TDBCommand cmd(&FConnectionLojaVirtual);
  cmd.SetCommandText("Select PARNAME, PARVALUE From PARAMETROS_LOJAS Where IDLoja = :LOJA");
  cmd.SetParam("LOJA", CodigoLoja);
  const auto linhas = cmd.ExecuteReader().Rows;
  const auto parametro = [&](const char* pNome) {
    for (const auto& row : linhas)
      if (SameTextAscii(row[0].AsString(), pNome))
        return row[1].IsNull() ? std::string() : row[1].AsString();
    return std::string();
  };
  FLogin = parametro("USER");
  FSenha = parametro("PASSWORD");
  // Registered before anything is logged, so later lines and traces can mask it.
  if (!FSenha.empty()) RegistrarSegredo(FSenha);
  FPrefixo = parametro("PREFIXO");
  const std::string numero = parametro("NUMERO");
  const std::optional<int32_t> lido = InteiroSemBrancos(numero);
  if (!lido)
    throw Exception("O parâmetro NUMERO da loja " + std::to_string(CodigoLoja) +
                    " não é um número inteiro: '" + numero + "'");
  FNumeroLoja = *lido;

  const TIniFile ini((std::filesystem::path(ProgramFolder()) / "Connection.INI").string());
  // No address is built in: the setting is the default of an empty parameter.
  std::string endereco = parametro("WSDL");
  // The INI key is the store code, under the section WSDL.
  if (endereco.empty()) endereco = ini.ReadString("WSDL", std::to_string(CodigoLoja));
  if (endereco.empty())
    throw Exception("Parâmetro WSDL da loja " + std::to_string(CodigoLoja) + " não informado");

  TWsdl servico;
  servico.Endereco = endereco;
  servico.NamespaceAlvo = ini.ReadString("TRAY", "NAMESPACE", NAMESPACE_PADRAO);
  servico.Estilo = "rpc";
  // The default action is the namespace plus "#" plus the operation, e.g.
  // "urn:TrayWebServicewsdl#fWSImportaPedidos".
  const std::string acao = ini.ReadString("TRAY", "SOAPACTION", servico.NamespaceAlvo + "#");
  for (const char* op : OPERACOES) servico.SoapActions[op] = acao + op;

  FWebService = std::make_unique<TSoapCliente>();
  FWebService->SetWsdl(servico);
  // The client is also given the password as a secret.
  FWebService->SetSegredos({FSenha});
  // The password is a registered secret: DebugTXT masks it, and only when tracing is on.
  // Decided once: without Debug.txt now, the run does no trace work.
  if (DebugAtivo()) FWebService->SetTrace([](const std::string& pLinha) { DebugTXT(pLinha); });
}

TLvTrayWebService::~TLvTrayWebService() = default;

// The three credential parts go first, ahead of the operation's own parts. The parts are taken by
// value, so the caller's list is left as it was.
TSoapValor TLvTrayWebService::Chamar(const std::string& pOperacao, TSoapPartes pPartes) {
  pPartes.insert(
      pPartes.begin(),
      {{"pid_loja", Longo(FNumeroLoja)}, {"plogin", Texto(FLogin)}, {"psenha", Texto(FSenha)}});
  return FWebService->Chamar(pOperacao, pPartes);
}

// Every text that may carry the password passes through here before it reaches a log line or an
// exception.
std::string TLvTrayWebService::Mascarar(const std::string& pTexto) const {
  return MascararLimitado(pTexto, {FSenha});
}

void TLvTrayWebService::Log(int pIDTarefa, bool pOK, const std::string& pMensagem) {
  GravaLog(FConnectionLojaVirtual, pOK, pIDTarefa, Mascarar(pMensagem));
}

// Rebuilds the call text with the password written as MASCARA_SEGREDO. The whole result is masked
// once more, in case the error text echoes the password.
std::string TLvTrayWebService::FalhaDaChamada(const std::string& pOperacao,
                                              const std::string& pArgumento,
                                              const std::string& pErro) const {
  return Mascarar("Erro ao chamar o metodo " + pOperacao + CR + " FWebService." + pOperacao + "(" +
                  std::to_string(FNumeroLoja) + ", " + FLogin + ", " + MASCARA_SEGREDO + ", " +
                  pArgumento + ")" + CR + "Erro retornado -> " + pErro);
}

// An id of 1 or more is kept. Otherwise the id this run created for the same GruCod is taken, and
// with neither the id is left as it is.
void TLvTrayWebService::IdsConhecidos(TGrupo& pGrupo) const {
  if (pGrupo.ID_Loja >= 1) return;
  if (const auto it = FGruposCriados.find(pGrupo.GruCod); it != FGruposCriados.end())
    pGrupo.ID_Loja = it->second;
}

void TLvTrayWebService::IdsConhecidos(TSubGrupo& pSubGrupo) const {
  // The group is resolved first. A subgroup without a group is looked up under GruCod 0.
  if (pSubGrupo.Grupo) IdsConhecidos(*pSubGrupo.Grupo);
  if (pSubGrupo.ID_Loja >= 1) return;
  const int32_t grupo = pSubGrupo.Grupo ? pSubGrupo.Grupo->GruCod : 0;
  if (const auto it = FSubGruposCriados.find({grupo, pSubGrupo.SubCod});
      it != FSubGruposCriados.end())
    pSubGrupo.ID_Loja = it->second;
}

// --- categories ------------------------------------------------------------------------------

bool TLvTrayWebService::CadastrarCategoria(TTipoCriacao pTipo, const std::string& pChave,
                                           const std::string& pNome, int32_t pPai, bool pNovo,
                                           int32_t& pIdLoja, const std::function<void()>& pGravar,
                                           int pIDTarefa) {
  // Creates or updates one category and returns true only when the store answered OK and, for
  // pNovo, pGravar stored the id; each false return is logged. A pIdLoja below 1 means a creation,
  // and pGravar, which writes the id into the ERP, runs only for pNovo.
  const std::string rotulo = pTipo == TTipoCriacao::Grupo ? "grupo " : "subgrupo ";
  std::optional<TCriacaoDoItem> criacao;
  std::string status;
  // enviado is what goes out as id_categoria. For a creation it is the id as it stands, below 1;
  // for an update it is the known id; it can also be the id recorded by an earlier run.
  int64_t enviado = pIdLoja;
  int64_t id = enviado;
  try {
    if (pIdLoja < 1) {
      // Raises, before any call, for a creation asked and never answered: the store offers no
      // lookup of a category, so asking again could make it twice.
      criacao.emplace(FCategorias.De(pTipo), pChave, pNome, "", nullptr);
      // Criar() returns false for a record left by an earlier run. It is read again below to tell
      // a real creation from such an update.
      if (!criacao->Criar()) {
        // Made by an earlier run whose ERP did not take the id: updated with it, so what the
        // ERP changed since reaches the store.
        enviado = TCategoriasNaLoja::IdRegistrado(*criacao);
      }
    }
    const TSoapValor r = Chamar("fWSCadastraCategoria", {{"id_categoria", Longo(enviado)},
                                                         {"id_categoriapai", Longo(pPai)},
                                                         {"descricao", Texto(pNome)},
                                                         {"ativo", Texto("S")}});
    status = Status("fWSCadastraCategoria", r);
    // A recorded id stays as sent; a creation's id is the one answered.
    if (StatusOK(status))
      id = criacao && !criacao->Criar() ? enviado : Devolvido(r, "id_categoria", enviado);
  } catch (const std::exception& e) {
    // A creation whose answer did not come stays under way: the store may have made it.
    Log(pIDTarefa, false, e.what() + std::string(" - ") + status);
    return false;
  }
  if (!StatusOK(status)) {
    if (criacao && criacao->Criar()) criacao->Recusado();  // answered: nothing made
    Log(pIDTarefa, false,
        "Webservice não retornou ok para o " + rotulo + pNome + " voltou o seguinte: " + status);
    return false;
  }
  // Only a real creation is recorded as made, and only with a positive id.
  if (criacao && criacao->Criar()) {
    if (id <= 0) {
      // Maybe made: the record stays under way, and no id 0 reaches the ERP.
      Log(pIDTarefa, false,
          "Webservice retornou ok para o " + rotulo + pNome +
              " mas não devolveu o id da categoria");
      return false;
    }
    criacao->Criado(std::to_string(id));
  }
  // pNovo is also true when the id came from this run's cache, so the ERP gets the id written even
  // then. The id is narrowed to 32 bits.
  if (pNovo) {
    pIdLoja = static_cast<int32_t>(id);
    try {
      pGravar();
    } catch (const std::exception& e) {
      // The category exists at the store now: acknowledging would lose its id, so the queue
      // row stays and the line names the id; the record keeps it for the next run.
      Log(pIDTarefa, false,
          "Criou na loja o " + rotulo + pNome +
              " mas não conseguiu gravar o ID da Loja no banco: " + CR + e.what() +
              " (ID na loja: " + std::to_string(pIdLoja) + ")");
      return false;
    }
  }
  // Reached only on full success, and after the ERP holds the id.
  FCategorias.Gravada(pTipo, pChave);  // the ERP holds the id
  return true;
}

void TLvTrayWebService::AtualizaUmGrupo(TGrupo& pGrupo, int pIDTarefa) {
  PararSeSolicitado();
  // New to the ERP even when this run made it already: its id may not be stored yet.
  const bool novo = pGrupo.ID_Loja < 1;
  IdsConhecidos(pGrupo);
  // Suppose group 5 was made earlier in this run with id 40, and a second product carries group 5
  // with ID_Loja 0. novo is true, IdsConhecidos sets 40, the call updates category 40, and
  // GravarIdDoGrupo writes 40 again.
  const bool ok = CadastrarCategoria(
      TTipoCriacao::Grupo, TCategoriasNaLoja::Chave(pGrupo.GruCod), pGrupo.GruNome, 0, novo,
      pGrupo.ID_Loja, [&] { GravarIdDoGrupo(FConnectionVORN, pGrupo.GruCod, pGrupo.ID_Loja); },
      pIDTarefa);
  // Caches the id whenever this call had to learn one, even if the ERP write failed, so later
  // items of the run reuse it instead of creating the group again.
  if (novo && pGrupo.ID_Loja >= 1) FGruposCriados[pGrupo.GruCod] = pGrupo.ID_Loja;
  if (!ok) {
    // A group still without an id is deferred, and every caller that checks Adiada skips it for
    // the rest of the run.
    if (pGrupo.ID_Loja < 1)
      FCategorias.Adiar(TTipoCriacao::Grupo, TCategoriasNaLoja::Chave(pGrupo.GruCod));
    return;
  }
  const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
  // Acknowledged only on success; after a failure the group is not acknowledged.
  GrupoEnviado(pGrupo.GruCod, FConnectionVORN, std::string(), CodigoLoja, pGrupo.UpLoja_Id);
  Log(pIDTarefa, true, "Grupo " + pGrupo.GruNome + " atualizado com sucesso!");
}

void TLvTrayWebService::AtualizaUmSubGrupo(TSubGrupo& pSubGrupo, int pIDTarefa) {
  PararSeSolicitado();
  const bool novo = pSubGrupo.ID_Loja < 1;
  IdsConhecidos(pSubGrupo);
  // The parent goes out as the group's store id. It is 0 when there is no group or the group's id
  // is still unknown.
  const int32_t pai = pSubGrupo.Grupo ? pSubGrupo.Grupo->ID_Loja : 0;
  const int32_t gruCod = pSubGrupo.Grupo ? pSubGrupo.Grupo->GruCod : 0;
  // Unlike the system's silent end, a refusal is said: the subgroup's queue row stays for a
  // reason.
  const bool ok = CadastrarCategoria(
      TTipoCriacao::SubGrupo, TCategoriasNaLoja::Chave(gruCod, pSubGrupo.SubCod), pSubGrupo.SubNome,
      pai, novo, pSubGrupo.ID_Loja,
      [&] { GravarIdDoSubGrupo(FConnectionVORN, gruCod, pSubGrupo.SubCod, pSubGrupo.ID_Loja); },
      pIDTarefa);
  if (novo && pSubGrupo.ID_Loja >= 1)
    FSubGruposCriados[{gruCod, pSubGrupo.SubCod}] = pSubGrupo.ID_Loja;
  if (!ok) {
    if (pSubGrupo.ID_Loja < 1)
      FCategorias.Adiar(TTipoCriacao::SubGrupo, TCategoriasNaLoja::Chave(gruCod, pSubGrupo.SubCod));
    return;
  }
  // Unlike a group, a subgroup's success is acknowledged without a success line.
  SubGrupoEnviado(pSubGrupo.SubCod, gruCod, FConnectionVORN, CodigoLoja, pSubGrupo.UpLoja_Id);
}

void TLvTrayWebService::AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) {
  for (auto& g : pListaGrupos) AtualizaUmGrupo(*g, pIDTarefa);
}

void TLvTrayWebService::AtualizarSubGrupos(TList<TSubGrupo>& pListaSubGrupos, int pIDTarefa) {
  // Each subgroup's group is made first when it has no id and is not deferred, so the subgroup can
  // be sent with its parent's id.
  for (auto& s : pListaSubGrupos) {
    IdsConhecidos(*s);
    if (s->Grupo && s->Grupo->ID_Loja < 1 &&
        !FCategorias.Adiada(TTipoCriacao::Grupo, TCategoriasNaLoja::Chave(s->Grupo->GruCod)))
      AtualizaUmGrupo(*s->Grupo, pIDTarefa);
    AtualizaUmSubGrupo(*s, pIDTarefa);
  }
}

// --- products and stock ------------------------------------------------------------------------

int64_t TLvTrayWebService::IdNaLoja(const TProduto& pProduto) {
  // The numeric id wins. Otherwise the text id counts only as a positive integer: "88" gives 88,
  // while "-3" or "abc" give 0.
  if (pProduto.CodigoLojaVirtual != 0) return pProduto.CodigoLojaVirtual;
  const std::optional<int32_t> texto = InteiroSemBrancos(pProduto.CodigoLojaVirtualString);
  return texto && *texto > 0 ? *texto : 0;
}

int64_t TLvTrayWebService::FloatTo64(double pValor) {
  // Formats with the pattern "0" and parses the text back with stoll, which raises
  // std::invalid_argument or std::out_of_range on a text it cannot read. In the product loops,
  // that fails only the one product.
  return std::stoll(FormatarNumeroSoap(pValor, "0"));
}

void TLvTrayWebService::AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  // One registration date, taken from the database, serves every product in the batch.
  const std::string dataCadastro = FormatDateTime("yyyymmdd", dbDate(FConnectionLojaVirtual));
  // A category made for one product is written into that product's own group or
  // subgroup; the later ones learn its id from the categories made in this run.
  for (auto& item : pListaProdutos) item->SepararPartes();
  TCriacoesNaLoja criacoes(&FConnectionLojaVirtual, CodigoLoja, TTipoCriacao::Produto,
                           &FConnectionVORN);
  for (auto& item : pListaProdutos) {
    TProduto& p = *item;
    // A group with GruCod 0, or a subgroup without a name, counts as none.
    TGrupo* grupo = p.Grupo && p.Grupo->GruCod != 0 ? p.Grupo.get() : nullptr;
    TSubGrupo* subGrupo = p.SubGrupo && !p.SubGrupo->SubNome.empty() ? p.SubGrupo.get() : nullptr;

    // 1. The categories the store does not know yet.
    if (grupo) {
      IdsConhecidos(*grupo);
      // Deferred categories are not retried in this run, and the product is still sent.
      if (grupo->ID_Loja < 1 &&
          !FCategorias.Adiada(TTipoCriacao::Grupo, TCategoriasNaLoja::Chave(grupo->GruCod)))
        AtualizaUmGrupo(*grupo, pIDTarefa);
    }
    if (subGrupo) {
      IdsConhecidos(*subGrupo);
      const int32_t gruCod = subGrupo->Grupo ? subGrupo->Grupo->GruCod : 0;
      if (subGrupo->ID_Loja < 1 &&
          !FCategorias.Adiada(TTipoCriacao::SubGrupo,
                              TCategoriasNaLoja::Chave(gruCod, subGrupo->SubCod)))
        AtualizaUmSubGrupo(*subGrupo, pIDTarefa);
    }
    PararSeSolicitado();

    // Held until its acknowledgement committed: the other send leaves it meanwhile.
    std::optional<TPosseDoProduto> posse;
    int64_t id = 0;
    try {
      posse.emplace(p);
      // A product that cannot be held is skipped, with no log line and no acknowledgement.
      if (!posse->Tomada()) continue;
      // 2. The product.
      TSoapValor informacao = TSoapValor::Lista("typens:ArrayOfInformacao", "typens:Informacao");
      const auto info = [&](const char* pTipo, const std::string& pTexto) {
        TSoapValor i = TSoapValor::Estrutura("typens:Informacao");
        i.Membro("TipoNome", Texto(pTipo)).Membro("Texto", Texto(pTexto));
        informacao.Item(std::move(i));
      };
      info("Detalhe", p.ProDetalhe);
      info("ITENS INCLUSOS", p.ItensInclusos);
      const std::string peso = FormatarNumeroSoap(p.Peso, "##0.00");
      // A product with no stored id takes the one this run created for the same ProCod.
      if (const auto it = FProdutosCriados.find(p.ProCod);
          IdNaLoja(p) == 0 && it != FProdutosCriados.end())
        p.CodigoLojaVirtual = it->second;
      // The store offers no lookup by reference: a creation never answered is not asked again.
      TCriacaoDoItem criacao(criacoes, std::to_string(p.ProCod), p.ProRef,
                             IdNaLoja(p) > 0 ? std::to_string(IdNaLoja(p)) : std::string(),
                             nullptr);
      // A record from an earlier run turns this into an update of the id that record holds.
      if (!criacao.Criar() && IdNaLoja(p) == 0)
        p.CodigoLojaVirtual = static_cast<int32_t>(std::stoll(criacao.IdNaLoja()));
      // enviado 0 means a creation, and each later test for a creation reads it.
      const int64_t enviado = IdNaLoja(p);
      const TSoapValor r =
          Chamar("fWSCadastraProduto", {{"id_produto", Longo(enviado)},
                                        {"id_marca", Longo(0)},
                                        {"id_fornecedor", Longo(0)},
                                        {"cod_referencia", Texto(p.ProRef)},
                                        {"descricao", Texto(p.ProNome)},
                                        {"descricao_curta", Texto(p.DescricaoRapida)},
                                        {"custo", Texto(FormatarNumeroSoap(p.ProCusto, "##0.00"))},
                                        {"moeda_custo_aux", Texto("R$")},
                                        {"custo_auxiliar", Texto("")},
                                        {"preco", Texto(FormatarNumeroSoap(p.Preco, "##0.00"))},
                                        {"peso_cubico", Texto(peso)},
                                        {"peso", Texto(peso)},
                                        {"disponivel", Texto(p.Disponivel ? "S" : "N")},
                                        {"informacao", std::move(informacao)},
                                        {"garantia", Texto(p.Garantia)},
                                        {"disponibilidade", Texto(p.Disponibilidade)},
                                        {"estoque", Longo(FloatTo64(p.ProDisp))},
                                        {"estoque_minimo", Longo(0)},
                                        {"prazo_entrega", Longo(0)},
                                        {"frete_desconto", Texto("")},
                                        {"destaque", Texto("S")},
                                        {"data_cadastro", Texto(dataCadastro)},
                                        {"info_preco", Texto("")},
                                        {"ativo", Texto("S")}});
      const std::string status = Status("fWSCadastraProduto", r);
      if (!StatusOK(status)) {
        // On refusal nothing is acknowledged, and the record of a creation is closed as refused.
        if (enviado == 0) criacao.Recusado();  // answered: nothing made
        Log(pIDTarefa, false, "Produto " + p.ProRef + " não atualizaou status = " + status);
        continue;
      }
      // 3. The id, the category links (their answer is not examined) and the line.
      id = Devolvido(r, "id_produto", enviado);
      if (enviado == 0) criacao.Criado(std::to_string(id));
      p.CodigoLojaVirtual = static_cast<int32_t>(id);
      FProdutosCriados[p.ProCod] = p.CodigoLojaVirtual;
      const int32_t idGrupo = p.Grupo ? p.Grupo->ID_Loja : 0;
      TSoapValor categorias = TSoapValor::Lista("typens:ArrayOfCategoria", "typens:Categoria");
      const auto categoria = [&](int32_t pId) {
        TSoapValor c = TSoapValor::Estrutura("typens:Categoria");
        c.Membro("id_categoria", Longo(pId));
        categorias.Item(std::move(c));
      };
      // The group id goes out both as id_categoria and first in the list. A product without a
      // group sends 0 there.
      categoria(idGrupo);
      if (subGrupo) categoria(subGrupo->ID_Loja);
      try {
        Chamar("fWSRelacionaCategProduto", {{"id_categoria", Longo(idGrupo)},
                                            {"id_produto", Longo(id)},
                                            {"ids_categoria", std::move(categorias)}});
      } catch (const std::exception& e) {
        // The store has the new product now: its id is kept, so the next send updates it
        // instead of creating it again; the queue row stays for the links.
        if (enviado != 0) throw;
        std::string m = e.what();
        try {
          GuardarIdDoProduto(p.ProCod, id);
        } catch (const std::exception& g) {
          m += std::string(CR) + g.what() + " (ID na loja: " + std::to_string(id) + ")";
        }
        throw Exception(m);
      }
      Log(pIDTarefa, true, "Produto " + p.ProRef + " atualizado com sucesso");
    } catch (const std::exception& e) {
      // Each failure of this product ends here: it is logged, not acknowledged, and the loop moves
      // to the next product.
      Log(pIDTarefa, false, e.what());
      continue;
    }
    // The acknowledgement carries the store id as text, while the hold is still kept.
    CadastroEnviado(p.ProCod, FConnectionVORN, std::to_string(id), CodigoLoja, p.uploja_id);
  }
}

// Writes the id as text into the product's row for this store, inside one transaction.
void TLvTrayWebService::GuardarIdDoProduto(int32_t pProCod, int64_t pId) {
  RunInTransaction(FConnectionVORN, [&] {
    TDBCommand cmd(&FConnectionVORN);
    cmd.SetCommandText("Update PRODUTO_LOJA set AQ_LOJAVIRTUAL_CODIGO_STRING = :ID where "
                       "AQ_PROCOD = :PROCOD and AQ_AK_ID = :LOJA");
    cmd.SetParam("ID", std::to_string(pId));
    cmd.SetParam("PROCOD", pProCod);
    cmd.SetParam("LOJA", CodigoLoja);
    cmd.ExecuteCommand();
  });
}

void TLvTrayWebService::AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  for (auto& item : pListaProdutos) {
    TProduto& p = *item;
    const int64_t id = IdNaLoja(p);
    // Only products with a store id are sent; the others are skipped without a line.
    if (id < 1) continue;
    PararSeSolicitado();
    std::optional<TPosseDoProduto> posse;
    std::string status;
    try {
      posse.emplace(p);
      if (!posse->Tomada()) continue;
      const TSoapValor r =
          Chamar("fWSAtualizaEstoqueProduto", {{"is_grade", Texto("N")},
                                               {"id_produto", Longo(id)},
                                               {"estoque", Longo(FloatTo64(p.ProDisp))},
                                               {"estoque_minimo", Longo(0)}});
      status = Status("fWSAtualizaEstoqueProduto", r);
    } catch (const std::exception& e) {
      Log(pIDTarefa, false, e.what());
    }
    // Acknowledged only on an OK status, while the hold is still kept.
    if (StatusOK(status)) {
      Log(pIDTarefa, true, "Produto código " + p.ProRef + " atualizado com sucesso!");
      EstoqueEnviado(p.ProCod, FConnectionVORN, CodigoLoja, p.uploja_id);
    } else {
      Log(pIDTarefa, false, "Produto " + p.ProRef + " não atualizaou status = " + status);
    }
  }
}

// --- orders ------------------------------------------------------------------------------------

std::string TLvTrayWebService::RepararTexto(const std::string& pTexto) {
  // Reverses text that was UTF-8 read as Latin-1: "Ã§" is U+00C3 U+00A7, which as bytes C3 A7 is
  // the UTF-8 of "ç". A text that is already right, such as "ç" alone, gives byte E7, which is not
  // valid UTF-8, so the text is returned as given. ASCII comes back unchanged.
  const std::u32string caracteres = Utf8ToCodePoints(pTexto);
  std::string bytes;
  bytes.reserve(caracteres.size());
  for (char32_t c : caracteres) {
    // Also a byte that was no UTF-8 at all (carried above U+DC80): nothing to repair.
    if (c >= 0x100) return pTexto;
    bytes += static_cast<char>(static_cast<unsigned char>(c));
  }
  return IsValidUtf8(bytes) ? bytes : pTexto;
}

TDate TLvTrayWebService::StrJapanToDateBrazil(const std::string& pTexto) {
  // Reads the year at position 0, the month at 5 and the day at 8, digits only. The separators at
  // 4 and 7 are not checked, and anything after the day is ignored.
  const auto parte = [&](size_t pInicio, size_t pTamanho) -> std::optional<int> {
    if (pTexto.size() < pInicio + pTamanho) return std::nullopt;
    int v = 0;
    for (size_t i = pInicio; i < pInicio + pTamanho; ++i) {
      if (pTexto[i] < '0' || pTexto[i] > '9') return std::nullopt;
      v = v * 10 + (pTexto[i] - '0');
    }
    return v;
  };
  const auto ano = parte(0, 4), mes = parte(5, 2), dia = parte(8, 2);
  // A short text, a non-digit, or an impossible date such as month 13 gives an empty TDate.
  if (!ano || !mes || !dia || !IsValidDate(*ano, *mes, *dia)) return TDate();
  return EncodeDate(*ano, *mes, *dia);
}

// Converts one order of the list into a TPedido, calling the service for its customer and its
// items. Any failure raises with the step's prefix, and getPedidos then leaves the whole order
// out.
std::unique_ptr<TPedido> TLvTrayWebService::TrayPedido_To_VornPedido(const TSoapValor& pPedido) {
  auto pedido = std::make_unique<TPedido>();
  TPedido& p = *pedido;
  const std::string idPedido = SemBrancos(Campo(pPedido, "id_pedido"));

  // 1. The order.
  Passo("Erro ao popular o pedido ->", [&] {
    p.B5_AK_ID = CodigoLoja;
    // An id_pedido that does not read as an integer fails this step. Only a positive number fills
    // NumeroDoPedidoNaLoja.
    p.NumSite = TSoapValor::Texto(idPedido).AsInteger();
    if (p.NumSite > 0) p.NumeroDoPedidoNaLoja = std::to_string(p.NumSite);
    const std::string data = Campo(pPedido, "data_pedido");
    p.Data = StrJapanToDateBrazil(data);
    // A date 0 would reach the ERP as 1899-12-30.
    if (p.Data.IsEmpty()) throw Exception("Data do pedido inválida: " + data);
    // Numero raises on an amount it cannot read, which fails the order.
    p.ValorFrete = Numero(pPedido, "valor_frete");
    p.ValorImpostos = Numero(pPedido, "valor_imposto");
    p.ValorDesconto = Numero(pPedido, "desconto");
    p.ValorTotal = Numero(pPedido, "total");
    p.FormaPagamento = "A VISTA";
    p.FreteEscolhido = RepararTexto(Campo(pPedido, "frete"));
    p.PrefixoLoja = FPrefixo;
  });

  // 2. The customer.
  const std::string idCliente = Campo(pPedido, "id_cliente");
  TSoapValor clientes;
  try {
    // The customer id is converted inside this try, so a non-integer id_cliente fails the order
    // through FalhaDaChamada.
    clientes = Chamar("fWSImportaClientePorIdAvancado",
                      {{"id_cliente", Longo(TSoapValor::Texto(idCliente).AsInteger())}})
                   .Retorno();
  } catch (const std::exception& e) {
    throw Exception(FalhaDaChamada("fWSImportaClientePorIdAvancado", idCliente, e.what()));
  }

  // 3. and 4. The customer's data and addresses.
  if (!clientes.Filhos().empty()) {
    const TSoapValor& c = clientes.Filhos().front().second;
    Passo("Erro ao popular o cliente ->", [&] {
      TCliente& cliente = *p.Cliente;
      const std::string documento = SomenteNumero(Campo(c, "cnpj_cpf"));
      // 11 digits go to CPF and 14 to CNPJ. Any other length sets neither.
      if (documento.size() == 11)
        cliente.SetCPF(documento);
      else if (documento.size() == 14)
        cliente.SetCNPJ(documento);
      cliente.SetNome(RepararTexto(Campo(c, "cliente")));
      cliente.SetIE(Campo(c, "ie_rg"));
      cliente.SetFisJur(Campo(c, "tipo_pessoa"));
      // A person, whatever the letter's case, gets "ISENTO" as IE in place of the ie_rg just set.
      if (Maiusculo(cliente.FisJur) == "F") cliente.SetIE("ISENTO");
      cliente.SetEmail(RepararTexto(Campo(c, "email")));
      cliente.SetNomeFantasia(RepararTexto(Campo(c, "apelido")));
      cliente.SetTelefone(RepararTexto(Campo(c, "telefone")));
      cliente.SetDataNascimento(StrJapanToDateBrazil(Campo(c, "data_nasc")));
      // The order's email is taken raw, without RepararTexto.
      p.Email = Campo(c, "email");

      const auto texto = [](const TSoapValor& pEndereco, const char* pNome) {
        return Maiusculo(RepararTexto(Campo(pEndereco, pNome)));
      };
      bool cobranca = false;
      if (const TSoapValor* enderecos = c.Campo("enderecos")) {
        // A later address of the same type overwrites an earlier one. Types other than ENTREGA and
        // COBRANCA are ignored.
        for (const auto& [nome, e] : enderecos->Filhos()) {
          const std::string tipo = Maiusculo(SemBrancos(Campo(e, "tipo")));
          if (tipo == "ENTREGA") {
            cliente.SetEntEndereco(texto(e, "logradouro"));
            cliente.SetEntBairro(texto(e, "bairro"));
            cliente.SetEntCep(Campo(e, "cep"));
            cliente.SetEntCidade(texto(e, "cidade"));
            cliente.SetEntUF(texto(e, "uf"));
            cliente.SetEntComplemento(texto(e, "complemento"));
            cliente.SetEntNR(texto(e, "numero"));
          } else if (tipo == "COBRANCA") {
            cobranca = true;
            cliente.SetEndereco(texto(e, "logradouro"));
            cliente.SetBairro(texto(e, "bairro"));
            cliente.SetCidade(texto(e, "cidade"));
            cliente.SetUF(texto(e, "uf"));
            cliente.SetComplemento(texto(e, "complemento"));
            cliente.SetCep(Campo(e, "cep"));
            cliente.SetNrEnd(Maiusculo(Campo(e, "numero")));
          }
        }
      }
      // Without a billing address, the main address is copied from delivery and uppercased, except
      // the CEP.
      if (!cobranca) {
        cliente.SetEndereco(Maiusculo(cliente.EntEndereco));
        cliente.SetBairro(Maiusculo(cliente.EntBairro));
        cliente.SetCep(cliente.EntCep);
        cliente.SetCidade(Maiusculo(cliente.EntCidade));
        cliente.SetUF(Maiusculo(cliente.EntUF));
        cliente.SetComplemento(Maiusculo(cliente.EntComplemento));
        cliente.SetNrEnd(Maiusculo(cliente.EntNR));
      }
    });
  }

  // 5. The items.
  TSoapValor itens;
  try {
    itens = Chamar("fWSImportaItensPedidoPorId",
                   {{"id_pedido", Longo(TSoapValor::Texto(idPedido).AsInteger())}})
                .Retorno();
  } catch (const std::exception& e) {
    throw Exception(FalhaDaChamada("fWSImportaItensPedidoPorId", idPedido, e.what()));
  }

  // 6. Each item's ERP product, by reference and with its store link.
  Passo("Erro no loop dos Itens ->", [&] {
    TDBCommand produto(&FConnectionVORN);
    // One query serves all items. The join keeps only products linked to this store, and when a
    // reference repeats, the lowest PROCOD comes first and is used.
    produto.SetCommandText(
        "Select P.PROCOD, P.PROREF, P.PRONOME, P.PROABREV, P.PROORI, P.PROCUSTO, "
        "A.AQ_LOJAVIRTUAL_CODIGO From CadPro P Join PRODUTO_LOJA A on A.AQ_PROCOD = P.PROCOD "
        "and A.AQ_AK_ID = :LOJA Where P.PROREF = :REFERENCIA Order by P.PROCOD");
    for (const auto& [nome, i] : itens.Filhos()) {
      const std::string referencia = Campo(i, "referencia");
      // ChaveDoItem gets the item's position, which is the count so far plus 1, and the repaired
      // product name.
      ChaveDoItem(referencia, static_cast<int>(p.Itens->Items.size()) + 1,
                  RepararTexto(Campo(i, "nome_produto")));
      produto.SetParam("LOJA", CodigoLoja);
      produto.SetParam("REFERENCIA", referencia);
      const TDataPacket dados = produto.ExecuteReader();
      // A missing product fails the whole order, and the message names the reference and the order
      // number.
      if (dados.Rows.empty())
        throw Exception("Item da loja Referência = " + RepararTexto(referencia) +
                        " não localizado no sistema VORN-Corp, item no pedido " + idPedido);
      const auto valor = [&](const char* pColuna) -> const Variant& {
        return dados.Value(0, pColuna);
      };
      auto novo = std::make_unique<TItemPedido>();
      TProduto& prod = *novo->Produto;
      prod.SetCodigoLojaVirtual(
          valor("AQ_LOJAVIRTUAL_CODIGO").IsNull() ? 0 : valor("AQ_LOJAVIRTUAL_CODIGO").AsInteger());
      prod.SetProRef(Maiusculo(RepararTexto(referencia)));
      prod.SetProNome(Maiusculo(RepararTexto(Campo(i, "nome_produto"))));
      prod.SetProCod(valor("PROCOD").AsInteger());
      prod.SetProOri(valor("PROORI").IsNull() ? std::string() : valor("PROORI").AsString());
      prod.SetProAbrev(
          Maiusculo(valor("PROABREV").IsNull() ? std::string() : valor("PROABREV").AsString()));
      prod.SetProCusto(valor("PROCUSTO").IsNull() ? 0 : valor("PROCUSTO").AsFloat());
      // A price that cannot be read becomes 0, while a quantity that cannot be read fails the
      // order.
      const double preco = NumeroOuZero(i, "preco");
      prod.SetPreco(preco);
      novo->QTD = Numero(i, "quantidade");
      novo->ValorUnitario = preco;
      novo->ValorDesconto = 0;
      p.Itens->Add(std::move(novo));
    }
  });
  return pedido;
}

// Lists every order in status "A ENVIAR", with empty date and time limits. A failed listing raises
// with the text masked, and each order that fails conversion is logged and left out.
std::unique_ptr<TList<TPedido>> TLvTrayWebService::getPedidos(int pIDTarefa) {
  TSoapValor pedidos;
  try {
    pedidos = Chamar("fWSImportaPedidos", {{"data_inicial", Texto("")},
                                           {"data_final", Texto("")},
                                           {"hora_inicial", Texto("")},
                                           {"hora_final", Texto("")},
                                           {"status_atual", Texto("A ENVIAR")}})
                  .Retorno();
  } catch (const std::exception& e) {
    throw Exception(
        Mascarar(std::string("Erro na função fWSImportaPedidos do webservice: ") + e.what()));
  }
  auto lista = std::make_unique<TList<TPedido>>();
  for (const auto& [nome, pedido] : pedidos.Filhos()) {
    PararSeSolicitado();
    try {
      lista->push_back(TrayPedido_To_VornPedido(pedido));
    } catch (const std::exception& e) {
      // A stop request ends the whole download instead of being logged as this order's failure.
      if (StopRequested()) throw;
      Log(pIDTarefa, false,
          "Erro no pedido da loja número [" + SemBrancos(Campo(pedido, "id_pedido")) +
              "]: " + e.what());
    }
  }
  return lista;
}

// The comment argument is not sent, and the status must be integer text.
void TLvTrayWebService::MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                                            const std::string&) {
  int64_t situacao = 0;
  try {
    situacao = TSoapValor::Texto(NovaSituacao).AsInteger();
  } catch (const std::exception&) {
    throw Exception("status só do tipo inteiro");
  }
  TSoapValor item = TSoapValor::Estrutura("typens:StatusPedidos");
  item.Membro("pedido", Longo(pNumSite)).Membro("id_status", Longo(situacao));
  TSoapValor lista = TSoapValor::Lista("typens:ArrayOfStatusPedidos", "typens:StatusPedidos");
  lista.Item(std::move(item));
  // One order per call, sent in a one-item list. Any status but OK raises with what came back.
  const TSoapValor r = Chamar("fWSAtualizaStatusPedidos", {{"lista_status", std::move(lista)}});
  const std::string status = Status("fWSAtualizaStatusPedidos", r);
  if (!StatusOK(status))
    throw Exception("a função fWSAtualizaStatusPedidos do webservice retorno o status " + status);
}

// --- what this store does not take -------------------------------------------------------------

void TLvTrayWebService::AtualizarFabricantes(TList<TVORNFabricante>&, int) {
  // Manufacturers and customers raise here, while the three methods below return without any call.
  throw Exception("Função não implementada para esta loja");
}
void TLvTrayWebService::AtualizarClientes(TList<TVORNCliente>&, int) {
  throw Exception("Não implementado");
}
void TLvTrayWebService::AtualizarUsuario(TList<TUsuario>&, int) {}
void TLvTrayWebService::AtualziarImagens(TList<TProduto>&, int) {}
void TLvTrayWebService::AtualizarPedidos(TList<TPedido>&, int) {}
