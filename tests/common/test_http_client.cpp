#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "common/uFuncoes.h"
#include "common/uHttpClient.h"
#include "uTestCompressao.h"
#include "uTestHttpServer.h"
#include "uTestPki.h"

namespace {

using namespace std::chrono_literals;

THttpErrorKind KindOf(const std::function<void()>& pCall) {
  try {
    pCall();
  } catch (const EHttpError& e) {
    return e.Kind();
  }
  ADD_FAILURE() << "no EHttpError";
  return THttpErrorKind::Other;
}

class HttpClientTest : public ::testing::Test {
protected:
  TTestHttpServer Server;
  THttpClient Http;

  std::string Url(const std::string& pPath) const { return Server.BaseUrl() + pPath; }
};

TEST_F(HttpClientTest, MethodsSendTheirBodyAndContentType) {
  struct TCase {
    std::string Method, Body, ContentType;
  };
  const std::vector<TCase> cases = {
      {"GET", "", ""},
      {"POST", R"({"nome":"Ação São Paulo"})", "application/json; charset=utf-8"},
      {"PUT", "a=1&b=%C3%A7", "application/x-www-form-urlencoded"},
      {"PATCH", "<x>ç</x>", "text/xml"},
      {"DELETE", "", ""},
      {"POST", "", "application/json"},
  };
  for (const auto& c : cases) Server.Script(c.Method, "/recurso", {200, "ok:" + c.Method});
  for (const auto& c : cases) {
    const THttpResponse r = Http.Execute(c.Method, Url("/recurso"), c.Body, c.ContentType);
    EXPECT_EQ(r.StatusCode, 200);
    EXPECT_EQ(r.Body, "ok:" + c.Method);
  }
  const auto seen = Server.Requests();
  ASSERT_EQ(seen.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(seen[i].Method, cases[i].Method);
    EXPECT_EQ(seen[i].Body, cases[i].Body) << cases[i].Method;
    if (!cases[i].ContentType.empty()) {
      EXPECT_EQ(seen[i].Header("Content-Type"), cases[i].ContentType);
    }
  }
}

TEST_F(HttpClientTest, ShortcutsUseTheirMethods) {
  for (const char* m : {"GET", "POST", "PUT", "DELETE"}) Server.Script(m, "/x", {200, m});
  EXPECT_EQ(Http.Get(Url("/x")).Body, "GET");
  EXPECT_EQ(Http.Post(Url("/x"), "{}", "application/json").Body, "POST");
  EXPECT_EQ(Http.Put(Url("/x"), "{}", "application/json").Body, "PUT");
  EXPECT_EQ(Http.Delete(Url("/x")).Body, "DELETE");
}

TEST_F(HttpClientTest, StatusOutside2xxIsAnErrorThatKeepsTheAnswer) {
  struct TCase {
    int Status;
    bool Ok;
  };
  const std::vector<TCase> cases = {{200, true},  {201, true},  {204, true},  {301, false},
                                    {400, false}, {404, false}, {500, false}, {503, false}};
  for (const auto& c : cases) {
    const std::string path = "/s" + std::to_string(c.Status);
    const std::string body =
        c.Status == 204 ? "" : "{\"erro\":\"falhou " + std::to_string(c.Status) + "\"}";
    Server.Script(
        "GET", path,
        {c.Status, body, "application/json", {{"X-Total", "42"}, {"Location", "/outro"}}});
    try {
      const THttpResponse r = Http.Get(Url(path));
      EXPECT_TRUE(c.Ok) << c.Status;
      EXPECT_EQ(r.StatusCode, c.Status);
      EXPECT_EQ(r.Body, body);
      EXPECT_EQ(r.Header("x-total"), "42");
    } catch (const EHttpError& e) {
      EXPECT_FALSE(c.Ok) << c.Status;
      EXPECT_EQ(e.Kind(), THttpErrorKind::Status);
      EXPECT_EQ(e.StatusCode(), c.Status);
      EXPECT_EQ(e.Body(), body);
      EXPECT_EQ(e.Response().Header("X-Total"), "42");
      EXPECT_NE(e.Message().find(std::to_string(c.Status)), std::string::npos) << e.Message();
    }
  }
  // The redirect was not followed.
  for (const auto& r : Server.Requests()) EXPECT_NE(r.Path, "/outro");
}

TEST_F(HttpClientTest, ServerThatNeverAnswersTimesOut) {
  TSilentServer silent;
  Http.SetTimeout(1s);
  const std::string url = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/lento";
  EXPECT_EQ(KindOf([&] { Http.Get(url); }), THttpErrorKind::TimeOut);
}

TEST_F(HttpClientTest, RefusedConnectionIsAClearError) {
  const std::string url = "http://127.0.0.1:" + std::to_string(UnusedLocalPort()) + "/x";
  try {
    Http.Get(url);
    FAIL() << "no error";
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.Kind(), THttpErrorKind::Connection);
    EXPECT_EQ(e.StatusCode(), 0);
    EXPECT_NE(e.Message().find("Não foi possível conectar a " + url), std::string::npos)
        << e.Message();
  }
}

