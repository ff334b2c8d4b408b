#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connectors/uILojaVirtual.h"
#include "data/uDataPacket.h"
#include "model/uPedido.h"
#include "operations/uOperacao.h"

class TClientDataSet;

// The address the postal-code lookup gives the importer; only ibge is used.
struct TRecordEndereco {
  std::string ibge, uf, cidade, logradouro, bairro, complemento, cep, gia;
};

// How operation 2 is configured (PARAMETROS_OPERACAO of operation 2).
struct TConfigRecebePedido {
  std::string STATUS_UPDATE = "complete";
  std::string AGRUPAR_POR_GRUPO;
  int SITCOD = 0;
  bool ACEITA_PRODUTO_INATIVO = true;
  bool MANTER_CLISIT = false;
  bool PERMITIR_INCLUIR_CLIENTE = true;
  bool INCLUIR_DESCONTO_PRECO = false;
  int METODOLOGIA_DE_DESCONTO = 1;
  std::string USUARIO_VORN;
  std::string SENHA_VORN;
  std::string CMDVORN;
  bool CMDVORNExiste = false;  // noted when the operation is built
  std::string VALOR_BONIFICADO;
  std::string VALOR_SIMPLES_REMESSA;
  std::string CARTEIRA_BONIFICADO;
  std::string CARTEIRA_SIMPLES_REMESSA;
  std::string CARTEIRA_SIMPLES_REMESSA_BONIFICADA;
  std::string CNDPGTO_BONIFICADO;
  std::string CNDPGTO_SIMPLES_REMESSA;
  std::string CNDPGTO_SIMPLES_REMESSA_BONIFICADA;
  bool ALTERAR_CLIENTE_VENDA = true;
  bool ALTERAR_CLIENTE_BRINDE = true;
  bool ALTERAR_CLIENTE_FUTURA = true;
  bool ALTERAR_CLIENTE_SIMPLES = true;
  bool ALTERAR_CLIENTE_SIMPLES_REMESSA_BONIFICADA = true;
  int ENDERECO = 1;
  int OPCAO_LOTE = 0;
  std::string ORDERBY_LOTE_ANTIGO = "QTDE";
  int OPCAO_ESTOQUE = 0;
};

// Writes the orders a store sent into the ERP (operation 2), calling the store back
// for each order. Every order commits all its rows or none.
class TOpRecebePedido : public TOperacao {
public:
  TOpRecebePedido(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja);
  ~TOpRecebePedido() override;

  int GetCodigo() const override { return 2; }
  // Imports the list; the orders are changed in place (customer ids, PedNum) and the
  // grouping split appends to it.
  virtual void Receber(TList<TPedido>& pPedidos, int pIDTarefa, ILojaVirtual& pLoja);

  // The next value of one of the importer's ERP generators; any other name is refused.
  // With pQuantos above 1 the generator moves by that many at once, and the first of the
  // pQuantos consecutive values is returned.
  int64_t GetGenerator(const std::string& pGeneratorName, int pQuantos = 1);

  const TConfigRecebePedido& Configuracao() const { return FConfig; }
  int EmpCod() const { return FEmpCod; }

  // The fiscal operation code of the order for a company in pEmpUF.
  std::string getNatCod(const TPedido& pPedido, const std::string& pEmpUF) const;

protected:
  TOpRecebePedido(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros);

private:
  // The stores whose connectors the importer treats apart, by the task's store id.
  static constexpr int kRakuten = 8, kOlmira = 9, kVORNSmart = 10, kDravent = 12, kWebstore = 15,
                       kREDAD2I = 17, kPluggTo = 18;

  struct TValorPadrao {
    std::string FieldName, Value;
    bool Force = false;
  };

  // The generator values one order takes, drawn together: the first of each run of
  // consecutive values (0 where the order takes none).
  struct TChavesDoPedido {
    int64_t PedNum = 0, PSeq = 0, CndLoja = 0, StLog = 0, Fila = 0;
  };
  TChavesDoPedido ChavesDoPedido(const TPedido& pPedido);

