// Operation 2 after each order: the tax command, the customer link, the outcome report to
// the store and the report by customer order reference.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "uRecebePedidoFixture.h"

namespace {

namespace fs = std::filesystem;

// Shared setup for the operation-2 tests below. Every expectation depends on the ERP numbers and
// seeded rows that Quatro creates, so the order of its steps matters.
class RetornoPedidoTest : public RecebePedidoTest {
protected:
  // Four orders: 1001 imported (its PedCli names itself), 1002 failing (an ERP order names
  // it as PedCli), 1003 without items, 1004 already in the ERP as order 901.
  TList<TPedido> Quatro() {
    // Setting the generator to 700 makes the next imported order 701 and the next draw 702, the
    // numbers the store expectations below report.
    erp.Exec("set generator GEN_PEDRESNUM to 700");
    erp.Exec("insert into PEDRES (PEDNUM, PEDCLI) values (900, 'LJ1002')");
    // Because this row carries 'LJ1004' as the store number, order 1004 is found already imported
    // and reports ERP number 901 rather than a new one.
    erp.Exec("insert into PEDRES (PEDNUM, B5_LOJAVIRTUAL_NUMERO) values (901, 'LJ1004')");
    TList<TPedido> lista;
    auto a = Pedido(1001);
    a->PedCli = "LJ1001";
    ComItem(*a);
    auto b = Pedido(1002);
    b->FormaPagamento = "Cheque";
    ComItem(*b);
    auto c = Pedido(1003);
    auto d = Pedido(1004);
    ComItem(*d);
    // The list order 1001 to 1004 fixes the order of the store calls, which the tests compare as
    // whole sequences.
    for (auto* p : {&a, &b, &c, &d}) lista.push_back(std::move(*p));
    return lista;
  }
  // Flattens each recorded call to "Metodo|arg|arg" so that a whole call sequence can be compared
  // with one EXPECT_EQ.
  static std::vector<std::string> Texto(const std::vector<TChamadaLoja>& pChamadas) {
    std::vector<std::string> linhas;
    for (const TChamadaLoja& c : pChamadas) {
      std::string linha = c.Metodo;
      for (const std::string& a : c.Argumentos) linha += "|" + a;
      linhas.push_back(linha);
    }
    return linhas;
  }
  // Empties orders, items, queue, customers and the task log so each Quatro() call sees the same
  // state; Quatro then re-seeds 900, 901 and the generator.
  void Limpar() {
    for (const char* tabela : {"PEDRES", "PEDPRO", "PEDRES_FILA", "CADCLI"})
      erp.Exec(std::string("delete from ") + tabela);
    loja.Exec("delete from LOGTAREFA");
  }
  // A tax command that appends each argument it gets, a line each, to impostos.txt.
  fs::path Script(bool pExecutavel = true) {
    // The name has a space, so the command runs only if its path is kept as one word.
    const fs::path script = home / "vorn impostos.sh";
    // Appends rather than overwrites, so every run's arguments pile up in impostos.txt, one per
    // line.
    Gravar(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" +
                       (home / "impostos.txt").string() + "\"\n");
    // With 0644 the file exists but cannot execute, which is the "a file that cannot run" case.
    chmod(script.c_str(), pExecutavel ? 0755 : 0644);
    return script;
  }
  // What the detached command wrote, once it wrote pLinhas lines (or after 10 s).
  std::vector<std::string> Impostos(size_t pLinhas) {
    std::vector<std::string> linhas;
    // Up to 200 tries of 50 ms each (10 s). The file is reread from the start each time because
    // the command runs detached. On timeout the partial list is returned, so the comparison shows
    // what is missing.
    for (int i = 0; i < 200; ++i) {
      linhas.clear();
      std::ifstream in(home / "impostos.txt");
      for (std::string l; std::getline(in, l);) linhas.push_back(l);
      if (linhas.size() >= pLinhas) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return linhas;
  }
};

// Each store's exact call list. Some orders get two calls, an outcome report and then a reference
// report; others get one or none. For example, 1004 gets no call in stores 5 and 8.
TEST_F(RetornoPedidoTest, EachStoreHearsOfEachOutcomeItsOwnWay) {
  const std::string enc = "complete|Pedido Número ";
  const std::string dist = " Encaminhado para o Distribuidor";
  // Prefixes the method name so each expected entry has Texto's "Metodo|args" form.
  auto m = [](const std::string& pArgs) { return "MudarSituacaoPedido|" + pArgs; };
  struct TCaso {
    int Loja;
    std::vector<std::string> Chamadas;
  } casos[] = {
      {5,
       {m("1001|" + enc + "1001" + dist), m("1001|" + enc + "1001" + dist),
        m("1002|" + enc + "1002" + dist), m("1003|" + enc + "1003" + dist)}},
      {8,
       {m("1001|" + enc + "1001" + dist), m("1001|complete|701"), m("1002|complete|702"),
        m("1003|" + enc + "1003" + dist)}},
      // An order already in the ERP is a success for stores 9 and 12, never a failure.
      {9,
       {m("1001|OK|pedido1001.xml"), m("1001|OK|pedido1001.xml"), m("1002|ERRO|pedido1002.xml"),
        m("1002|OK|pedido1002.xml"), m("1003|OK|pedido1003.xml"), m("1004|OK|pedido1004.xml")}},
      {10,
       {m("1001|701|1001"), m("1001|701|1001"), m("1002|702|1002"), m("1003|0|1003"),
        m("1004|901|1004")}},
      {12,
       {m("1001|OK|pedido1001.xml"), m("1001|" + enc + "1001" + dist),
        m("1002|ERRO|pedido1002.xml"), m("1002|" + enc + "1002" + dist),
        m("1003|OK|pedido1003.xml"), m("1004|OK|pedido1004.xml")}},
      // A failing store-15 order gets no outcome report, only the reference report.
      {15,
       {m("1001|OK|LJ1001"), m("1001|" + enc + "1001" + dist), m("1002|" + enc + "1002" + dist),
        m("1003|OK|LJ1003"), m("1004|901|LJ1004")}},
      {17,
       {m("1001|complete|LJ1001"), m("1001|" + enc + "1001" + dist),
        m("1002|" + enc + "1002" + dist), m("1003|complete|LJ1003"), m("1004|complete|LJ1004")}},
      {18,
       {m("701|complete|LJ1001"), m("701|complete|LJ1001"), m("702|complete|LJ1002"),
        m("0|complete|LJ1003"), m("901|complete|LJ1004")}},
  };
  // SCOPED_TRACE tags any failure with the store number; Limpar resets the state before each
  // store's run.
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Loja);
    Limpar();
    EXPECT_EQ(Texto(Receber(Quatro(), c.Loja)), c.Chamadas);
    // Whatever the store, only 1001 leaves a new row: 1002 fails, 1003 has no items and 1004 is
    // the seeded 901. The "< 900" filter hides the seeded rows.
    EXPECT_EQ(Linhas("select PEDNUM from PEDRES where PEDNUM < 900"),
              std::vector<std::string>{"701"});
    // Without a tax command: the line of the imported order, none for the item-less one.
    const std::vector<std::string> log = LogPedidos(true);
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "N:Pedido número 1001 Imposto NÃO calculado devido o parametro CMDVORN "
                        "desconfigurado."),
              log.end())
        << ::testing::PrintToString(log);
    EXPECT_NE(std::find(log.begin(), log.end(), "S:Pedido número 1003 Baixado sem itens"),
              log.end());
  }
}

