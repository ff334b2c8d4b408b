// Store 9's order side: the portal's order files downloaded and turned into orders, and
// each order's outcome reported by moving its file on the server and telling the portal's
// order-status service.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "common/uCharset.h"
#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uHttpClient.h"
#include "common/uIniFile.h"
#include "common/uTextoAscii.h"
#include "common/uUtf8.h"
#include "connectors/other/uLvOlmira.h"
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

// The store number: written into each order's B5_AK_ID and bound as :LOJA in every product lookup
// below.
constexpr int kLoja = 9;
// The header's notes fill at most these 7 lines of 60 code points each, so anything past 420 code
// points is dropped.
constexpr size_t kLinhasObservacao = 7;
constexpr size_t kLarguraObservacao = 60;

const char* const kSemEnderecoStatus =
    "O endereço do serviço de situação de pedidos da Olmira não está configurado "
    "(Connection.INI, seção Olmira, chave URL_STATUS)";

// The '|' fields of a line, counted from 1 as Split counts them; "" past the last.
class TCampos {
public:
  // Splits on every '|', so a line with n bars gives n+1 fields: "a||b" gives "a", "" and "b", and
  // an empty line gives one empty field. On the last field substr gets npos and takes the rest.
  explicit TCampos(const std::string& pLinha) {
    size_t inicio = 0;
    for (;;) {
      const size_t fim = pLinha.find('|', inicio);
      FCampos.push_back(pLinha.substr(inicio, fim == std::string::npos ? fim : fim - inicio));
      if (fim == std::string::npos) break;
      inicio = fim + 1;
    }
  }
  // Number 0 or a number past the count returns the shared empty string, so a short line reads its
  // missing trailing fields as "".
  const std::string& operator[](size_t pNumero) const {
    static const std::string vazio;
    return pNumero >= 1 && pNumero <= FCampos.size() ? FCampos[pNumero - 1] : vazio;
  }

private:
  std::vector<std::string> FCampos;
};

// The whole trimmed text must be a whole number that fits int64: " 12 " gives 12, while "12a", "",
// "+5" (from_chars takes no '+') and overflow give nothing.
std::optional<int64_t> Inteiro(const std::string& pTexto) {
  const std::string t = SemBrancos(pTexto);
  int64_t v = 0;
  const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || erro != std::errc() || fim != t.data() + t.size()) return std::nullopt;
  return v;
}

// A decimal written with '.'; empty is 0.
double Decimal(const std::string& pTexto) {
  const std::string t = SemBrancos(pTexto);
  if (t.empty()) return 0;
  double v = 0;
  const char* inicio = t.data() + (t[0] == '+' ? 1 : 0);
  const auto [fim, erro] =
      std::from_chars(inicio, t.data() + t.size(), v, std::chars_format::fixed);
  if (erro != std::errc() || fim != t.data() + t.size() || !std::isfinite(v))
    throw Exception("'" + pTexto + "' não é um número válido");
  return v;
}

// Only "yyyy-mm-dd" of exactly 10 characters passes, and the day must exist in that month, so day
// 30 in February throws.
TDate Data(const std::string& pTexto) {
  const std::string t = SemBrancos(pTexto);
  const auto falha = [&] { return Exception("Data do pedido inválida: [" + pTexto + "]"); };
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') throw falha();
  const auto ano = Inteiro(t.substr(0, 4)), mes = Inteiro(t.substr(5, 2)),
             dia = Inteiro(t.substr(8, 2));
  if (!dia || !mes || !ano || !IsValidDate(int(*ano), int(*mes), int(*dia))) throw falha();
  return EncodeDate(int(*ano), int(*mes), int(*dia));
}

// A name the importer hands back: a plain file of the orders folder, nothing more.
bool NomeSimples(const std::string& pNome) {
  if (pNome.empty() || pNome == "." || pNome == ".." || pNome.find("..") != std::string::npos)
    return false;
  for (unsigned char c : pNome)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  return true;
}

