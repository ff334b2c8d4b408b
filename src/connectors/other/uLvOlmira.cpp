#include "connectors/other/uLvOlmira.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uIniFile.h"
#include "common/uSftpClient.h"
#include "common/uTextoAscii.h"
#include "connectors/other/uOlmiraCsv.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "model/uFuncoesERP.h"
#include "model/uProduto.h"
#include "model/uVORNFabricante.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLoja = 9;
constexpr int kPortaPadrao = 22;

bool TerminaComCsv(const std::string& pNome) {
  return pNome.size() >= 4 && UpperAscii(pNome.substr(pNome.size() - 4)) == ".CSV";
}

// A listed name that could reach outside the local folder, or break a log line.
bool NomeRemotoRecusado(const std::string& pNome) {
  if (pNome.empty() || pNome == "." || pNome == "..") return true;
  for (unsigned char c : pNome)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return true;
  return false;
}

std::string Visivel(std::string pTexto) {
  for (char& c : pTexto)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return pTexto;
}

std::string KnownHostsDaConta() {
  const char* home = std::getenv("HOME");
  std::string pasta = home && *home ? home : "";
  if (pasta.empty())
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) pasta = pw->pw_dir;
  return (fs::path(pasta) / ".ssh" / "known_hosts").string();
}

void Apagar(const std::string& pArquivo) {
  std::error_code erro;
  fs::remove(pArquivo, erro);
}

// Deletes a local file when the send ends, however it ends.
struct TApagarAoSair {
  std::string Arquivo;
  ~TApagarAoSair() { Apagar(Arquivo); }
};

bool ChavePuTTY(const std::string& pArquivo) {
  std::ifstream in(pArquivo, std::ios::binary);
  std::string primeira;
  std::getline(in, primeira);
  return primeira.rfind("PuTTY-User-Key-File-", 0) == 0;
}

// The SHA-256 of a file's bytes, in hex.
std::string Sha256DoArquivo(const std::string& pArquivo) {
  std::ifstream in(pArquivo, std::ios::binary);
  if (!in) throw Exception("Não foi possível ler a chave privada " + pArquivo);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    throw Exception("Não foi possível calcular o resumo da chave privada " + pArquivo);
  std::array<char, 8192> bloco{};
  while (in.read(bloco.data(), bloco.size()) || in.gcount() > 0)
    EVP_DigestUpdate(ctx.get(), bloco.data(), static_cast<size_t>(in.gcount()));
  std::array<unsigned char, EVP_MAX_MD_SIZE> resumo{};
  unsigned int tamanho = 0;
  EVP_DigestFinal_ex(ctx.get(), resumo.data(), &tamanho);
  std::string hex;
  for (unsigned int i = 0; i < tamanho; ++i) hex += fmt::format("{:02x}", resumo[i]);
  return hex;
}

constexpr std::string_view kSufixoConvertida = ".openssh";