TEST_F(HttpClientTest, CompressedAnswersAreDecoded) {
  const std::string text = "Pão de Açúcar, " + std::string(2000, 'x');
  struct TCase {
    const char* Encoding;
    int WindowBits;
  };
  for (const TCase c : {TCase{"gzip", 31}, TCase{"deflate", 15}}) {
    const std::string path = std::string("/") + c.Encoding;
    // A content type the server would not compress again by itself.
    Server.Script("GET", path,
                  {200,
                   Compress(text, c.WindowBits),
                   "application/octet-stream",
                   {{"Content-Encoding", c.Encoding}}});
    EXPECT_EQ(Http.Get(Url(path)).Body, text) << c.Encoding;
  }
  const std::string accepted = Server.Requests().at(0).Header("Accept-Encoding");
  EXPECT_NE(accepted.find("gzip"), std::string::npos) << accepted;
  EXPECT_NE(accepted.find("deflate"), std::string::npos) << accepted;
}

// The limit counts decoded bytes, so a small compressed body that inflates past it fails
// as well; what came before the limit is kept, and the client still serves the next call.
TEST_F(HttpClientTest, AnAnswerOverTheSizeLimitFailsKeepingOnlyTheLimit) {
  constexpr size_t limite = 1024 * 1024;
  const std::string cheio(limite, 'x');
  const std::string acima(limite + 1, 'y');
  const std::string bomba = Compress(std::string(16 * limite, 'z'), 31);
  ASSERT_LT(bomba.size(), limite / 16);
  const struct {
    const char* Caminho;
    TScriptedAnswer Resposta;
    bool Excede;
    char Caractere;
  } casos[] = {
      {"/no-limite", {200, cheio, "application/octet-stream"}, false, 'x'},
      {"/acima", {200, acima, "application/octet-stream"}, true, 'y'},
      {"/erro-acima", {500, acima, "application/octet-stream"}, true, 'y'},
      {"/gzip-inflado",
       {200, bomba, "application/octet-stream", {{"Content-Encoding", "gzip"}}},
       true,
       'z'},
  };
  Http.SetMaxResponseSize(limite);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caminho);
    Server.Script("GET", c.Caminho, c.Resposta);
    try {
      const THttpResponse r = Http.Get(Url(c.Caminho));
      EXPECT_FALSE(c.Excede);
      EXPECT_EQ(r.Body.size(), limite);
    } catch (const EHttpError& e) {
      EXPECT_TRUE(c.Excede) << e.Message();
      EXPECT_EQ(e.Kind(), THttpErrorKind::TooLarge);
      EXPECT_EQ(e.Message(), "Resposta acima do limite de 1048576 bytes em GET " + Url(c.Caminho));
      EXPECT_EQ(e.Body(), std::string(limite, c.Caractere));
    }
    Server.Script("GET", "/depois", {200, "ok"});
    EXPECT_EQ(Http.Get(Url("/depois")).Body, "ok");
  }
  Http.SetMaxResponseSize(0);  // no limit
  EXPECT_EQ(Http.Get(Url("/acima")).Body, acima);
}

TEST_F(HttpClientTest, SendsHeadersBasicAuthAndUserAgent) {
  Server.Script("GET", "/h", {200, "ok"});
  Http.SetRequestHeader("X-Loja", "10");
  Http.SetRequestHeader("x-loja", "11");  // replaces, whatever the case
  Http.SetRequestHeader("X-Fora", "1");
  Http.RemoveRequestHeader("X-FORA");
  Http.SetBasicAuthentication("bob", "s3nh@Secreta");
  Http.SetUserAgent("agente/1.0");
  Http.Get(Url("/h"));
  Http.ClearBasicAuthentication();
  Http.ClearRequestHeaders();
  Http.Get(Url("/h"));

  const auto seen = Server.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Header("Authorization"), "Basic Ym9iOnMzbmhAU2VjcmV0YQ==");
  EXPECT_EQ(seen[0].Header("X-Loja"), "11");
  EXPECT_EQ(seen[0].Header("X-Fora"), "");
  EXPECT_EQ(seen[0].Header("User-Agent"), "agente/1.0");
  EXPECT_EQ(seen[1].Header("Authorization"), "");
  EXPECT_EQ(seen[1].Header("X-Loja"), "");
}

