/*
 * Turns the order text files that store 12 drops in a local input folder into orders, and later
 * moves each file to a success or error folder. The constructor reads the three folder paths from
 * PARAMETROS_LOJAS. getPedidos lists the input folder and hands each file to ConverteParaPedido,
 * which checks the customer, salesperson and item references against the ERP connection. A file
 * that fails to convert goes to the error folder at once. The others wait for MudarSituacaoPedido.
 * getPedidos sets FIDTarefa and resets the two warning flags, so the later moves log under that
 * run's task and warn once per run.
 */
#include "connectors/other/uLvDravent.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "common/uCharset.h"
#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uTextoAscii.h"
#include "common/uUtf8.h"
#include "common/uVariant.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uFactorySQL.h"
#include "model/uCliente.h"
#include "model/uFuncoesConsultas.h"
#include "model/uFuncoesERP.h"
#include "model/uPedido.h"
#include "model/uProduto.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLoja = 12;
constexpr size_t kCamposCabecalho = 16;  // up to the order total; the notes may be left out
constexpr size_t kCamposItem = 3;        // reference, price and quantity; discounts optional
constexpr size_t kLinhasObservacao = 8;
constexpr size_t kLarguraObservacao = 70;

// An empty value stays empty, so Pasta and TemPasta can still tell that the folder is unset.
std::string ComBarra(std::string pPasta) {
  if (!pPasta.empty() && pPasta.back() != '/') pPasta += '/';
  return pPasta;
}

// The ';' fields of a line, trimmed, counted from 1 as Split counts them.
std::vector<std::string> Campos(const std::string& pLinha) {
  // "a;;b" gives three fields ("a", "", "b"), a trailing ';' adds a final empty field, and an
  // empty line gives one empty field.
  std::vector<std::string> campos;
  size_t inicio = 0;
  for (;;) {
    const size_t fim = pLinha.find(';', inicio);
    campos.push_back(
        SemBrancos(pLinha.substr(inicio, fim == std::string::npos ? fim : fim - inicio)));
    if (fim == std::string::npos) break;
    inicio = fim + 1;
  }
  return campos;
}

// A field number outside 1..size reads as an empty string, which is how optional trailing fields
// such as the notes come out empty.
const std::string& Campo(const std::vector<std::string>& pCampos, size_t pNumero) {
  static const std::string vazio;
  return pNumero >= 1 && pNumero <= pCampos.size() ? pCampos[pNumero - 1] : vazio;
}

// A decimal written with '.'; empty or not a number counts as 0.
double Decimal(const std::string& pTexto) {
  // With chars_format::fixed an exponent is not accepted. Any character left over, as in "1,5",
  // makes the whole value 0 rather than 1.
  if (pTexto.empty()) return 0;
  double v = 0;
  const auto [fim, erro] =
      std::from_chars(pTexto.data(), pTexto.data() + pTexto.size(), v, std::chars_format::fixed);
  if (erro != std::errc() || fim != pTexto.data() + pTexto.size() || !std::isfinite(v)) return 0;
  return v;
}

// Leftover characters, empty text and values outside the int64_t range all give nullopt. "-3"
// gives -3.
std::optional<int64_t> Inteiro(const std::string& pTexto) {
  int64_t v = 0;
  const auto [fim, erro] = std::from_chars(pTexto.data(), pTexto.data() + pTexto.size(), v);
  if (pTexto.empty() || erro != std::errc() || fim != pTexto.data() + pTexto.size())
    return std::nullopt;
  return v;
}

// Only the dd/mm/yyyy form of exactly 10 characters passes. "5/3/..." fails on length, and day 31
// of a 30-day month fails IsValidDate.
TDate Data(const std::string& pTexto) {
  const auto falha = [&] { return Exception("Data do pedido inválida: [" + pTexto + "]"); };
  if (pTexto.size() != 10 || pTexto[2] != '/' || pTexto[5] != '/') throw falha();
  const auto dia = Inteiro(pTexto.substr(0, 2)), mes = Inteiro(pTexto.substr(3, 2)),
             ano = Inteiro(pTexto.substr(6, 4));
  if (!dia || !mes || !ano || !IsValidDate(int(*ano), int(*mes), int(*dia))) throw falha();
  return EncodeDate(int(*ano), int(*mes), int(*dia));
}