// pDestino, or beside it under a time-stamped name when a file of that name is there.
fs::path DestinoLivre(const fs::path& pDestino) {
  std::error_code erro;
  if (!fs::exists(fs::symlink_status(pDestino, erro))) return pDestino;
  const std::string carimbo = FormatDateTime("yyyymmddhhnnsszzz", Now());
  fs::path livre = pDestino.string() + "." + carimbo;
  for (int n = 1; fs::exists(fs::symlink_status(livre, erro)); ++n)
    livre = pDestino.string() + "." + carimbo + "-" + std::to_string(n);
  return livre;
}

// rename first. Across filesystems it copies and then removes; copy_file with default options
// throws if the destination exists. Any other rename error is rethrown as filesystem_error.
void MoverLocal(const fs::path& pOrigem, const fs::path& pDestino) {
  std::error_code erro;
  fs::rename(pOrigem, pDestino, erro);
  if (erro == std::errc::cross_device_link) {
    fs::copy_file(pOrigem, pDestino);
    fs::remove(pOrigem);
  } else if (erro) {
    throw fs::filesystem_error("rename", pOrigem, pDestino, erro);
  }
}

}  // namespace

// Reads PESQUISAR_POR from operation 2 before any file is converted, because ConverteParaPedido
// reads FPesquisarPor. With several such rows the last one wins, and NULL gives "".
std::unique_ptr<TList<TPedido>> TLvOlmira::getPedidos(int pIDTarefa) {
  {
    TDBCommand cmd(FConnectionLojaVirutal);
    cmd.SetCommandText("Select PARNAME, PARVALUE FROM PARAMETROS_OPERACAO WHERE IDOPERACAO = 2");
    for (const auto& linha : cmd.ExecuteReader().Rows)
      if (linha.at(0).AsString() == "PESQUISAR_POR")
        FPesquisarPor = linha.at(1).IsNull() ? "" : linha.at(1).AsString();
  }

  const fs::path baixados = Local("PedidosBaixados");
  fs::create_directories(baixados);
  // baixados / "" adds a trailing separator so the download target names a folder.
  DownLoad(Remoto("/exporter/orders/"), (baixados / "").string(), pIDTarefa);

  std::vector<std::string> arquivos;
  ListarArquivos(baixados.string(), "*.csv", arquivos, true, false);
  auto pedidos = std::make_unique<TList<TPedido>>();
  for (const std::string& arquivo : arquivos) {
    std::error_code erro;
    // symlink_status does not follow links, so links and anything that is not a plain file are
    // skipped.
    if (!fs::is_regular_file(fs::symlink_status(arquivo, erro))) continue;
    const std::string nome = fs::path(arquivo).filename().string();
    try {
      std::string falhaLocal;
      // A converted file is moved locally by ConverteParaPedido. Its server copy stays in
      // /exporter/orders/ until MudarSituacaoPedido moves it.
      pedidos->push_back(ConverteParaPedido(arquivo, &falhaLocal));
      if (!falhaLocal.empty()) Log(false, pIDTarefa, falhaLocal);
    } catch (const std::exception& e) {
      // A file that fails to convert is logged and moved out of the download folder and out of the
      // server's orders folder. An exception from either move leaves this catch and ends the whole
      // call.
      Log(false, pIDTarefa, "Erro ao ler arquivo " + nome + CR + e.what());
      // A file of that name set aside before stays; this one goes beside it, so that no
      // leftover blocks the later downloads.
      const fs::path erros = Local("PedidosComErros");
      fs::create_directories(erros);
      MoverLocal(arquivo, DestinoLivre(erros / nome));
      MoveFileFTP(Remoto("/exporter/orders/" + nome), Remoto("/exported/orders/errors/" + nome));
    }
  }
  return pedidos;
}

