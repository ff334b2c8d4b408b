#include "operations/uOpRecebePedido.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uMascaraSegredos.h"
#include "common/uParada.h"
#include "common/uTextoAscii.h"
#include "common/uUtf8.h"
#include "data/uClientDataSet.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uDatabaseError.h"
#include "data/uFactorySQL.h"
#include "model/uFuncoesERP.h"
#include "operations/uTrataLotes.h"

namespace {

std::string NaoInteiro(const std::string& pValor) {
  return "'" + pValor + "' não é um número inteiro válido";
}

// A whole-number parameter that must be one: pErro, CR and the conversion's message.
int InteiroObrigatorio(const TParametrosOperacao& p, const std::string& pNome, int pPadrao,
                       const std::string& pErro) {
  if (!p.Existe(pNome)) return pPadrao;
  const std::string valor = p.Texto(pNome);
  const auto numero = InteiroSemBrancos(valor);
  if (!numero) throw Exception(pErro + CR + NaoInteiro(valor));
  return *numero;
}

bool SimMaiusculo(const TParametrosOperacao& p, const std::string& pNome) {
  return !p.Existe(pNome) || UpperAscii(p.Texto(pNome)) == "S";
}

std::string Decimal(std::string pValor) {
  std::replace(pValor.begin(), pValor.end(), ',', '.');
  return pValor;
}

TDataPacket Consulta(TDBConnection& pConn, const std::string& pSQL) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText(pSQL);
  return cmd->ExecuteReader();
}

}  // namespace

// --- Construction -------------------------------------------------------------------------