// The notes cut into lines of at most kLarguraObservacao characters, each before the last
// blank of its first kLarguraObservacao; a stretch without a blank is cut at the width.
std::vector<std::string> LinhasDeObservacao(const std::string& pTexto) {
  // The text is cut in code points, so a multi-byte character is never split. Anything past
  // kLinhasObservacao lines is dropped.
  std::vector<std::string> linhas;
  std::u32string resto = Utf8ToCodePoints(SemBrancos(pTexto));
  while (!resto.empty() && linhas.size() < kLinhasObservacao) {
    if (resto.size() <= kLarguraObservacao) {
      linhas.push_back(CodePointsToUtf8(resto));
      break;
    }
    // This finds the last blank at index 69 or below, so the line keeps at most 69 characters and
    // the blank itself is dropped by the trim of the rest. For example, 100 characters with a
    // blank at 60 give a first line of 60 characters and a second line of 39.
    size_t corte = resto.find_last_of(U' ', kLarguraObservacao - 1);
    if (corte == std::u32string::npos || corte == 0) corte = kLarguraObservacao;
    linhas.push_back(CodePointsToUtf8(resto.substr(0, corte)));
    resto = Utf8ToCodePoints(SemBrancos(CodePointsToUtf8(resto.substr(corte))));
  }
  return linhas;
}

// Instalments of equal shares in whole millionths, the last taking what is left, so that
// they add up to exactly 100.
void Parcelar(TPedido& pPedido, const std::vector<std::string>& pCabecalho) {
  // Fields 9 to 13 hold days. PARCELA follows the field number, so fields 9 and 11 alone give
  // instalments 1 and 3. A missing, non-numeric or non-positive field is skipped.
  for (size_t campo = 9; campo <= 13; ++campo) {
    const auto dias = Inteiro(Campo(pCabecalho, campo));
    if (!dias || *dias <= 0 || *dias > INT32_MAX) continue;
    auto parcela = std::make_unique<TCnd90>();
    parcela->PARCELA = int32_t(campo - 8);
    parcela->DIAS = int32_t(*dias);
    pPedido.Parcelas->Add(std::move(parcela));
  }
  const auto n = static_cast<int64_t>(pPedido.Parcelas->Items.size());
  if (n == 0) {
    pPedido.FormaPagamento = "A VISTA";
    return;
  }
  pPedido.FormaPagamento = "LIVRE";
  // For n = 3, parte is 33,333,333 millionths and the last share takes 33,333,334. The percentages
  // are 33.333333, 33.333333 and 33.333334, which add up to 100.
  const int64_t total = 100'000'000, parte = std::llround(double(total) / double(n));
  for (int64_t i = 0; i < n; ++i)
    pPedido.Parcelas->Items[size_t(i)]->PERCENT =
        double(i + 1 < n ? parte : total - parte * (n - 1)) / 1e6;
}

// The rows of a lookup by a value of the file (bound whatever its length): a value longer
// than the ERP column pColuna of the result cannot be there, and is named by its field
// rather than reported as not found.
TDataPacket Procurar(TDBCommand& pCmd, const std::string& pParametro, const std::string& pValor,
                     const char* pColuna, const std::string& pCampo) {
  // The command is reused for every lookup, so the previous binding is cleared first.
  pCmd.ClearParams();
  pCmd.SetParam(pParametro, pValor);
  TDataPacket r = pCmd.ExecuteReader();
  // If the column is absent or reports no positive size, no length check is made. The length is
  // counted in code points, and only after the query has run.
  const int coluna = r.IndexOf(pColuna);
  const size_t tamanho = coluna < 0 ? 0 : size_t(std::max(r.Fields[size_t(coluna)].Size, 0));
  const size_t caracteres = Utf8ToCodePoints(pValor).size();
  if (tamanho > 0 && caracteres > tamanho)
    throw Exception(pCampo + " tem " + std::to_string(caracteres) +
                    " caracteres; o VORNCorp guarda no máximo " + std::to_string(tamanho) + " (" +
                    pColuna + ")");
  return r;
}

}  // namespace

TLvDravent::TLvDravent(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN)
    : FConnectionLojaVirutal(&pConnectionLojaVirutal), FConnectionVORN(&pConnectionVORN) {
  // The store number is built into the text. Names are trimmed and upper-cased, and values are
  // trimmed and ended with '/'.
  TDBCommand cmd(FConnectionLojaVirutal);
  cmd.SetCommandText("Select PARNAME, PARVALUE From PARAMETROS_LOJAS Where IDLoja = " +
                     std::to_string(kLoja));
  for (const auto& linha : cmd.ExecuteReader().Rows) {
    const std::string nome = UpperAscii(SemBrancos(linha.at(0).AsString()));
    const std::string valor = ComBarra(SemBrancos(linha.at(1).AsString()));
    // Of several rows of one name, the first read is kept.
    if (nome == "PASTA_ENTRADA" && FPastaEntrada.empty()) FPastaEntrada = valor;
    if (nome == "PASTA_ERROS" && FPastaErros.empty()) FPastaErros = valor;
    if (nome == "PASTA_SUCESSOS" && FPastaSucessos.empty()) FPastaSucessos = valor;
  }
}

