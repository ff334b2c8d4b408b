// The VORNSmart sales master data: portfolios, payment terms, salespeople (with their
// manufacturers) and order statuses, each sent as one list; and the order status history,
// one row per request.
#include <algorithm>
#include <array>
#include <charconv>
#include <map>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uParada.h"
#include "common/uUrl.h"
#include "connectors/own/uLvVORNSmart.h"
#include "connectors/own/uVORNSmartCarteira.h"
#include "connectors/own/uVORNSmartCondicaoPgto.h"
#include "connectors/own/uVORNSmartVendedor.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uJsonEscritor.h"
#include "data/uJsonUtil.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uVORNCarteira.h"
#include "model/uVORNCondicaoPgto.h"
#include "model/uVORNSituacao.h"
#include "model/uVORNVendedor.h"
#include "model/uVORN_PEDSTLOG.h"

namespace {

// The paths are relative: traces print them after FURL, and AssociarFabricantes appends the
// URL-encoded salesperson code to CAMINHO_FABRICANTES_VENDEDOR, which is why that one ends in a
// slash.
constexpr const char* CAMINHO_CARTEIRAS = "api/v2/carteira/createorupdatelist";
constexpr const char* CAMINHO_CONDICOES = "api/v2/condicaopgto/createorupdatelist";
constexpr const char* CAMINHO_VENDEDORES = "api/v2/vendedor/createorupdatelist";
constexpr const char* CAMINHO_FABRICANTES_VENDEDOR = "api/v2/vendedor/associarFabricantes/";
constexpr const char* CAMINHO_SITUACOES = "api/v2/situacaocomplementar/createOrUpdateList";
constexpr const char* CAMINHO_LOG_PEDIDO = "api/v2/pedido/MudarSituacao";

constexpr const char* CRLF = "\r\n";
// FALHA_LISTA prefixes the failure text that the salesperson and status sends rethrow.
// FALHA_FABRICANTES prefixes the text of a failed manufacturer association.
constexpr const char* FALHA_LISTA = "LvVORNSmart 001 --> ";
constexpr const char* FALHA_FABRICANTES = "LvVORN Smart 002 --> ";
// ConfirmarDevolvidos throws this when a valid answer's Retorno is not a list. EnviarLista's catch
// then logs every item not yet acknowledged with this text.
constexpr const char* RETORNO_NAO_LISTA =
    "A plataforma aceitou, mas o Retorno da resposta não é uma lista";

// The store numbers the order download gives the copies of a platform order.
constexpr std::array<const char*, 5> PREFIXOS_PEDIDO = {
    "SIMPLES REMESSA BONIFICADA DE -> ", "BONIFICADO DE -> ", "SIMPLES REMESSA DE -> ",
    "VENDA FUTURA DE -> ", "SIMPLES FATURAMENTO DE -> "};

// The value goes through Texto rather than Booleano, unlike the salesperson fields, so the writer
// receives it as the words true or false.
const char* TextoBooleano(bool pValor) { return pValor ? "true" : "false"; }

// Parses the ERPCodigo that the platform echoes back as a whole int32. from_chars takes a leading
// minus but no plus sign or blanks, and the end-pointer check rejects trailing characters. So "12"
// gives 12, while "12a", " 12" and "" throw. A value beyond int32 sets ec to result_out_of_range
// and also throws.
int32_t CodigoDevolvido(const std::string& pCodigo) {
  int32_t v = 0;
  const auto [ptr, ec] = std::from_chars(pCodigo.data(), pCodigo.data() + pCodigo.size(), v);
  if (pCodigo.empty() || ec != std::errc() || ptr != pCodigo.data() + pCodigo.size())
    throw Exception("O Retorno da plataforma traz o ERPCodigo [" + pCodigo +
                    "], que não é um número inteiro");
  return v;
}

}  // namespace