std::unique_ptr<TPedido> TLvOlmira::ConverteParaPedido(const std::string& pFileName,
                                                       std::string* pFalhaLocal) {
  const std::string nome = fs::path(pFileName).filename().string();
  std::vector<std::string> linhas;
  {
    std::ifstream in(pFileName, std::ios::binary);
    if (!in) throw Exception("Não foi possível abrir o arquivo " + pFileName);
    for (std::string linha; std::getline(in, linha);) {
      if (!linha.empty() && linha.back() == '\r') linha.pop_back();
      linhas.push_back(std::move(linha));
    }
    // Only bad() is an error: end of file also sets failbit after the last line.
    if (in.bad()) throw Exception("Não foi possível ler o arquivo " + pFileName);
  }
  if (linhas.empty() || SemBrancos(linhas[0]).empty())
    throw Exception("O arquivo " + nome + " está vazio: não tem o cabeçalho do pedido");

  auto p = std::make_unique<TPedido>();
  p->B5_AK_ID = kLoja;
  p->NomeDoArquivoDeOrigem = nome;

  // The header is UTF-8 (a byte-order mark is not part of it); one that is not is read as
  // the item lines are.
  std::string textoCabecalho = linhas[0];
  // The byte-order mark is stripped from the header only.
  if (textoCabecalho.rfind("\xEF\xBB\xBF", 0) == 0) textoCabecalho.erase(0, 3);
  if (!IsValidUtf8(textoCabecalho)) textoCabecalho = Cp1252ParaUtf8(textoCabecalho);
  const TCampos cab(textoCabecalho);

  // NumSite is the text before the first '-': "1234-2" gives 1234, a number without '-' is taken
  // whole, and "abc-1" throws.
  const std::string& numero = cab[1];
  p->NumeroDoPedidoNaLoja = SemBrancos(numero);
  const auto numSite =
      Inteiro(p->NumeroDoPedidoNaLoja.substr(0, p->NumeroDoPedidoNaLoja.find('-')));
  if (!numSite) throw Exception("O número do pedido " + numero + " não é um número inteiro");
  p->NumSite = *numSite;

  p->VendedorID = SemBrancos(cab[3]);

  TDBConnection& erp = *FConnectionVORN;
  // A field 4 that is not an integer skips the load and falls into the same "not found" error.
  // Billing and delivery city names are filled from their codes.
  const auto cliCod = Inteiro(cab[4]);
  std::unique_ptr<TCliente> cliente = cliCod ? TFactorySQL::Load<TCliente>(*cliCod, erp) : nullptr;
  if (!cliente) throw Exception("Cliente código " + SemBrancos(cab[4]) + " não localizado");
  cliente->Cidade = GetCidNome(cliente->CidCod, erp);
  cliente->EntCidade = GetCidNome(cliente->CidCodEnt, erp);
  p->SetCliente(std::move(cliente));

  // The untrimmed field 1 is used here.
  p->PEDTXT0 = "Pedido no site: " + numero + "\r\n";

  // Split by code points so a multi-byte character is never cut: 130 code points fill PEDTXT1 and
  // PEDTXT2 with 60 each and PEDTXT3 with 10, and the other lines are not touched.
  std::u32string notas = Utf8ToCodePoints(SemBrancos(cab[11]));
  std::string* const textos[kLinhasObservacao] = {
      &p->PEDTXT1, &p->PEDTXT2, &p->PEDTXT3, &p->PEDTXT4, &p->PEDTXT5, &p->PEDTXT6, &p->PEDTXT7};
  for (size_t i = 0; i < kLinhasObservacao && i * kLarguraObservacao < notas.size(); ++i)
    *textos[i] = CodePointsToUtf8(notas.substr(i * kLarguraObservacao, kLarguraObservacao));

  // One command serves every lookup below, so ClearParams comes before each new query.
  TDBCommand cmd(&erp);
  // A portfolio the ERP cannot name leaves the order without one.
  try {
    // Field 5: empty leaves Carteira as it is. Any failure, including a database error, is caught
    // below, written to the debug file, and clears Carteira.
    const std::string carteira = SemBrancos(cab[5]);
    if (!carteira.empty()) {
      const auto carCod = Inteiro(carteira);
      if (!carCod)
        throw Exception("Não foi possível converter para inteiro o código da carteira " + cab[5]);
      cmd.SetCommandText("Select CARTIPO From CADCAR Where CARCOD = :CARCOD");
      cmd.SetParam("CARCOD", *carCod);
      const TDataPacket r = cmd.ExecuteReader();
      if (r.Rows.empty())
        throw Exception("Carteira código " + std::to_string(*carCod) +
                        " não localizada no sistema");
      p->Carteira = r.Rows[0][0].AsString();
    }
  } catch (const std::exception& e) {
    DebugTXT(e.what());
    p->Carteira.clear();
  }

  // Field 6, where blank means condition 1. The untrimmed text is kept for the message, but
  // Inteiro trims it.
  const std::string condicao = SemBrancos(cab[6]).empty() ? "1" : cab[6];
  const auto cndCod = Inteiro(condicao);
  if (!cndCod) throw Exception("A Forma de pagamento " + condicao + " não é um número inteiro");
  cmd.ClearParams();
  cmd.SetCommandText("Select CNDDESC From CADCND Where CNDCOD = :CNDCOD");
  cmd.SetParam("CNDCOD", *cndCod);
  const TDataPacket cnd = cmd.ExecuteReader();
  if (cnd.Rows.empty())
    throw Exception("Condição de pagamento código " + std::to_string(*cndCod) +
                    " não localizada no cadastro de condições de pagamento");
  p->FormaPagamento = cnd.Rows[0][0].AsString();

  p->Data = Data(cab[7]);
  p->TabelaPreco = SemBrancos(cab[10]);

  // Matching is exact and case-sensitive: only "PROREF" searches by reference, and any other value
  // searches by the store's product code.
  const bool porReferencia = FPesquisarPor == "PROREF";
  bool venda = false;
  for (size_t n = 1; n < linhas.size(); ++n) {
    if (SemBrancos(linhas[n]).empty()) continue;  // a blank line, as an editor may leave at the end
    const TCampos campos(Cp1252ParaUtf8(linhas[n]));
    auto item = std::make_unique<TItemPedido>();
    // Field 1 equal to "2" marks a gift item, and any other value marks a sale item. A file with
    // both throws after the loop.
    if (SemBrancos(campos[1]) == "2")
      p->PedidoDeBrinde = true;
    else
      venda = true;
    // Quantity in field 2. A malformed number throws and rejects the whole file.
    item->QTD = Decimal(campos[2]);

    const std::string codigo = ChaveDoItem(SemBrancos(campos[3]), int(n));
    TDataPacket produto;
    cmd.ClearParams();
    if (porReferencia) {
      cmd.SetCommandText(
          "Select P.PROCOD, P.PROREF, P.PRONOME From CadPro P Where P.PROREF = :CODIGO and "
          "Exists (Select 1 From PRODUTO_LOJA L Where L.AQ_PROCOD = P.PROCOD and L.AQ_AK_ID = "
          ":LOJA)");
      cmd.SetParam("CODIGO", codigo);
      cmd.SetParam("LOJA", kLoja);
      produto = cmd.ExecuteReader();
    } else if (const auto codigoLoja = Inteiro(codigo);
               codigoLoja && *codigoLoja >= INT32_MIN && *codigoLoja <= INT32_MAX) {
      // The store code is a whole number column: other text names no product there.
      cmd.SetCommandText(
          "Select P.PROCOD, P.PROREF, P.PRONOME From CadPro P Join PRODUTO_LOJA L On "
          "L.AQ_PROCOD = P.PROCOD Where L.AQ_AK_ID = :LOJA and L.AQ_LOJAVIRTUAL_CODIGO = :CODIGO");
      cmd.SetParam("CODIGO", *codigoLoja);
      cmd.SetParam("LOJA", kLoja);
      produto = cmd.ExecuteReader();
    }
    // The CADPRO_REF_LOJA lookup by the text code runs in either mode when the first search found
    // nothing or was skipped.
    if (produto.Rows.empty()) {
      cmd.ClearParams();
      cmd.SetCommandText(
          "Select P.PROCOD, P.PROREF, P.PRONOME From CADPRO_REF_LOJA R Join CadPro P On "
          "P.PROCOD = R.P7_PROCOD Where R.P7_AQ_ID = :LOJA and R.P7_REF_LOJA_VIRTUAL = :CODIGO");
      cmd.SetParam("CODIGO", codigo);
      cmd.SetParam("LOJA", kLoja);
      produto = cmd.ExecuteReader();
    }
    if (produto.Rows.empty())
      throw Exception(porReferencia ? "SKU (PROREF) = " + codigo + " Não existe na base de dados!"
                                    : "Product_ID = " + codigo + " Nao existe na base de dados!");
    // With several matches the first row is used.
    item->Produto->ProCod = produto.Value(0, "PROCOD").AsInteger();
    item->Produto->ProRef = produto.Value(0, "PROREF").AsString();
    item->Produto->ProNome = produto.Value(0, "PRONOME").AsString();

    // Field 4 is a percentage applied to quantity times unit price. With quantity 3, unit price 10
    // and discount 5, the value given to the last FM is 30 / 100 * 5 = 1.5.
    const double desconto = FM(Decimal(campos[4]), 2);
    item->ValorUnitario = FM(Decimal(campos[5]), 2);
    item->ValorDesconto = FM(FM(item->QTD * item->ValorUnitario, 2) / 100 * desconto, 3);
    p->Itens->Add(std::move(item));
  }
  if (venda && p->PedidoDeBrinde)
    throw Exception("No arquivo " + nome + " existem itens de venda e brinde juntos");

  // The order is read: a local failure from here on must not cost it.
  try {
    // Copy and then remove, overwriting an earlier file of the same name in ArquivosProcessados.
    const fs::path processados = fs::path(pFileName).parent_path() / "ArquivosProcessados";
    fs::create_directories(processados);
    fs::copy_file(pFileName, processados / nome, fs::copy_options::overwrite_existing);
    fs::remove(pFileName);
  } catch (const std::exception& e) {
    std::string falha = "O pedido do arquivo " + nome +
                        " foi lido, mas o arquivo não foi para ArquivosProcessados: " + e.what();
    // Out of the "*.csv" the next run reads, so the order is not read again.
    std::error_code erro;
    // If the file is still there it is renamed to ".lido". A failed rename leaves it to be read
    // again, and the message says which happened. Without pFalhaLocal the text goes to the debug
    // file only.
    if (fs::exists(pFileName, erro)) {
      const fs::path aparte = DestinoLivre(pFileName + ".lido");
      fs::rename(pFileName, aparte, erro);
      falha += erro ? "; o arquivo ficou em PedidosBaixados e será lido de novo"
                    : "; o arquivo ficou em PedidosBaixados como " + aparte.filename().string();
    }
    if (pFalhaLocal)
      *pFalhaLocal = falha;
    else
      DebugTXT(falha);
  }
  return p;
}

