/*
 * Parses the TIPO_MOVIMENTO rule text into TRegraTipoMovimento values and drives the ERP invoice
 * datasets of TDMNotaFi. A tokenizer (Separar) feeds TLeitorRegras, a token-by-token reader that
 * accepts only the two shapes of CASE branch it knows and raises through RegraInvalida at the
 * first mismatch. setConection builds the invoice and access-key datasets from one shared query
 * text, and setConnectionLoja loads the rule text. Each cdsNotaPro call parses that text again,
 * turns every rule into parameterized CASE branches and opens the item query for the current
 * invoice row.
 */
#include "operations/uDMNotaFi.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "common/uException.h"
#include "common/uTextoAscii.h"
#include "data/uClientDataSet.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"

namespace {

// --- Movement rules --------------------------------------------------------------------

struct TToken {
  enum class TTipo { Palavra, Numero, Texto, Simbolo };
  TTipo Tipo;
  std::string Valor;  // words upper-cased; texts without their quotes
  // Byte offset of the token's first character in the rule text; for a quoted text it is the
  // opening quote, and RegraInvalida reports it plus one.
  size_t Pos;
};

// Raises the TIPO_MOVIMENTO error with a 1-based position and up to 40 bytes of text from pPos; a
// pPos at or past the end gives an empty excerpt, which is reported as the end of the text.
[[noreturn]] void RegraInvalida(const std::string& pTexto, size_t pPos) {
  const size_t ini = std::min(pPos, pTexto.size());
  size_t fim = std::min(ini + 40, pTexto.size());
  // Not in the middle of a UTF-8 character.
  auto continuacao = [&](size_t i) {
    return i < pTexto.size() && (static_cast<unsigned char>(pTexto[i]) & 0xC0) == 0x80;
  };
  while (fim > ini && continuacao(fim)) --fim;
  // The cut point steps back while it sits on a UTF-8 continuation byte, so a two-byte letter
  // whose second byte falls at offset 40 is dropped whole, leaving 39 bytes.
  const std::string trecho = pTexto.substr(ini, fim - ini);
  throw Exception("O parâmetro TIPO_MOVIMENTO não é uma lista de regras válida (posição " +
                  std::to_string(pPos + 1) +
                  (trecho.empty() ? ", fim do texto" : ": \"" + trecho + "\"") + ")");
}

// Splits the text into words (a letter or underscore, then letters, digits or underscores), digit
// runs, single-quoted texts and the five symbols ( ) . = -; whitespace only separates. For "When
// 500" the tokens are Palavra WHEN at 0 and Numero 500 at 5.
std::vector<TToken> Separar(const std::string& pTexto) {
  std::vector<TToken> tokens;
  size_t i = 0;
  const size_t n = pTexto.size();
  auto letra = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
  auto digito = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  while (i < n) {
    const char c = pTexto[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (letra(c)) {
      const size_t ini = i;
      std::string palavra;
      while (i < n && (letra(pTexto[i]) || digito(pTexto[i]))) palavra += pTexto[i++];
      tokens.push_back({TToken::TTipo::Palavra, UpperAscii(std::move(palavra)), ini});
    } else if (digito(c)) {
      const size_t ini = i;
      while (i < n && digito(pTexto[i])) ++i;
      // A digit run glued to a letter, as in 12AB, is neither a number nor a word and fails at the
      // run's first digit.
      if (i < n && letra(pTexto[i])) RegraInvalida(pTexto, ini);
      tokens.push_back({TToken::TTipo::Numero, pTexto.substr(ini, i - ini), ini});
    } else if (c == '\'') {
      const size_t ini = i;
      // There is no escape for an inner quote: the text ends at the next quote, and a missing
      // closing quote fails at the opening one.
      const size_t fim = pTexto.find('\'', i + 1);
      if (fim == std::string::npos) RegraInvalida(pTexto, ini);
      tokens.push_back({TToken::TTipo::Texto, pTexto.substr(i + 1, fim - i - 1), ini});
      i = fim + 1;
    } else if (c == '(' || c == ')' || c == '.' || c == '=' || c == '-') {
      tokens.push_back({TToken::TTipo::Simbolo, std::string(1, c), i});
      ++i;
    } else {
      // Any other character, such as a comma or a double quote, fails at its own offset.
      RegraInvalida(pTexto, i);
    }
  }
  return tokens;
}

class TLeitorRegras {
public:
  // Tokenizes at once, so a lexical error raises from the constructor before any rule is read.
  explicit TLeitorRegras(const std::string& pTexto) : FTexto(pTexto), FTokens(Separar(pTexto)) {}

  // Reads rules until the tokens run out; an empty or all-blank text yields no rules. Example:
  // "when Substring(a.natope from 2 for 3) between '500' and 599 then 1 when d.devolucao = 'S'
  // then -1" gives a Faixa rule 500 to 599 of type 1 and a Devolucao rule of type -1.
  std::vector<TRegraTipoMovimento> Ler() {
    std::vector<TRegraTipoMovimento> regras;
    while (FPos < FTokens.size()) {
      TRegraTipoMovimento regra;
      Esperar(TToken::TTipo::Palavra, "WHEN");
      // Vem only peeks, and the expected sequence starts with SUBSTRING itself, so the word is
      // consumed there; any other word after WHEN must begin the return condition.
      if (Vem(TToken::TTipo::Palavra, "SUBSTRING")) {
        for (const auto& [tipo, valor] : CodigoDaOperacao) Esperar(tipo, valor);
        // An equals sign picks a single code; otherwise BETWEEN must follow.
        if (Vem(TToken::TTipo::Simbolo, "=")) {
          ++FPos;
          regra.Forma = TRegraTipoMovimento::TForma::Codigo;
          regra.De = Codigo();
        } else {
          Esperar(TToken::TTipo::Palavra, "BETWEEN");
          regra.Forma = TRegraTipoMovimento::TForma::Faixa;
          regra.De = Codigo();
          Esperar(TToken::TTipo::Palavra, "AND");
          regra.Ate = Codigo();
        }
      } else {
        for (const auto& [tipo, valor] : Devolucao) Esperar(tipo, valor);
        regra.Forma = TRegraTipoMovimento::TForma::Devolucao;
      }
      Esperar(TToken::TTipo::Palavra, "THEN");
      regra.Tipo = Tipo();
      regras.push_back(std::move(regra));
    }
    return regras;
  }

private:
  using TEsperado = std::pair<TToken::TTipo, const char*>;
  // Substring(a.NATOPE From 2 For 3), after the word Substring.
  static constexpr TEsperado CodigoDaOperacao[] = {
      {TToken::TTipo::Palavra, "SUBSTRING"}, {TToken::TTipo::Simbolo, "("},
      {TToken::TTipo::Palavra, "A"},         {TToken::TTipo::Simbolo, "."},
      {TToken::TTipo::Palavra, "NATOPE"},    {TToken::TTipo::Palavra, "FROM"},
      {TToken::TTipo::Numero, "2"},          {TToken::TTipo::Palavra, "FOR"},
      {TToken::TTipo::Numero, "3"},          {TToken::TTipo::Simbolo, ")"}};
  // d.DEVOLUCAO = 'S'
  static constexpr TEsperado Devolucao[] = {{TToken::TTipo::Palavra, "D"},
                                            {TToken::TTipo::Simbolo, "."},
                                            {TToken::TTipo::Palavra, "DEVOLUCAO"},
                                            {TToken::TTipo::Simbolo, "="},
                                            {TToken::TTipo::Texto, "S"}};

  // The failure points at the current token, or at the end of the text once every token is used,
  // as when a rule stops right after THEN.
  [[noreturn]] void Falhar() const {
    RegraInvalida(FTexto, FPos < FTokens.size() ? FTokens[FPos].Pos : FTexto.size());
  }
  // Token values compare exactly, so FROM 02 or a quoted 's' fail: numbers keep their digits and
  // texts their case.
  bool Vem(TToken::TTipo pTipo, const char* pValor) const {
    return FPos < FTokens.size() && FTokens[FPos].Tipo == pTipo && FTokens[FPos].Valor == pValor;
  }
  void Esperar(TToken::TTipo pTipo, const char* pValor) {
    if (!Vem(pTipo, pValor)) Falhar();
    ++FPos;
  }
  // Three digits, quoted or not.
  std::string Codigo() {
    // Exactly three digit characters, as a number or a quoted text: 500 and '050' pass, while 50,
    // '5a0' and 5000 fail.
    if (FPos >= FTokens.size()) Falhar();
    const TToken& t = FTokens[FPos];
    const bool tresDigitos =
        t.Valor.size() == 3 && std::all_of(t.Valor.begin(), t.Valor.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c)) != 0;
        });
    const bool valor = t.Tipo == TToken::TTipo::Texto || t.Tipo == TToken::TTipo::Numero;
    if (!valor || !tresDigitos) Falhar();
    ++FPos;
    return t.Valor;
  }
  // An optional minus token, which may be spaced from its digits, then a number that must fit
  // int32_t: from_chars reports 3000000000 as out of range and the rule fails.
  int32_t Tipo() {
    const bool negativo = Vem(TToken::TTipo::Simbolo, "-");
    if (negativo) ++FPos;
    if (FPos >= FTokens.size() || FTokens[FPos].Tipo != TToken::TTipo::Numero) Falhar();
    const std::string digitos = (negativo ? "-" : "") + FTokens[FPos].Valor;
    int32_t valor = 0;
    const char* const fimTexto = digitos.data() + digitos.size();
    const auto [fim, erro] = std::from_chars(digitos.data(), fimTexto, valor);
    if (erro != std::errc() || fim != fimTexto) Falhar();
    ++FPos;
    return valor;
  }

  // Refers to the caller's string, so the reader must not outlive the text it was built from;
  // LerRegrasTipoMovimento uses it within one expression.
  const std::string& FTexto;
  std::vector<TToken> FTokens;
  size_t FPos = 0;
};