const std::string& TLvDravent::Pasta(const std::string& pPasta, const char* pParametro) const {
  // An empty setting would otherwise mean the root folder.
  if (pPasta.empty())
    throw Exception(std::string("O parâmetro ") + pParametro + " da loja " + std::to_string(kLoja) +
                    " não foi informado");
  return pPasta;
}

bool TLvDravent::TemPasta(bool pSucesso, const std::string& pArquivo) {
  // The warning is logged only the first time per kind in a run. getPedidos resets both flags.
  if (!(pSucesso ? FPastaSucessos : FPastaErros).empty()) return true;
  bool& avisado = pSucesso ? FSemPastaSucessosAvisado : FSemPastaErrosAvisado;
  if (!avisado)
    GravaLog(
        *FConnectionLojaVirutal, false, FIDTarefa,
        "Não foi possível mover o arquivo " + pArquivo + " para a pasta de " +
            (pSucesso ? "sucessos: o parâmetro PASTA_SUCESSOS" : "erros: o parâmetro PASTA_ERROS") +
            " da loja " + std::to_string(kLoja) + " não foi informado; os arquivos " +
            (pSucesso ? "importados" : "recusados") + " ficam na pasta de entrada");
  avisado = true;
  return false;
}

std::unique_ptr<TList<TPedido>> TLvDravent::getPedidos(int pIDTarefa) {
  // FIDTarefa is kept for TemPasta and Mover, which log later, also from MudarSituacaoPedido.
  FIDTarefa = pIDTarefa;
  FSemPastaErrosAvisado = FSemPastaSucessosAvisado = false;
  const std::string& entrada = Pasta(FPastaEntrada, "PASTA_ENTRADA");
  // This raises on failure, which ends the whole run before any file is read.
  fs::create_directories(entrada);
  std::vector<std::string> arquivos;
  ListarArquivos(entrada, "*.txt", arquivos, true, false);

  auto pedidos = std::make_unique<TList<TPedido>>();
  for (const std::string& arquivo : arquivos) {
    std::error_code erro;
    // symlink_status does not follow links, so a link or folder is skipped. An error also leaves
    // the entry not regular, and it is skipped too.
    if (!fs::is_regular_file(fs::symlink_status(arquivo, erro))) continue;
    try {
      // A converted file stays in the input folder until MudarSituacaoPedido reports its outcome.
      pedidos->push_back(ConverteParaPedido(arquivo));
    } catch (const std::exception& e) {
      const std::string nome = fs::path(arquivo).filename().string();
      GravaLog(*FConnectionLojaVirutal, false, pIDTarefa,
               "Erro ao ler arquivo " + nome + CR + e.what());
      // Without an error folder the file stays where it is and is read again on the next run.
      if (TemPasta(false, nome)) Mover(arquivo, FPastaErros);
    }
  }
  return pedidos;
}

