// The token-by-token JSON writer: numbers kept as written, keys in order, commas and escaping.
#include <gtest/gtest.h>

#include "common/uException.h"
#include "data/uJsonEscritor.h"
#include "data/uJsonUtil.h"

TEST(JsonEscritor, NumbersKeepTheirDecimals) {
  const struct {
    double Valor;
    int Casas;
    const char* Texto;
  } casos[] = {
      {5, 2, "5.00"},
      {5, 1, "5.0"},
      {2.345, 2, "2.35"},
      {-2.345, 2, "-2.35"},
      {-0.001, 2, "0.00"},
      {0.05, 1, "0.1"},
      {1234567.891, 2, "1234567.89"},
      {12.5, 0, "13"},
      {0, 2, "0.00"},
  };
  for (const auto& c : casos) {
    // A fresh writer for each case keeps Resultado to that one number, with no separator left over
    // from an earlier case.
    TJsonEscritor w;
    w.Numero(c.Valor, c.Casas);
    EXPECT_EQ(w.Resultado(), c.Texto) << c.Valor << " with " << c.Casas;
  }
}

TEST(JsonEscritor, ListsOfObjectsAreValidJsonInTheOrderWritten) {
  TJsonEscritor w;
  w.AbrirLista();
  // Each call returns the writer, so one chain writes a whole object. The writer puts in the
  // commas between pairs and between list items itself. i gives false then true for supervisor,
  // and 2.50 then 5.00 for Valor.
  for (int i = 1; i <= 2; ++i)
    w.AbrirObjeto()
        .Chave("ERPCodigo")
        .Texto(std::to_string(i))
        .Chave("Ativo")
        .Texto("true")
        .Chave("supervisor")
        .Booleano(i == 2)
        .Chave("Valor")
        .Numero(i * 2.5, 2)
        .Chave("Nada")
        .Nulo()
        .Chave("Lista")
        .AbrirLista()
        .Texto("a\"b\\c")
        .Texto("ção\n")
        .FecharLista()
        .FecharObjeto();
  w.FecharLista();
  // The expected text shows keys in the order written. Texto("true") stays a quoted string, quote
  // and backslash are escaped, the newline becomes \n, and accented bytes pass through unescaped.
  EXPECT_EQ(w.Resultado(),
            R"([{"ERPCodigo":"1","Ativo":"true","supervisor":false,"Valor":2.50,"Nada":null,)"
            R"("Lista":["a\"b\\c","ção\n"]},{"ERPCodigo":"2","Ativo":"true","supervisor":true,)"
            R"("Valor":5.00,"Nada":null,"Lista":["a\"b\\c","ção\n"]}])");
  // Parsing the output back shows it is valid JSON whose escapes decode to the original text and
  // whose numbers read as doubles.
  const TJSONValue lido = TJsonUtil::Parse(w.Resultado());
  ASSERT_TRUE(lido.is_array());
  EXPECT_EQ(lido[0]["Lista"][0], "a\"b\\c");
  EXPECT_EQ(lido[1]["Valor"], 5.0);

  TJsonEscritor vazio;
  vazio.AbrirLista().FecharLista();
  EXPECT_EQ(vazio.Resultado(), "[]");
}

// Three refusals: a byte pair that is not valid UTF-8, closing an object that was never opened,
// and closing an object while a key still waits for its value.
TEST(JsonEscritor, TextThatIsNotUtf8AndMisplacedClosingsRaise) {
  TJsonEscritor w;
  EXPECT_THROW(w.Texto("\xC3\x28"), Exception);
  TJsonEscritor semAbrir;
  EXPECT_THROW(semAbrir.FecharObjeto(), Exception);
  TJsonEscritor semValor;
  semValor.AbrirObjeto().Chave("a");
  EXPECT_THROW(semValor.FecharObjeto(), Exception);
}

// A text the writer puts down is the JSON string the generic writer makes of it, byte for
// byte, and text that is not UTF-8 fails with the generic writer's own message.
TEST(JsonEscritor, TextIsWrittenAsTheGenericWriterWritesIt) {
  const std::string textos[] = {
      "",
      "simples",
      "aspas \" e barra \\ e / barra",
      std::string("controles \b\f\n\r\t \x01\x1f\x7f fim", 23),
      std::string("nulo \0 no meio", 14),
      "ação ñ € 😀 \xEF\xBF\xBF \xF4\x8F\xBF\xBF",
      "\"\\\"",
  };
  // Each text is appended on its own and also used as both key and value of an object. Both
  // results must equal the generic ToText of the same value.
  for (const std::string& t : textos) {
    std::string escrito;
    TJsonUtil::AcrescentarTexto(escrito, t);
    EXPECT_EQ(escrito, TJsonUtil::ToText(TJSONValue(t))) << t;
    TJsonEscritor w;
    w.AbrirObjeto().Chave(t).Texto(t).FecharObjeto();
    EXPECT_EQ(w.Resultado(), TJsonUtil::ToText(TJSONValue{{t, t}})) << t;
  }
  // Overlong forms, surrogates, past U+10FFFF, stray and missing continuation bytes.
  const std::string invalidos[] = {
      "\xC0\xAF",         "\xC1\xBF",         "\xE0\x80\xAF",     "\xE0\x9F\xBF", "\xED\xA0\x80",
      "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "a\x80",        "\xC3",
      "ok \xE2\x82",      "\xE2\x82\x41",     "\xF0\x9F\x98",     "\xFF",
  };
  for (const std::string& t : invalidos) {
    // escrito starts non-empty so the check after the throw can show that a refused append leaves
    // the target string untouched.
    std::string generico, escrito = "antes";
    try {
      TJsonUtil::ToText(TJSONValue(t));
    } catch (const Exception& e) {
      generico = e.what();
    }
    // Stops the case if the generic writer accepted the text, so the messages compared below are
    // never two empty strings.
    ASSERT_FALSE(generico.empty()) << t;
    try {
      TJsonUtil::AcrescentarTexto(escrito, t);
      ADD_FAILURE() << "aceitou " << t;
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), generico);
    }
    EXPECT_EQ(escrito, "antes");
  }
}
