// The VORNSmart customer send: one complete customer document per customer, with its
// links, contacts and open receivables read from the ERP.
#include <charconv>
#include <optional>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uHttpClient.h"
#include "common/uParada.h"
#include "common/uRtf.h"
#include "common/uTextoAscii.h"
#include "connectors/own/uLvVORNSmart.h"
#include "connectors/own/uVORNSmartCiente.h"
#include "connectors/own/uVORNSmartTitulo.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uJsonEscritor.h"
#include "data/uJsonUtil.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uVORNCliente.h"
#include "model/uVORNClienteContato.h"

namespace {

// Each customer is posted alone to this path.
constexpr const char* CAMINHO_CLIENTE = "api/v2/cliente/CreateOrUpdateCompleto";

}  // namespace

// The ERP lookups of one customer send, each statement written once per run.
struct TLvVORNSmart::TConsultasCliente {
  // All seven statements are bound to the ERP connection and given their SQL once here.
  // ClienteToJson only sets CLICOD and executes them for each customer.
  explicit TConsultasCliente(TDBConnection& pERP)
      : Credito(&pERP),
        Titulos(&pERP),
        Fabricantes(&pERP),
        Grupos(&pERP),
        VendedoresDoCliente(&pERP),
        Carteiras(&pERP),
        Condicoes(&pERP) {
    Credito.SetCommandText("Select limite_credito_disponivel from vw_analise_financeira where "
                           "codigo_cliente = :CLICOD");
    // Only unpaid receivables are read, those with DUPRPAG null. The left join keeps a receivable
    // whose salesperson has no CADVEN row, and its fifth column is then null.
    Titulos.SetCommandText(
        "Select d.DUPRNUM_DISPLAY, d.DUPREMI, d.DUPRVENC, d.DUPRVAL, v.B7_LOJAVIRTUAL_ID from "
        "DUPREC d left join CADVEN v on v.VENCOD = d.VENCOD where d.CLICOD = :CLICOD and "
        "d.DUPRPAG is null order by d.DUPRID");
    Fabricantes.SetCommandText(
        "Select f.FABCOD, f.FABNOME, f.C1_ENVIAR_WEB, f.BLOQVEN from CLIFAB c join CADFAB f on "
        "f.FABCOD = c.FABCOD where c.CLICOD = :CLICOD order by f.FABCOD");
    Grupos.SetCommandText(
        "Select g.GRUCOD, g.GRUNOME, g.B9_GRUWEB, g.NOTVENDA from GRUCLI r join CADGRU g on "
        "g.GRUCOD = r.R1_GRUCOD where r.R1_CLICOD = :CLICOD order by g.GRUCOD");
    VendedoresDoCliente.SetCommandText(
        "Select VENCOD from VENCLI where CLICOD = :CLICOD order by Q5_ID");
    Carteiras.SetCommandText(
        "Select c.CARCOD, c.CARTIPO, c.D6_ENVIA_WEB, c.D6_ATIVO from CARCLI r join CADCAR c on "
        "c.CARCOD = r.R2_CARCOD where r.R2_CLICOD = :CLICOD order by c.CARCOD");
    Condicoes.SetCommandText(
        "Select c.CNDCOD, c.CNDDESC, c.D5_ENVIAR_WEB, c.CNDINATIVO from CNDCLI r join CADCND c on "
        "c.CNDCOD = r.DW_CNDCOD where r.DW_CLICOD = :CLICOD order by c.CNDCOD");
  }

  TDBCommand Credito, Titulos, Fabricantes, Grupos, VendedoresDoCliente, Carteiras, Condicoes;
  bool SomenteAtivos = false;       // PARID 20: situation "I" is sent inactive
  bool TodosVendedores = false;     // PARID 65: every web-enabled salesperson
  std::vector<int32_t> Vendedores;  // the web-enabled ones, read once
};