TEST_F(RetornoPedidoTest, AFailingStatusCallIsLoggedForStore17AndEndsTheRunForOthers) {
  // Every MudarSituacaoPedido call now fails with this message.
  Roteiro->Falhas["MudarSituacaoPedido"] = "portal fora do ar";
  // For store 17 each failure becomes a log line and the run goes on, so 1003 and 1004 are still
  // handled.
  Receber(Quatro(), 17);
  const std::vector<std::string> log = LogPedidos();
  for (const char* linha :
       {"N:ERRO NO PEDIDO 1001: portal fora do ar",
        "N:erro ao mudar Status do Pedido no Site: portal fora do ar",
        "S:Pedido número 1003 Baixado sem itens", "N:ERRO NO PEDIDO 1004: portal fora do ar"})
    EXPECT_NE(std::find(log.begin(), log.end(), linha), log.end()) << linha << "\n"
                                                                   << ::testing::PrintToString(log);

  Limpar();
  // The same failure with store 10 aborts the run after 1001's import but before the others.
  Receber(Quatro(), 10);
  // Order 1001 stays imported; the run ended at its report, before the others.
  EXPECT_EQ(Linhas("select PEDNUM from PEDRES where PEDNUM < 900"),
            std::vector<std::string>{"701"});
  EXPECT_EQ(LogPedidos(), (std::vector<std::string>{
                              "S:Pedido numero 1001 recebido com sucesso, gerado o pedido VORN 701",
                              "N:Erro ao executar operação: \r\rportal fora do ar"}));
}

