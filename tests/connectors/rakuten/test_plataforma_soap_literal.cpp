// The document/literal stand-in refuses what breaks its WSDL, so the connector tests can
// trust a call it took.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/uSoapClient.h"
#include "uPlataformaSoapLiteralSimulada.h"

namespace {

std::string Fixture(const char* pNome) { return std::string(VARNHOLT_RAKUTEN_DIR) + "/" + pNome; }

// Gives the three parts of Validar in the order the WSDL declares; the cases below reorder, drop
// or alter them, and the default code "10" is what the accepted case reads back from the recorded
// call.
TSoapPartes PartesValidar(const std::string& pCodigo = "10") {
  return {{"LojaCodigo", TSoapValor::Texto("1")},
          {"CodigoPedido", TSoapValor::Texto(pCodigo)},
          {"CodigoInternoPedido", TSoapValor::Texto("x")}};
}

TEST(PlataformaSoapLiteral, CallsThatBreakTheContractAreRecordedAndRefused) {
  struct TCaso {
    const char* Nome;
    std::function<void(TSoapCliente&, TSoapPartes&)> Estragar;
    const char* Violacao;  // "" when the call meets the contract
  };
  const TCaso casos[] = {
      {"as declared", [](TSoapCliente&, TSoapPartes&) {}, ""},
      {"parts swapped", [](TSoapCliente&, TSoapPartes& p) { std::swap(p[0], p[1]); },
       "fora de ordem"},
      {"part missing", [](TSoapCliente&, TSoapPartes& p) { p.erase(p.begin()); },
       "falta LojaCodigo"},
      {"decimal comma in an int",
       [](TSoapCliente&, TSoapPartes& p) { p[1].second = TSoapValor::Texto("1,5"); },
       "'1,5' não é um int"},
      {"no header", [](TSoapCliente& c, TSoapPartes&) { c.SetCabecalho({}, TSoapValor()); },
       "sem o cabeçalho clsSoapHeader"},
      {"other namespace", [](TSoapCliente& c, TSoapPartes&) { c.SetNamespace("urn:outro"); },
       "operação no namespace 'urn:outro'"},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    TPlataformaSoapLiteralSimulada plataforma({{"pedido.asmx", Fixture("pedido.wsdl")}});
    plataforma.Cabecalho({{"A1", "chave-um-de-teste"}, {"A2", "chave-dois-de-teste"}});
    TSoapValor retorno = TSoapValor::Estrutura({});
    retorno.Membro("Codigo", TSoapValor::Texto("1"));
    plataforma.Gerador("Validar",
                       [&](const TChamadaSoap&) { return TRespostaSoap::Retorno(retorno); });
    TSoapCliente cliente;
    cliente.SetEstilo(TSoapEstilo::DocumentLiteral);
    cliente.CarregarWsdl(plataforma.Endereco() + "pedido.asmx?wsdl", {}, "PedidoSoap");
    TSoapValor cabecalho = TSoapValor::Estrutura({});
    cabecalho.Membro("A1", TSoapValor::Texto("chave-um-de-teste"))
        .Membro("A2", TSoapValor::Texto("chave-dois-de-teste"));
    cliente.SetCabecalho("clsSoapHeader", cabecalho);
    TSoapPartes partes = PartesValidar();
    // Runs after the WSDL, header and parts are set, so a case can still clear the header or
    // switch the namespace that loading the WSDL gave the client.
    c.Estragar(cliente, partes);
    if (std::string(c.Violacao).empty()) {
      const TSoapValor r = cliente.Chamar("Validar", partes).Retorno();
      EXPECT_EQ(r.Campo("Codigo")->AsString(), "1");
      EXPECT_EQ(plataforma.Violacoes(), std::vector<std::string>{});
      ASSERT_EQ(plataforma.Chamadas("Validar").size(), 1u);
      EXPECT_EQ(plataforma.Chamadas("Validar")[0].Argumentos.Campo("CodigoPedido")->AsString(),
                "10");
    } else {
      // A refused call must reach the client as ESoapFault and leave exactly one recorded
      // violation naming what broke.
      EXPECT_THROW(cliente.Chamar("Validar", partes), ESoapFault);
      ASSERT_EQ(plataforma.Violacoes().size(), 1u);
      EXPECT_NE(plataforma.Violacoes()[0].find(c.Violacao), std::string::npos)
          << plataforma.Violacoes()[0];
    }
  }
}

// The header has the right shape but a wrong key, which is no contract violation: the refusal
// comes as the service's own fault and the violation list stays empty.
TEST(PlataformaSoapLiteral, OtherKeysInTheHeaderGetTheServicesRefusal) {
  TPlataformaSoapLiteralSimulada plataforma({{"pedido.asmx", Fixture("pedido.wsdl")}});
  plataforma.Cabecalho({{"A1", "chave-um-de-teste"}, {"A2", "chave-dois-de-teste"}});
  TSoapCliente cliente;
  cliente.SetEstilo(TSoapEstilo::DocumentLiteral);
  cliente.CarregarWsdl(plataforma.Endereco() + "pedido.asmx?wsdl", {}, "PedidoSoap");
  TSoapValor cabecalho = TSoapValor::Estrutura({});
  cabecalho.Membro("A1", TSoapValor::Texto("chave-um-de-teste"))
      .Membro("A2", TSoapValor::Texto("outra"));
  cliente.SetCabecalho("clsSoapHeader", cabecalho);
  try {
    cliente.Chamar("Validar", PartesValidar());
    FAIL() << "no fault";
  } catch (const ESoapFault& e) {
    EXPECT_STREQ(e.what(), "Acesso negado");
  }
  EXPECT_EQ(plataforma.Violacoes(), std::vector<std::string>{});
}

}  // namespace