// Reads parameters 20 and 65 from the store connection; a missing row gives an empty string and so
// counts as not "S". The web-enabled salesperson codes are loaded, ordered by VENCOD, only when
// parameter 65 is "S".
TLvVORNSmart::TConsultasCliente TLvVORNSmart::ConsultasCliente() {
  TConsultasCliente c(FConnectionVORN);
  // 1. Read once per send, not per customer.
  auto parametro = [&](int pParId) {
    TDBCommand cmd(&FConnectionLojaVirutal);
    cmd.SetCommandText("Select PARVALUE FROM PARAMETROS_OPERACAO WHERE PARID = :PARID");
    cmd.SetParam("PARID", pParId);
    const TDataPacket r = cmd.ExecuteReader();
    return r.Rows.empty() ? std::string() : r.Rows[0][0].AsString();
  };
  c.SomenteAtivos = parametro(20) == "S";
  c.TodosVendedores = parametro(65) == "S";
  if (c.TodosVendedores) {
    TDBCommand cmd(&FConnectionVORN);
    cmd.SetCommandText("Select VENCOD from CADVEN where B7_ENVIA_WEB = 'S' order by VENCOD");
    for (const auto& row : cmd.ExecuteReader().Rows) c.Vendedores.push_back(row[0].AsInteger());
  }
  return c;
}

// This overload serves a single customer: it builds new lookups and reads the parameters under its
// own TStatementReuse. A send of many customers instead shares one TConsultasCliente.
std::string TLvVORNSmart::ClienteToJson(const TVORNCliente& pCliente) {
  const TStatementReuse reuso{&FConnectionVORN};
  TConsultasCliente consultas = ConsultasCliente();
  return ClienteToJson(pCliente, consultas);
}

