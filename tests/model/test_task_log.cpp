#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "common/uException.h"
#include "common/uMascaraSegredos.h"
#include "data/uDBCommand.h"
#include "model/uFuncoesERP.h"
#include "model/uLogTarefa.h"
#include "support/uTestDatabase.h"

namespace {

namespace fs = std::filesystem;

class TaskLog : public ::testing::Test {
protected:
  void SetUp() override {
    home = fs::temp_directory_path() /
           ("varnholt-log-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(home);
    setenv("VARNHOLT_HOME", home.c_str(), 1);
    lojaConn = loja.Connect();
    erpConn = erp.Connect();
  }
  void TearDown() override { fs::remove_all(home); }

  // No level stores TIPOLOG null.
  void Level(int pTask, std::optional<int> pLevel) {
    loja.Exec("update or insert into TAREFA (IDTAREFA, TIPOLOG) values (" + std::to_string(pTask) +
              ", " + (pLevel ? std::to_string(*pLevel) : "null") + ") matching (IDTAREFA)");
  }

  TDataPacket Rows(TTestDatabase& pDb, const std::string& pSQL) {
    auto c = pDb.Connect();
    ICommandPtr cmd = c->CreateCommand();
    cmd->SetCommandText(pSQL);
    return cmd->ExecuteReader();
  }

  std::string ErroLog() {
    std::ifstream in(home / "erroLog.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path home;
  TTestDatabase loja{TTestSchema::Integration}, erp{TTestSchema::Erp};
  std::unique_ptr<TDBConnection> lojaConn, erpConn;
};

struct TLevelCase {
  std::optional<int> level;
  bool ok;
  std::string message;
  bool written;
};

TEST_F(TaskLog, LevelsDecideWhatIsWritten) {
  const TLevelCase cases[] = {
      {0, false, "falhou", false},
      {0, true, "ok", false},
      {1, true, "ok", false},
      {1, false, "falhou", true},
      {2, true, "ok", true},
      {2, false, "falhou", true},
      {3, true, "Inicio", false},
      {3, false, "falhou", false},
      {3, true, "Fim, Duração de 00:00:01", true},
      {7, true, "nível desconhecido", true},
      {-1, false, "nível negativo", true},
      {std::nullopt, true, "sem nível gravado", true},
      {std::nullopt, false, "sem nível gravado, falha", true},
  };
  int task = 0;
  // Each case both read by the entry itself and read once by a run.
  for (const bool porExecucao : {false, true})
    for (const TLevelCase& c : cases) {
      SCOPED_TRACE((c.level ? std::to_string(*c.level) : "null") + " " + c.message +
                   (porExecucao ? " (run)" : ""));
      Level(++task, c.level);
      {
        std::optional<TNivelLogDaExecucao> nivel;
        if (porExecucao) nivel.emplace(*lojaConn, task);
        GravaLog(*lojaConn, *erpConn, c.ok, task, c.message, nullptr, 0);
      }
      const TDataPacket p = Rows(loja, "select OK, MENSAGEM, UPLOJA_ID, ARQUIVO from LOGTAREFA "
                                       "where IDTAREFA = " +
                                           std::to_string(task));
      ASSERT_EQ(p.RecordCount(), c.written ? 1u : 0u);
      if (c.written) {
        EXPECT_EQ(p.Value(0, "OK").AsString(), c.ok ? "S" : "N");
        EXPECT_EQ(p.Value(0, "MENSAGEM").AsString(), c.message);
        EXPECT_TRUE(p.Value(0, "UPLOJA_ID").IsNull());
        EXPECT_TRUE(p.Value(0, "ARQUIVO").IsNull());
      }
    }
  // A task with no row logs nothing.
  GravaLog(*lojaConn, *erpConn, false, 999, "x", nullptr, 0);
  EXPECT_EQ(
      Rows(loja, "select count(*) from LOGTAREFA where IDTAREFA = 999").Rows[0][0].AsInteger(), 0);
}

TEST_F(TaskLog, FailureWithAQueueRowMarksItWhateverTheLevel) {
  Level(1, 0);
  erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, VALOR_CHAVE, AN_AK_ID) values (15, 'CADPRO', "
           "'7', 10)");
  erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, VALOR_CHAVE, AN_AK_ID) values (16, 'CADPRO', "
           "'8', 10)");
  // Outside the caller's transaction: the mark stays even when that work is rolled back.
  const int id = erpConn->StarTransaction();
  GravaLog(*lojaConn, *erpConn, false, 1, "erro no envio", nullptr, 15);
  GravaLog(*lojaConn, *erpConn, true, 1, "enviado", nullptr, 16);
  erpConn->Rollback(id);
  EXPECT_EQ(Rows(erp, "select COM_ERRO from UP_LOJA_VIRTUAL where ID = 15").Rows[0][0].AsString(),
            "S");
  EXPECT_TRUE(Rows(erp, "select COM_ERRO from UP_LOJA_VIRTUAL where ID = 16").Rows[0][0].IsNull());
  EXPECT_EQ(Rows(loja, "select count(*) from LOGTAREFA").Rows[0][0].AsInteger(), 0);

  Level(2, 2);
  TStringStream attached{"linha 1\r\nlinha 2"};
  GravaLog(*lojaConn, *erpConn, false, 2, "com anexo", &attached, 16);
  const TDataPacket p = Rows(loja, "select UPLOJA_ID, ARQUIVO from LOGTAREFA where IDTAREFA = 2");
  EXPECT_EQ(p.Value(0, "UPLOJA_ID").AsInteger(), 16);
  EXPECT_EQ(p.Value(0, "ARQUIVO").AsString(), attached.DataString);
}

// An item read with several queue rows: its failure entry names the first row read and
// flags every one, however many (a statement takes a bounded list); a success flags none.
TEST_F(TaskLog, AFailureOfAnItemOfManyQueueRowsFlagsEachOfThem) {
  Level(1, 2);
  // Rows 1 to 10001, their ids drawn by the queue's trigger.
  erp.Exec("alter sequence GEN_UP_LOJA_VIRTUAL_ID restart with 0");
  erp.Exec("execute block as declare i integer = 0; begin while (i < 10001) do begin "
           "insert into UP_LOJA_VIRTUAL (TABELA, VALOR_CHAVE, AN_AK_ID) values ('CADFAB', '1', "
           "10); i = i + 1; end end");
  for (const int n : {2, 1500, 1501, 10000}) {
    SCOPED_TRACE(n);
    erp.Exec("update UP_LOJA_VIRTUAL set COM_ERRO = null");
    loja.Exec("delete from LOGTAREFA");
    TLinhasDaFila linhas;
    for (int i = 0; i < n; ++i) linhas.Adicionar(10001 - i);  // read newest first
    GravaLog(*lojaConn, *erpConn, true, 1, "enviado", nullptr, linhas);
    GravaLog(*lojaConn, *erpConn, false, 1, "erro", nullptr, linhas);
    const TDataPacket f = Rows(erp, "select count(*), min(ID), max(ID) from UP_LOJA_VIRTUAL where "
                                    "COM_ERRO = 'S'");
    EXPECT_EQ(f.Rows[0][0].AsInteger(), n);
    EXPECT_EQ(f.Rows[0][1].AsInteger(), 10002 - n);
    EXPECT_EQ(f.Rows[0][2].AsInteger(), 10001);
    const TDataPacket l =
        Rows(loja, "select OK, UPLOJA_ID from LOGTAREFA where IDTAREFA = 1 order by IDLOG");
    ASSERT_EQ(l.RecordCount(), 2u);
    EXPECT_EQ(l.Value(1, "OK").AsString(), "N");
    EXPECT_EQ(l.Value(1, "UPLOJA_ID").AsInteger(), 10001);
  }
}

TEST_F(TaskLog, ANewEntryNeverOverwritesARowWithKeyZero) {
  Level(5, 2);
  loja.Exec("insert into LOGTAREFA (IDLOG, IDTAREFA, OK, MENSAGEM) values (0, 5, 'S', 'antiga')");
  GravaLog(*lojaConn, *erpConn, true, 5, "nova", nullptr, 0);
  GravaLog(*lojaConn, *erpConn, true, 5, "outra", nullptr, 0);
  const TDataPacket p =
      Rows(loja, "select IDLOG, MENSAGEM from LOGTAREFA where IDTAREFA = 5 order by IDLOG");
  ASSERT_EQ(p.RecordCount(), 3u);
  EXPECT_EQ(p.Value(0, "MENSAGEM").AsString(), "antiga");
  EXPECT_EQ(p.Value(1, "MENSAGEM").AsString(), "nova");
  EXPECT_EQ(p.Value(2, "MENSAGEM").AsString(), "outra");
  EXPECT_EQ(p.Value(2, "IDLOG").AsInt64(), p.Value(1, "IDLOG").AsInt64() + 1);
}

// A run reads its level once: a change made meanwhile counts from the next run on.
TEST_F(TaskLog, ARunReadsTheLevelOnce) {
  Level(6, 2);
  Level(7, 2);
  {
    const TNivelLogDaExecucao nivel{*lojaConn, 6};
    Level(6, 0);
    GravaLog(*lojaConn, *erpConn, true, 6, "durante", nullptr, 0);
    GravaLog(*lojaConn, *erpConn, true, 7, "outra tarefa", nullptr, 0);  // read as it stands
  }
  GravaLog(*lojaConn, *erpConn, true, 6, "depois", nullptr, 0);
  EXPECT_EQ(Rows(loja, "select MENSAGEM from LOGTAREFA where IDTAREFA = 6").Rows.size(), 1u);
  EXPECT_EQ(Rows(loja, "select MENSAGEM from LOGTAREFA where IDTAREFA = 6").Rows[0][0].AsString(),
            "durante");
  EXPECT_EQ(Rows(loja, "select count(*) from LOGTAREFA where IDTAREFA = 7").Rows[0][0].AsInteger(),
            1);

  // A level that cannot be read at the start is read, and reported, by each entry.
  loja.Exec("drop table LOGTAREFA");
  loja.Exec("drop table TAREFA");
  {
    const TNivelLogDaExecucao nivel{*lojaConn, 6};
    EXPECT_NO_THROW(GravaLog(*lojaConn, *erpConn, true, 6, "sem tabela", nullptr, 0));
  }
  EXPECT_NE(ErroLog().find("Mensagem que deveria ter gravado: sem tabela"), std::string::npos);
}

// A run's entries, with its statements kept: all of them, in order, with the attachment as
// it was when logged; the queue-row mark still happens at once.
TEST_F(TaskLog, EntriesOfARunKeepTheirOrderAndContent) {
  Level(8, 2);
  erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, VALOR_CHAVE, AN_AK_ID) values (31, 'CADPRO', "
           "'7', 10)");
  constexpr int Entries = 40;
  {
    const TNivelLogDaExecucao nivel{*lojaConn, 8};
    const TStatementReuse reuso{lojaConn.get()};
    for (int i = 1; i <= Entries; ++i) {
      auto anexo = std::make_unique<TStringStream>(TStringStream{"anexo " + std::to_string(i)});
      GravaLog(*lojaConn, *erpConn, i != 20, 8, "entrada " + std::to_string(i), anexo.get(),
               i == 20 ? 31 : 0);
      anexo.reset();  // the caller's stream is gone at once
      if (i == 20) {
        EXPECT_EQ(
            Rows(erp, "select COM_ERRO from UP_LOJA_VIRTUAL where ID = 31").Rows[0][0].AsString(),
            "S");
      }
    }
  }
  const TDataPacket p = Rows(loja, "select MENSAGEM, ARQUIVO, OK, UPLOJA_ID from LOGTAREFA "
                                   "where IDTAREFA = 8 order by IDLOG");
  ASSERT_EQ(p.RecordCount(), static_cast<size_t>(Entries));
  for (int i = 1; i <= Entries; ++i) {
    SCOPED_TRACE(i);
    const size_t r = static_cast<size_t>(i - 1);
    EXPECT_EQ(p.Value(r, "MENSAGEM").AsString(), "entrada " + std::to_string(i));
    EXPECT_EQ(p.Value(r, "ARQUIVO").AsString(), "anexo " + std::to_string(i));
    EXPECT_EQ(p.Value(r, "OK").AsString(), i == 20 ? "N" : "S");
    EXPECT_EQ(p.Value(r, "UPLOJA_ID").IsNull(), i != 20);
  }
  EXPECT_FALSE(fs::exists(home / "erroLog.txt"));
}

// Within a run (statements kept), each acknowledgement and each entry is committed on its
// own as its call returns: a second connection sees it at once, and a failed
// acknowledgement leaves its rows and does not stop the next one.
TEST_F(TaskLog, ASecondConnectionSeesEachItemAsItsCallReturns) {
  Level(12, 2);
  constexpr int Itens = 6;
  for (int i = 1; i <= Itens; ++i)
    erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, VALOR_CHAVE, AN_AK_ID) values (" +
             std::to_string(i) + ", 'CADPRO', '" + std::to_string(i) + "', 10)");
  erp.Exec("insert into CADFAB (FABCOD, C1_LOJA_ID) values (9, 'antigo')");
  erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, VALOR_CHAVE, AN_AK_ID) values (50, 'CADFAB', "
           "'9', 10)");
  auto erp2 = erp.Connect();
  auto loja2 = loja.Connect();
  const auto contar = [](TDBConnection& pConn, const std::string& pSQL) {
    return ScalarOf(pConn, pSQL).AsInteger();
  };
  const TStatementReuse reuso{lojaConn.get(), erpConn.get()};
  const TNivelLogDaExecucao nivel{*lojaConn, 12};
  for (int i = 1; i <= Itens; ++i) {
    SCOPED_TRACE(i);
    const std::string n = std::to_string(i);
    GravaLog(*lojaConn, *erpConn, true, 12, "item " + n, nullptr, i);
    EXPECT_EQ(contar(*loja2, "select count(*) from LOGTAREFA where UPLOJA_ID = " + n), 1);
    CadastroEnviado(i, *erpConn, "P-" + n, 10, i);
    EXPECT_EQ(contar(*erp2, "select count(*) from UP_LOJA_VIRTUAL where ID = " + n), 0);
    EXPECT_EQ(contar(*erp2, "select count(*) from UP_LOJA_VIRTUAL where TABELA = 'CADPRO'"),
              Itens - i);
    if (i == 3) {
      // Longer than C1_LOJA_ID: neither the id nor the deletion stays.
      EXPECT_THROW(FabricanteEnviado(9, *erpConn, std::string(61, 'x'), 10, 50), Exception);
      EXPECT_EQ(ScalarOf(*erp2, "select C1_LOJA_ID from CADFAB").AsString(), "antigo");
      EXPECT_EQ(contar(*erp2, "select count(*) from UP_LOJA_VIRTUAL where ID = 50"), 1);
    }
  }
  FabricanteEnviado(9, *erpConn, "F-9", 10, 50);
  EXPECT_EQ(ScalarOf(*erp2, "select C1_LOJA_ID from CADFAB").AsString(), "F-9");
  EXPECT_EQ(contar(*erp2, "select count(*) from UP_LOJA_VIRTUAL"), 0);
  EXPECT_EQ(contar(*loja2, "select count(distinct IDLOG) from LOGTAREFA where IDTAREFA = 12"),
            Itens);
  EXPECT_FALSE(erpConn->InTransaction());
  EXPECT_FALSE(fs::exists(home / "erroLog.txt"));
}