TEST_F(HttpClientTest, RefusesHeaderAndMethodInjection) {
  EXPECT_THROW(Http.SetRequestHeader("X-A", "1\r\nX-B: 2"), Exception);
  EXPECT_THROW(Http.SetRequestHeader("X-A\r\nX-B", "2"), Exception);
  EXPECT_THROW(Http.Execute("GET /x HTTP/1.1\r\n", Url("/x")), Exception);
  EXPECT_THROW(Http.Post(Url("/x"), "{}", "text/plain\r\nX-B: 2"), Exception);
  EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(HttpClientTest, ReusesOneConnection) {
  Server.Script("GET", "/k", {200, "ok"});
  for (int i = 0; i < 3; ++i) Http.Get(Url("/k"));
  const auto seen = Server.Requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].RemotePort, seen[0].RemotePort);
  EXPECT_EQ(seen[2].RemotePort, seen[0].RemotePort);
}

TEST_F(HttpClientTest, TraceMasksSecrets) {
  Server.Script("POST", "/login", {200, R"({"token":"resp-000","ok":true})", "application/json"});
  std::vector<std::string> lines;
  Http.SetTrace([&](const std::string& pLine) { lines.push_back(pLine); });
  Http.SetBasicAuthentication("bob", "s3nh@Secreta");
  Http.SetRequestHeader("X-Api-Key", "chave-123");
  Http.Post(Url("/login?token=tok-456&loja=10"), R"({"usuario":"bob","password":"pw-789"})",
            "application/json");

  std::string all;
  for (const auto& l : lines) all += l + "\n";
  for (const char* secret :
       {"s3nh@Secreta", "Ym9iOnMzbmhAU2VjcmV0YQ==", "chave-123", "tok-456", "pw-789", "resp-000"})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in\n" << all;
  // The trace still tells what happened.
  EXPECT_NE(all.find("POST /login?token=***&loja=10"), std::string::npos) << all;
  EXPECT_NE(all.find("X-Api-Key: ***"), std::string::npos) << all;
  EXPECT_NE(all.find("200"), std::string::npos) << all;
}

TEST_F(HttpClientTest, CreateIdHTTPSendsTheIndyUserAgent) {
  Server.Script("GET", "/ua", {200, "ok"});
  Create_IdHTTP()->Get(Url("/ua"));
  EXPECT_EQ(Server.Requests().at(0).Header("User-Agent"), "Mozilla/3.0+(compatible;+Indy+Library)");
}

class HttpsClientTest : public ::testing::Test {
protected:
  const TTestPki& Pki = TTestPki::Get();
  TTestHttpServer Server{Pki.ServerCertFile, Pki.ServerKeyFile};
  THttpClient Http;

  std::string Url(const std::string& pPath) const { return Server.BaseUrl() + pPath; }
};

TEST_F(HttpsClientTest, TrustsTheConfiguredCA) {
  Server.Script("GET", "/seguro", {200, "Olá"});
  Http.SetCAFile(Pki.CAFile);
  EXPECT_EQ(Http.Get(Url("/seguro")).Body, "Olá");
  EXPECT_EQ(Http.Get("https://localhost:" + std::to_string(Server.Port()) + "/seguro").Body, "Olá");
}

TEST_F(HttpsClientTest, RefusesACertificateNotSignedByTheCA) {
  Server.Script("GET", "/seguro", {200, "Olá"});
  Http.SetCAFile(Pki.OtherCAFile);
  EXPECT_EQ(KindOf([&] { Http.Get(Url("/seguro")); }), THttpErrorKind::Tls);
  THttpClient systemBundle;
  EXPECT_EQ(KindOf([&] { systemBundle.Get(Url("/seguro")); }), THttpErrorKind::Tls);
  EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(HttpsClientTest, NewClientsTakeTheDefaultCA) {
  Server.Script("GET", "/seguro", {200, "Olá"});
  THttpClient::SetDefaultCAFile(Pki.CAFile);
  THttpClient client;
  THttpClient::SetDefaultCAFile("");
  EXPECT_EQ(client.Get(Url("/seguro")).Body, "Olá");
}

TEST_F(HttpsClientTest, ErrorAnswerBodyReadableOverTls) {
  Server.Script("POST", "/pedido", {500, R"({"message":"falha interna"})", "application/json"});
  Http.SetCAFile(Pki.CAFile);
  try {
    Http.Post(Url("/pedido"), "{}", "application/json");
    FAIL() << "no error";
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.StatusCode(), 500);
    EXPECT_EQ(e.Body(), R"({"message":"falha interna"})");
  }
}

}  // namespace