// Strips the first prefix in PREFIXOS_PEDIDO that the number starts with, leaving the platform's
// own order number. For example, "VENDA FUTURA DE -> 1234" gives "1234". A number with none of the
// prefixes comes back unchanged.
std::string TLvVORNSmart::PedidoNaPlataforma(const std::string& pNumero) {
  for (const char* prefixo : PREFIXOS_PEDIDO) {
    const std::string_view p(prefixo);
    if (pNumero.starts_with(p)) return pNumero.substr(p.size());
  }
  return pNumero;
}

// --- the list frame ------------------------------------------------------------------------

std::optional<std::string> TLvVORNSmart::EnviarLista(
    const std::string& pCaminho, bool pTraceAntes, const std::string& pCorpo,
    const std::vector<TItemLista>& pItens, int pIDTarefa,
    const std::function<void(const TVORNSmartRespPadrao&, std::set<int32_t>&)>& pConfirmar) {
  // What was acknowledged is never logged failed.
  std::set<int32_t> confirmados;
  // Sends the whole list in one request and reports per item. It returns nullopt when the platform
  // answered with its envelope, whether it accepted or refused. It returns the masked exception
  // text when the request or the acknowledgement failed, so each caller decides whether to
  // rethrow.
  try {
    // 1.
    if (pTraceAntes) Trace(FURL + pCaminho + " -> " + pCorpo);
    // When the reply could not be read as the envelope, Ilegivel holds text. Throwing it moves to
    // the catch path, so the items are logged with their Falha labels rather than their Invalido
    // labels.
    const TVORNSmartRespPadrao& resp = Enviar(pCaminho, pCorpo);
    // An answer that is not the platform's envelope is a failed request, not a refusal.
    if (!resp.Ilegivel.empty()) throw Exception(resp.Ilegivel);
    // A refusal logs every item with its Invalido label, the platform message and the stored
    // answer FResposta. It then returns nullopt, so a refusal is never reported to the caller as a
    // failure.
    if (!resp.isValid) {
      // 4.
      for (const TItemLista& i : pItens)
        Log(pIDTarefa, false, i.Invalido + resp.Mensagem, &FResposta, i.Linhas);
      return std::nullopt;
    }
    // 3.
    pConfirmar(resp, confirmados);
    return std::nullopt;
  } catch (const std::exception& e) {
    // 2., or a failure while reading or acknowledging a valid answer.
    const std::string motivo = Mascarar(e.what());
    for (const TItemLista& i : pItens)
      if (!confirmados.contains(i.ERPCodigo))
        Log(pIDTarefa, false, i.Falha + motivo, Recebida(e, FResposta), i.Linhas);
    return motivo;
  }
}

// The queue lines of the items are grouped by ERPCodigo. Each entry the platform returns is then
// matched to a code this run sent. Unknown codes are traced and skipped, and repeated codes are
// skipped. Each matched code is acknowledged through pAck, recorded in pConfirmados and logged as
// a success. pLinhaDaFila decides whether the success line carries the returned UpLoja_Id or 0.
template <class T>
void TLvVORNSmart::ConfirmarDevolvidos(
    const TVORNSmartRespPadrao& pResp, const std::vector<TItemLista>& pItens, int pIDTarefa,
    std::set<int32_t>& pConfirmados,
    const std::function<void(int32_t pCodigo, const T& pDevolvido,
                             const TLinhasDaFila& pLinhasLidas)>& pAck,
    const std::function<std::string(const T&)>& pSucesso, bool pLinhaDaFila) {
  if (!pResp.RetornoLista()) throw Exception(RETORNO_NAO_LISTA);
  // Only the rows this run read are acknowledged: per code, each one read.
  std::map<int32_t, TLinhasDaFila> lidasPorCodigo;
  // Adicionar merges the lines of items that share a code. For example, two items for code 5 with
  // lines A and B give one entry holding A and B, and one returned code 5 acknowledges both.
  for (const TItemLista& i : pItens) lidasPorCodigo[i.ERPCodigo].Adicionar(i.Linhas);
  const auto devolvidos = TJsonUtil::ParceToListObject<T>(pResp.Retorno);
  for (const auto& d : *devolvidos) {
    // A returned code that is not an integer throws out of the loop. Codes acknowledged before it
    // stay in pConfirmados, so EnviarLista logs only the rest as failed.
    const int32_t codigo = CodigoDevolvido(d->ERPCodigo);
    const auto lida = lidasPorCodigo.find(codigo);
    if (lida == lidasPorCodigo.end()) {
      Trace("O Retorno da plataforma traz o ERPCodigo [" + d->ERPCodigo +
            "], que não foi enviado: não confirmado");
      continue;
    }
    if (pConfirmados.contains(codigo)) continue;  // a code returned twice: acknowledged once
    const TSucessoConfirmado confirmado;          // the line waits for the acknowledgement
    pAck(codigo, *d, lida->second);
    // The insert comes after pAck, so if pAck throws, this code is still missing from the set and
    // is logged as failed.
    pConfirmados.insert(codigo);
    Log(pIDTarefa, true, pSucesso(*d), nullptr, pLinhaDaFila ? d->UpLoja_Id : 0);
  }
}

