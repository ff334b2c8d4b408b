#pragma once

// The order import's fixture: an ERP with a company, cities, carriers, customer defaults,
// a salesperson, payment terms, a portfolio and products; a postal-code stand-in; sample
// orders; runs through the task with the recording connector, or the operation directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/uDBCommand.h"
#include "operations/uOpRecebePedido.h"
#include "support/uCompradorTeste.h"
#include "support/uLvGravador.h"
#include "tasks/uRegistrosTarefa.h"
#include "tasks/uTarefa.h"
#include "uOperacaoFixture.h"
#include "uTestHttpServer.h"

constexpr int kTarefa = 1;
constexpr int kLoja = 5;

// The postal-code service answering for one code.
inline std::string ViaCep(const std::string& pIBGE) {
  return R"({"cep":"88000-000","logradouro":"Rua","bairro":"Centro","localidade":"X","uf":"SC",)"
         R"("ibge":")" +
         pIBGE + R"("})";
}

class RecebePedidoTest : public TOperacaoFixture {
protected:
  void SetUp() override {
    TOperacaoFixture::SetUp();
    std::ofstream ini(home / "Connection.INI");
    ini << "[CEP]\nENDERECO_HTTP=" << Cep.BaseUrl()
        << "/\nENDERECO_HTTPS=http://127.0.0.1:" << UnusedLocalPort() << "/\n";
    ini.close();

    erp.Exec("insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCOD, EMPUF) values ('E', 'N', 1, 'SC')");
    erp.Exec("insert into CADCID values (1, 'SÃO JOSÉ', 4216602, 'SC', '88100000', '88122999')");
    erp.Exec("insert into CADCID values (2, 'FLORIANÓPOLIS', 4205407, 'SC', null, null)");
    erp.Exec("insert into CADCID values (3, 'CURITIBA', 4106902, 'PR', '80000000', '82999999')");
    erp.Exec("insert into CADTRA values (1, 'CORREIOS')");
    erp.Exec("insert into CADTRA values (2, 'TRANSPORTES SUL')");
    PadroesDeCliente();
    erp.Exec("insert into NATOPE values ('5102', 'N', 'S', 'S', 'N', 'S', null)");
    erp.Exec("insert into CADVEN (VENCOD, VENNOME, VENTIPO, COMI_TAB1, COMI_TAB2) values "
             "(7, 'Vendedor Web', 'I', 5, 3)");
    erp.Exec("insert into CADCND (CNDCOD, CNDDESC) values (1, 'A VISTA')");
    erp.Exec("insert into CADCND (CNDCOD, CNDDESC) values (999, 'PARCELADO')");
    erp.Exec("insert into CADCAR (CARCOD, CARTIPO) values (3, 'PADRAO')");
    erp.Exec("insert into CADCAR (CARCOD, CARTIPO) values (8, 'LOJA VIRTUAL')");
    Produto(10, "CAN-10", "Caneta azul", 2.5, 10, 12);
    Produto(20, "LAP-20", "Lápis", 0.8, 3, 0);
    loja.Exec("insert into DEPARA_TRANSPORTADORA values (1, 'Sedex', 'Correios')");
    Tarefa(kTarefa, 2, kLoja);
  }

  void Produto(int pProCod, const std::string& pRef, const std::string& pNome, double pCusto,
               double pTab1, double pTab2) {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText(
        "insert into CADPRO (PROCOD, PROREF, PRONOME, PROCUSTO, PROTAB1, PROTAB2, INATIVO, "
        "PROPESO, PROSAI, PROPEND) values (:C, :R, :N, :CUSTO, :T1, :T2, 'N', 0.1, 0, 0)");
    cmd->SetParam("C", pProCod);
    cmd->SetParam("R", pRef);
    cmd->SetParam("N", pNome);
    cmd->SetParam("CUSTO", pCusto);
    cmd->SetParam("T1", pTab1);
    cmd->SetParam("T2", pTab2);
    cmd->ExecuteCommand();
  }

  // The customer defaults every new customer needs.
  void PadroesDeCliente() {
    for (const char* campo : {"CLIRAM|5", "VENCOD|7", "BANCOD|001", "CARCOD|3", "TRACOD|2"}) {
      const std::string c(campo);
      Padrao(c.substr(0, c.find('|')), c.substr(c.find('|') + 1));
    }
  }
  void Padrao(const std::string& pCampo, const std::string& pValor) {
    erp.Exec("insert into CONFIG_FIELDS values ('CADCLI', '" + pCampo + "', '" + pValor + "')");
  }
  void SemPadrao(const std::string& pCampo) {
    erp.Exec("delete from CONFIG_FIELDS where CAMPO = '" + pCampo + "'");
  }
  void ValorPadrao(const std::string& pTabela, const std::string& pCampo, const std::string& pValor,
                   bool pForcado) {
    loja.Exec("insert into DEFAULT_VALUES values ((select coalesce(max(ID), 0) + 1 from "
              "DEFAULT_VALUES), '" +
              pTabela + "', '" + pCampo + "', '" + pValor + "', '" + (pForcado ? "S" : "N") + "')");
  }