TEST_F(RetornoPedidoTest, TheTaxCommandGetsItsArgumentsAndThePasswordStaysSecret) {
  // Spaces, both quote kinds and a command substitution test that the password reaches the command
  // as one unchanged argument.
  const std::string senha = "se nha \"x' $(id)";
  // Starts empty so that the text read back below is only what this run wrote.
  Gravar(home / "Debug.txt", "");
  Parametro(2, "CMDVORN", Script().string());
  Parametro(2, "USUARIO_VORN", "web");
  Parametro(2, "SENHA_VORN", senha);
  auto p = Pedido(1001);
  p->Cliente->A5_LOJA_ID = "C-77";
  ComItem(*p);
  // The order becomes ERP order 701, the last argument expected by the tax command.
  erp.Exec("set generator GEN_PEDRESNUM to 700");
  const std::vector<std::string> chamadas = Texto(Receber(std::move(p)));

  // Waits for the four arguments: user, password, the fixed action name and the ERP order number.
  EXPECT_EQ(Impostos(4), (std::vector<std::string>{"web", senha, "IMPOSTOS_PEDIDO", "701"}));
  // The customer is created during the run, so its code is read back to build the expected
  // DeParaCliente call.
  const std::string clicod = ScalarOf(*erpConn, "select CLICOD from CADCLI").AsString();
  EXPECT_EQ(chamadas, (std::vector<std::string>{
                          "DeParaCliente|" + clicod + "|C-77",
                          "MudarSituacaoPedido|1001|complete|Pedido Número 1001 Encaminhado para "
                          "o Distribuidor"}));
  const std::vector<std::string> log = LogPedidos(true);
  EXPECT_NE(
      std::find(log.begin(), log.end(), "S:Pedido número 1001 Imposto calculado com sucesso!"),
      log.end())
      << ::testing::PrintToString(log);
  const std::string trace = Ler(home / "Debug.txt");
  EXPECT_NE(trace.find("Inicio -> pLoja.DeParaCliente() depois de imposto calculado com sucesso"),
            std::string::npos)
      << trace;
  // Neither the trace nor the task log may hold the password, checked by its first characters.
  for (const std::string& texto : {trace, ::testing::PrintToString(Log(kTarefa))})
    EXPECT_EQ(texto.find("se nha"), std::string::npos) << texto;
}

// The first two cases log the same "desconfigurado" line; an unrunnable file logs a different line
// that begins with the quoted path.
TEST_F(RetornoPedidoTest, WithoutARunnableTaxCommandTheOrderStaysImportedAndUnlinked) {
  struct TCaso {
    const char* Nome;
    std::function<std::string()> Comando;
    std::string Linha;  // the failure logged for order 1001
  } casos[] = {
      {"no setting", [] { return std::string(); },
       "N:Pedido número 1001 Imposto NÃO calculado devido o parametro CMDVORN desconfigurado."},
      {"a path that does not exist", [this] { return (home / "nao-existe.sh").string(); },
       "N:Pedido número 1001 Imposto NÃO calculado devido o parametro CMDVORN desconfigurado."},
      {"a file that cannot run", [this] { return Script(false).string(); },
       "N:Pedido número 1001 Imposto NÃO calculado: Não foi possível executar \""},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    Limpar();
    // Removes the earlier case's CMDVORN so each case sees only its own setting.
    loja.Exec("delete from PARAMETROS_OPERACAO");
    Parametro(2, "CMDVORN", c.Comando());
    auto p = Pedido(1001);
    ComItem(*p);
    const std::vector<std::string> chamadas = Texto(Receber(std::move(p)));
    EXPECT_EQ(chamadas, std::vector<std::string>{"MudarSituacaoPedido|1001|complete|Pedido Número "
                                                 "1001 Encaminhado para o Distribuidor"});
    const std::vector<std::string> log = LogPedidos(true);
    // ASSERT, not EXPECT, so log[1] below is never read past the end.
    ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0].rfind("S:Pedido numero 1001 recebido com sucesso", 0), 0u);
    // rfind(x, 0) == 0 is a prefix test, since the third case's line goes on past c.Linha.
    EXPECT_EQ(log[1].rfind(c.Linha, 0), 0u) << log[1];
    // The order stays imported even though its tax step failed.
    EXPECT_EQ(Linhas("select count(*) from PEDRES"), std::vector<std::string>{"1"});
  }
}

// The second copy of 1001 finds the first already imported and is logged as an error instead of
// making a second row.
TEST_F(RetornoPedidoTest, AnOrderListedTwiceIsImportedOnce) {
  TList<TPedido> lista;
  for (int i = 0; i < 2; ++i) {
    auto p = Pedido(1001);
    ComItem(*p);
    lista.push_back(std::move(p));
  }
  Receber(std::move(lista));
  EXPECT_EQ(Linhas("select count(*) from PEDRES"), std::vector<std::string>{"1"});
  const std::vector<std::string> log = LogPedidos();
  ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[1].rfind("N:ERRO NO PEDIDO 1001: O pedido LJ1001 do site ja foi baixado", 0), 0u)
      << log[1];
}

}  // namespace