// --- portfolios, payment terms, salespeople, statuses ---------------------------------------

void TLvVORNSmart::AtualizarCarteiras(TList<TCarteira>& pLIstaCarteiras, int pIDTarefa) {
  // An empty list sends no request.
  if (pLIstaCarteiras.empty()) return;
  TJsonEscritor corpo;
  std::vector<TItemLista> itens;
  corpo.AbrirLista();
  // UmPorCodigo yields one record per CARCOD, together with the queue lines of every record that
  // shares that code. The lambdas select the code and the queue row id.
  for (const auto& [c, linhas] : UmPorCodigo(
           pLIstaCarteiras, [](const TCarteira& x) { return x.CARCOD; },
           [](const TCarteira& x) { return x.UpLoja_Id; })) {
    corpo.AbrirObjeto()
        .Chave("ERPCodigo")
        .Texto(std::to_string(c->CARCOD))
        .Chave("ativo")
        .Texto(TextoBooleano(c->D6_ENVIA_WEB))
        .Chave("Descricao")
        .Texto(c->CARTIPO)
        .FecharObjeto();
    const std::string rotulo = "Carteira [" + c->CARTIPO + "] -> ";
    // The same label serves whether the request fails or is refused.
    itens.push_back({rotulo, rotulo, c->CARCOD, c->UpLoja_Id, linhas});
  }
  corpo.FecharLista();
  // A failed request ends the send: its lines are the outcome.
  EnviarLista(CAMINHO_CARTEIRAS, false, corpo.Resultado(), itens, pIDTarefa,
              [&](const TVORNSmartRespPadrao& pResp, std::set<int32_t>& pConfirmados) {
                // Each returned portfolio Id goes to CarteiraEnviada with the queue lines read for
                // its code. With pTraceAntes false, the body is not traced before sending.
                ConfirmarDevolvidos<TVORNSmartCarteira>(
                    pResp, itens, pIDTarefa, pConfirmados,
                    [&](int32_t pCodigo, const TVORNSmartCarteira& d, const TLinhasDaFila& pLidas) {
                      CarteiraEnviada(pCodigo, FConnectionVORN, d.Id, CodigoLoja, pLidas);
                    },
                    [](const TVORNSmartCarteira& d) {
                      return "Carteira [" + d.Descricao + "] atualzada com sucesso";
                    },
                    true);
              });
}