  void LerConfiguracao();
  void AbrirCaches();
  void ReceberPedido(TPedido& pPedido, ILojaVirtual& pLoja);
  void VerificaDuplicidade(TPedido& pPedido, int pPedNumInformado, ILojaVirtual& pLoja);
  // The ERP order rows: header, instalments, items with their counters, closing rows.
  void GravarPedido(TPedido& pPedido, const std::string& pNatCod, bool pMovimentaEstoque);
  void GravarCondicaoECarteira(TPedido& pPedido, TClientDataSet& pCds);
  void GravarParcelas(const TPedido& pPedido, int pCndCod, int pCarCod, int64_t pPrimeiroFU);
  void GravarItens(TPedido& pPedido, int pVenCod, int pCliCod, bool pMovimentaEstoque,
                   int64_t pPrimeiroPSeq);
  void MovimentarEstoque(const TPedido& pPedido, const TItemPedido& pItem);
  void GravarFechamento(const TPedido& pPedido, const TChavesDoPedido& pChaves);
  // An empty dataset over pTabela to append rows to, kept for the run: its columns are
  // read once, and its fields are made once.
  TClientDataSet* TabelaVazia(const char* pTabela, const char* pChave);
  // The salesperson's default commission, from the ERP settings.
  double getComissaoVendedorParam(int pVenCod);
  // The commission of the item whose product row is in cdsCadPro: that of the price table
  // nearest to pPreco, or pPadrao. The customer is passed and not used.
  double getPComi(int pVenCod, int pCliCod, int64_t pProCod, double pPreco, bool pComissaoPorItem,
                  double pPadrao);
  // The orders' items of the configured product groups moved into copies appended to the
  // list (an order whose items all belong stays whole). The copies carry no header money:
  // the discount is shared by PrepararPartes.
  void AgruparPorGrupo(TList<TPedido>& pPedidos);
  // Every order's unit prices at the price places, then those of gift and simple-shipment
  // orders; before the order's transaction.
  void AplicarRegrasDePreco(TPedido& pPedido);
  struct TPartesNaLoja;
  // Before the first part of a platform order is written, the one rule for its discounts:
  // each stays on the value it was given on at the store's prices (a line's on its line, the
  // header's shared by the lines' goods to the cent), the price rules scale it with its line,
  // and a line's share that its unit price cannot carry at the price places goes on its own
  // ERP order's header. What exceeds the goods goes on the freight; beyond the freight the
  // platform order is refused (TPartesNaLoja::Recusa).
  void PrepararPartes(TPartesNaLoja& pPartes);
  // pPreco replaced by the setting pParametro: a number, else the product row's column of
  // that name; pPreco when neither gives a value above 0.
  double PrecoEspecial(const std::string& pParametro, const TDataPacket& pProduto,
                       double pPreco) const;
  // Inside one ERP order, after the stock policy: what the order carries, arranged.
  void AplicarMetodologiaDesconto(TPedido& pPedido);
  // OPCAO_ESTOQUE 2 drops short items with their share of the discount, 3 refuses an order
  // with any.
  void AplicarPoliticaDeEstoque(TPedido& pPedido);
  uint8_t CasasDePreco() const;
  // Tax command, customer link and the store's feedback, after the order's transaction.
  void PosImportacao(TPedido& pPedido, bool pRecebido, ILojaVirtual& pLoja);
  // The report by customer order reference (PEDCLI = PrefixoLoja + NumSite), when the ERP
  // has such an order; after the order's transaction.
  void RelatarReferencia(const TPedido& pPedido, ILojaVirtual& pLoja);
  void IniciarComandoImposto(const TPedido& pPedido);
  // Whether an ERP order names this store order (PrefixoLoja + NumSite) as its PEDCLI.
  bool TemReferenciaNaLoja(const TPedido& pPedido);
  // The answer for a received order, read in its transaction just before the commit (what
  // a read after it sees, without a transaction of its own); none for a failed order.
  std::optional<std::pair<std::string, bool>> FReferenciaAoReceber;
  // Which platform order an order is part of: the split and some connectors make several
  // ERP orders of one. By its own number, as the duplicate check knows it.
  static std::string ChaveNaLoja(const TPedido& pPedido, size_t pPosicao);
  // Runs a report to the store now, or, for an order of several parts, keeps the first one
  // until the last part, to be sent only when every part is in the ERP.
  void Relatar(std::function<void()> pRelato);
  bool VariasPartes() const;
  // The failure call of the file-fed stores (9 and 12); its own failure is ignored.
  void RelatarErroArquivo(const TPedido& pPedido, ILojaVirtual& pLoja);
  // After the last part of an order of several: one outcome for the store, success when
  // every part is in the ERP, failure otherwise.
  void RelatarPartes(const TPedido& pUltima, ILojaVirtual& pLoja);

  void ResolveCliente(TPedido& pPedido);
  int CidadePrincipal(const TCliente& pCliente);
  int CidadeEntrega(TCliente& pCliente, int pCidadePrincipal);
  void PreencherNovoCliente(TClientDataSet& pCds, const TPedido& pPedido);
  void GravarCliente(TClientDataSet& pCds, TPedido& pPedido, int pCidCod, int pCidCodEnt);
  void VerificarCliente(TClientDataSet& pCds);
  // The columns of kColunasDoClienteNoPedido in FClienteERP read again from the table.
  void RelerCliente(int pCliCod);
  void IncluirContatos(const TCliente& pCliente, int pCliCod);
  TRecordEndereco ConsultaCEP(const std::string& Cep);