std::string TLvVORNSmart::ClienteToJson(const TVORNCliente& c, TConsultasCliente& pConsultas) {
  // qr cleans only the free-text fields. Codes, CNPJ/CPF, CEP and price tables are written as
  // read.
  const auto qr = [](const std::string& pTexto) { return RemoveSujeiraJSON(pTexto); };

  // 3.
  double creditoDisponivel = 0;
  // The credit view is queried only for a positive limit. Otherwise, or when the view returns no
  // row, 0 is sent.
  if (c.CLICRE > 0) {
    pConsultas.Credito.SetParam("CLICOD", c.CliCod);
    const TDataPacket r = pConsultas.Credito.ExecuteReader();
    if (!r.Rows.empty()) creditoDisponivel = r.Rows[0][0].AsFloat();
  }

  // 7.
  bool ativo = true;
  if (c.A5_CNPJ_ENCERRADO == "S" || c.CLISIT == "B" || c.A5_CLIWEB != 1)
    ativo = false;
  else if (pConsultas.SomenteAtivos && c.CLISIT == "I")
    ativo = false;
  std::string status;
  if (c.A5_CNPJ_ENCERRADO == "S")
    status = "Encerrado";
  else if (c.CLISIT == "A")
    status = "Ativo";
  else if (c.CLISIT == "B")
    status = "Bloqueado";
  else if (c.CLISIT == "I")
    status = "Inativo";

  // 4.
  TJsonEscritor w;
  // The document is an outer object. Its "cliente" object closes before "emitente", the
  // receivables and the linked lists.
  w.AbrirObjeto().Chave("cliente").AbrirObjeto();
  w.Chave("empresaId").Texto(FID_Empresa);
  w.Chave("erpCodigo").Texto(std::to_string(c.CliCod));
  w.Chave("razaoSocial").Texto(qr(c.CliNome));
  w.Chave("nomeFantasia").Texto(qr(c.CliMarca));
  w.Chave("cnpJ_CPF").Texto(c.CliCGC);
  w.Chave("inscricaoEstadual").Texto(c.CLIINS);
  w.Chave("tipoContribuinte").Numero(c.A5_INDIEDEST, 0);
  w.Chave("telefone").Texto(qr(c.CLIFONE1));
  w.Chave("celular").Texto(qr(c.CLIFAX));
  w.Chave("telefone2").Texto(qr(c.CLIFONE2));
  w.Chave("email").Texto(qr(c.CLIEMAIL));
  w.Chave("cep").Texto(c.CLICEP);
  w.Chave("endereco").Texto(qr(c.CLIEND));
  w.Chave("numero").Texto(qr(c.CLINR));
  w.Chave("tabelasPreco").Texto(c.A5_TABELAS_PRECO);
  w.Chave("complemento").Texto(qr(c.CLICOMPL));
  w.Chave("bairro").Texto(qr(c.CLIBAIRRO));
  w.Chave("porcentagemDescontoPadrao").Numero(c.CLIDESCONT, 2);
  w.Chave("creditoDisponivel").Numero(creditoDisponivel, 2);
  w.Chave("cidade")
      .AbrirObjeto()
      .Chave("CodigoIBGE")
      .Texto(std::to_string(c.CIDIBGE))
      .Chave("Nome")
      .Texto(c.CIDNOME)
      .FecharObjeto();
  w.Chave("proTab").Texto(c.CLITAB);
  w.Chave("pagamentoEspecial").Booleano(UpperAscii(c.PAG_ESPECIAL) == "S");
  // 5.
  w.Chave("PagamentoEspecialTexto").Texto(qr(TextoDeRtf(c.CON_ESPECIAL)));
  w.Chave("ficha").Texto(qr(c.Ficha));
  w.Chave("status").Texto(status);
  w.Chave("LimiteCredito").Numero(c.CLICRE, 2);
  w.Chave("ObservacaoCredito").Texto(qr(c.CLIOBSCRED));
  w.Chave("CreditoExtra").Numero(c.CLICREDITO, 2);
  w.Chave("regiao")
      .AbrirObjeto()
      .Chave("descricao")
      .Texto(qr(c.RegDescricao))
      .Chave("erpCodigo")
      .Texto(std::to_string(c.RegCod))
      .FecharObjeto();
  // The activity, payment-term and portfolio objects are written only for codes above zero.
  // Payment term and portfolio also repeat their platform id under a key of their own.
  if (c.CLIRAM > 0)
    w.Chave("ramoDeAtividade")
        .AbrirObjeto()
        .Chave("nome")
        .Texto(qr(c.RAMDESC))
        .Chave("erpCodigo")
        .Texto(std::to_string(c.CLIRAM))
        .FecharObjeto();
  if (c.CNDCOD > 0) {
    w.Chave("condicaoPgto")
        .AbrirObjeto()
        .Chave("id")
        .Texto(c.D5_LOJAVIRUTAL_ID)
        .Chave("descricao")
        .Texto(qr(c.CNDDESC))
        .Chave("erpCodigo")
        .Texto(std::to_string(c.CNDCOD))
        .FecharObjeto();
    w.Chave("condicaoPgtoId").Texto(c.D5_LOJAVIRUTAL_ID);
  }
  if (c.CARCOD > 0) {
    w.Chave("carteira")
        .AbrirObjeto()
        .Chave("id")
        .Texto(c.CARTEIRA_ID_LOJA)
        .Chave("descricao")
        .Texto(qr(c.CARTIPO))
        .Chave("erpCodigo")
        .Texto(std::to_string(c.CARCOD))
        .FecharObjeto();
    w.Chave("carteiraId").Texto(c.CARTEIRA_ID_LOJA);
  }

  // 6.
  w.Chave("contatos").AbrirLista();
  // There are three fixed contact slots. A slot is skipped when its name is empty, even if it has
  // a phone or e-mail.
  const std::string* contatos[3][3] = {{&c.CliCont1, &c.CLICONT1FONE, &c.CLICONT1EMAIL},
                                       {&c.CliCont2, &c.CLICONT2FONE, &c.CLICONT2EMAIL},
                                       {&c.CliCont3, &c.CLICONT3FONE, &c.CLICONT3EMAIL}};
  for (const auto& contato : contatos) {
    if (contato[0]->empty()) continue;
    w.AbrirObjeto()
        .Chave("nome")
        .Texto(qr(*contato[0]))
        .Chave("telefone")
        .Texto(qr(*contato[1]))
        .Chave("eMail")
        .Texto(qr(*contato[2]))
        .Chave("ativo")
        .Booleano(true)
        .FecharObjeto();
  }
  // The extra contacts are written without qr and without an empty-name check, and every contact
  // is sent as active.
  if (c.ListaDeContatos)
    for (const auto& x : *c.ListaDeContatos)
      w.AbrirObjeto()
          .Chave("nome")
          .Texto(x->X5_CONTATO)
          .Chave("telefone")
          .Texto(x->X5_TELEFONE)
          .Chave("eMail")
          .Texto(x->X5_EMAIL)
          .Chave("ativo")
          .Booleano(true)
          .FecharObjeto();
  w.FecharLista();
  w.Chave("profissional").Booleano(c.A5_PROFISSIONAL);
  w.Chave("ativo").Booleano(ativo);
  w.Chave("observacao").Texto(qr(c.A5_OBSERVACAO));
  w.FecharObjeto();

  w.Chave("emitente")
      .AbrirObjeto()
      .Chave("cnpj")
      .Texto(cnpjEmitente)
      .Chave("razaoSocial")
      .Texto(RazaoSocialEmitente)
      .Chave("erpCodigo")
      .Texto(ERPCodigoEmitente)
      .FecharObjeto();
  // The same flag is reported to the platform and decides whether receivables are read. When it is
  // off, contasReceber goes as an empty list.
  w.Chave("processaContasReceber").Booleano(ENVIAR_CONTAS_RECEBER);

  // 8.
  w.Chave("contasReceber").AbrirLista();
  if (ENVIAR_CONTAS_RECEBER) {
    pConsultas.Titulos.SetParam("CLICOD", c.CliCod);
    for (const auto& row : pConsultas.Titulos.ExecuteReader().Rows) {
      TVORNSmartTitulo t;
      // A null date leaves that field of the receivable as it was default-constructed.
      PreencherTitulo(t, row[0].AsString());
      if (!row[1].IsNull()) t.DataEmissao = row[1].AsDateTime();
      if (!row[2].IsNull()) t.DataVencimento = row[2].AsDateTime();
      t.ValorDocumento = row[3].AsFloat();
      t.VendedorId = row[4].AsString();
      // Each receivable is serialized by TJsonUtil and inserted into the writer as raw JSON.
      w.Bruto(TJsonUtil::ObjectToString(t));
    }
  }
  w.FecharLista();

  // 9. to 13.: the ERP rows linked to the customer, each {erpCodigo, its name, ativo}.
  const auto ligados = [&](const char* pChave, TDBCommand& pConsulta, const char* pNome,
                           auto pAtivo) {
    w.Chave(pChave).AbrirLista();
    pConsulta.SetParam("CLICOD", c.CliCod);
    for (const auto& row : pConsulta.ExecuteReader().Rows)
      w.AbrirObjeto()
          .Chave("erpCodigo")
          .Texto(row[0].AsString())
          .Chave(pNome)
          .Texto(row[1].AsString())
          .Chave("ativo")
          .Booleano(pAtivo(row[2], row[3]))
          .FecharObjeto();
    w.FecharLista();
  };
  const auto sim = [](const Variant& v) { return v.AsString() == "S"; };
  const auto nao = [](const Variant& v) { return v.AsString() == "N"; };
  // A manufacturer is active only when C1_ENVIAR_WEB is "S" and BLOQVEN is "N". Any other value
  // counts as inactive.
  ligados("fabricantes", pConsultas.Fabricantes, "nomeFantasia",
          [&](const Variant& pWeb, const Variant& pBloq) { return sim(pWeb) && nao(pBloq); });
  ligados("gruposProdutos", pConsultas.Grupos, "descricao",
          [&](const Variant& pWeb, const Variant& pNaoVende) {
            // A product group is active only when B9_GRUWEB is non-null and equal to 1, and
            // NOTVENDA is "N".
            return !pWeb.IsNull() && pWeb.AsInteger() == 1 && nao(pNaoVende);
          });

  // 11. The own code may come again from the customer's list: both are sent.
  w.Chave("vendedores").AbrirLista();
  // The customer's own code goes first when it is at least 1.
  if (c.VenCod >= 1) w.Texto(std::to_string(c.VenCod));
  // With parameter 65 on, every web-enabled salesperson is added except the customer's own code,
  // so that code appears once.
  if (pConsultas.TodosVendedores) {
    for (const int32_t v : pConsultas.Vendedores)
      if (v != c.VenCod) w.Texto(std::to_string(v));
  } else {
    pConsultas.VendedoresDoCliente.SetParam("CLICOD", c.CliCod);
    for (const auto& row : pConsultas.VendedoresDoCliente.ExecuteReader().Rows)
      w.Texto(row[0].AsString());
  }
  w.FecharLista();

  ligados("carteiras", pConsultas.Carteiras, "descricao",
          [&](const Variant& pWeb, const Variant& pAtivo) { return sim(pWeb) && sim(pAtivo); });
  ligados("condPagamentos", pConsultas.Condicoes, "descricao",
          [&](const Variant& pWeb, const Variant& pInativo) { return sim(pWeb) && nao(pInativo); });
  w.FecharObjeto();
  return w.Resultado();
}