void TLvVORNSmart::AtualizarCondicaoPgto(TList<TVORNCondicaoPgto>& pListaCondicoesPgto,
                                         int pIDTarefa) {
  if (pListaCondicoesPgto.empty()) return;
  TJsonEscritor corpo;
  std::vector<TItemLista> itens;
  corpo.AbrirLista();
  for (const auto& [c, linhas] : UmPorCodigo(
           pListaCondicoesPgto, [](const TVORNCondicaoPgto& x) { return x.CNDCOD; },
           [](const TVORNCondicaoPgto& x) { return x.UpLoja_Id; })) {
    // Ativo needs D5_ENVIAR_WEB set and CNDINATIVO clear. For example, a term marked for the web
    // but inactive is sent as "false".
    corpo.AbrirObjeto()
        .Chave("ERPCodigo")
        .Texto(std::to_string(c->CNDCOD))
        .Chave("Descricao")
        .Texto(c->CNDDESC)
        .Chave("Ativo")
        .Texto(TextoBooleano(c->D5_ENVIAR_WEB && !c->CNDINATIVO))
        .Chave("PercentualDescontoEmpresa")
        .Numero(c->D5_PORCENT_DESCONTO_EMPRESA, 2)
        .Chave("ValorMinimoVenda")
        .Numero(c->CNDVALMIN, 2)
        .FecharObjeto();
    const std::string rotulo = "Condição de pagamento [" + c->CNDDESC + "] -> ";
    itens.push_back({rotulo, rotulo, c->CNDCOD, c->UpLoja_Id, linhas});
  }
  corpo.FecharLista();
  // The body is traced before sending. Unlike portfolios, a failed request is rethrown after its
  // items are logged, and without a prefix.
  const std::optional<std::string> falha = EnviarLista(
      CAMINHO_CONDICOES, true, corpo.Resultado(), itens, pIDTarefa,
      [&](const TVORNSmartRespPadrao& pResp, std::set<int32_t>& pConfirmados) {
        ConfirmarDevolvidos<TVORNSmartCondicaoPgto>(
            pResp, itens, pIDTarefa, pConfirmados,
            [&](int32_t pCodigo, const TVORNSmartCondicaoPgto& d, const TLinhasDaFila& pLidas) {
              CondicaoPgtoEnviada(pCodigo, FConnectionVORN, d.Id, CodigoLoja, pLidas);
            },
            [](const TVORNSmartCondicaoPgto& d) {
              return "Condição de pagamento [" + d.Descricao + "] atualizada com sucesso";
            },
            true);
      });
  if (falha) throw Exception(*falha);
}