// --- Queries ---------------------------------------------------------------------------

// The columns and joins shared by the invoice and the access-key queries; the queue-row
// condition is written by this unit only.
std::string ConsultaNotas(const std::string& pCondicaoFila) {
  // The queue join matches VALOR_CHAVE to NOTANUM_DISPLAY and also carries pCondicaoFila, so an
  // invoice queued several times comes back once per queue row. The inner joins leave out invoices
  // lacking an order, seller or client row, and :AN_AK_ID is left for the caller to bind.
  return "Select cast(n.NOTANUM as varchar(6)) as notanum, "
         "cast(p.B5_LOJAVIRTUAL_NUMERO as varchar(200)) as b5_lojavirtual_numero, "
         "cast(p.PEDNUM as integer) as pednum, "
         "cast(p.B5_AK_ID as integer) as b5_ak_id, "
         "cast(n.NOTANUM_DISPLAY as varchar(9)) as notanum_display, "
         "cast(n.B_MOD as varchar(2)) as b_mod, "
         "cast(n.B_SERIE as varchar(3)) as b_serie, "
         "cast(n.NOTADATA as date) as notadata, "
         "cast(n.NOTATOT as numeric(18,2)) as notatot, "
         "cast(n.PEDVALMER as numeric(18,2)) as pedvalmer, "
         "cast(p.VENCOD as integer) as vencod, "
         "cast(v.B7_LOJAVIRTUAL_ID as varchar(500)) as b7_lojavirtual_id, "
         "cast(c.A5_LOJA_ID as varchar(500)) as a5_loja_id, "
         "cast(u.ACAO as varchar(1)) as acao, "
         "cast(n.A3_LOJA_ID as varchar(500)) as A3_LOJA_ID, "
         "u.ID as UpLoja_Id, "
         "n.CHNFE "
         "from NOTAFI n "
         "join UP_LOJA_VIRTUAL u on u.VALOR_CHAVE = n.NOTANUM_DISPLAY and " +
         pCondicaoFila +
         " "
         "join PEDRES p on p.PEDNUM = n.PEDNUM "
         "join CADVEN v on v.VENCOD = p.VENCOD "
         "join CADCLI c on c.CLICOD = p.CLICOD "
         "where u.AN_AK_ID = :AN_AK_ID";
}

