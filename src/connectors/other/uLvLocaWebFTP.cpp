#include "connectors/other/uLvLocaWebFTP.h"

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "common/uException.h"
#include "common/uFtpClient.h"
#include "common/uFuncoesUteis.h"
#include "common/uMascaraSegredos.h"
#include "common/uSoapClient.h"
#include "common/uTextoAscii.h"
#include "common/uUtf8.h"
#include "common/uVariant.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "model/uCliente.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uPedido.h"
#include "model/uProduto.h"

namespace {

constexpr int kLoja = 11;
constexpr const char* BOM = "\xEF\xBB\xBF";
constexpr const char* CRLF = "\r\n";
constexpr const char* PASTA_ESTOQUE = "imp_estoque";
constexpr const char* PASTA_PRODUTOS = "imp_produtos";
constexpr const char* PASTA_PEDIDOS = "exp_pedidos";
constexpr size_t kLinhasCabecalho = 30;

// A value is one line of a fixed layout: a line break inside it would shift every line
// after it, so it goes as a blank.
std::string UmaLinha(std::string pTexto) {
  for (char& c : pTexto)
    if (c == '\r' || c == '\n') c = ' ';
  return pTexto;
}

std::string Numero(double pValor, const char* pMascara) {
  return FormatarNumeroSoap(pValor, pMascara);
}

// The store code of a stock line ("Produto:812|..." gives "812"), "" for any other line.
std::string CodigoDaLinha(const std::string& pLinha) {
  static const std::string prefixo = "Produto:";
  if (pLinha.rfind(prefixo, 0) != 0) return "";
  const size_t barra = pLinha.find('|', prefixo.size());
  return barra == std::string::npos ? "" : pLinha.substr(prefixo.size(), barra - prefixo.size());
}

// The lines of a text file the system wrote: BOM dropped, any line end, no empty lines.
std::vector<std::string> Linhas(std::string pTexto) {
  if (pTexto.rfind(BOM, 0) == 0) pTexto.erase(0, 3);
  std::vector<std::string> linhas;
  size_t inicio = 0;
  while (inicio < pTexto.size()) {
    size_t fim = pTexto.find_first_of("\r\n", inicio);
    if (fim == std::string::npos) fim = pTexto.size();
    if (fim > inicio) linhas.push_back(pTexto.substr(inicio, fim - inicio));
    inicio = fim + 1;
  }
  return linhas;
}

// Windows-1252 as UTF-8; its five unassigned bytes become the control characters of the
// same number, as Windows reads them, so no byte is dropped.
std::string Cp1252ParaUtf8(const std::string& pTexto) {
  static const char32_t faixa80[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::u32string r;
  r.reserve(pTexto.size());
  for (const char c : pTexto) {
    const auto b = static_cast<unsigned char>(c);
    r.push_back(b >= 0x80 && b < 0xA0 ? faixa80[b - 0x80] : char32_t(b));
  }
  return CodePointsToUtf8(r);
}

// The lines of a text as a string list reads them: CR LF, LF or CR end a line, and a final
// line end adds no empty line.
std::vector<std::string> LinhasDoPedido(const std::string& pTexto) {
  std::vector<std::string> linhas;
  size_t inicio = 0;
  while (inicio < pTexto.size()) {
    size_t fim = pTexto.find_first_of("\r\n", inicio);
    if (fim == std::string::npos) fim = pTexto.size();
    linhas.push_back(pTexto.substr(inicio, fim - inicio));
    if (fim < pTexto.size() && pTexto[fim] == '\r' && fim + 1 < pTexto.size() &&
        pTexto[fim + 1] == '\n')
      ++fim;
    inicio = fim + 1;
  }
  return linhas;
}

// Blanks and control characters off both ends.
std::string Aparar(const std::string& pTexto) {
  size_t b = 0, e = pTexto.size();
  while (b < e && static_cast<unsigned char>(pTexto[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(pTexto[e - 1]) <= ' ') --e;
  return pTexto.substr(b, e - b);
}

// A header or item line: it must hold its label (ASCII letters compared upper-cased); its
// value runs from the 1-based position pDe to the end, trimmed, as UTF-8.
class TLinhaPedido {
public:
  TLinhaPedido(const std::string& pLinha, const char* pRotulo, const char* pCampo, size_t pDe) {
    if (UpperAscii(pLinha).find(pRotulo) == std::string::npos)
      throw Exception(std::string("Linha do arquivo de pedido, referente ao campo ") + pCampo +
                      ", não confêre com layout." + CR + CR + "LINHA" + CR +
                      Cp1252ParaUtf8(pLinha));
    FBruto = Aparar(pDe - 1 < pLinha.size() ? pLinha.substr(pDe - 1) : std::string());
  }
  // Upper-cased, ASCII letters only.
  std::string Texto() const { return Cp1252ParaUtf8(UpperAscii(FBruto)); }

private:
  std::string FBruto;
};

int32_t Inteiro(const std::string& pTexto) { return Variant(pTexto).AsInteger(); }

double Decimal(const std::string& pTexto) {
  const double v = StrToFloatDot(pTexto);
  if (!std::isfinite(v)) throw Exception("'" + pTexto + "' não é um valor numérico válido");
  return v;
}

double DecimalOuZero(const std::string& pTexto) { return pTexto.empty() ? 0 : Decimal(pTexto); }

// Characters pDe to pDe + pTamanho - 1 (1-based) of the text, as a whole number.
int Parte(const std::string& pTexto, size_t pDe, size_t pTamanho) {
  return Inteiro(pDe - 1 < pTexto.size() ? pTexto.substr(pDe - 1, pTamanho) : std::string());
}

// The fields of an item value split at '|': leading blanks skipped, empty fields dropped,
// and a stretch in single or double quotes not split.
std::vector<std::string> CamposDoItem(const std::string& pValor) {
  std::vector<std::string> campos;
  size_t i = 0;
  while (i <= pValor.size()) {
    while (i < pValor.size() && pValor[i] == ' ') ++i;
    const size_t inicio = i;
    while (i < pValor.size() && pValor[i] != '|') {
      if (pValor[i] == '\'' || pValor[i] == '"') {
        const size_t fecha = pValor.find(pValor[i], i + 1);
        i = fecha == std::string::npos ? pValor.size() : fecha + 1;
      } else {
        ++i;
      }
    }
    if (i > inicio) campos.push_back(pValor.substr(inicio, i - inicio));
    ++i;
  }
  return campos;
}

// A listed name that could reach outside the folder, or that no file can have.
bool NomeValido(const std::string& pNome) {
  if (pNome.empty()) return false;
  for (const char c : pNome)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < ' ' || c == 0x7F) return false;
  return true;
}

}  // namespace

TLvLocaWebFTP::TLvLocaWebFTP(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN)
    : FConnectionLojaVirtual(&pConnectionLojaVirutal), FConnectionVORN(&pConnectionVORN) {
  std::vector<std::pair<std::string, std::string>> parametros;
  {
    TDBCommand cmd(FConnectionLojaVirtual);
    cmd.SetCommandText(
        "Select PARNAME, PARVALUE From PARAMETROS_LOJAS Where IDLoja = :IDLoja order by PARID");
    cmd.SetParam("IDLoja", kLoja);
    for (const auto& linha : cmd.ExecuteReader().Rows)
      parametros.emplace_back(linha.at(0).AsString(), linha.at(1).AsString());
  }
  // Of several rows of one name, the first counts.
  const auto valor = [&](const char* pNome) {
    for (const auto& [nome, v] : parametros)
      if (SameTextAscii(SemBrancos(nome), pNome)) return v;
    return std::string();
  };

  std::string pasta;
  try {
    FTP = std::make_unique<TFtpClient>();
    FTP->Passive = true;
    FTP->Host = SemBrancos(valor("HOST"));
    FTP->Username = valor("USERNAME");
    FTP->Password = valor("PASSWORD");
    if (!FTP->Password.empty()) RegistrarSegredo(FTP->Password);
    const std::string porta = SemBrancos(valor("PORT"));
    if (porta.empty()) {
      FTP->Port = 21;
    } else {
      const std::optional<int32_t> numero = InteiroSemBrancos(porta);
      if (!numero || *numero <= 0 || *numero > 65535)
        throw Exception("'" + porta + "' não é uma porta válida");
      FTP->Port = *numero;
    }
    pasta = SemBrancos(valor("PATH"));
  } catch (const std::exception&) {
    throw Exception("Erro ao ler parametros de configuração da Loja LocaWeb Via FTP.");
  }
  FTP->MaxFileSize = TamanhoMaximoArquivo(valor(PARAMETRO_TAMANHO_MAXIMO));
  const std::vector<std::string> segredos{FTP->Password};

  try {
    FTP->Connect();
  } catch (const std::exception& e) {
    throw Exception(MascararSegredos(
        std::string("Erro ao connectar no FTP com a menssagem: ") + CR + e.what(), segredos));
  }
  try {
    // Without PATH the exchange folders would be sought wherever the login lands.
    if (pasta.empty()) throw Exception("O parâmetro PATH da loja não foi informado");
    FTP->ChangeDir(pasta);
  } catch (const std::exception& e) {
    throw Exception(MascararSegredos(
        std::string("erro ao selecionar a pasta no ftp ") + CR + e.what(), segredos));
  }
}

TLvLocaWebFTP::~TLvLocaWebFTP() {
  if (FTP && FTP->Connected()) FTP->Disconnect();
}

std::string TLvLocaWebFTP::NomeArquivoEstoque(TDateTime pData) {
  return FormatDateTime("dd-mm-yyyy", pData) + ".txt";
}

std::string TLvLocaWebFTP::LinhaEstoque(const TProduto& p) {
  return "Produto:" + std::to_string(p.CodigoLojaVirtual) + "|" + UmaLinha(p.ProNome) + "|" +
         Numero(p.ProDisp, "0.####") + "||" + (p.Disponivel ? "1" : "0") + "||" +
         Numero(p.Preco, "######0.00") + "|";
}

std::string TLvLocaWebFTP::CodigoArquivo(const TProduto& pProduto) {
  const int64_t codigo = pProduto.ProCod;
  std::string digitos = std::to_string(codigo < 0 ? -codigo : codigo);
  if (digitos.size() < 6) digitos.insert(0, 6 - digitos.size(), '0');
  return (codigo < 0 ? "-" : "") + digitos;
}

std::string TLvLocaWebFTP::ArquivoProduto(const TProduto& p) {
  if (!p.Grupo) throw Exception("Produto sem grupo");
  if (!p.Fabricante) throw Exception("Produto sem fabricante");
  std::vector<std::string> linhas{
      std::to_string(p.CodigoLojaVirtual),
      std::to_string(p.Grupo->GruCod),
      UmaLinha(p.ProNome),
      Numero(p.Preco, "0.00") + "|" + Numero(p.ProCusto, "0.00"),
      Numero(p.Peso, "0.###"),
      Numero(p.PesoBruto, "0.###"),
      Numero(p.ProDisp, "0.###"),
      p.Disponivel ? "1" : "0",
  };
  linhas.insert(linhas.end(), 5, "0");  // 9 to 13
  linhas.push_back(UmaLinha(p.Fabricante->FabNome));
  linhas.insert(linhas.end(), 4, "0");  // 15 to 18
  linhas.push_back("");
  linhas.push_back("0");
  linhas.push_back(UmaLinha(p.ProRef));
  linhas.resize(39);  // 22 to 39 empty
  std::string texto;
  for (const std::string& l : linhas) texto += l + CRLF;
  return texto;
}

std::string TLvLocaWebFTP::ArquivoEstoque(const TList<TProduto>& pListaProdutos,
                                          const std::string& pNome) {
  std::string novas;
  std::set<std::string> codigos;
  for (const auto& p : pListaProdutos) {
    if (p->CodigoLojaVirtual < 1) continue;
    novas += LinhaEstoque(*p) + CRLF;
    codigos.insert(std::to_string(p->CodigoLojaVirtual));
  }
  // A file of today that the shop has not taken yet holds changes whose queue rows are
  // gone: replacing it would lose them.
  std::string texto = BOM;
  bool existe = false;
  for (const std::string& nome : FTP->List())
    if (nome == pNome) existe = true;
  if (existe)
    for (const std::string& linha : Linhas(FTP->Get(pNome)))
      if (!codigos.count(CodigoDaLinha(linha))) texto += linha + CRLF;
  return texto + novas;
}

void TLvLocaWebFTP::AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  if (pListaProdutos.empty()) {
    GravaLog(*FConnectionLojaVirtual, true, pIDTarefa, "Não houve mudança de estoque");
    return;
  }
  TStringStream arquivo;
  try {
    TTransacao transacao(*FConnectionLojaVirtual);
    FTP->ChangeDir(PASTA_ESTOQUE);
    try {
      const std::string nome = NomeArquivoEstoque(Date());
      arquivo.DataString = ArquivoEstoque(pListaProdutos, nome);
      try {
        FTP->PutStream(arquivo.DataString, nome);
      } catch (const std::exception& e) {
        throw Exception(std::string("Erro ao enviar arquivo de estoque para FTP Da Loja: ") + CR +
                        e.what());
      }
      GravaLog(*FConnectionLojaVirtual, true, pIDTarefa, "Estoque enviado com Sucesso!", &arquivo);
    } catch (...) {
      try {
        FTP->ChangeDirUp();
      } catch (const std::exception&) {
        // The error that ended the send is the one to report.
      }
      throw;
    }
    FTP->ChangeDirUp();
    for (const auto& p : pListaProdutos)
      EstoqueEnviado(p->ProCod, *FConnectionVORN, kLoja, p->uploja_id);
    transacao.Commit();
  } catch (const std::exception& e) {
    GravaLog(*FConnectionLojaVirtual, false, pIDTarefa, e.what(), &arquivo);
  }
}

void TLvLocaWebFTP::AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  FTP->ChangeDir(PASTA_PRODUTOS);
  try {
    if (pListaProdutos.empty())
      GravaLog(*FConnectionLojaVirtual, true, pIDTarefa, "Não houve alterações no Cadastro");
    for (const auto& p : pListaProdutos) {
      const std::string nome = CodigoArquivo(*p) + ".txt";
      TStringStream arquivo;
      try {
        TTransacao transacao(*FConnectionLojaVirtual);
        try {
          arquivo.DataString = BOM + ArquivoProduto(*p);
        } catch (const std::exception& e) {
          GravaLog(*FConnectionLojaVirtual, false, pIDTarefa,
                   "Erro ao gerar Binário do arquivo " + nome + CR + e.what(), &arquivo);
          continue;
        }
        try {
          FTP->PutStream(arquivo.DataString, nome);
        } catch (const std::exception& e) {
          GravaLog(*FConnectionLojaVirtual, false, pIDTarefa,
                   "Erro ao enviar para FTP arquivo " + nome + " para ftp: " + CR + e.what(),
                   &arquivo);
          continue;
        }
        const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
        CadastroEnviado(p->ProCod, *FConnectionVORN, "", kLoja, p->uploja_id);
        GravaLog(*FConnectionLojaVirtual, true, pIDTarefa, "Operação realizada com sucesso!",
                 &arquivo);
        transacao.Commit();
      } catch (const std::exception&) {
        // An acknowledgement or log entry that failed: the product stays queued for the
        // next run, and the loop goes on.
      }
    }
  } catch (...) {
    try {
      FTP->ChangeDirUp();
    } catch (const std::exception&) {
    }
    throw;
  }
  FTP->ChangeDirUp();
}

