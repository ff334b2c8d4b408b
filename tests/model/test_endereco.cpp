/*
 * Tests TEDCep::getEndereco, which looks up an address by postal code on two local test servers.
 * It first asks the plain HTTP server at /ws/<digits>/json/. When that server answers with an
 * error or cannot be reached, it asks the HTTPS server, whose certificate comes from the test PKI.
 * The fixture owns both servers and a TEDCep aimed at them. Each test scripts the answers, calls
 * getEndereco, and checks the requests each server recorded.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/uException.h"
#include "common/uHttpClient.h"
#include "model/uEndereco.h"
#include "uTestHttpServer.h"
#include "uTestPki.h"

namespace {

const char* kPath = "/ws/01001000/json/";
const char* kSe = R"({"cep":"01001-000","logradouro":"Praça da Sé","complemento":"lado ímpar",
  "bairro":"Sé","localidade":"São Paulo","uf":"SP","ibge":"3550308","ddd":"11"})";

class EnderecoTest : public ::testing::Test {
protected:
  // The HTTPS client must accept the test server's certificate, so the test CA is made the
  // default. TearDown sets it back to an empty path so later tests do not inherit it.
  void SetUp() override { THttpClient::SetDefaultCAFile(TTestPki::Get().CAFile); }
  void TearDown() override { THttpClient::SetDefaultCAFile(""); }

  void ExpectNoRequest() const {
    EXPECT_TRUE(Plain.Requests().empty());
    EXPECT_TRUE(Tls.Requests().empty());
  }

  static void ExpectEmpty(const TEndereco& e) {
    EXPECT_EQ(e.Cep, "");
    EXPECT_EQ(e.Logradouro, "");
    EXPECT_EQ(e.Bairro, "");
    EXPECT_EQ(e.CidadeNome, "");
    EXPECT_EQ(e.Uf, "");
    EXPECT_EQ(e.CidadeIBGE, 0);
  }

  // Turns any Exception from the lookup into its message, so tests can compare strings. It returns
  // "(no error)" when nothing is thrown, and other failures use it too.
  std::string NotFoundMessage(const std::string& pCep) {
    try {
      Cep.getEndereco(pCep);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "(no error)";
  }

  TTestHttpServer Plain;
  TTestHttpServer Tls{TTestPki::Get().ServerCertFile, TTestPki::Get().ServerKeyFile};
  // Members are initialised in declaration order, and Cep reads both servers' BaseUrl(), so Plain
  // and Tls must stay declared above it.
  TEDCep Cep{Plain.BaseUrl() + "/", Tls.BaseUrl()};
};

TEST_F(EnderecoTest, FoundOverPlainHttp) {
  Plain.Script("GET", kPath, {200, kSe, "application/json; charset=utf-8"});
  const auto e = Cep.getEndereco("01001-000");
  EXPECT_EQ(e->Cep, "01001-000");
  EXPECT_EQ(e->Logradouro, "Praça da Sé");
  EXPECT_EQ(e->Bairro, "Sé");
  EXPECT_EQ(e->CidadeNome, "São Paulo");
  EXPECT_EQ(e->Uf, "SP");
  EXPECT_EQ(e->CidadeIBGE, 3550308);
  EXPECT_EQ(e->Tipo_Logradouro, "");

  const auto seen = Plain.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Path, kPath);
  // The request must carry these exact header values, whatever the service answers.
  EXPECT_EQ(seen[0].Header("User-Agent"),
            "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0");
  EXPECT_EQ(seen[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].Header("Content-Encoding"), "utf-8");
  EXPECT_TRUE(Tls.Requests().empty());
}

TEST_F(EnderecoTest, RetriedOverHttpsWhenPlainFails) {
  Plain.Script("GET", kPath, {500, "erro"});
  Tls.Script("GET", kPath, {200, kSe, "application/json"});
  EXPECT_EQ(Cep.getEndereco("01001000")->CidadeNome, "São Paulo");
  EXPECT_EQ(Plain.Requests().size(), 1u);
  EXPECT_EQ(Tls.Requests().size(), 1u);

  // No server listens on this port, so the plain attempt fails at connection rather than with a
  // status, and the lookup still falls back to HTTPS.
  TEDCep unreachable("http://127.0.0.1:" + std::to_string(UnusedLocalPort()), Tls.BaseUrl());
  EXPECT_EQ(unreachable.getEndereco("01001000")->Uf, "SP");
}

TEST_F(EnderecoTest, NotFound) {
  // Both attempts answer 404.
  EXPECT_EQ(NotFoundMessage("01001000"), "Cep não Localizado");
  // Each transport is tried exactly once before giving up.
  EXPECT_EQ(Plain.Requests().size(), 1u);
  EXPECT_EQ(Tls.Requests().size(), 1u);

  // The service's own answer for a code it does not know.
  Plain.Script("GET", "/ws/99999999/json/", {200, R"({"erro": true})", "application/json"});
  EXPECT_EQ(NotFoundMessage("99999999"), "Cep não Localizado");
  Plain.Script("GET", "/ws/99999998/json/", {200, R"({"erro": "true"})", "application/json"});
  EXPECT_EQ(NotFoundMessage("99999998"), "Cep não Localizado");
}

TEST_F(EnderecoTest, OtherFailureRaisesItsOwnMessage) {
  Plain.Script("GET", kPath, {500, "erro"});
  Tls.Script("GET", kPath, {503, "indisponível"});
  const std::string message = NotFoundMessage("01001000");
  // The message reports the last attempt's status, 503 from HTTPS, not the plain server's 500.
  EXPECT_NE(message.find("503"), std::string::npos) << message;
}

TEST_F(EnderecoTest, MalformedAnswersGiveAnEmptyAddress) {
  // None of these bodies is a JSON object with address keys, yet each one yields an empty address
  // instead of an exception.
  const std::vector<std::string> bodies = {"<html>erro</html>", "[1,2]", R"({"cep": )",
                                           R"("texto")",        "",      "\xC3("};
  for (const auto& body : bodies) {
    // A fresh server per body keeps one body's script from answering for another.
    TTestHttpServer server;
    server.Script("GET", kPath, {200, body, "application/json"});
    TEDCep cep(server.BaseUrl(), Tls.BaseUrl());
    const auto e = cep.getEndereco("01001000");
    ExpectEmpty(*e);
  }
}

TEST_F(EnderecoTest, MissingKeysAndANonNumericIbgeStayEmpty) {
  Plain.Script("GET", kPath,
               {200, R"({"cep":"01001-000","uf":"SP","ibge":"35x"})", "application/json"});
  const auto e = Cep.getEndereco("01001000");
  EXPECT_EQ(e->Cep, "01001-000");
  EXPECT_EQ(e->Uf, "SP");
  EXPECT_EQ(e->Logradouro, "");
  EXPECT_EQ(e->CidadeIBGE, 0);
}

TEST_F(EnderecoTest, AnyOther2xxGivesAnEmptyAddress) {
  // A success status other than 200, here 204 with no body, is not treated as a failure.
  Plain.Script("GET", kPath, {204, ""});
  ExpectEmpty(*Cep.getEndereco("01001000"));
}

TEST_F(EnderecoTest, MalformedCodeIsRefusedBeforeAnyRequest) {
  // Each code is rejected: four digits, nine digits, a letter, letters only, nine digits with
  // separators, and non-ASCII digits.
  for (const char* code : {"1234", "123456789", "0100100A", "abc", "0100-1000 1", "٠١٠٠١٠٠٠"}) {
    try {
      Cep.getEndereco(code);
      ADD_FAILURE() << code << " accepted";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("Cep inválido"), std::string::npos) << e.Message();
    }
  }
  ExpectNoRequest();
}

TEST_F(EnderecoTest, OnlyTheDigitsReachTheAddress) {
  Plain.Script("GET", kPath, {200, kSe, "application/json"});
  // Separators, path and query characters are dropped, so only the eight digits reach the request
  // path and no query parameters are sent.
  EXPECT_EQ(Cep.getEndereco("01001000/../x?y")->Uf, "SP");
  const auto seen = Plain.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Path, kPath);
  EXPECT_TRUE(seen[0].Params.empty());
}

TEST_F(EnderecoTest, EmptyCodeGivesAnEmptyAddressWithoutARequest) {
  // A blank or whitespace-only code is not an error and sends nothing.
  ExpectEmpty(*Cep.getEndereco(""));
  ExpectEmpty(*Cep.getEndereco("  "));
  ExpectNoRequest();
}

}  // namespace