// The same expression the rule grammar accepts, so a Codigo or Faixa rule compares exactly the
// code it was written against.
constexpr const char* CodigoDaOperacaoSQL = "Substring(a.NATOPE From 2 For 3)";

}  // namespace

std::vector<TRegraTipoMovimento> LerRegrasTipoMovimento(const std::string& pTexto) {
  return TLeitorRegras(pTexto).Ler();
}

TDMNotaFi::TDMNotaFi() = default;
TDMNotaFi::~TDMNotaFi() = default;

// Closes the old invoice results first, then builds new providers, datasets and the item query on
// pConn. The access-key query keeps every queue action; the invoice query skips deletions ('D').
void TDMNotaFi::setConection(TDBConnection& pConn) {
  if (FcdsNotaFi) FcdsNotaFi->Close();
  FConexaoERP = &pConn;

  dspNotaFi = std::make_shared<TDataSetProvider>(pConn.CreateDataSet(), TUpdateMode::upWhereAll);
  FcdsNotaFi = std::make_unique<TClientDataSet>(dspNotaFi);
  FcdsNotaFi->SetCommandText(ConsultaNotas("u.TABELA = 'NOTAFI' and u.ACAO <> 'D'"));

  dspChaveNFe = std::make_shared<TDataSetProvider>(pConn.CreateDataSet(), TUpdateMode::upWhereAll);
  FcdsChaveNFe = std::make_unique<TClientDataSet>(dspChaveNFe);
  FcdsChaveNFe->SetCommandText(ConsultaNotas("u.TABELA = 'CHNFE'"));

  sqlNotaPro = pConn.CreateDataSet();
  // The item client has no provider: cdsNotaPro fills it with the packet of each opening.
  FcdsNotaPro = std::make_unique<TClientDataSet>();
}