void TLvVORNSmart::AutalizarVendedores(TList<TVendedores>& pListaVendedores, int pIDTarefa) {
  if (pListaVendedores.empty()) return;
  TJsonEscritor corpo;
  std::vector<TItemLista> itens;
  corpo.AbrirLista();
  // The deduplicated records are kept in a variable because they are walked again, after the list
  // send, to associate manufacturers.
  const std::vector<TRegistroLido<TVendedores>> vendedores = UmPorCodigo(
      pListaVendedores, [](const TVendedores& x) { return x.VENCOD; },
      [](const TVendedores& x) { return x.UpLoja_Id; });
  for (const auto& [v, linhas] : vendedores) {
    corpo.AbrirObjeto()
        .Chave("ERPCodigo")
        .Texto(std::to_string(v->VENCOD))
        .Chave("Nome")
        .Texto(v->VENNOME)
        .Chave("Telefone")
        .Texto(v->VENTEL1)
        .Chave("TrabalhaSabado")
        .Booleano(v->B7_TRABALHA_SABADO)
        .Chave("TrabalhaDomingo")
        .Booleano(v->B7_TRABALHA_DOMINGO)
        .Chave("tabelasPreco")
        .Texto(v->B7_TABELAS_PRECO)
        .Chave("DescontoMaximo")
        .Numero(v->PERCDESCT, 1)
        .Chave("ValorMininoParaCaptacao_Pedido")
        .Numero(v->B7_VALOR_MINIMO_PEDIDO, 1)
        .Chave("supervisor")
        .Booleano(v->B7_SUPERVISOR)
        .Chave("ativo")
        .Booleano(v->VENATIVO)
        .Chave("eEMail")
        .Texto(v->VENEMAIL)
        .FecharObjeto();
    // Here the two labels differ, and only one starts with "Vendedor: ". Both end in CRLF, so the
    // appended reason starts on its own line.
    itens.push_back(
        {"Vendedor: " + v->VENNOME + CRLF, v->VENNOME + CRLF, v->VENCOD, v->UpLoja_Id, linhas});
  }
  corpo.FecharLista();
  const std::optional<std::string> falha = EnviarLista(
      CAMINHO_VENDEDORES, true, corpo.Resultado(), itens, pIDTarefa,
      [&](const TVORNSmartRespPadrao& pResp, std::set<int32_t>& pConfirmados) {
        // The false argument makes each success line carry 0 instead of a queue row id.
        ConfirmarDevolvidos<TVORNSmartVendedor>(
            pResp, itens, pIDTarefa, pConfirmados,
            [&](int32_t pCodigo, const TVORNSmartVendedor& d, const TLinhasDaFila& pLidas) {
              VendedorEnviado(pCodigo, FConnectionVORN, d.Id, CodigoLoja, pLidas);
            },
            [](const TVORNSmartVendedor& d) {
              return "Vendedor [" + d.Nome + "] atualizado com sucesso";
            },
            false);
      });
  // A failed request stops here, before any manufacturers are associated. A refusal does not stop
  // here, because EnviarLista returns nullopt for it.
  if (falha) throw Exception(FALHA_LISTA + *falha);

  // Whatever the platform made of the list, every salesperson gets its manufacturers.
  for (const auto& v : vendedores) {
    // The stop check runs between salespeople. An exception from AssociarFabricantes ends the
    // loop, so the later salespeople are left unassociated.
    PararSeSolicitado();
    AssociarFabricantes(*v.Registro, pIDTarefa);
  }
}

// Sends the salesperson's linked manufacturer codes as a JSON array of strings ordered by FabCod,
// for example ["3","7"]. A salesperson with no links still sends []. Transport and
// unreadable-answer errors are rethrown with FALHA_FABRICANTES, while refusals are only logged.
void TLvVORNSmart::AssociarFabricantes(const TVendedores& pVendedor, int pIDTarefa) {
  // 1.
  TJsonEscritor corpo;
  corpo.AbrirLista();
  {
    // The block ends the command before the request is made.
    TDBCommand cmd(&FConnectionVORN);
    cmd.SetCommandText("Select f.FabCod, f.FabNome from venfab v join cadfab f on f.fabcod = "
                       "v.fabcod where v.vencod = :VENCOD order by f.FabCod");
    cmd.SetParam("VENCOD", pVendedor.VENCOD);
    // Only column 0, FabCod, is written into the body. FabNome is read but not sent.
    for (const auto& row : cmd.ExecuteReader().Rows) corpo.Texto(row[0].AsString());
  }
  corpo.FecharLista();
  const std::string& texto = corpo.Resultado();

  // 2. and 3.
  const std::string caminho =
      CAMINHO_FABRICANTES_VENDEDOR + CodificarSegmentoUrl(std::to_string(pVendedor.VENCOD));
  bool valida = false;
  std::string mensagem;
  try {
    const TVORNSmartRespPadrao& resp = Enviar(caminho, texto);
    if (!resp.Ilegivel.empty()) throw Exception(resp.Ilegivel);
    valida = resp.isValid;
    mensagem = resp.Mensagem;
  } catch (const std::exception& e) {
    // Error text is masked before being rethrown, and no log line is written for this case.
    throw Exception(FALHA_FABRICANTES + Mascarar(e.what()));
  }

  // 4. and 5.
  if (valida)
    Log(pIDTarefa, true,
        "Associado fabricantes " + texto + " ao vendedor " + pVendedor.VENNOME + " com sucesso",
        &FResposta, pVendedor.UpLoja_Id);
  else
    Log(pIDTarefa, false,
        "Erro ao associado fabricantes " + texto + " ao vendedor " + pVendedor.VENNOME + CR +
            mensagem,
        &FResposta, pVendedor.UpLoja_Id);
}