TOpRecebePedido::TOpRecebePedido(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
    : TOperacao(&pConnectionVORN, &pConnectionLoja) {
  const TDataPacket emp = Consulta(pConnectionVORN, "Select EMPCOD from CadEmp");
  if (emp.RecordCount() > 0) FEmpCod = emp.Value(0, "EMPCOD").AsInteger();
  LerConfiguracao();
}

TOpRecebePedido::TOpRecebePedido(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja,
                                 TSemParametros)
    : TOperacao(&pConnectionVORN, &pConnectionLoja) {}

TOpRecebePedido::~TOpRecebePedido() = default;

void TOpRecebePedido::LerConfiguracao() {
  const TParametrosOperacao p = TParametrosOperacao::Ler(*FConnecitonLoja, 2);
  TConfigRecebePedido& c = FConfig;
  c.STATUS_UPDATE = p.Texto("STATUS_UPDATE", c.STATUS_UPDATE);
  c.AGRUPAR_POR_GRUPO = p.Texto("AGRUPAR_POR_GRUPO");
  c.SITCOD = p.Inteiro("SITCOD", 0);
  c.ACEITA_PRODUTO_INATIVO = p.SimNao("ACEITA_PRODUTO_INATIVO", true);
  c.MANTER_CLISIT = p.SimNao("MANTER_CLISIT", false);
  c.PERMITIR_INCLUIR_CLIENTE = p.SimNao("PERMITIR_INCLUIR_CLIENTE", true);
  c.INCLUIR_DESCONTO_PRECO = p.SimNao("INCLUIR_DESCONTO_PRECO", false);
  c.METODOLOGIA_DE_DESCONTO = p.Inteiro("METODOLOGIA_DE_DESCONTO", 1);
  c.USUARIO_VORN = p.Texto("USUARIO_VORN");
  c.SENHA_VORN = p.Texto("SENHA_VORN");
  RegistrarSegredo(c.SENHA_VORN);  // it goes to the tax command, never to a log or trace
  c.CMDVORN = p.Texto("CMDVORN");
  std::error_code ec;
  c.CMDVORNExiste = !c.CMDVORN.empty() && std::filesystem::is_regular_file(c.CMDVORN, ec);
  c.VALOR_BONIFICADO = Decimal(p.Texto("VALOR_BONIFICADO"));
  c.VALOR_SIMPLES_REMESSA = Decimal(p.Texto("VALOR_SIMPLES_REMESSA"));
  c.CARTEIRA_BONIFICADO = SemBrancos(p.Texto("CARTEIRA_BONIFICADO"));
  c.CARTEIRA_SIMPLES_REMESSA = SemBrancos(p.Texto("CARTEIRA_SIMPLES_REMESSA"));
  c.CARTEIRA_SIMPLES_REMESSA_BONIFICADA =
      SemBrancos(p.Texto("CARTEIRA_SIMPLES_REMESSA_BONIFICADA"));
  c.CNDPGTO_BONIFICADO = SemBrancos(p.Texto("CNDPGTO_BONIFICADO"));
  c.CNDPGTO_SIMPLES_REMESSA = SemBrancos(p.Texto("CNDPGTO_SIMPLES_REMESSA"));
  c.CNDPGTO_SIMPLES_REMESSA_BONIFICADA = SemBrancos(p.Texto("CNDPGTO_SIMPLES_REMESSA_BONIFICADA"));
  // Used only by some orders, but refused before any order as the other settings are.
  for (const auto& [nome, valor] :
       {std::pair{"CARTEIRA_BONIFICADO", &c.CARTEIRA_BONIFICADO},
        {"CARTEIRA_SIMPLES_REMESSA", &c.CARTEIRA_SIMPLES_REMESSA},
        {"CARTEIRA_SIMPLES_REMESSA_BONIFICADA", &c.CARTEIRA_SIMPLES_REMESSA_BONIFICADA},
        {"CNDPGTO_BONIFICADO", &c.CNDPGTO_BONIFICADO},
        {"CNDPGTO_SIMPLES_REMESSA", &c.CNDPGTO_SIMPLES_REMESSA},
        {"CNDPGTO_SIMPLES_REMESSA_BONIFICADA", &c.CNDPGTO_SIMPLES_REMESSA_BONIFICADA}})
    if (!valor->empty() && !InteiroSemBrancos(*valor))
      throw Exception(std::string("Erro ao ler parametro ") + nome + CR + NaoInteiro(*valor));
  c.ALTERAR_CLIENTE_VENDA = SimMaiusculo(p, "ALTERAR_CLIENTE_VENDA");
  c.ALTERAR_CLIENTE_BRINDE = SimMaiusculo(p, "ALTERAR_CLIENTE_BRINDE");
  c.ALTERAR_CLIENTE_FUTURA = SimMaiusculo(p, "ALTERAR_CLIENTE_FUTURA");
  c.ALTERAR_CLIENTE_SIMPLES = SimMaiusculo(p, "ALTERAR_CLIENTE_SIMPLES");
  c.ALTERAR_CLIENTE_SIMPLES_REMESSA_BONIFICADA =
      SimMaiusculo(p, "ALTERAR_CLIENTE_SIMPLES_REMESSA_BONIFICADA");
  if (p.Existe("ENDERECO")) {
    const std::string valor = p.Texto("ENDERECO");
    const auto endereco = InteiroSemBrancos(valor);
    if (!endereco) throw Exception("Erro ao ler parametro ENDERECO, com valor --> " + valor);
    if (*endereco != 1 && *endereco != 2)
      throw Exception("Somente são aceitos os valores 1 e 2 para o parametro ENDERECO");
    c.ENDERECO = *endereco;
  }
  c.OPCAO_LOTE = InteiroObrigatorio(p, "OPCAO_LOTE", 0, "Erro ao ler parametro OPCAO_LOTE");
  c.ORDERBY_LOTE_ANTIGO = p.Existe("ORDERBY_LOTE_ANTIGO")
                              ? SemBrancos(p.Texto("ORDERBY_LOTE_ANTIGO"))
                              : c.ORDERBY_LOTE_ANTIGO;
  c.OPCAO_ESTOQUE =
      InteiroObrigatorio(p, "OPCAO_ESTOQUE", 0, "Erro ao ler parametro OPCAO_ESTOQUE");
}

// --- Lookups ------------------------------------------------------------------------------

int64_t TOpRecebePedido::GetGenerator(const std::string& pGeneratorName, int pQuantos) {
  if (pQuantos < 1) throw Exception("Quantidade de valores do gerador deve ser ao menos 1");
  static const char* const nomes[] = {"GEN_PEDRESNUM", "GEN_PEDPRO_ID", "GEN_CNDLOJA_ID",
                                      "GEN_PEDSTLOG_ID", "GEN_PEDRES_FILA_ID"};
  // A generator cannot be a parameter: only the fixed names reach the statement.
  const auto it = std::find(std::begin(nomes), std::end(nomes), pGeneratorName);
  if (it == std::end(nomes))
    throw Exception("Gerador " + pGeneratorName + " não é usado pela importação de pedidos");
  const TDataPacket r =
      Consulta(*FConnectionVORN, std::string("Select GEN_ID(") + *it + ", " +
                                     std::to_string(pQuantos) + ") as NewCod from rdb$database");
  return r.Value(0, "NEWCOD").AsInt64() - (pQuantos - 1);
}

std::string TOpRecebePedido::getDefaultFields(const std::string& pTabela,
                                              const std::string& pCampo) {
  // The ERP's column defaults do not change during a run: each is read once.
  const auto chave = std::make_pair(UpperAscii(pTabela), UpperAscii(pCampo));
  if (const auto it = FPadroesERP.find(chave); it != FPadroesERP.end()) return it->second;
  ICommandPtr cmd = FConnectionVORN->CreateCommand();
  cmd->SetCommandText(
      "Select VALOR_PADRAO From CONFIG_FIELDS Where TABELA = :TABELA and CAMPO = :CAMPO");
  cmd->SetParam("TABELA", UpperAscii(pTabela));
  cmd->SetParam("CAMPO", UpperAscii(pCampo));
  const TDataPacket r = cmd->ExecuteReader();
  return FPadroesERP[chave] =
             r.RecordCount() ? r.Value(0, "VALOR_PADRAO").AsString() : std::string();
}

void TOpRecebePedido::AplicarValoresPadrao(TClientDataSet& pCds, const std::string& pTabela,
                                           bool pSoForcados, const std::string& pFalha) {
  const std::vector<TValorPadrao>& valores = pTabela == "CADCLI"   ? FValoresCadCli
                                             : pTabela == "PEDRES" ? FValoresPedRes
                                                                   : FValoresPedPro;
  for (const TValorPadrao& v : valores) {
    if (pSoForcados && !v.Force) continue;
    try {
      // Only a column of the row itself: the name never reaches SQL text.
      TField* campo = pCds.FindField(SemBrancos(v.FieldName));
      if (!campo) throw Exception("A tabela " + pTabela + " não tem a coluna " + v.FieldName);
      campo->SetValue(Variant(v.Value));
    } catch (const std::exception& e) {
      throw Exception(pFalha + v.FieldName + CR + e.what());
    }
  }
}

std::string TOpRecebePedido::DePara(const TDataPacket& pMapa, const std::string& pTexto) const {
  const int linha = Procurar(pMapa, "DESCRICAO_LOJA", pTexto);
  return linha < 0 ? pTexto : pMapa.Value(linha, "DESCRICAO_VORN").AsString();
}

int TOpRecebePedido::Procurar(const TDataPacket& pCache, const std::string& pColumn,
                              const std::string& pValue) {
  const int coluna = pCache.IndexOf(pColumn);
  if (coluna < 0) throw Exception("A consulta não tem a coluna " + pColumn);
  const std::string procurado = UpperCaseUtf8(pValue);
  for (size_t i = 0; i < pCache.RecordCount(); ++i) {
    const Variant& v = pCache.Rows[i][coluna];
    if (!v.IsNull() && UpperCaseUtf8(v.AsString()) == procurado) return static_cast<int>(i);
  }
  return -1;
}

bool TOpRecebePedido::MovimentaEstoque(const std::string& pNatCod) const {
  const int linha = Procurar(cdsNatOpe, "NATCOD", pNatCod);
  return linha >= 0 && cdsNatOpe.Value(linha, "ESTOQUE").AsString() == "S";
}

void TOpRecebePedido::Log(bool pOK, const std::string& pMensagem) const {
  GravaLog(*FConnecitonLoja, pOK, FIDTarefaRecebendo, pMensagem);
}

std::string TOpRecebePedido::getNatCod(const TPedido& pPedido, const std::string& pEmpUF) const {
  const std::string uf = pPedido.Cliente ? SemBrancos(pPedido.Cliente->UF) : std::string();
  const bool mesmoEstado = uf == SemBrancos(pEmpUF);
  auto cfop = [&](const char* pDentro, const char* pFora) {
    return std::string(mesmoEstado ? pDentro : pFora);
  };
  if (pPedido.PedidoDeBrinde) return cfop("5910", "6910");
  if (pPedido.PedidoDeAmostra) return cfop("5911", "6911");
  if (pPedido.PedidoDeSimplesRemessa) {
    if (FEmpCod == 442 && pPedido.TXT2 == "SIMPLES REMESSA") return cfop("5949.03", "6949.03");
    return cfop("5949", "6949");
  }
  if (pPedido.PedidoDeSimplesRemessaBonificada) return cfop("5949", "6949");
  if (pPedido.PedidoDeVendaFutura) return cfop("5922", "6922");
  if (pPedido.PedidoDeEntregaFutura) return cfop("5117", "6117");
  return cfop("5102", "6102");
}

// --- The run ------------------------------------------------------------------------------

void TOpRecebePedido::AbrirCaches() {
  TDBConnection& erp = *FConnectionVORN;
  auto parametro = [&](int pId) {
    ICommandPtr cmd = erp.CreateCommand();
    cmd->SetCommandText("Select m6_valor From parametro Where m6_id = :ID");
    cmd->SetParam("ID", pId);
    const TDataPacket r = cmd->ExecuteReader();
    return r.RecordCount() ? r.Rows[0][0].AsString() : std::string();
  };
  FAbaterIcmsDeson = parametro(236);
  FTipoCalcIcmsDeson = parametro(237);
  FComissaoPorItem = parametro(25) == "S";
  const std::string casas = parametro(316);
  if (SemBrancos(casas).empty()) {
    FCasasDecimaisPreco = 0;
  } else {
    const auto n = InteiroSemBrancos(casas);
    if (!n) throw Exception("Parâmetro 316 do VORNCorp: " + NaoInteiro(casas));
    FCasasDecimaisPreco = *n;
  }

  const TDataPacket emp = Consulta(erp, "Select * From CadEmp");
  FEmpUF.clear();
  FControlaLote = false;
  if (emp.RecordCount() > 0) {
    FEmpUF = emp.Value(0, "EMPUF").AsString();
    FControlaLote = emp.Value(0, "CONTR_LOTE").AsString() == "S";
  }
  FPadroesERP.clear();
  FComissaoPadrao.clear();
  FTabelas.clear();
  FCondicoes.clear();
  cdsCadCid = Consulta(erp, "Select CIDCOD, CIDNOME, CIDIBGE, UF, CEPINI1, CEPFIM1 From CadCid");
  cdsNatOpe = Consulta(erp, "Select * From NATOPE");
  cdsCadTra = Consulta(erp, "Select TraCod, TraNome From CadTra");
  cdsDeParaTrans =
      Consulta(*FConnecitonLoja, "Select * From DEPARA_TRANSPORTADORA order by DESCRICAO_LOJA");
  cdsDeParaCND = Consulta(*FConnecitonLoja, "Select * From DEPARA_CND order by DESCRICAO_LOJA");

  const TDataPacket valores = Consulta(*FConnecitonLoja, "Select * From DEFAULT_VALUES");
  FValoresCadCli.clear();
  FValoresPedRes.clear();
  FValoresPedPro.clear();
  for (size_t i = 0; i < valores.RecordCount(); ++i) {
    const std::string tabela = UpperAscii(SemBrancos(valores.Value(i, "TABLENAME").AsString()));
    TValorPadrao v{valores.Value(i, "FIELDNAME").AsString(), valores.Value(i, "VALUE").AsString(),
                   valores.Value(i, "FORCE").AsString() == "S"};
    if (tabela == "CADCLI") FValoresCadCli.push_back(std::move(v));
    if (tabela == "PEDRES") FValoresPedRes.push_back(std::move(v));
    if (tabela == "PEDPRO") FValoresPedPro.push_back(std::move(v));
  }
}

void TOpRecebePedido::Receber(TList<TPedido>& pPedidos, int pIDTarefa, ILojaVirtual& pLoja) {
  FIDTarefaRecebendo = pIDTarefa;
  if (pPedidos.empty()) {
    Log(true, "Não existem Pedidos para importar");
    return;
  }
  // Two runs of one store must not both pass the duplicate check for one order.
  TBloqueioImportacao bloqueio(*FConnecitonLoja, FIDLoja, pIDTarefa);

  // An order without its store number could not be recognised when it comes again.
  for (const auto& pedido : pPedidos)
    if (pedido->NumeroDoPedidoNaLoja.empty() && pedido->NumSite != 0)
      pedido->NumeroDoPedidoNaLoja = pedido->PrefixoLoja + std::to_string(pedido->NumSite);

  AgruparPorGrupo(pPedidos);
  AbrirCaches();
  FPartes.clear();
  FDescontoNoCabecalho.clear();
  for (size_t i = 0; i < pPedidos.size(); ++i) {
    TPartesNaLoja& partes = FPartes[ChaveNaLoja(*pPedidos[i], i)];
    if (++partes.Total == 1) partes.Primeira = pPedidos[i].get();
    partes.Pedidos.push_back(pPedidos[i].get());
  }
  TStatementReuse reuso({FConnectionVORN, FConnecitonLoja});
  for (size_t i = 0; i < pPedidos.size(); ++i) {
    PararSeSolicitado();  // a stop ends the run between orders; committed ones stay
    FChaveAtual = ChaveNaLoja(*pPedidos[i], i);
    TPartesNaLoja& partes = FPartes[FChaveAtual];
    // Every part's prices are known before the first is written: a part written before
    // another was repriced would keep a share of the discount at the store's prices.
    if (partes.Primeira == pPedidos[i].get()) PrepararPartes(partes);
    ReceberPedido(*pPedidos[i], pLoja);
    if (partes.Total > 1 && ++partes.Vistas == partes.Total) RelatarPartes(*pPedidos[i], pLoja);
  }
  cdsDeParaTrans = TDataPacket();
  cdsDeParaCND = TDataPacket();
}

void TOpRecebePedido::ReceberPedido(TPedido& pPedido, ILojaVirtual& pLoja) {
  // A number the store sent in PedNum names an ERP order that already holds this one.
  const int pedNumInformado = pPedido.PedNum;
  pPedido.PedNum = 0;
  const std::string natCod = getNatCod(pPedido, FEmpUF);
  const bool movimentaEstoque = MovimentaEstoque(natCod);

  bool recebido = false;
  FDuplicado = false;
  FReferenciaAoReceber.reset();
  try {
    TTransacao transacao(*FConnectionVORN);
    if (pPedido.NumeroDoPedidoNaLoja.empty())
      throw Exception("O pedido não tem número na loja nem número do site e não pode ser "
                      "reconhecido se vier de novo; não foi importado");
    if (const std::string& recusa = FPartes[FChaveAtual].Recusa; !recusa.empty())
      throw Exception(recusa);
    try {
      ResolveCliente(pPedido);
    } catch (const std::exception& e) {
      throw Exception(std::string("ResolveCliente -> ") + e.what());
    }
    if (pPedido.Itens && !pPedido.Itens->Items.empty()) {
      if (movimentaEstoque) {
        AplicarPoliticaDeEstoque(pPedido);
        if (FControlaLote)
          TTrataLotes(*FConnecitonLoja, *FConnectionVORN, FConfig.OPCAO_LOTE,
                      FConfig.ORDERBY_LOTE_ANTIGO)
              .PreencheLotes(pPedido, FIDTarefaRecebendo);
      }
      AplicarMetodologiaDesconto(pPedido);
      VerificaDuplicidade(pPedido, pedNumInformado, pLoja);
      GravarPedido(pPedido, natCod, movimentaEstoque);
    }
    std::optional<std::pair<std::string, bool>> referencia;
    try {
      referencia.emplace(pPedido.PrefixoLoja + std::to_string(pPedido.NumSite),
                         TemReferenciaNaLoja(pPedido));
    } catch (const std::exception&) {
      // read again after the commit, where a failure is the run's as ever
    }
    transacao.Commit();
    FReferenciaAoReceber = std::move(referencia);
    recebido = true;
    if (pPedido.PedNum > 0) {
      const std::string x =
          FIDLoja == kPluggTo ? pPedido.NumeroDoPedidoNaLoja : std::to_string(pPedido.NumSite);
      Log(true, "Pedido numero " + x + " recebido com sucesso, gerado o pedido VORN " +
                    std::to_string(pPedido.PedNum));
    }
  } catch (const std::exception& e) {
    // A rolled-back order keeps the number it had taken: the reference report uses it.
    if (!FDuplicado) FPartes[FChaveAtual].Faltou = true;
    Log(false, "ERRO NO PEDIDO " + std::to_string(pPedido.NumSite) + ": " + e.what());
    // An order already in the ERP was told so by the duplicate check; the file-fed stores
    // hear of a failure of an order of several parts once, after its last part.
    if ((FIDLoja == kOlmira || FIDLoja == kDravent) && !FDuplicado && !VariasPartes())
      RelatarErroArquivo(pPedido, pLoja);
  }
  PosImportacao(pPedido, recebido, pLoja);
}

void TOpRecebePedido::RelatarErroArquivo(const TPedido& pPedido, ILojaVirtual& pLoja) {
  try {
    pLoja.MudarSituacaoPedido(pPedido.NumSite, "ERRO", pPedido.NomeDoArquivoDeOrigem);
  } catch (const std::exception&) {
    // the error is in the log already; the file stays for the next run
  }
}

bool TOpRecebePedido::VariasPartes() const {
  const auto it = FPartes.find(FChaveAtual);
  return it != FPartes.end() && it->second.Total > 1;
}

void TOpRecebePedido::RelatarPartes(const TPedido& pUltima, ILojaVirtual& pLoja) {
  const TPartesNaLoja& partes = FPartes[FChaveAtual];
  if (partes.Faltou) {
    if (FIDLoja == kOlmira || FIDLoja == kDravent) RelatarErroArquivo(pUltima, pLoja);
    return;
  }
  if (partes.Relato) partes.Relato();
  RelatarReferencia(*partes.Primeira, pLoja);
}

std::string TOpRecebePedido::ChaveNaLoja(const TPedido& pPedido, size_t pPosicao) {
  // Two order files of one number are two orders, each with its own outcome, whatever the
  // number (one that is no whole number too); the parts of a split share their file. The
  // site number is not the order's: two orders can share it.
  const std::string arquivo =
      pPedido.NomeDoArquivoDeOrigem.empty() ? "" : "|" + pPedido.NomeDoArquivoDeOrigem;
  // A part's number is that of the platform order behind the split's and the connectors'
  // prefixes ("Agrupamento -> ", "BONIFICADO DE -> " ...).
  static const std::string seta = " -> ";
  std::string numero = pPedido.NumeroDoPedidoNaLoja;
  if (const size_t p = numero.rfind(seta); p != std::string::npos) numero.erase(0, p + seta.size());
  return (numero.empty() ? "@" + std::to_string(pPosicao) : "=" + numero) + arquivo;
}

void TOpRecebePedido::Relatar(std::function<void()> pRelato) {
  TPartesNaLoja& partes = FPartes[FChaveAtual];
  if (partes.Total <= 1)
    pRelato();
  else if (!partes.Relato)
    partes.Relato = std::move(pRelato);
}

void TOpRecebePedido::VerificaDuplicidade(TPedido& pPedido, int pPedNumInformado,
                                          ILojaVirtual& pLoja) {
  int64_t pedNum = pPedNumInformado > 0 ? pPedNumInformado : 0;
  if (pedNum == 0) {
    // A row stamped with another store's id is that store's order, not this one; an order
    // without its store's id is this task's store's.
    ICommandPtr cmd = FConnectionVORN->CreateCommand();
    cmd->SetCommandText("Select PEDNUM From PedRes Where B5_LOJAVIRTUAL_NUMERO = :NUMERO and "
                        "(coalesce(B5_AK_ID, 0) <= 0 or B5_AK_ID = :AK_ID) order by PEDNUM");
    cmd->SetParam("NUMERO", pPedido.NumeroDoPedidoNaLoja);
    cmd->SetParam("AK_ID", pPedido.B5_AK_ID > 0 ? pPedido.B5_AK_ID : FIDLoja);
    const TDataPacket r = cmd->ExecuteReader();
    if (r.RecordCount()) pedNum = r.Rows[0][0].AsInt64();
  }
  if (pedNum == 0 && FIDLoja == kREDAD2I) {
    ICommandPtr cmd = FConnectionVORN->CreateCommand();
    cmd->SetCommandText(
        "Select PEDNUM From PedExc Where G4_LOJAVIRTUAL_NUMERO = :NUMERO order by PEDNUM");
    cmd->SetParam("NUMERO", pPedido.NumeroDoPedidoNaLoja);
    const TDataPacket r = cmd->ExecuteReader();
    if (r.RecordCount()) pedNum = r.Rows[0][0].AsInt64();
  }
  if (pedNum == 0) return;

  const std::string p = std::to_string(pedNum);
  const int64_t numSite = pPedido.NumSite;
  const std::string arquivo = pPedido.NomeDoArquivoDeOrigem, puro = pPedido.NumeroPuroDaLoja,
                    naLoja = pPedido.NumeroDoPedidoNaLoja, status = FConfig.STATUS_UPDATE;
  ILojaVirtual* loja = &pLoja;
  std::function<void()> relato;
  switch (FIDLoja) {
    case kOlmira:
    case kDravent:  // the order is in the ERP: its file goes where imported ones go
      relato = [=] {
        try {
          loja->MudarSituacaoPedido(numSite, "OK", arquivo);
        } catch (const std::exception&) {
          // the refusal is what matters
        }
      };
      break;
    case kVORNSmart: relato = [=] { loja->MudarSituacaoPedido(numSite, p, puro); }; break;
    case kPluggTo: relato = [=] { loja->MudarSituacaoPedido(pedNum, status, naLoja); }; break;
    case kWebstore: relato = [=] { loja->MudarSituacaoPedido(numSite, p, naLoja); }; break;
    case kREDAD2I:
      relato = [=, this] {
        loja->MudarSituacaoPedido(numSite, status, naLoja);
        Log(true, "Pedido numero " + std::to_string(numSite) + " Status Alterado no portal para (" +
                      status + ")");
      };
      break;
    default: break;
  }
  if (relato) {
    if (FPartes[FChaveAtual].Total <= 1) {
      relato();  // inside the order's guard, as any failure of the check
    } else {
      Relatar([=, this] {
        try {
          relato();
        } catch (const std::exception& e) {
          Log(false, "ERRO NO PEDIDO " + std::to_string(numSite) + ": " + e.what());
        }
      });
    }
  }
  FDuplicado = true;
  const std::string x = FIDLoja == kPluggTo ? pPedido.NumeroDoPedidoNaLoja
                                            : pPedido.PrefixoLoja + std::to_string(pPedido.NumSite);
  throw Exception("O pedido " + x + " do site ja foi baixado para o pedido do vorn numero " + p);
}

// --- The store's import lock ----------------------------------------------------------------

std::function<void(const char* pEtapa)> GanchoBloqueioImportacao;

namespace {

constexpr const char* kCriarTabelaDeBloqueio =
    "create table IMPORTACAO_PEDIDOS (IDLOJA integer not null primary key, IDTAREFA integer, "
    "INICIO timestamp)";

void Etapa(const char* pEtapa) {
  if (GanchoBloqueioImportacao) GanchoBloqueioImportacao(pEtapa);
}

void ExecutarDDL(TDBConnection& pConn, const std::string& pSql) {
  TTransacao transacao(pConn);
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText(pSql);
  cmd->ExecuteCommand();
  transacao.Commit();
}

// A statement that met the lock's table while another run makes or repairs it: gone by
// now, without its columns yet, or dropped after the statement found it ("table id N is not
// defined", Firebird's isc_relnotdef).
constexpr int64_t kTabelaNaoDefinida = 335544395;

bool TabelaEmMudanca(const EDatabaseError& e) {
  return e.UnknownTable() || e.UnknownColumn() || e.HasCode(kTabelaNaoDefinida);
}

// The lock's table: made with every column the lock reads, not there, or listed without
// its columns (an engine killed while it created the table can leave it so). Only a table
// that is changing tells the last two; any other failure (a lock, the server gone) is
// raised, so a run never repairs a table another run has just made.
enum class TEstadoTabela { Pronta, Ausente, Incompleta };

TEstadoTabela EstadoDaTabelaDeBloqueio(TDBConnection& pConn) {
  // Listed first: a table another run commits in between is then found whole below.
  const bool listada = TFactorySQL::TableExists("IMPORTACAO_PEDIDOS", pConn);
  try {
    ICommandPtr cmd = pConn.CreateCommand();
    cmd->SetCommandText("select IDLOJA, IDTAREFA, INICIO from IMPORTACAO_PEDIDOS where 1 = 0");
    cmd->ExecuteReader();
    return TEstadoTabela::Pronta;
  } catch (const EDatabaseError& e) {
    if (!TabelaEmMudanca(e)) throw;
    return listada ? TEstadoTabela::Incompleta : TEstadoTabela::Ausente;
  }
}

// Safe to run again after a kill at any point, and beside another run doing the same. An
// embedded engine killed while it built the table keeps the pages it had taken under the
// table's relation number, which the rolled-back creation gives back: the next creation
// takes that number again and fails ("cannot create index RDB$PRIMARYn") every time. A
// repair drops a table listed without its columns, lets a bare table take that number and
// drops it, so the real one gets a clean number. A table with its columns is never dropped
// knowingly (it is looked at again right before the drop); should another run's table go
// all the same, that run takes the lock again (TBloqueioImportacao).
void CriarTabelaDeBloqueio(TDBConnection& pConn) {
  for (int tentativa = 0;; ++tentativa) {
    const TEstadoTabela estado = EstadoDaTabelaDeBloqueio(pConn);
    if (estado == TEstadoTabela::Pronta) return;
    if (tentativa == 3) throw Exception("Não foi possível criar a tabela IMPORTACAO_PEDIDOS");
    try {
      Etapa("criar tabela");
      if (estado == TEstadoTabela::Incompleta || tentativa > 0) {
        if (estado == TEstadoTabela::Incompleta &&
            EstadoDaTabelaDeBloqueio(pConn) == TEstadoTabela::Incompleta)
          ExecutarDDL(pConn, "drop table IMPORTACAO_PEDIDOS");
        // Ours alone once made: a table of another run holds the name and this one fails.
        ExecutarDDL(pConn, "create table IMPORTACAO_PEDIDOS (IDLOJA integer)");
        Etapa("reparo");
        ExecutarDDL(pConn, "drop table IMPORTACAO_PEDIDOS");
      }
      ExecutarDDL(pConn, kCriarTabelaDeBloqueio);
      Etapa("tabela criada");
    } catch (const std::exception&) {
      // another run may have made it first: the next round looks again
    }
  }
}

// How often a run takes the lock again when another run changed the table under it.
constexpr int kVoltasDoBloqueio = 8;

std::string OutraExecucao(int pIDLoja) {
  return "Outra execução está importando os pedidos da loja " + std::to_string(pIDLoja) +
         "; nenhum pedido foi importado nesta execução";
}

}  // namespace

TBloqueioImportacao::TBloqueioImportacao(TDBConnection& pConnectionLoja, int pIDLoja,
                                         int pIDTarefa) {
  FConn =
      std::make_unique<TDBConnection>(pConnectionLoja.GetDriver(), pConnectionLoja.GetParameter());
  FConn->Open();
  // While another run makes or repairs the table, what this one found may go from under it:
  // it looks again, a little later each time, and at the end reports the other run.
  for (int volta = 1;; ++volta) {
    try {
      if (TomarBloqueio(pIDLoja, pIDTarefa)) return;
      if (volta == kVoltasDoBloqueio)
        throw Exception("Não foi possível registrar a importação de pedidos da loja " +
                        std::to_string(pIDLoja));
    } catch (const EDatabaseError& e) {
      if (!TabelaEmMudanca(e)) throw;
      if (volta == kVoltasDoBloqueio) throw Exception(OutraExecucao(pIDLoja));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * volta));
  }
}

