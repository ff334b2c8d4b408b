// The hub's record of the creations asked of a store and its hold of one creation, on the
// Firebird test server: what is committed when, what another run sees, and what survives an
// attachment the server ended.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/uException.h"
#include "data/uDBCommand.h"
#include "model/uCriacaoNaLoja.h"
#include "support/uTestDatabase.h"

namespace {

class CriacaoNaLoja : public ::testing::Test {
protected:
  void SetUp() override { conn = loja.Connect(); }

  // The record as another session reads it: "reference|id", "" when there is none.
  std::string Registro(int pLoja, TTipoCriacao pTipo, const std::string& pCodigo) {
    auto outra = loja.Connect();
    ICommandPtr cmd = outra->CreateCommand();
    cmd->SetCommandText("select REFERENCIA, coalesce(ID_NA_LOJA, '') from CRIACAO_NA_LOJA where "
                        "IDLOJA = :L and TIPO = :T and CODIGO = :C");
    cmd->SetParam("L", pLoja);
    cmd->SetParam("T", static_cast<int>(pTipo));
    cmd->SetParam("C", pCodigo);
    const TDataPacket r = cmd->ExecuteReader();
    return r.Rows.empty() ? "" : r.Rows[0][0].AsString() + "|" + r.Rows[0][1].AsString();
  }
  // Ends every attachment to the test's database but the one asking, as an idle-attachment
  // cleanup or a dropped network does.
  void EncerrarAsOutrasConexoes() {
    auto c = loja.Connect();
    ICommandPtr cmd = c->CreateCommand();
    cmd->SetCommandText(
        "delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> current_connection and "
        "MON$SYSTEM_FLAG = 0");
    cmd->ExecuteCommand();
  }

  TTestDatabase loja{TTestSchema::Integration};
  std::unique_ptr<TDBConnection> conn;
};

// Each step commits at once, visible to any other session; the kinds and stores do not mix;
// a send reads what earlier sends left.
TEST_F(CriacaoNaLoja, EachStepIsCommittedAtOnceAndReadByTheNextSend) {
  {
    TCriacoesNaLoja produtos(conn.get(), 13, TTipoCriacao::Produto);
    EXPECT_EQ(produtos.Lido("10"), nullptr);
    produtos.Iniciar("10", "CAD-1");
    EXPECT_EQ(Registro(13, TTipoCriacao::Produto, "10"), "CAD-1|");
    produtos.Responder("10", "5001");
    EXPECT_EQ(Registro(13, TTipoCriacao::Produto, "10"), "CAD-1|5001");
    produtos.Iniciar("11", "CAD-2");
    TCriacoesNaLoja grupos(conn.get(), 13, TTipoCriacao::Grupo);
    grupos.Iniciar("10", "Escolar");
  }
  EXPECT_EQ(Registro(13, TTipoCriacao::Grupo, "10"), "Escolar|");
  EXPECT_EQ(Registro(14, TTipoCriacao::Produto, "10"), "");

  TCriacoesNaLoja seguinte(conn.get(), 13, TTipoCriacao::Produto);
  ASSERT_NE(seguinte.Lido("10"), nullptr);
  EXPECT_EQ(seguinte.Lido("10")->IdNaLoja, "5001");
  EXPECT_FALSE(seguinte.Lido("10")->DestaExecucao);
  ASSERT_NE(seguinte.Lido("11"), nullptr);
  EXPECT_EQ(seguinte.Lido("11")->IdNaLoja, "");
  seguinte.Apagar("10");
  EXPECT_EQ(Registro(13, TTipoCriacao::Produto, "10"), "");
  EXPECT_FALSE(seguinte.Ler("10"));
  EXPECT_EQ(seguinte.Ler("11")->Referencia, "CAD-2");

  // The acknowledgement's removal, on the run's connection, for the writer's thread.
  TCriacoesNaLoja::ApagarQuandoConfirmado(*conn, seguinte.Item("11"));
  EXPECT_EQ(Registro(13, TTipoCriacao::Produto, "11"), "");
}

// Without the hub's database nothing is created: every step raises, naming why.
TEST_F(CriacaoNaLoja, WithoutTheHubsDatabaseNoCreationIsRecorded) {
  TCriacoesNaLoja semBanco(nullptr, 13, TTipoCriacao::Produto);
  EXPECT_FALSE(semBanco.TemBanco());
  try {
    semBanco.Iniciar("10", "CAD-1");
    FAIL() << "recorded without a database";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("Sem o banco de integração"), std::string::npos);
  }
}

// A run whose attachment the server ended (or a network that dropped it) still records: the
// records have an attachment of their own, opened again when it is gone.
TEST_F(CriacaoNaLoja, AnEndedAttachmentIsOpenedAgainBeforeAnythingIsRecorded) {
  TCriacoesNaLoja produtos(conn.get(), 13, TTipoCriacao::Produto);
  produtos.Iniciar("10", "CAD-1");
  EncerrarAsOutrasConexoes();  // the run's and the records' own
  produtos.Responder("10", "5001");
  EXPECT_EQ(Registro(13, TTipoCriacao::Produto, "10"), "CAD-1|5001");
  EncerrarAsOutrasConexoes();
  produtos.Iniciar("11", "CAD-2");
  EXPECT_EQ(Registro(13, TTipoCriacao::Produto, "11"), "CAD-2|");
  EXPECT_EQ(produtos.Ler("10")->IdNaLoja, "5001");
}

// Two runs that would create one item: the second waits on the first's hold and goes on once
// it ends; a hold kept past the waits fails the item with a message that names no table of
// the hub; a hold of a run whose attachment ended (a killed run) is free at once; other items
// are not held.
TEST_F(CriacaoNaLoja, TheHoldSerialisesOneItemsCreationAndEndsWithItsAttachment) {
  const TItemDaLoja item{13, TTipoCriacao::Produto, "10"};
  {
    auto primeira = std::make_unique<TReservaDeCriacao>(*conn, item);
    std::atomic<bool> obtida{false};
    std::thread segunda([&] {
      TReservaDeCriacao r(*conn, item);
      obtida = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(obtida);
    TReservaDeCriacao outroItem(*conn, TItemDaLoja{13, TTipoCriacao::Produto, "11"});
    TReservaDeCriacao outraLoja(*conn, TItemDaLoja{14, TTipoCriacao::Produto, "10"});
    primeira.reset();
    segunda.join();
    EXPECT_TRUE(obtida);
  }
  {
    TReservaDeCriacao longa(*conn, item);
    try {
      TReservaDeCriacao r(*conn, item);
      FAIL() << "held twice";
    } catch (const ECriacaoReservada& e) {
      const std::string m = e.what();
      EXPECT_EQ(m.find("CRIACAO"), std::string::npos) << m;
      EXPECT_EQ(m.find("RESERVA"), std::string::npos) << m;
      EXPECT_NE(m.find("Outra execução"), std::string::npos) << m;
    }
  }
  {
    TReservaDeCriacao morta(*conn, item);
    EncerrarAsOutrasConexoes();
    TReservaDeCriacao r(*conn, item);
  }
}

}  // namespace