void TLvOlmira::MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                                    const std::string& Comentario) {
  std::string base = TIniFile((fs::path(ProgramFolder()) / "Connection.INI").string())
                         .ReadString("Olmira", "URL_STATUS");
  base = SemBrancos(base);
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.empty()) throw Exception(kSemEnderecoStatus);
  if (!NomeSimples(Comentario))
    throw Exception("O arquivo do pedido " + std::to_string(pNumSite) +
                    " não é um nome de arquivo simples: " + Comentario);

  // "OK" in any ASCII case reports captured and moves the file to /exported/orders/. Any other
  // value reports notcaptured and moves it to the errors folder.
  const bool ok = UpperAscii(NovaSituacao) == "OK";
  const std::string origem = Remoto("/exporter/orders/" + Comentario);
  // The file moves before the POST, and the path MoveFileFTP returns is kept so the file can be
  // moved back.
  const std::string destino = MoveFileFTP(
      origem, Remoto((ok ? "/exported/orders/" : "/exported/orders/errors/") + Comentario));

  // For example base + "/orders/captured/1234".
  const std::string endereco =
      base + (ok ? "/orders/captured/" : "/orders/notcaptured/") + std::to_string(pNumSite);
  try {
    THttpClient http;
    http.SetRequestHeader("Content-Encoding", "utf-8");
    DebugTXT("Enviando POST -> " + endereco);
    // An empty multipart body. Only an exception counts as failure here, and the answer's body is
    // only written to the debug file.
    const THttpResponse resposta = http.Post(endereco, "", "multipart/form-data");
    DebugTXT("Recebido POST -> " + endereco + " -> " + resposta.Body);
  } catch (const std::exception& e) {
    std::string mensagem = "Error ao mudar situação do pedido(" + std::to_string(pNumSite) +
                           ") no portal da Olmira: " + e.what();
    // The file goes back, so the next run offers the order again and the report repeats.
    try {
      // If moving back also fails, both errors go into the one exception thrown.
      MoveFileFTP(destino, origem);
    } catch (const std::exception& volta) {
      mensagem += "; o arquivo não voltou para a pasta de pedidos: " + std::string(volta.what());
    }
    throw Exception(mensagem);
  }
}