void TDMNotaFi::setConnectionLoja(TDBConnection& pConn) {
  FConnecitonLoja = &pConn;
  // Cleared first, so a store without a TIPO_MOVIMENTO row ends with empty text, which later means
  // no rules. The text is only kept here; it is parsed when the item query opens, so a bad value
  // raises there.
  FTipoMovimento.clear();
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText("Select PARNAME, PARVALUE FROM PARAMETROS_OPERACAO WHERE IDOPERACAO = 17");
  const TDataPacket p = cmd->ExecuteReader();
  for (size_t i = 0; i < p.RecordCount(); ++i)
    if (p.Value(i, "PARNAME").AsString() == "TIPO_MOVIMENTO") {
      FTipoMovimento = p.Value(i, "PARVALUE").AsString();
      break;
    }
}

TDBConnection& TDMNotaFi::ConexaoERP() const {
  if (!FConexaoERP) throw Exception("A conexão com o ERP não foi informada (setConection)");
  return *FConexaoERP;
}

TClientDataSet& TDMNotaFi::cdsNotaFi() {
  // Called only for its check: setConection creates FcdsNotaFi together with FConexaoERP, so the
  // dereference below is reached only once that dataset exists.
  ConexaoERP();
  return *FcdsNotaFi;
}

TClientDataSet& TDMNotaFi::cdsChaveNFe() {
  ConexaoERP();
  return *FcdsChaveNFe;
}