// Every customer send goes through the one-by-one method.
void TLvVORNSmart::AtualizarClientes(TList<TVORNCliente>& pListaClientes, int pIDTarefa) {
  AtualizarClientes_um_a_um_versao_2(pListaClientes, pIDTarefa);
}

void TLvVORNSmart::AtualizarClientes_um_a_um_versao_2(TList<TVORNCliente>& pListaClientes,
                                                      int pIDTarefa) {
  // An empty list returns before any parameter is read.
  if (pListaClientes.empty()) return;
  // The reuse guard spans the whole loop, so the lookups prepared once serve every customer.
  const TStatementReuse reuso{&FConnectionVORN};
  TConsultasCliente consultas = ConsultasCliente();
  for (const auto& cliente : pListaClientes) {
    // The stop check runs only between customers.
    PararSeSolicitado();
    const TVORNCliente& c = *cliente;
    const std::string codigo = std::to_string(c.CliCod);
    const std::string rotulo = "Cliente CNPJ/CPF [" + c.CliCGC + "] - [" + c.CliNome + "] -> ";
    try {
      // 1.
      Trace("Inicio -> Envio de um cliente código [" + codigo + "]");
      Trace("Inicio -> Montando JSON");
      std::string documento;
      {
        // The lookups share one read transaction: one of their own each costs more than the
        // lookup. Not when the task log shares the connection, so a failure's line stays.
        std::optional<TTransacao> leitura;
        if (&FConnectionVORN != &FConnectionLojaVirutal) leitura.emplace(FConnectionVORN);
        documento = ClienteToJson(c, consultas);
        // Commit is reached only once the document has been built.
        if (leitura) leitura->Commit();
      }
      Trace(std::string(CAMINHO_CLIENTE) + " - JSON -> " + documento);
      Trace("Fim -> Montando JSON");

      // 2.
      Trace(std::string("Inicio -> POST ") + CAMINHO_CLIENTE);
      // The ERP reads are closed before the request is made.
      const TVORNSmartRespPadrao& resp = Enviar(CAMINHO_CLIENTE, documento);
      Trace(std::string("Fim -> POST ") + CAMINHO_CLIENTE);

      // A refusal is logged with Motivo and the answer, and the loop moves on without throwing.
      if (!resp.isValid) {
        // 4.
        Log(pIDTarefa, false, rotulo + resp.Motivo(), &FResposta, c.UpLoja_Id);
        continue;
      }
      // 3. Only the customer sent is acknowledged, and only the rows read for it.
      const auto devolvido = TJsonUtil::ParseToObject<TVORNSmartCiente>(resp.Retorno);
      // A returned code that does not match CliCod is logged as failed, and nothing is
      // acknowledged.
      if (InteiroSemBrancos(devolvido->ERPCodigo) != c.CliCod) {
        Log(pIDTarefa, false,
            rotulo + "a plataforma devolveu o código [" + devolvido->ERPCodigo + "]", &FResposta,
            c.UpLoja_Id);
        continue;
      }
      const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
      // The platform Id is recorded against table CADCLI and the single queue row read for this
      // customer.
      ClienteEnviado(c.CliCod, FConnectionVORN, devolvido->Id, CodigoLoja, "CADCLI", c.UpLoja_Id);
      Log(pIDTarefa, true,
          "Cliente CNPJ/CPF [" + devolvido->CNPJ_CPF + "] - [" + devolvido->RazaoSocial +
              "] Enviado com sucesso!",
          nullptr, c.UpLoja_Id);
      Trace("Fim -> Envio de um cliente código [" + codigo + "]");
    } catch (const std::exception& e) {
      // 5. Only an answer of this customer's request goes with its line.
      const auto* http = dynamic_cast<const EHttpError*>(&e);
      Log(pIDTarefa, false, rotulo + e.what(),
          http && !http->Body().empty() ? &http->Body() : nullptr, c.UpLoja_Id);
    }
  }
}