  std::string getDefaultFields(const std::string& pTabela, const std::string& pCampo);
  // The default values of pTabela on the row being written: all of them, or only the
  // forced ones; pFalha begins the message of a row that cannot be applied.
  void AplicarValoresPadrao(TClientDataSet& pCds, const std::string& pTabela, bool pSoForcados,
                            const std::string& pFalha);
  // The store's wording mapped to the ERP's through one of the mapping caches.
  std::string DePara(const TDataPacket& pMapa, const std::string& pTexto) const;
  // The cache row whose pColumn equals pValue without regard to case, or -1.
  static int Procurar(const TDataPacket& pCache, const std::string& pColumn,
                      const std::string& pValue);
  int CidadePorIBGE(const std::string& pIBGE) const;
  int CidadePorNome(const std::string& pCidade, const std::string& pUF) const;
  bool MovimentaEstoque(const std::string& pNatCod) const;
  void Log(bool pOK, const std::string& pMensagem) const;

  TConfigRecebePedido FConfig;
  int FEmpCod = 0;
  int FIDTarefaRecebendo = 0;

  // Read by every Receber.
  std::string FAbaterIcmsDeson, FTipoCalcIcmsDeson;
  bool FComissaoPorItem = false;
  int FCasasDecimaisPreco = 0;
  std::string FEmpUF;
  bool FControlaLote = false;
  TDataPacket cdsCadCid, cdsNatOpe, cdsCadTra, cdsDeParaTrans, cdsDeParaCND;
  TDataPacket cdsCadPro;  // the product row of the item being written
  // The order's customer row as ResolveCliente left it; of a row it wrote, the columns of
  // kColunasDoClienteNoPedido are read again after the write, as the table holds them.
  TDataPacket FClienteERP;
  static constexpr const char* kColunasDoClienteNoPedido =
      "CLIINS;ICMSESPECIAL;A5_MODELO;TRACOD;BANCOD;SUFRAMA;A5_IDESTRANGEIRO;A5_INDIEDEST;"
      "A5_MOTDESICMS;A5_ABATER_ICMS_DESON;A5_TIPO_CALC_ICMS_DESON";
  std::map<std::string, std::unique_ptr<TClientDataSet>> FTabelas;  // TabelaVazia, by table
  std::map<std::string, Variant> FCondicoes;  // CNDCOD by CNDDESC, as found in this run

  struct TPartesNaLoja {
    size_t Total = 0, Vistas = 0;
    std::string Recusa;                 // why every part is refused, when one is
    bool Faltou = false;                // a part neither imported nor found in the ERP
    std::function<void()> Relato;       // the success report of the first part that gave one
    const TPedido* Primeira = nullptr;  // in the run's list: the reference report's values
    std::vector<TPedido*> Pedidos;      // every part, in list order
  };
  std::map<std::string, TPartesNaLoja> FPartes;
  // The share of each line's discount that PrepararPartes put on its order's header.
  std::map<const TItemPedido*, double> FDescontoNoCabecalho;
  std::string FChaveAtual;
  bool FDuplicado = false;  // the order failed as one already in the ERP
  std::map<std::pair<std::string, std::string>, std::string> FPadroesERP;  // CONFIG_FIELDS
  std::map<int, double> FComissaoPadrao;  // getComissaoVendedorParam by salesperson
  std::vector<TValorPadrao> FValoresCadCli, FValoresPedRes, FValoresPedPro;
};

// Called with the name of each step of taking the import lock ("criar tabela", "tabela
// criada", "reparo", "linha inserida", "bloqueio tomado"); empty but for the tests that stop
// a run there.
extern std::function<void(const char* pEtapa)> GanchoBloqueioImportacao;

// Holds the store's order-import lock of the integration database while it lives: a row
// updated in a transaction of a connection of its own, so it ends with the process that
// holds it. A second holder waits for the database's lock timeout, then fails.
class TBloqueioImportacao {
public:
  TBloqueioImportacao(TDBConnection& pConnectionLoja, int pIDLoja, int pIDTarefa);
  ~TBloqueioImportacao();
  TBloqueioImportacao(const TBloqueioImportacao&) = delete;
  TBloqueioImportacao& operator=(const TBloqueioImportacao&) = delete;

private:
  // The table made when missing, the store's row inserted when missing, then the row updated
  // in FTransacao: true with the lock held, false when the row was not there to update.
  bool TomarBloqueio(int pIDLoja, int pIDTarefa);

  std::unique_ptr<TDBConnection> FConn;
  int FTransacao = 0;
};