TEST_F(TaskLog, EntriesThatFailInARunGoToTheFallbackFile) {
  Level(9, 2);
  loja.Exec("drop table LOGTAREFA");
  {
    const TNivelLogDaExecucao nivel{*lojaConn, 9};
    const TStatementReuse reuso{lojaConn.get()};
    for (int i = 1; i <= 3; ++i)
      EXPECT_NO_THROW(
          GravaLog(*lojaConn, *erpConn, true, 9, "atras " + std::to_string(i), nullptr, 0));
  }
  const std::string text = ErroLog();
  for (int i = 1; i <= 3; ++i)
    EXPECT_NE(text.find("Mensagem que deveria ter gravado: atras " + std::to_string(i)),
              std::string::npos);
}

TEST_F(TaskLog, AnUnwritableLogGoesToTheFallbackFile) {
  Level(4, 2);
  loja.Exec("drop table LOGTAREFA");
  EXPECT_NO_THROW(GravaLog(*lojaConn, *erpConn, false, 4, "primeira", nullptr, 21));
  EXPECT_NO_THROW(GravaLog(*lojaConn, *erpConn, true, 4, "segunda", nullptr, 0));
  const std::string text = ErroLog();
  ASSERT_EQ(text.rfind("\xEF\xBB\xBF\r\n" + std::string(73, '*') + "\r\n*[", 0), 0u) << text;
  EXPECT_NE(text.find("] Falha ao salvar log da tarefa 4\r\n*         Up_Loja_Id: [21]\r\n"
                      "*         Mensagem que deveria ter gravado: primeira\r\n"
                      "*         Erro inesperado: ["),
            std::string::npos)
      << text;
  // Appended: both blocks, the second without a queue-row line.
  EXPECT_NE(text.find("Mensagem que deveria ter gravado: segunda"), std::string::npos);
  size_t lines = 0;
  for (size_t at = text.find("Up_Loja_Id"); at != std::string::npos;
       at = text.find("Up_Loja_Id", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u);
  EXPECT_EQ(text.find("\xEF\xBB\xBF", 1), std::string::npos);
}

TEST_F(TaskLog, SecretsNeverReachTheLogOrTheFallback) {
  Level(5, 2);
  const std::string msg = "Falha em https://loja.example/api?apiKey=SEGREDO123&x=1 token=TOKEN789";
  GravaLog(*lojaConn, *erpConn, false, 5, msg, nullptr, 0);
  const std::string stored =
      Rows(loja, "select MENSAGEM from LOGTAREFA where IDTAREFA = 5").Rows[0][0].AsString();
  for (const char* secret : {"SEGREDO123", "TOKEN789"})
    EXPECT_EQ(stored.find(secret), std::string::npos) << stored;
  loja.Exec("drop table LOGTAREFA");
  GravaLog(*lojaConn, *erpConn, false, 5, msg, nullptr, 0);
  const std::string text = ErroLog();
  EXPECT_FALSE(text.empty());
  for (const char* secret : {"SEGREDO123", "TOKEN789"})
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

std::string Repeat(const std::string& pPiece, size_t pTimes) {
  std::string s;
  for (size_t i = 0; i < pTimes; ++i) s += pPiece;
  return s;
}

struct TLongCase {
  std::string name;
  std::string message;
  std::optional<std::string> attached;  // the caller's own attachment
  std::string stored;                   // MENSAGEM as read back
  std::optional<std::string> file;      // ARQUIVO as read back
};

// MENSAGEM holds 4000 characters (not bytes): a longer message is cut there, on a
// character boundary, and kept whole in the attachment unless the entry brings its own.
TEST_F(TaskLog, ALongMessageIsCutToItsColumnAndKeptWholeInTheAttachment) {
  const std::string a4000 = Repeat("a", 4000);
  const TLongCase cases[] = {
      {"fits", a4000, std::nullopt, a4000, std::nullopt},
      {"one over", a4000 + "b", std::nullopt, a4000, a4000 + "b"},
      {"two-byte characters fit", Repeat("ç", 4000), std::nullopt, Repeat("ç", 4000), std::nullopt},
      {"two-byte characters over", Repeat("ç", 4001), std::nullopt, Repeat("ç", 4000),
       Repeat("ç", 4001)},
      {"cut before a three-byte character", Repeat("a", 3999) + "€€", std::nullopt,
       Repeat("a", 3999) + "€", Repeat("a", 3999) + "€€"},
      {"own attachment kept", a4000 + "xyz", std::string("resposta"), a4000,
       std::string("resposta")},
      {"secret masked in both", "token=SEGREDO77 " + a4000, std::nullopt,
       "token=*** " + Repeat("a", 3990), "token=*** " + a4000},
  };
  int task = 100;
  for (const TLongCase& c : cases) {
    SCOPED_TRACE(c.name);
    Level(++task, 2);
    std::optional<TStringStream> anexo;
    if (c.attached) anexo = TStringStream{*c.attached};
    GravaLog(*lojaConn, *erpConn, false, task, c.message, anexo ? &*anexo : nullptr, 0);
    const TDataPacket p = Rows(loja, "select MENSAGEM, ARQUIVO from LOGTAREFA where IDTAREFA = " +
                                         std::to_string(task));
    ASSERT_EQ(p.RecordCount(), 1u);
    EXPECT_EQ(p.Value(0, "MENSAGEM").AsString(), c.stored);
    EXPECT_EQ(p.Value(0, "ARQUIVO").IsNull() ? std::optional<std::string>()
                                             : p.Value(0, "ARQUIVO").AsString(),
              c.file);
  }
  EXPECT_FALSE(fs::exists(home / "erroLog.txt"));
}

// A huge message or attachment (a platform's refusal of megabytes) is stored bounded: the
// message cut to its column, the attachment a masked first part of 64 KB at most with a
// note of the full size. Only known secret values are masked in an attachment: its members
// named like secrets may be data.
TEST_F(TaskLog, AHugeMessageOrAttachmentIsStoredBoundedAndMasked) {
  RegistrarSegredo("chave-registrada-77");
  const std::string grande = "token=SEGREDO77 chave-registrada-77 " + Repeat("a", 3'000'000);
  const std::string anexoGrande =
      R"({"key":"35190112345678000190550010000012341000012345","eco":"CHAVE-REGISTRADA-77"})" +
      Repeat("b", 5'000'000);
  Level(120, 2);
  GravaLog(*lojaConn, *erpConn, false, 120, grande, nullptr, 0);
  const TStringStream anexo{anexoGrande};
  GravaLog(*lojaConn, *erpConn, false, 120, "com anexo", &anexo, 0);
  const TDataPacket p = Rows(loja, "select char_length(MENSAGEM), octet_length(ARQUIVO), MENSAGEM, "
                                   "ARQUIVO from LOGTAREFA where IDTAREFA = 120 order by IDLOG");
  ASSERT_EQ(p.RecordCount(), 2u);
  EXPECT_EQ(p.Rows[0][0].AsInt64(), 4000);
  EXPECT_EQ(p.Rows[0][2].AsString().rfind("token=*** *** aaa", 0), 0u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(p.Rows[i][1].AsInt64(), static_cast<int64_t>(TEXTO_LIMITE_BYTES));
    const std::string arquivo = p.Rows[i][3].AsString();
    const std::string nota =
        "[texto truncado: " + std::to_string(i == 0 ? grande.size() : anexoGrande.size()) +
        " bytes no total]";
    EXPECT_EQ(arquivo.substr(arquivo.size() - nota.size()), nota);
  }
  EXPECT_EQ(p.Rows[0][3].AsString().rfind("token=*** *** aaa", 0), 0u);
  EXPECT_EQ(p.Rows[1][3].AsString().rfind(
                R"({"key":"35190112345678000190550010000012341000012345","eco":"***"})", 0),
            0u);
  EXPECT_FALSE(fs::exists(home / "erroLog.txt"));

  // Nor does it grow the fallback file by megabytes when the log cannot take it.
  loja.Exec("drop table LOGTAREFA");
  GravaLog(*lojaConn, *erpConn, false, 120, grande, nullptr, 0);
  const std::string fallback = ErroLog();
  EXPECT_NE(fallback.find("Mensagem que deveria ter gravado: token=*** *** aaa"),
            std::string::npos);
  EXPECT_LT(fallback.size(), TEXTO_LIMITE_BYTES + 1000);
}

// What a platform answered in another encoding (a Latin-1 error page, stray bytes) is stored
// as readable UTF-8, in the message, the attachment and the fallback file: the database never
// refuses the row for it. Both for an entry of a run (one statement) and one outside a run.
struct TCodificacaoCase {
  const char* name;
  std::string received;
  std::string stored;
};

TEST_F(TaskLog, TextInAnyEncodingIsStoredAsReadableUtf8) {
  const TCodificacaoCase cases[] = {
      {"Latin-1 page", "HTTP 503: Servi\xe7o indispon\xedvel", "HTTP 503: Serviço indisponível"},
      {"UTF-8 kept", "Serviço indisponível – tente já", "Serviço indisponível – tente já"},
      {"mixed", "ação \xe9 inv\xe1lida", "ação é inválida"},
      {"cut character at the end", "abc\xc3", "abcÃ"},
      {"overlong and surrogate", "x\xc0\xafy\xed\xa0\x80z", "xÀ¯yí\xc2\xa0€z"},
      {"Windows-1252 quotes", "\x93ok\x94 \x80 5", "“ok” € 5"},
      {"past U+10FFFF", "\xf5\x80\x80\x80", "õ€€€"},
  };
  int task = 300;
  for (const bool porExecucao : {false, true})
    for (const TCodificacaoCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (porExecucao ? " (run)" : ""));
      Level(++task, 2);
      std::optional<TNivelLogDaExecucao> nivel;
      if (porExecucao) nivel.emplace(*lojaConn, task);
      const TStringStream anexo{"<html>" + c.received + "</html>"};
      GravaLog(*lojaConn, *erpConn, false, task, "Produto 7 -> " + c.received, &anexo, 0);
      const TDataPacket p = Rows(loja, "select MENSAGEM, ARQUIVO from LOGTAREFA where IDTAREFA = " +
                                           std::to_string(task));
      ASSERT_EQ(p.RecordCount(), 1u);
      EXPECT_EQ(p.Value(0, "MENSAGEM").AsString(), "Produto 7 -> " + c.stored);
      EXPECT_EQ(p.Value(0, "ARQUIVO").AsString(), "<html>" + c.stored + "</html>");
    }
  EXPECT_FALSE(fs::exists(home / "erroLog.txt")) << ErroLog();

  // A Latin-1 spelling of a secret is masked as its UTF-8 one is.
  RegistrarSegredo("senha-Çé-91");
  Level(++task, 2);
  GravaLog(*lojaConn, *erpConn, false, task, "eco senha-\xc7\xe9-91 fim", nullptr, 0);
  EXPECT_EQ(
      ScalarOf(*lojaConn, "select MENSAGEM from LOGTAREFA where IDTAREFA = " + std::to_string(task))
          .AsString(),
      "eco *** fim");

  loja.Exec("drop table LOGTAREFA");
  GravaLog(*lojaConn, *erpConn, false, task, "Falhou: Servi\xe7o indispon\xedvel", nullptr, 0);
  EXPECT_NE(ErroLog().find("Mensagem que deveria ter gravado: Falhou: Serviço indisponível\r\n"),
            std::string::npos)
      << ErroLog();
}

// A row the database refuses with its attachment (here a rule of that database) is written
// again without it, with a note that says so and why, within the column; one it refuses even
// so goes to the fallback file.
TEST_F(TaskLog, ARowRefusedWithItsAttachmentIsWrittenWithoutItAndSaysSo) {
  loja.Exec("alter table LOGTAREFA add constraint LOG_SEM_ANEXO check (ARQUIVO is null)");
  loja.Exec("alter table LOGTAREFA add constraint LOG_SEM_PROIBIDA check (MENSAGEM not like "
            "'%proibida%')");
  const std::string nota = "\r\n[anexo não gravado: o banco de dados recusou a entrada com ele: ";
  int task = 400;
  for (const bool porExecucao : {false, true}) {
    SCOPED_TRACE(porExecucao ? "run" : "entry");
    Level(++task, 2);
    std::optional<TNivelLogDaExecucao> nivel;
    if (porExecucao) nivel.emplace(*lojaConn, task);
    const TStringStream anexo{"resposta da loja"};
    GravaLog(*lojaConn, *erpConn, false, task, "Produto 7 recusado", &anexo, 0);
    // A long message, whose whole text would have gone in the attachment.
    GravaLog(*lojaConn, *erpConn, false, task, Repeat("ç", 5000), nullptr, 0);
    GravaLog(*lojaConn, *erpConn, true, task, "enviado sem anexo", nullptr, 0);
    const TDataPacket p = Rows(loja, "select MENSAGEM, ARQUIVO, char_length(MENSAGEM) from "
                                     "LOGTAREFA where IDTAREFA = " +
                                         std::to_string(task) + " order by IDLOG");
    ASSERT_EQ(p.RecordCount(), 3u);
    const std::string primeira = p.Rows[0][0].AsString();
    EXPECT_EQ(primeira.rfind("Produto 7 recusado" + nota, 0), 0u) << primeira;
    EXPECT_NE(primeira.find("LOG_SEM_ANEXO"), std::string::npos) << primeira;
    EXPECT_EQ(primeira.back(), ']');
    const std::string segunda = p.Rows[1][0].AsString();
    EXPECT_EQ(segunda.rfind(Repeat("ç", 100), 0), 0u);
    EXPECT_NE(segunda.find(nota), std::string::npos);
    EXPECT_EQ(p.Rows[1][2].AsInt64(), 4000);
    EXPECT_EQ(p.Rows[2][0].AsString(), "enviado sem anexo");
    for (const auto& linha : p.Rows) EXPECT_TRUE(linha[1].IsNull());
    EXPECT_FALSE(fs::exists(home / "erroLog.txt")) << ErroLog();

    const TStringStream outro{"x"};
    GravaLog(*lojaConn, *erpConn, false, task, "palavra proibida", &outro, 0);
    EXPECT_EQ(Rows(loja, "select count(*) from LOGTAREFA where IDTAREFA = " + std::to_string(task))
                  .Rows[0][0]
                  .AsInteger(),
              3);
    const std::string fallback = ErroLog();
    EXPECT_NE(fallback.find("Mensagem que deveria ter gravado: palavra proibida\r\n"),
              std::string::npos)
        << fallback;
    fs::remove(home / "erroLog.txt");
  }
}

}  // namespace