// A converted key this program wrote: a plain file named by the SHA-256 of the .ppk in
// lowercase hex, then ".openssh"; or of its former naming, the .ppk's stem, '-', 16
// lowercase hex digits (a digest of its path), then ".openssh", with what puttygen wrote
// there (mode 0600, a private key in the clear), so that a person's file of a name like it
// stays. Only such files are its own to remove.
bool CopiaConvertida(const fs::path& pArquivo) {
  const auto hex = [](std::string_view pTexto) {
    return std::all_of(pTexto.begin(), pTexto.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  };
  const std::string nome = pArquivo.filename().string();
  std::error_code erro;
  const fs::file_status estado = fs::symlink_status(pArquivo, erro);
  if (erro || !fs::is_regular_file(estado) || nome.size() <= kSufixoConvertida.size() ||
      std::string_view(nome).substr(nome.size() - kSufixoConvertida.size()) != kSufixoConvertida)
    return false;
  const std::string_view base =
      std::string_view(nome).substr(0, nome.size() - kSufixoConvertida.size());
  if (base.size() == 64 && hex(base)) return true;
  if (base.size() <= 17 || base[base.size() - 17] != '-' || !hex(base.substr(base.size() - 16)) ||
      (estado.permissions() & fs::perms::all) != (fs::perms::owner_read | fs::perms::owner_write))
    return false;
  std::ifstream in(pArquivo, std::ios::binary);
  std::string primeira;
  std::getline(in, primeira);
  if (!primeira.empty() && primeira.back() == '\r') primeira.pop_back();
  constexpr std::string_view fim = "PRIVATE KEY-----";
  return primeira.rfind("-----BEGIN ", 0) == 0 && primeira.size() > 11 + fim.size() &&
         primeira.compare(primeira.size() - fim.size(), fim.size(), fim) == 0 &&
         primeira.find("ENCRYPTED") == std::string::npos;
}

// A PuTTY key (.ppk) as the OpenSSH private key file the SFTP client reads, converted by
// puttygen (putty-tools) into the folder "ChavesConvertidas" of the program folder (mode
// 0700, the file 0600). The converted file is named by the digest of the .ppk's bytes, so
// a replaced key is converted again whatever its dates; the other converted copies (of a
// former key, or of a file the setting no longer names), known by their naming, are removed,
// never another file kept there nor the .ppk itself. Nothing of the key is logged or traced.
// A passphrase-protected key cannot be converted here.
std::string ChaveOpenSSH(const std::string& pPPK) {
  const fs::path pasta = fs::path(ProgramFolder()) / "ChavesConvertidas";
  fs::create_directories(pasta);
  fs::permissions(pasta, fs::perms::owner_all, fs::perm_options::replace);
  // Absolute, so a name starting with '-' never reaches puttygen as an option.
  const std::string absoluto = fs::absolute(pPPK).lexically_normal().string();
  const fs::path destino = pasta / (Sha256DoArquivo(absoluto) + std::string(kSufixoConvertida));
  std::error_code erro;
  for (const auto& entrada : fs::directory_iterator(pasta, erro)) {
    std::error_code e;
    if (CopiaConvertida(entrada.path()) && entrada.path() != destino &&
        !fs::equivalent(entrada, absoluto, e))
      fs::remove(entrada.path(), e);
  }
  if (fs::is_regular_file(destino, erro)) return destino.string();

  // Written into a folder only this user can enter, then put in place whole.
  std::string modelo = (pasta / "conversao-XXXXXX").string();
  if (!mkdtemp(modelo.data()))
    throw Exception("Não foi possível criar a pasta de conversão da chave em " + pasta.string());
  const fs::path temporaria = modelo;
  struct TApagarPasta {
    fs::path Pasta;
    ~TApagarPasta() {
      std::error_code e;
      fs::remove_all(Pasta, e);
    }
  } apagar{temporaria};
  const fs::path saida = temporaria / "chave";
  std::string mensagem;
  try {
    // An empty passphrase file: puttygen never waits for one at a terminal.
    mensagem = GetDosOutput({"puttygen", absoluto, "-O", "private-openssh", "-o", saida.string(),
                             "--old-passphrase", "/dev/null"},
                            "", std::chrono::minutes(1));
  } catch (const std::exception& e) {
    throw Exception("Não foi possível converter a chave PuTTY " + pPPK +
                    " para o formato OpenSSH (o programa puttygen, do pacote putty-tools, "
                    "está instalado?): " +
                    e.what());
  }
  std::ifstream convertida(saida, std::ios::binary);
  std::string primeira;
  std::getline(convertida, primeira);
  convertida.close();
  if (primeira.rfind("-----BEGIN ", 0) != 0)
    throw Exception("Não foi possível converter a chave PuTTY " + pPPK +
                    " para o formato OpenSSH: " + SemBrancos(mensagem));
  fs::permissions(saida, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  fs::rename(saida, destino);
  return destino.string();
}

}  // namespace

struct TLvOlmira::TSessao {
  TSftpClient Sftp;
};

TLvOlmira::TLvOlmira(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN)
    : FConnectionLojaVirutal(&pConnectionLojaVirutal), FConnectionVORN(&pConnectionVORN) {
  TDBCommand cmd(FConnectionLojaVirutal);
  cmd.SetCommandText("Select PARNAME, PARVALUE From PARAMETROS_LOJAS Where IDLoja = " +
                     std::to_string(kLoja));
  std::set<std::string> lidos;
  for (const auto& linha : cmd.ExecuteReader().Rows) {
    const std::string nome = UpperAscii(SemBrancos(linha.at(0).AsString()));
    if (!lidos.insert(nome).second) continue;  // of several rows of one name, the first
    const std::string valor = linha.at(1).IsNull() ? "" : linha.at(1).AsString();
    if (nome == "ARQUIVO_PPK") FArquivoPPK = valor;
    if (nome == "ARQUIVO_KNOWN_HOSTS") FArquivoKnownHosts = valor;
    if (nome == "HOST") FHost = valor;
    if (nome == "USUARIO") FUsuario = valor;
    if (nome == "RAIZ_FTP") FRaiz_FTP = valor;
    if (nome == "VENDEDOR_SECUNDARIO") FVendedor_Secundario = valor;
    if (nome == PARAMETRO_TAMANHO_MAXIMO) FTamanhoMaximo = TamanhoMaximoArquivo(valor);
  }
}

std::string TLvOlmira::Remoto(const std::string& pCaminho) const {
  std::string raiz = FRaiz_FTP;
  while (!raiz.empty() && raiz.back() == '/') raiz.pop_back();
  // A root not starting with '/' is relative to the login folder ("/~" to libcurl).
  if (!raiz.empty() && raiz[0] != '/') raiz = "/~/" + raiz;
  return raiz + pCaminho;
}

std::string TLvOlmira::Local(const std::string& pNome) {
  return (fs::path(ProgramFolder()) / pNome).string();
}

void TLvOlmira::Log(bool pOK, int pIDTarefa, const std::string& pMensagem) const {
  GravaLog(*FConnectionLojaVirutal, pOK, pIDTarefa, pMensagem);
}

void TLvOlmira::ExigirChave() const {
  std::error_code erro;
  if (FArquivoPPK.empty() || !fs::is_regular_file(FArquivoPPK, erro))
    throw Exception("Arquivo contendo a chave privada não localizado " + FArquivoPPK);
}

std::unique_ptr<TLvOlmira::TSessao> TLvOlmira::Conectar() const {
  auto s = std::make_unique<TSessao>();
  s->Sftp.Host = FHost;
  s->Sftp.Port = kPortaPadrao;
  // "host:port", for a server that does not listen on 22.
  const size_t doisPontos = FHost.find(':');
  if (doisPontos != std::string::npos && FHost.find(':', doisPontos + 1) == std::string::npos) {
    const auto porta = InteiroSemBrancos(FHost.substr(doisPontos + 1));
    if (porta && *porta > 0 && *porta < 65536) {
      s->Sftp.Host = FHost.substr(0, doisPontos);
      s->Sftp.Port = *porta;
    }
  }
  s->Sftp.Username = FUsuario;
  s->Sftp.MaxFileSize = FTamanhoMaximo;
  s->Sftp.PrivateKeyFile = ChavePuTTY(FArquivoPPK) ? ChaveOpenSSH(FArquivoPPK) : FArquivoPPK;
  s->Sftp.KnownHostsFile = FArquivoKnownHosts.empty() ? KnownHostsDaConta() : FArquivoKnownHosts;
  s->Sftp.Connect();
  return s;
}

std::string TLvOlmira::Endereco(const std::string& pCaminhoRemoto) const {
  std::string host = FHost;
  if (host.find(':') == std::string::npos) host += ":" + std::to_string(kPortaPadrao);
  return "sftp://" + FUsuario + "@" + host + pCaminhoRemoto;
}

void TLvOlmira::DownLoad(const std::string& pFileSFTP, const std::string& pFileLocal,
                         int pIDTarefa) {
  ExigirChave();
  const std::string endereco = Endereco(pFileSFTP);
  DebugTXT(endereco);
  Log(true, pIDTarefa, endereco);
  const fs::path pastaLocal = fs::path(pFileLocal).parent_path();
  std::string baixados;
  try {
    std::unique_ptr<TSessao> s = Conectar();
    std::string pasta = pFileSFTP;
    if (pasta.empty() || pasta.back() != '/') pasta += '/';
    for (const std::string& nome : s->Sftp.List(pasta)) {
      if (!TerminaComCsv(nome)) continue;
      if (NomeRemotoRecusado(nome)) {
        Log(false, pIDTarefa, "ERRO: nome de arquivo remoto recusado: " + Visivel(nome));
        continue;
      }
      try {
        s->Sftp.Get(pasta + nome, (pastaLocal / nome).string());
        baixados += (baixados.empty() ? "" : ", ") + nome;
      } catch (const std::exception& e) {
        DebugTXT(e.what());
        Log(false, pIDTarefa, std::string("ERRO: ") + e.what());
      }
    }
  } catch (const std::exception& e) {
    DebugTXT(e.what());
    Log(false, pIDTarefa, std::string("ERRO: ") + e.what());
    return;
  }
  const std::string linha = "Transferência concluída: " + pFileSFTP + " -> " + pastaLocal.string() +
                            "/: " + (baixados.empty() ? "nenhum arquivo" : baixados);
  DebugTXT(linha);
  Log(true, pIDTarefa, linha);
}

bool TLvOlmira::UpLoad(const std::string& pFileLocal, const std::string& pFileSFTP, int pIDTarefa) {
  ExigirChave();
  const std::string endereco = Endereco(pFileSFTP);
  DebugTXT(endereco);
  Log(true, pIDTarefa, endereco);
  std::string pasta = pFileSFTP;
  if (pasta.empty() || pasta.back() != '/') pasta += '/';
  const std::string remoto = pasta + fs::path(pFileLocal).filename().string();
  try {
    Conectar()->Sftp.Put(pFileLocal, pasta);
  } catch (const std::exception& e) {
    DebugTXT(e.what());
    Log(false, pIDTarefa, std::string("ERRO: ") + e.what());
    return false;
  }
  const std::string linha = "Transferência concluída: " + pFileLocal + " -> " + remoto;
  DebugTXT(linha);
  Log(true, pIDTarefa, linha);
  std::error_code erro;
  if (fs::remove(pFileLocal, erro))
    Log(true, pIDTarefa, "Arquivo local " + pFileLocal + " apagado com sucesso!");
  return true;
}

std::string TLvOlmira::MoveFileFTP(const std::string& pFileOrigem,
                                   const std::string& pFileDestino) {
  ExigirChave();
  DebugTXT(Endereco(pFileOrigem) + " -> " + pFileDestino);
  std::unique_ptr<TSessao> s = Conectar();
  try {
    s->Sftp.Rename(pFileOrigem, pFileDestino);
    return pFileDestino;
  } catch (const std::exception&) {
    // The server refuses to replace a file: one of that name already there (an order sent
    // again) stays as it is, and this one goes beside it under a time-stamped name.
    // Otherwise the file would stay where it is and be downloaded again on every run.
    const size_t barra = pFileDestino.rfind('/');
    const std::string pasta = pFileDestino.substr(0, barra + 1);
    const std::exception_ptr recusa = std::current_exception();
    std::vector<std::string> nomes;
    try {
      nomes = s->Sftp.List(pasta);
    } catch (const std::exception&) {
      std::rethrow_exception(recusa);
    }
    const std::string nome = pFileDestino.substr(barra + 1);
    if (std::find(nomes.begin(), nomes.end(), nome) == nomes.end()) throw;
    const std::string carimbo = FormatDateTime("yyyymmddhhnnsszzz", Now());
    std::string livre = nome + "." + carimbo;
    for (int n = 1; std::find(nomes.begin(), nomes.end(), livre) != nomes.end(); ++n)
      livre = nome + "." + carimbo + "-" + std::to_string(n);
    DebugTXT(pFileDestino + " já existe: o arquivo vai para " + pasta + livre);
    s->Sftp.Rename(pFileOrigem, pasta + livre);
    return pasta + livre;
  }
}

void TLvOlmira::AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  if (pListaProdutos.empty()) return;
  // An entity queued twice is listed twice: one record per reference, the first.
  std::vector<const TProduto*> produtos;
  std::set<std::string> refs;
  for (const auto& p : pListaProdutos)
    if (refs.insert(p->ProRef).second) produtos.push_back(p.get());

  const std::string arqProdutos = Local("products.csv");
  Apagar(arqProdutos);
  try {
    TArquivoOlmira csv;
    csv.Linha("id_remoto_produto|nome_do_produto|status|quantidade|disponibilidade|");
    for (const TProduto* p : produtos)
      csv.Linha(CampoOlmira(p->ProRef) + "|" + CampoOlmira(p->ProNome) + "|" +
                (p->Disponivel ? "1" : "2") + "|" + DecimalOlmira(p->ProAtu) + "|" +
                (p->ProAtu > 0 && !p->Bloqueado ? "1" : "2") + "|");
    csv.Gravar(arqProdutos);
    UpLoad(arqProdutos, Remoto("/importer/products/"), pIDTarefa);
  } catch (const std::exception& e) {
    Log(false, pIDTarefa,
        std::string("Erro ao enviar arquivo de produtos ara SFTP ") + CR + e.what());
  }
  Apagar(arqProdutos);

  TApagarAoSair precos{Local("table_prices.csv")};
  Apagar(precos.Arquivo);
  try {
    TArquivoOlmira csv;
    csv.Linha("id_remoto_tabela|nome_da_tabela|id_remoto_produto|valor|valor_desconto|");
    for (const TProduto* p : produtos) {
      const std::string tabela = std::to_string(p->TabelaDePreco), ref = CampoOlmira(p->ProRef);
      csv.Linha(tabela + "|PROTAB" + tabela + "|" + ref + "|" + DecimalOlmira(p->Preco) + "|0|");
      csv.Linha("6|PROTAB6|" + ref + "|" + DecimalOlmira(p->PROTAB6) + "|0|");
    }
    csv.Gravar(precos.Arquivo);
    UpLoad(precos.Arquivo, Remoto("/importer/table_prices/"), pIDTarefa);
  } catch (const std::exception& e) {
    Log(false, pIDTarefa,
        std::string("Erro ao enviar arquivo de tabela de preços ara SFTP ") + CR + e.what());
  }

  TList<TVORNFabricante> fabricantes;
  std::set<int32_t> codigos;
  for (const TProduto* p : produtos) {
    if (!p->Fabricante || !codigos.insert(p->Fabricante->FabCod).second) continue;
    auto f = std::make_unique<TVORNFabricante>();
    f->FABCOD = p->Fabricante->FabCod;
    f->FABNOME = p->Fabricante->FabNome;
    f->C1_LOJA_ID = p->Fabricante->C1_Loja_Id;
    fabricantes.push_back(std::move(f));
  }
  AtualizarFabricantes(fabricantes, pIDTarefa);
}

void TLvOlmira::AtualizarFabricantes(TList<TVORNFabricante>& pListaFabricantes, int pIDTarefa) {
  if (pListaFabricantes.empty()) return;
  TApagarAoSair marcas{Local("brands.csv")};
  TArquivoOlmira csv;
  csv.Linha("brand_id|description");
  std::set<int32_t> codigos;
  for (const auto& f : pListaFabricantes)
    if (codigos.insert(f->FABCOD).second)
      csv.Linha(std::to_string(f->FABCOD) + "|" + CampoOlmira(f->FABNOME));
  csv.Gravar(marcas.Arquivo);
  UpLoad(marcas.Arquivo, Remoto("/importer/brands/"), pIDTarefa);
}