  // A store order from a buyer in São José, no items.
  static std::unique_ptr<TPedido> Pedido(int64_t pNumSite = 1001,
                                         const std::string& pCPF = "12345678909") {
    auto p = std::make_unique<TPedido>();
    p->NumSite = pNumSite;
    p->NumeroDoPedidoNaLoja = "LJ" + std::to_string(pNumSite);
    p->NumeroPuroDaLoja = std::to_string(pNumSite);
    p->PrefixoLoja = "LJ";
    p->NomeDoArquivoDeOrigem = "pedido" + std::to_string(pNumSite) + ".xml";
    CompradorDeSaoJose(*p, pCPF);
    return p;
  }
  // An item of product pProCod (CAN-10 unless said), with the product's reference.
  static TItemPedido& ComItem(TPedido& pPedido, double pQtd = 1, double pPreco = 10,
                              int pProCod = 10) {
    auto item = std::make_unique<TItemPedido>();
    item->Produto->ProCod = pProCod;
    item->Produto->ProRef = pProCod == 10   ? "CAN-10"
                            : pProCod == 20 ? "LAP-20"
                                            : "REF" + std::to_string(pProCod);
    item->Produto->ProNome = "Produto " + std::to_string(pProCod);
    item->Produto->Peso = 0.1;
    item->PREF = item->Produto->ProRef;
    item->QTD = pQtd;
    item->ValorUnitario = pPreco;
    TItemPedido& r = *item;
    pPedido.Itens->Add(std::move(item));
    return r;
  }

  // Runs task kTarefa on pLoja, whose recording connector hands it pPedidos; the calls the
  // store got besides the order list.
  std::vector<TChamadaLoja> Receber(TList<TPedido> pPedidos, int pLoja = kLoja) {
    auto guarda =
        RegistroLojasVirtuais().Substituir(pLoja, "TLvGravador", CriaGravador(Roteiro, pLoja));
    auto lista = std::make_shared<TList<TPedido>>(std::move(pPedidos));
    Roteiro->Pedidos = TResultadoLista::Lista;
    Roteiro->ListaPedidos = [lista] { return std::move(*lista); };
    Roteiro->Chamadas.clear();
    loja.Exec("update TAREFA set IDLOJA = " + std::to_string(pLoja) +
              " where IDTAREFA = " + std::to_string(kTarefa));
    TTarefa tarefa(lojaConn.get(), erpConn.get());
    EXPECT_TRUE(tarefa.Load(kTarefa));
    tarefa.Executar();
    std::vector<TChamadaLoja> chamadas = Roteiro->Copia();
    std::erase_if(chamadas, [](const TChamadaLoja& c) { return c.Metodo == "getPedidos"; });
    return chamadas;
  }
  std::vector<TChamadaLoja> Receber(std::unique_ptr<TPedido> pPedido, int pLoja = kLoja) {
    TList<TPedido> lista;
    lista.push_back(std::move(pPedido));
    return Receber(std::move(lista), pLoja);
  }
  // The operation called directly, for the tests that look at the list afterwards (the
  // import changes it in place).
  void ReceberDireto(TList<TPedido>& pPedidos, int pLoja = kLoja) {
    TOpRecebePedido op(*erpConn, *lojaConn);
    op.SetIdLoja(pLoja);
    op.SetIdTarefa(kTarefa);
    TLvGravador lv(Roteiro, pLoja);
    op.Receber(pPedidos, kTarefa, lv);
  }

  // The task log without the run's own first and last lines and, unless pComImposto, the
  // line each imported order gets while no tax command is configured.
  std::vector<std::string> LogPedidos(bool pComImposto = false) {
    static const std::string semImposto =
        " Imposto NÃO calculado devido o parametro CMDVORN desconfigurado.";
    std::vector<std::string> linhas = Log(kTarefa);
    std::erase_if(linhas, [&](const std::string& l) {
      const bool imposto =
          !pComImposto && l.size() > semImposto.size() &&
          l.compare(l.size() - semImposto.size(), semImposto.size(), semImposto) == 0;
      return imposto || l == "S:Inicio" || l.rfind("S:Fim, Duração de ", 0) == 0;
    });
    return linhas;
  }

  // A column of the customer with document pCGC, as text ("" for NULL).
  std::string Cliente(const std::string& pCGC, const std::string& pColuna) {
    const Variant v =
        ScalarOf(*erpConn, "select " + pColuna + " from CADCLI where CLICGC = '" + pCGC + "'");
    return v.IsNull() ? std::string() : v.AsString();
  }
  // ERP setting pId (table PARAMETRO).
  void Setting(int pId, const std::string& pValor) {
    erp.Exec("update or insert into PARAMETRO (M6_ID, M6_VALOR) values (" + std::to_string(pId) +
             ", '" + pValor + "') matching (M6_ID)");
  }
  int Clientes() { return ScalarOf(*erpConn, "select count(*) from CADCLI").AsInteger(); }

  TTestHttpServer Cep;
  std::shared_ptr<TRoteiroLoja> Roteiro = std::make_shared<TRoteiroLoja>();
};