void TLvLocaWebFTP::AtualizarUsuario(TList<TUsuario>&, int) {
  throw Exception("Função ainda não implementada para esta loja");
}

void TLvLocaWebFTP::AtualziarImagens(TList<TProduto>&, int) {}

void TLvLocaWebFTP::AtualizarGrupos(TList<TGrupo>&, int) {
  throw Exception("Função de Atualização de Grupos não implementada para esta loja");
}

void TLvLocaWebFTP::AtualizarSubGrupos(TList<TSubGrupo>&, int) {
  throw Exception("Função não implementada para esta loja");
}

void TLvLocaWebFTP::AtualizarFabricantes(TList<TVORNFabricante>&, int) {
  throw Exception("Função não implementada para esta loja");
}

void TLvLocaWebFTP::AtualizarClientes(TList<TVORNCliente>&, int) {
  throw Exception("Não Implementado");
}

void TLvLocaWebFTP::AtualizarPedidos(TList<TPedido>&, int) {}

void TLvLocaWebFTP::MudarSituacaoPedido(int64_t, const std::string&, const std::string&) {}

std::unique_ptr<TList<TPedido>> TLvLocaWebFTP::getPedidos(int pIDTarefa) {
  auto pedidos = std::make_unique<TList<TPedido>>();
  FTP->ChangeDir(PASTA_PEDIDOS);
  try {
    std::vector<std::string> nomes;
    try {
      nomes = FTP->List();
    } catch (const std::exception& e) {
      GravaLog(*FConnectionLojaVirtual, false, pIDTarefa,
               std::string("Erro ao listar arquivos no ftp: ") + e.what());
      nomes.clear();
    }
    for (const std::string& nome : nomes) {
      if (nome == "." || nome == "..") continue;
      if (!NomeValido(nome)) {
        GravaLog(*FConnectionLojaVirtual, false, pIDTarefa,
                 "Erro ao ler arquivo " + nome + CR + "nome de arquivo inválido");
        continue;
      }
      // A name that cannot be fetched (a folder, a file gone since the listing, one over the
      // size limit) costs only itself.
      TStringStream arquivo;
      try {
        arquivo.DataString = FTP->Get(nome);
      } catch (const std::exception& e) {
        GravaLog(*FConnectionLojaVirtual, false, pIDTarefa,
                 "Erro ao baixar o arquivo " + nome + CR + e.what());
        continue;
      }
      try {
        pedidos->push_back(LerArquivoPedido(arquivo));
      } catch (const std::exception& e) {
        const TStringStream texto{Cp1252ParaUtf8(arquivo.DataString)};
        GravaLog(*FConnectionLojaVirtual, false, pIDTarefa,
                 "Erro ao ler arquivo " + nome + CR + e.what(), &texto);
      }
    }
  } catch (...) {
    try {
      FTP->ChangeDirUp();
    } catch (const std::exception&) {
    }
    throw;
  }
  FTP->ChangeDirUp();
  return pedidos;
}