namespace {

// A MENSAGEM narrower than 4000 characters keeps a long refusal's line, cut at its own
// width (read from the catalog), the whole text in the attachment: both for an entry of a
// run (one statement) and for one outside a run.
TEST_F(TaskLog, ALongMessageIsCutToTheWidthTheColumnHasInThisDatabase) {
  loja.Exec("alter table LOGTAREFA drop MENSAGEM");
  loja.Exec("alter table LOGTAREFA add MENSAGEM varchar(2000)");
  const std::string recusa = "Produto [R1] [Caneta] " + Repeat("recusado ", 331);  // 3001
  const std::string cabe = Repeat("ç", 2000);
  for (const bool naExecucao : {false, true}) {
    SCOPED_TRACE(naExecucao ? "in a run" : "outside a run");
    const int task = naExecucao ? 31 : 30;
    Level(task, 2);
    std::optional<TNivelLogDaExecucao> nivel;
    if (naExecucao) nivel.emplace(*lojaConn, task);
    GravaLog(*lojaConn, *erpConn, false, task, recusa, nullptr, 0);
    GravaLog(*lojaConn, *erpConn, true, task, cabe, nullptr, 0);
    const TDataPacket p = Rows(loja, "select MENSAGEM, ARQUIVO from LOGTAREFA where IDTAREFA = " +
                                         std::to_string(task) + " order by IDLOG");
    ASSERT_EQ(p.RecordCount(), 2u);
    EXPECT_EQ(p.Value(0, "MENSAGEM").AsString(), recusa.substr(0, 2000));
    EXPECT_EQ(p.Value(0, "ARQUIVO").AsString(), recusa);
    EXPECT_EQ(p.Value(1, "MENSAGEM").AsString(), cabe);
    EXPECT_TRUE(p.Value(1, "ARQUIVO").IsNull());
  }
  EXPECT_FALSE(fs::exists(home / "erroLog.txt"));
}

// The short form takes the run's ERP connection: a failure marks its queue row there, and
// every entry keeps its queue row; with no ERP connection at all the entry is still written
// before the mark is refused.
TEST_F(TaskLog, TheShortFormUsesTheRunsERPConnection) {
  Level(40, 2);
  for (int id : {15, 16})
    erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, VALOR_CHAVE, AN_AK_ID) values (" +
             std::to_string(id) + ", 'CADPRO', '7', 10)");
  {
    const TConexoesDaExecucao conexoes{erpConn.get()};
    GravaLog(*lojaConn, false, 40, "erro no envio", nullptr, 15);
    GravaLog(*lojaConn, true, 40, "enviado", nullptr, 16);
  }
  EXPECT_THROW(GravaLog(*lojaConn, false, 40, "sem ERP", nullptr, 16), Exception);
  GravaLog(*lojaConn, true, 40, "sem ERP, sucesso", nullptr, 16);
  const TDataPacket fila = Rows(erp, "select ID, COM_ERRO from UP_LOJA_VIRTUAL order by ID");
  ASSERT_EQ(fila.RecordCount(), 2u);
  EXPECT_EQ(fila.Value(0, "COM_ERRO").AsString(), "S");
  EXPECT_TRUE(fila.Value(1, "COM_ERRO").IsNull());
  const TDataPacket log = Rows(
      loja, "select OK, UPLOJA_ID, MENSAGEM from LOGTAREFA where IDTAREFA = 40 order by IDLOG");
  ASSERT_EQ(log.RecordCount(), 4u);
  const std::pair<const char*, const char*> esperado[] = {
      {"N", "erro no envio"}, {"S", "enviado"}, {"N", "sem ERP"}, {"S", "sem ERP, sucesso"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(log.Value(i, "OK").AsString(), esperado[i].first);
    EXPECT_EQ(log.Value(i, "MENSAGEM").AsString(), esperado[i].second);
    EXPECT_EQ(log.Value(i, "UPLOJA_ID").AsInteger(), i == 0 ? 15 : 16);
  }
}

}  // namespace