std::unique_ptr<TPedido> TLvDravent::ConverteParaPedido(const std::string& pFileName) {
  // The file is opened in binary mode so that a CR is kept. It is stripped below, so both CR LF
  // and LF line ends work.
  std::ifstream in(pFileName, std::ios::binary);
  if (!in) throw Exception("Não foi possível abrir o arquivo " + pFileName);
  std::vector<std::string> linhas;
  for (std::string linha; std::getline(in, linha);) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    linhas.push_back(std::move(linha));
  }
  // Only bad() is an error here; eof is the normal end of the loop.
  if (in.bad()) throw Exception("Não foi possível ler o arquivo " + pFileName);
  if (linhas.empty() || SemBrancos(linhas[0]).empty()) throw Exception("O arquivo não tem pedido");

  // The header is UTF-8; a header that is not is read as the item lines are.
  const std::string textoCabecalho = IsValidUtf8(linhas[0]) ? linhas[0] : Cp1252ParaUtf8(linhas[0]);
  const std::vector<std::string> cab = Campos(textoCabecalho);
  // Field 17 is never read, and field 18 (the notes) reads as empty when it is missing.
  if (cab.size() < kCamposCabecalho)
    throw Exception("O cabeçalho do pedido tem " + std::to_string(cab.size()) +
                    " campos; são esperados ao menos " + std::to_string(kCamposCabecalho));

  auto p = std::make_unique<TPedido>();
  p->B5_AK_ID = kLoja;
  p->Data = Data(Campo(cab, 2));
  p->NumeroDoPedidoNaLoja = Campo(cab, 1);
  p->NumeroPuroDaLoja = Campo(cab, 1);
  // An order number that is not a whole number still becomes the store's order number, but NumSite
  // is 0.
  p->NumSite = Inteiro(Campo(cab, 1)).value_or(0);

  TDBConnection& erp = *FConnectionVORN;
  // Only the digits of field 5 are kept, so punctuation in a CPF or CNPJ does not stop the match.
  const std::string documento = SomenteNumero(Campo(cab, 5));
  TDBCommand cmd(&erp);
  cmd.SetCommandText(
      "Select CliCod, CliCgc From CadCli Where CliCgc = cast(:CGC as varchar(8191))");
  const TDataPacket cliente =
      Procurar(cmd, "CGC", documento, "CLICGC", "O CPF/CNPJ do cliente (campo 5 do cabeçalho)");
  if (cliente.Rows.empty()) throw Exception("Cliente cpf/cnpj " + documento + " não localizado");
  // If several customers share the document, the first row returned is used.
  const int64_t cliCod = cliente.Rows[0][0].AsInt64();
  std::unique_ptr<TCliente> c = TFactorySQL::Load<TCliente>(cliCod, erp);
  if (!c) throw Exception("Cliente código " + std::to_string(cliCod) + " não localizado");
  c->Cidade = GetCidNome(c->CidCod, erp);
  c->EntCidade = GetCidNome(c->CidCodEnt, erp);
  p->SetCliente(std::move(c));

  const std::string& vendedor = Campo(cab, 6);
  // Field 6 is read as text, then '/', then the code. For example, "ANA/ 15" gives "15". Without a
  // '/' no salesperson is set or checked.
  const size_t barra = vendedor.find('/');
  p->VendedorID =
      barra == std::string::npos ? std::string() : SemBrancos(vendedor.substr(barra + 1));
  if (!p->VendedorID.empty()) {
    // A code that is no whole number names no salesperson.
    const auto venCod = Inteiro(p->VendedorID);
    bool existe = false;
    // The range check comes before binding, so a code outside int32 fails as not found instead of
    // overflowing.
    if (venCod && *venCod >= INT32_MIN && *venCod <= INT32_MAX) {
      cmd.SetCommandText("Select VenCod From CadVen Where VenCod = :VENCOD");
      cmd.ClearParams();
      cmd.SetParam("VENCOD", *venCod);
      existe = !cmd.ExecuteReader().Rows.empty();
    }
    if (!existe) throw Exception("Vendedor " + vendedor + " não localizado");
  }

  // Field 8 is upper-cased before it is compared, so the order type words match in any case.
  p->TXT2 = UpperCaseUtf8(Campo(cab, 8));
  p->PedidoDeSimplesRemessa = p->TXT2 == "SIMPLES REMESSA" || p->TXT2 == "MATERIAL PROMOCIONAL";
  p->PedidoDeBrinde = p->TXT2 == "BONIFICAÇÃO";
  p->PedidoDeAmostra = p->TXT2 == "AMOSTRA";
  Parcelar(*p, cab);
  // Field 14 is a fraction (0.1 means 10%) applied to every item price.
  const double descontoPedido = Decimal(Campo(cab, 14));
  p->TXT1 = Campo(cab, 15);
  p->PedCli = SomenteNumero(p->TXT1);
  p->ValorTotal = Decimal(Campo(cab, 16));
  const std::vector<std::string> obs = LinhasDeObservacao(Limpa(Campo(cab, 18), 0, false));
  std::string* const textos[kLinhasObservacao] = {&p->PEDTXT0, &p->PEDTXT1, &p->PEDTXT2,
                                                  &p->PEDTXT3, &p->PEDTXT4, &p->PEDTXT5,
                                                  &p->PEDTXT6, &p->PEDTXT7};
  // Only as many PEDTXT fields as there are note lines are set. The rest keep their default.
  for (size_t i = 0; i < obs.size(); ++i) *textos[i] = obs[i];

  cmd.SetCommandText(
      "Select ProCod, ProRef, ProNome From CadPro Where PROREF = cast(:PROREF as varchar(8191))");
  int32_t sequencia = 0;
  // The lines are numbered from 0, so n + 1 in the messages is the line number in the file.
  for (size_t n = 1; n < linhas.size(); ++n) {
    if (SemBrancos(linhas[n]).empty()) continue;  // a blank line, as an editor may leave at the end
    // Item lines are always taken as Windows-1252, unlike the header.
    const std::vector<std::string> campos = Campos(Cp1252ParaUtf8(linhas[n]));
    if (campos.size() < kCamposItem)
      throw Exception("A linha " + std::to_string(n + 1) + " do arquivo tem " +
                      std::to_string(campos.size()) + " campos; são esperados ao menos " +
                      std::to_string(kCamposItem));
    auto item = std::make_unique<TItemPedido>();
    // PREF keeps only the digits of field 1, and the product is looked up by that value.
    item->PREF = SomenteNumero(Campo(campos, 1));
    ChaveDoItem(item->PREF, sequencia + 1, Campo(campos, 1));
    const TDataPacket produto =
        Procurar(cmd, "PROREF", item->PREF, "PROREF",
                 "A referência do item " + std::to_string(sequencia + 1) + " (campo 1)");
    if (produto.Rows.empty())
      throw Exception("Produto de referência = " + item->PREF + " Não existe na base de dados!");
    item->Produto->ProCod = produto.Value(0, "PROCOD").AsInteger();
    item->Produto->ProRef = produto.Value(0, "PROREF").AsString();
    item->Produto->ProNome = produto.Value(0, "PRONOME").AsString();
    // Discount fields 4 and 5 are fractions, and missing ones count as 0. For example, price 100,
    // 0.1 and 0.05 with no order discount gives 100 × 0.9 × 0.95 = 85.5.
    item->ValorUnitario = FM(Decimal(Campo(campos, 2)) * (1 - Decimal(Campo(campos, 4))) *
                                 (1 - Decimal(Campo(campos, 5))) * (1 - descontoPedido),
                             2);
    item->QTD = Decimal(Campo(campos, 3));
    // PSEQ counts only non-blank item lines, from 1.
    item->PSEQ = ++sequencia;
    p->Itens->Add(std::move(item));
  }
  p->NomeDoArquivoDeOrigem = fs::path(pFileName).filename().string();
  return p;
}