// Statuses are not deduplicated by code, and each item's lines are built from its single
// UpLoja_Id.
void TLvVORNSmart::AtualizarSituacoes(TList<TVORNSituacao>& pListaSituacoes, int pIDTarefa) {
  if (pListaSituacoes.empty()) return;
  TJsonEscritor corpo;
  std::vector<TItemLista> itens;
  corpo.AbrirLista();
  for (const auto& s : pListaSituacoes) {
    corpo.AbrirObjeto()
        .Chave("ERPCodigo")
        .Texto(std::to_string(s->SITCOD))
        .Chave("Descricao")
        .Texto(s->SITNOME)
        .Chave("Sigla")
        .Texto(s->SITABREV)
        .Chave("Cor")
        .Texto(s->K8_COR)
        .Chave("EnviarEmailVendedor")
        .Texto(TextoBooleano(s->K8_EMAIL_VENDEDOR))
        .Chave("EnviarEmailCliente")
        .Texto(TextoBooleano(s->K8_EMAIL_CLIENTE))
        .Chave("EnviarEmailEmpresa")
        .Texto(TextoBooleano(s->K8_EMAIL_EMPRESA))
        .FecharObjeto();
    const std::string rotulo = "Situação complementar do pedido [" + s->SITNOME + "] -> ";
    itens.push_back({rotulo, rotulo, s->SITCOD, s->UpLoja_Id, s->UpLoja_Id});
  }
  corpo.FecharLista();
  const std::optional<std::string> falha = EnviarLista(
      CAMINHO_SITUACOES, true, corpo.Resultado(), itens, pIDTarefa,
      [&](const TVORNSmartRespPadrao&, std::set<int32_t>& pConfirmados) {
        // The platform's list is not read: every status sent is acknowledged, by the queue
        // row this run read for it.
        TDBCommand cmd(&FConnectionVORN);
        // The statement is prepared once and rerun for each status with new parameters. Only the
        // queue row this run read is deleted, matched by store, table, key and ID.
        cmd.SetCommandText("Delete from UP_LOJA_VIRTUAL where AN_AK_ID = :LOJA and TABELA = "
                           "'CADSIT' and VALOR_CHAVE = :CHAVE and ID = :ID");
        for (const auto& s : pListaSituacoes) {
          {
            // Each deletion runs in its own transaction, committed before its success line. A
            // later failure therefore leaves the earlier deletions and lines standing. That
            // failure reaches EnviarLista's catch, which logs the remaining statuses as failed.
            TTransacao t(FConnectionVORN);
            cmd.SetParam("LOJA", CodigoLoja);
            cmd.SetParam("CHAVE", std::to_string(s->SITCOD));
            cmd.SetParam("ID", s->UpLoja_Id);
            cmd.ExecuteWithoutCount();
            t.Commit();
          }
          // The platform's answer content is not checked: any valid envelope acknowledges every
          // status.
          pConfirmados.insert(s->SITCOD);
          Log(pIDTarefa, true, "Situação complementar [" + s->SITNOME + "], atualizada com sucesso",
              &FResposta, s->UpLoja_Id);
        }
      });
  // The text is prefixed with FALHA_LISTA and rethrown.
  if (falha) throw Exception(FALHA_LISTA + *falha);
}

// --- the order status history --------------------------------------------------------------