namespace {

// A connector may leave the masking of its message to the log: what is stored (message,
// the attachment a cut message goes to, the fallback block) is what the connector's own
// mask followed by the log's left, for every secret spelling the two know; a message over
// the limit is cut before it is masked, so its note gives the size it came with. Both ways
// are written side by side, one task each, in a run and outside one.
TEST_F(TaskLog, AConnectorsMessageMaskedByTheLogIsStoredAsItsOwnMaskAndTheLogsLeftIt) {
  const auto SemTamanho = [](const std::string& pTexto) {
    static const std::regex nota(R"(\[texto truncado: \d+ bytes)");
    return std::regex_replace(pTexto, nota, "[texto truncado: N bytes");
  };
  // A short secret that only stands alone once the long one beside it is masked: the
  // log's look after the connector's masks it.
  RegistrarSegredo("Zq7w");
  RegistrarSegredo("segredo-do-conector-42");
  const std::string grande = Repeat("x", TEXTO_LIMITE_BYTES - 40) + " segredo-do-conector-42 " +
                             Repeat("y", 200) + " senha=abc segredo-do-conector-42";
  const std::string mensagens[] = {
      "Produto [R1] [Caneta] Atualizado com sucesso",
      "Erro no produto [R1] [Caneta] -> chave segredo-do-conector-42 recusada",
      "eco SEGREDO-DO-CONECTOR-42 segredo%2Ddo%2Dconector%2D42 segredo\\u002ddo-conector-42",
      "em https://u:p4ss@loja.example/api?apiKey=K1&x=1 token=T2 Zq7w",
      R"({"password":"p\"w","Mensagem":"chave &amp; segredo-do-conector-42"})",
      "c29tZSBzZWdyZWRvLWRvLWNvbmVjdG9yLTQy base64",
      "Zq7wsegredo-do-conector-42 fim",
      "a Zq7w e aZq7wb",
      Repeat("ç", 4100) + " token=T3",
      grande,
  };
  Level(61, 2);
  Level(62, 2);
  const auto gravarAmbos = [&] {
    for (const std::string& m : mensagens) {
      GravaLog(*lojaConn, *erpConn, false, 61, MascararSegredos(m), nullptr, 0);
      GravaLog(*lojaConn, *erpConn, false, 62, m, nullptr, 0, TMascaraMensagem::ConectorELog);
    }
  };
  const auto linhas = [&](int pTarefa) {
    return Rows(loja, "select MENSAGEM, ARQUIVO from LOGTAREFA where IDTAREFA = " +
                          std::to_string(pTarefa) + " order by IDLOG")
        .Rows;
  };
  gravarAmbos();
  {
    const TNivelLogDaExecucao nivel61{*lojaConn, 61}, nivel62{*lojaConn, 62};
    gravarAmbos();
  }
  const auto antes = linhas(61), depois = linhas(62);
  ASSERT_EQ(antes.size(), 2 * std::size(mensagens));
  ASSERT_EQ(depois.size(), antes.size());
  for (size_t i = 0; i < antes.size(); ++i) {
    SCOPED_TRACE(mensagens[i % std::size(mensagens)].substr(0, 80));
    EXPECT_EQ(depois[i][0].AsString(), antes[i][0].AsString());
    EXPECT_EQ(depois[i][1].IsNull(), antes[i][1].IsNull());
    EXPECT_EQ(SemTamanho(depois[i][1].AsString()), SemTamanho(antes[i][1].AsString()));
  }
  EXPECT_EQ(antes[6][0].AsString(), "****** fim");
  EXPECT_EQ(antes[7][0].AsString(), "a *** e aZq7wb");

  // The fallback block of each, its time stamp aside.
  loja.Exec("drop table LOGTAREFA");
  for (const std::string& m : mensagens) {
    fs::remove(home / "erroLog.txt");
    GravaLog(*lojaConn, *erpConn, false, 61, MascararSegredos(m), nullptr, 0);
    const std::string texto = ErroLog();
    fs::remove(home / "erroLog.txt");
    GravaLog(*lojaConn, *erpConn, false, 61, m, nullptr, 0, TMascaraMensagem::ConectorELog);
    const auto semHora = [](const std::string& t) { return t.substr(t.find("] Falha")); };
    EXPECT_EQ(SemTamanho(semHora(ErroLog())), SemTamanho(semHora(texto))) << m.substr(0, 80);
  }
}

// The level that writes only the end of a run looks at the message as masked: the words
// inside a secret's value do not make an entry.
TEST_F(TaskLog, AConnectorsMessageMeetsTheLevelAsMasked) {
  Level(63, 3);
  for (const char* m : {"senha=Fim, Duração de 5s", "Fim, Duração de 00:00:05 senha=x"})
    GravaLog(*lojaConn, *erpConn, true, 63, m, nullptr, 0, TMascaraMensagem::ConectorELog);
  const TDataPacket p = Rows(loja, "select MENSAGEM from LOGTAREFA where IDTAREFA = 63");
  ASSERT_EQ(p.RecordCount(), 1u);
  EXPECT_EQ(p.Rows[0][0].AsString(), "Fim, Duração de 00:00:05 senha=***");
}

}  // namespace