void TDMNotaFi::sqlNotaProBeforeOpen() {
  ConexaoERP();
  // Parsed again on every opening, so an invalid stored text raises each time the items are read.
  const std::vector<TRegraTipoMovimento> regras = LerRegrasTipoMovimento(FTipoMovimento);

  // Every code and type is a parameter: nothing of the stored text enters the statement.
  std::string tipoMovimento = "cast(99 as integer)";
  // With no rules every item gets 99. Otherwise there is one branch per rule, with parameters
  // numbered from 1 in text order. For example, a Codigo rule 500 of type 1 followed by a Faixa
  // rule 600 to 699 of type 2 gives Case When <code> = :REGRA1_DE Then cast(:REGRA1_TIPO as
  // integer) When <code> Between :REGRA2_DE And :REGRA2_ATE Then cast(:REGRA2_TIPO as integer)
  // Else 99 End.
  if (!regras.empty()) {
    tipoMovimento = "Case";
    for (size_t i = 0; i < regras.size(); ++i) {
      const std::string r = ":REGRA" + std::to_string(i + 1);
      switch (regras[i].Forma) {
        case TRegraTipoMovimento::TForma::Codigo:
          tipoMovimento += std::string(" When ") + CodigoDaOperacaoSQL + " = " + r + "_DE";
          break;
        case TRegraTipoMovimento::TForma::Faixa:
          tipoMovimento += std::string(" When ") + CodigoDaOperacaoSQL + " Between " + r +
                           "_DE And " + r + "_ATE";
          break;
        case TRegraTipoMovimento::TForma::Devolucao:
          // NATOPE is left-joined, so an item without a matching NATOPE row has a null DEVOLUCAO
          // and skips this branch.
          tipoMovimento += " When d.DEVOLUCAO = 'S'";
          break;
      }
      tipoMovimento += " Then cast(" + r + "_TIPO as integer)";
    }
    tipoMovimento += " Else 99 End";
  }

  // Clears the parameters of the previous rule set before the new text is set; the NOTANUM value
  // bound by cdsNotaPro must therefore come after this call.
  sqlNotaPro->ClearParams();
  sqlNotaPro->SetCommandText(
      "Select a.notaseq, a.proref, a.procod, a.proqtd, a.provalor, a.natope, a.protot, "
      "a.ipi_vipi, a.icms_subsvalor, a.rateio_despesa, a.ipi_naotrib, a.rateio_frete, "
      "a.rateio_seguro, a.desconto_suframa, a.RATEIO_DESCONTO, a.A4_VL_RT_ITEM, "
      "a.vl_total_item, a.A4_CFOP_GOVERNO, c.b7_lojavirtual_id, " +
      tipoMovimento +
      " as TipoMovimento "
      "from NOTAPRO a "
      "left join CADVEN c on a.A4_B7_VENCOD_SUP = c.VENCOD "
      "left join NATOPE d on a.NATOPE = d.NATCOD "
      "where a.NOTANUM = :NOTANUM");
  // Binds exactly the parameters each form wrote: _DE for Codigo and Faixa, _ATE for Faixa only,
  // and _TIPO always.
  for (size_t i = 0; i < regras.size(); ++i) {
    const std::string r = "REGRA" + std::to_string(i + 1);
    if (regras[i].Forma != TRegraTipoMovimento::TForma::Devolucao)
      sqlNotaPro->SetParam(r + "_DE", regras[i].De);
    if (regras[i].Forma == TRegraTipoMovimento::TForma::Faixa)
      sqlNotaPro->SetParam(r + "_ATE", regras[i].Ate);
    sqlNotaPro->SetParam(r + "_TIPO", regras[i].Tipo);
  }
}

TClientDataSet& TDMNotaFi::cdsNotaPro() {
  TClientDataSet& notas = cdsNotaFi();
  // Closed before anything else, so a failure below never leaves the previous invoice's items
  // open.
  FcdsNotaPro->Close();
  if (!notas.Active()) throw Exception("As notas (cdsNotaFi) não estão abertas");
  // With no current invoice, the item query is not run and an empty set is returned.
  if (notas.IsEmpty()) {
    FcdsNotaPro->SetData({});
    return *FcdsNotaPro;
  }
  const std::string notaNum = notas.FieldByName("NOTANUM").AsString();
  // The rebuild comes first because it clears the parameters, so NOTANUM is bound only afterwards.
  sqlNotaProBeforeOpen();
  sqlNotaPro->SetParam("NOTANUM", notaNum);
  FcdsNotaPro->SetData(sqlNotaPro->Open());
  return *FcdsNotaPro;
}