bool TBloqueioImportacao::TomarBloqueio(int pIDLoja, int pIDTarefa) {
  CriarTabelaDeBloqueio(*FConn);
  {
    ICommandPtr cmd = FConn->CreateCommand();
    cmd->SetCommandText("select count(*) from IMPORTACAO_PEDIDOS where IDLOJA = :IDLOJA");
    cmd->SetParam("IDLOJA", pIDLoja);
    if (cmd->ExecuteReader().Rows[0][0].AsInteger() == 0) {
      cmd->SetCommandText("insert into IMPORTACAO_PEDIDOS (IDLOJA) values (:IDLOJA)");
      try {
        cmd->ExecuteCommand();
      } catch (const EDatabaseError& e) {
        if (TabelaEmMudanca(e)) throw;
        // another run inserted it first; the update below decides
      }
      Etapa("linha inserida");
    }
  }
  FTransacao = FConn->StarTransaction();
  try {
    ICommandPtr cmd = FConn->CreateCommand();
    cmd->SetCommandText(
        "update IMPORTACAO_PEDIDOS set IDTAREFA = :IDTAREFA, INICIO = current_timestamp "
        "where IDLOJA = :IDLOJA");
    cmd->SetParam("IDTAREFA", pIDTarefa);
    cmd->SetParam("IDLOJA", pIDLoja);
    if (cmd->ExecuteCommand() == 0) {
      // The row went with a table another run made again: look again.
      FConn->Rollback(FTransacao);
      return false;
    }
    Etapa("bloqueio tomado");
    return true;
  } catch (const EDatabaseError& e) {
    FConn->Rollback(FTransacao);
    if (e.Kind() != TDatabaseErrorKind::LockConflict) throw;
    throw Exception(OutraExecucao(pIDLoja));
  }
}

TBloqueioImportacao::~TBloqueioImportacao() {
  try {
    FConn->Rollback(FTransacao);
  } catch (const std::exception&) {
    // closing the connection below releases the row all the same
  }
}