std::unique_ptr<TPedido> TLvLocaWebFTP::LerArquivoPedido(const TStringStream& Arquivo) {
  auto pedido = std::make_unique<TPedido>();
  pedido->SetB5_AK_ID(kLoja);
  TCliente& cliente = *pedido->Cliente;
  const std::vector<std::string> linhas = LinhasDoPedido(Arquivo.DataString);
  static const std::string vazia;
  // A file shorter than its header lacks the labels of the lines it does not have.
  const auto linha = [&](size_t pNumero) -> const std::string& {
    return pNumero < linhas.size() ? linhas[pNumero] : vazia;
  };
  const auto ler = [&](size_t pNumero, const char* pRotulo, const char* pCampo, size_t pDe) {
    return TLinhaPedido(linha(pNumero), pRotulo, pCampo, pDe);
  };

  const std::string codigo = ler(0, "CODIGOPEDIDO", "código", 14).Texto();
  try {
    pedido->SetNumSite(Variant(codigo).AsInt64());
  } catch (const std::exception&) {
    throw Exception("o código do pedido (" + codigo + ") não é um número inteiro válido");
  }
  // The importer tells a file read again by this number.
  pedido->SetNumeroDoPedidoNaLoja(std::to_string(pedido->NumSite));

  const std::string data = ler(1, "DATAPEDIDO:", "Data do Pedido", 12).Texto();
  TDateTimeParts partes;
  partes.Year = Parte(data, 1, 4);
  partes.Month = Parte(data, 6, 2);
  partes.Day = Parte(data, 9, 2);
  partes.Hour = Parte(data, 12, 2);
  partes.Minute = Parte(data, 15, 2);
  pedido->SetData(EncodeDateTime(partes));

  const std::string id = ler(5, "IDCLIENTE:", "ID Cliente", 11).Texto();
  cliente.SetID(id.empty() ? 0 : Inteiro(id));
  cliente.SetNomeFantasia(ler(6, "NOMECLIENTE:", "Nome do Cliente", 13).Texto());
  cliente.SetCPF(ler(7, "CPFCLIENTE:", "CPF do Cliente", 12).Texto());
  cliente.SetRG(ler(8, "RGCLIENTE:", "RG do Cliente", 11).Texto());
  const std::string tipo = ler(9, "TIPOCLIENTE:", "Tipo do Cliente", 14).Texto();
  cliente.SetFisJur(tipo == "1" ? "F" : tipo == "2" ? "J" : "");
  cliente.SetCNPJ(ler(10, "CNPJCLIENTE", "CNPJ", 13).Texto());
  // A company is keyed by its CNPJ: with a CPF as well it would be filed as a person.
  if (cliente.FisJur == "J" && !cliente.CNPJ.empty()) cliente.SetCPF("");
  cliente.SetIE(ler(11, "IECLIENTE:", "inscrição estadual", 11).Texto());
  cliente.SetNome(ler(12, "RAZAOSOCIALCLIENTE:", "Razao social", 20).Texto());
  cliente.SetEndereco(ler(13, "ENDERECOCLIENTE:", "Endereço", 17).Texto());
  cliente.SetBairro(ler(14, "BAIRROCLIENTE:", "Bairro", 15).Texto());
  cliente.SetComplemento(ler(15, "COMPLEMENTOCLIENTE:", "Complemento", 20).Texto());
  cliente.SetCidade(ler(16, "CIDADECLIENTE:", "Cidade", 15).Texto());
  cliente.SetUF(ler(17, "ESTADOCLIENTE:", "estado", 15).Texto());
  cliente.SetCep(SomenteNumero(ler(18, "CEPCLIENTE:", "cep", 12).Texto()));
  cliente.SetEmail(ler(19, "EMAILCLIENTE:", "email", 14).Texto());
  cliente.SetTelefone(ler(20, "TELEFONECLIENTE:", "Telefone", 17).Texto());
  // The file has no delivery address: with none, the importer takes the main city, where a
  // delivery city left "@" would be looked up and fail every new customer.
  cliente.SetEntCidade("");
  cliente.SetEntUF("");

  pedido->SetValorImpostos(
      DecimalOuZero(ler(22, "VALORIMPOSTOS:", "Valor de Impostos", 15).Texto()));
  pedido->SetFreteEscolhido(ler(23, "FRETEESCOLHIDO:", "Frete Escolhido", 16).Texto());
  pedido->SetValorFrete(DecimalOuZero(ler(24, "FRETE:", "Valor do Frete", 13).Texto()));
  pedido->SetValorTotal(DecimalOuZero(ler(25, "VALORPEDIDO:", "Valor do pedido", 13).Texto()));
  const std::string envio = ler(26, "DATA ENVIO:", "Data do Pedido", 12).Texto();
  try {
    pedido->SetDataEnvio(EncodeDate(Parte(envio, 1, 4), Parte(envio, 6, 2), Parte(envio, 9, 2)));
  } catch (const std::exception&) {
    pedido->SetDataEnvio(Now());
  }
  pedido->SetCodigoEnvio(ler(27, "CODIGOENVIO:", "Código do envio", 13).Texto());
  pedido->SetCupomDesconto("");
  pedido->SetValorDesconto(0);
  pedido->SetFormaPagamento(ler(29, "FORMAPAGAMENTO:", "Forma de Pagamento", 16).Texto());

  for (size_t n = kLinhasCabecalho; n < linhas.size(); ++n) {
    const std::vector<std::string> campos =
        CamposDoItem(ler(n, "PRODUTOVENDIDO:", "Produto Vendido", 16).Texto());
    if (campos.size() < 4)
      throw Exception("O item da linha " + std::to_string(n) + " tem " +
                      std::to_string(campos.size()) + " campos, e são precisos 4");
    auto item = std::make_unique<TItemPedido>();
    item->Produto->SetProCod(Inteiro(campos[0]));
    item->Produto->SetProNome(campos[1]);
    item->SetValorUnitario(Decimal(campos[2]));
    item->SetQTD(Decimal(campos[3]));
    pedido->Itens->Add(std::move(item));
  }
  return pedido;
}