void TLvVORNSmart::AtualizarLogsPedido(TList<TPEDSTLOG>& pListaLogs, int pIDTarefa) {
  // The delete statement is prepared once for the whole loop.
  TDBCommand apagar(&FConnectionVORN);
  // VALOR_CHAVE may hold either the log id or "SITCOD:PEDNUM". For SITCOD 4 and PEDNUM 1020, the
  // second key is "4:1020", and ID limits the match to the queue row read.
  const std::string sqlApagar =
      "Delete from UP_LOJA_VIRTUAL where AN_AK_ID = :LOJA and TABELA = 'PEDSTLOG' and "
      "VALOR_CHAVE in (:IDSTLOG, :SITPED) and ID = :ID";
  apagar.SetCommandText(sqlApagar);
  for (const auto& l : pListaLogs) {
    // The stop check runs before each log, so a stop never interrupts a request or a deletion.
    PararSeSolicitado();
    const std::string rotulo =
        "Log [" + l->SITNOME + "] do Pedido [" + std::to_string(l->PEDNUM) + "]";
    // 1. and 2.
    TJsonEscritor corpo;
    // Each log is its own request. DataHora is written as date, then 'T', then time to the second,
    // with no zone.
    corpo.AbrirObjeto()
        .Chave("PedidoId")
        .Texto(PedidoNaPlataforma(l->B5_LOJAVIRTUAL_NUMERO))
        .Chave("ERPCodigoDaSituacao")
        .Texto(std::to_string(l->SITCOD))
        .Chave("UsuarioERP")
        .Texto(l->USUOPID)
        .Chave("DataHora")
        .Texto(FormatDateTime("yyyy-mm-dd", l->DATAHORA) + "T" +
               FormatDateTime("hh:nn:ss", l->DATAHORA))
        .Chave("NumeroPedidoERP")
        .Texto(std::to_string(l->PEDNUM))
        .FecharObjeto();
    Trace(FURL + CAMINHO_LOG_PEDIDO + " -> " + corpo.Resultado());
    bool valida = false;
    std::string mensagem;
    // A request failure, a refusal or a deletion failure each log the log entry as failed and move
    // on to the next one. None of them is thrown to the caller.
    try {
      const TVORNSmartRespPadrao& resp = Enviar(CAMINHO_LOG_PEDIDO, corpo.Resultado());
      if (!resp.Ilegivel.empty()) throw Exception(resp.Ilegivel);
      valida = resp.isValid;
      mensagem = resp.Mensagem;
    } catch (const std::exception& e) {
      // 3.
      Log(pIDTarefa, false, rotulo + " --> " + e.what(), nullptr, l->UpLoja_Id);
      continue;
    }
    if (!valida) {
      // 5.
      Log(pIDTarefa, false, rotulo + mensagem, &FResposta, l->UpLoja_Id);
      continue;
    }
    // 4. Only the queue rows this run read go.
    try {
      const std::string chave = std::to_string(l->SITCOD) + ":" + std::to_string(l->PEDNUM);
      // The deletion is committed before the trace and before the success line.
      TTransacao t(FConnectionVORN);
      apagar.SetParam("LOJA", CodigoLoja);
      apagar.SetParam("IDSTLOG", std::to_string(l->IDSTLOG));
      apagar.SetParam("SITPED", chave);
      apagar.SetParam("ID", l->UpLoja_Id);
      apagar.ExecuteWithoutCount();
      t.Commit();
      Trace("cmd PEDSTLOG:" + sqlApagar + " [LOJA=" + std::to_string(CodigoLoja) +
            ", IDSTLOG=" + std::to_string(l->IDSTLOG) + ", SITPED=" + chave +
            ", ID=" + std::to_string(l->UpLoja_Id) + "]");
    } catch (const std::exception& e) {
      // If the platform accepted the entry but the deletion fails, the entry is logged as failed
      // and its queue row stays.
      Log(pIDTarefa, false, rotulo + " --> " + e.what(), &FResposta, l->UpLoja_Id);
      continue;
    }
    Log(pIDTarefa, true, rotulo + ", atualizado com sucesso", &FResposta, l->UpLoja_Id);
  }
}