bool TLvDravent::Mover(const std::string& pArquivo, const std::string& pPasta) {
  const fs::path origem(pArquivo);
  const fs::path destino = fs::path(pPasta) / origem.filename();
  try {
    fs::create_directories(pPasta);
    std::error_code erro;
    fs::rename(origem, destino, erro);  // replaces a file of that name
    // rename cannot cross file systems, so the file is copied and then removed instead. A failure
    // in either step is logged like any other.
    if (erro == std::errc::cross_device_link) {
      fs::copy_file(origem, destino, fs::copy_options::overwrite_existing);
      fs::remove(origem);
    } else if (erro) {
      throw fs::filesystem_error("rename", origem, destino, erro);
    }
    return true;
  } catch (const std::exception& e) {
    GravaLog(*FConnectionLojaVirutal, false, FIDTarefa,
             "Não foi possível mover o arquivo " + origem.filename().string() + " para " + pPasta +
                 ": " + e.what());
    return false;
  }
}

void TLvDravent::MudarSituacaoPedido(int64_t /*pNumSite*/, const std::string& NovaSituacao,
                                     const std::string& Comentario) {
  const std::string& entrada = Pasta(FPastaEntrada, "PASTA_ENTRADA");
  // Only the exact text "OK" counts as success.
  const bool sucesso = NovaSituacao == "OK";
  const std::string& destino = sucesso ? FPastaSucessos : FPastaErros;
  // The name comes with the order: only a file of the input folder itself is moved.
  const fs::path nome(Comentario);
  // A name equal to its own filename() has no folder part. "." and ".." pass that test, so they
  // are refused separately.
  const bool simples =
      !Comentario.empty() && nome.filename() == nome && Comentario != "." && Comentario != "..";
  if (!simples) {
    GravaLog(*FConnectionLojaVirutal, false, FIDTarefa,
             "Não foi possível mover o arquivo " + Comentario + " para " + destino +
                 ": não é um arquivo da pasta " + entrada);
    return;
  }
  // A name of no order file there (the reference report's text) moves nothing, unreported.
  std::error_code erro;
  // This returns quietly when the entry is missing, a folder or a symlink.
  if (!fs::is_regular_file(fs::symlink_status(fs::path(entrada) / nome, erro))) return;
  if (!TemPasta(sucesso, Comentario)) return;
  // Mover makes the target and reports it failing; the other is made when it can be.
  const std::string& outra = sucesso ? FPastaErros : FPastaSucessos;
  std::error_code semErro;
  // Any error in creating the other folder is ignored, because the move does not depend on it.
  if (!outra.empty()) fs::create_directories(outra, semErro);
  // The result is not checked, since Mover already logs a failed move.
  Mover((fs::path(entrada) / nome).string(), destino);
}
