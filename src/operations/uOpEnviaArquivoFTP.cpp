/*
 * Uploads listed PDF files from a local folder to an FTP folder. The constructor reads operation
 * 7's parameters and refuses a source path that is not a directory. It also refuses any empty
 * parameter, naming all the empty ones in a single error. Executar scans the folder and keeps the
 * files whose upper-cased name is on the list, dropping the ones MotivoParaIgnorar rejects and any
 * that are not regular files. It sends one file per name and deletes each file locally only after
 * its Put returns.
 */
#include "operations/uOpEnviaArquivoFTP.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <set>
#include <vector>

#include "common/uException.h"
#include "common/uFtpClient.h"
#include "common/uFuncoesUteis.h"
#include "common/uMascaraSegredos.h"
#include "common/uTextoAscii.h"
#include "model/uFuncoesERP.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* ListaDeEnvio[] = {
    "AC.PDF", "AL.PDF", "AM.PDF", "AP.PDF", "BA.PDF",     "CE.PDF",     "DF.PDF",      "ES.PDF",
    "EX.PDF", "GO.PDF", "MA.PDF", "MG.PDF", "MS.PDF",     "MT.PDF",     "PA.PDF",      "PB.PDF",
    "PE.PDF", "PI.PDF", "PR.PDF", "RJ.PDF", "RN.PDF",     "RO.PDF",     "RR.PDF",      "RS.PDF",
    "SC.PDF", "SE.PDF", "SP.PDF", "TO.PDF", "MARVEK.PDF", "PELVRA.PDF", "MONTAVIS.PDF"};

// An exact, case-sensitive match, so callers must upper-case first: "sp.pdf" matches only as
// "SP.PDF".
bool NaLista(const std::string& pNomeMaiusculo) {
  return std::any_of(std::begin(ListaDeEnvio), std::end(ListaDeEnvio),
                     [&](const char* n) { return pNomeMaiusculo == n; });
}

// A value outside 1 to 65535, or text that InteiroSemBrancos does not read as a number, raises.
int Porta(const std::string& pPorta) {
  const std::optional<int32_t> porta = InteiroSemBrancos(pPorta);
  if (!porta || *porta <= 0 || *porta > 65535)
    throw Exception("'" + pPorta + "' não é uma porta de FTP válida");
  return *porta;
}

}  // namespace

TOpEnviaArquivoFTP::TOpEnviaArquivoFTP(TDBConnection& pConnectionLoja)
    : TOperacao(nullptr, &pConnectionLoja) {
  const TParametrosOperacao p = TParametrosOperacao::Ler(pConnectionLoja, 7);
  FFtp = p.Texto("FTP");
  FUsuario = p.Texto("USUARIO");
  FSenha = p.Texto("SENHA");
  RegistrarSegredo(FSenha);
  FPorta = p.Texto("PORTA");
  FPasta_Origem = ComSeparadorFinal(p.Texto("PASTA_ORIGEM"));
  FPasta_Destino = ComSeparadorFinal(p.Texto("PASTA_DESTINO"));
  // Only a non-empty path is checked here. An empty one is reported below together with the other
  // empty parameters.
  if (!FPasta_Origem.empty() && !fs::is_directory(FPasta_Origem))
    throw Exception("A pasta " + FPasta_Origem + " não localizada!");
  // Each empty parameter is appended after CR, so one exception lists all of them at once.
  std::string faltando;
  for (const auto& [nome, valor] :
       {std::pair{"FTP", &FFtp}, std::pair{"USUARIO", &FUsuario}, std::pair{"SENHA", &FSenha},
        std::pair{"PORTA", &FPorta}, std::pair{"PASTA_ORIGEM", &FPasta_Origem},
        std::pair{"PASTA_DESTINO", &FPasta_Destino}})
    if (valor->empty()) faltando += std::string(CR) + nome;
  if (!faltando.empty())
    throw Exception("Erro, por favor verifique os parãmetros abaixo" + faltando);
}

void TOpEnviaArquivoFTP::Executar(int pIDTarefa) {
  TDBConnection& loja = *FConnecitonLoja;
  std::vector<std::string> arquivos;
  ListarArquivos(FPasta_Origem, "*.pdf", arquivos, true, true);

  // One file per remote name in a run: a second SP.PDF of another subfolder would replace
  // the first on the server while both were deleted here. It waits for the next run.
  std::vector<std::string> enviar;
  std::set<std::string> nomes;
  std::vector<std::string> adiados, ignorados;
  std::error_code ec;
  // The error_code overload does not throw. If the folder cannot be resolved, ec is set and
  // pastaReal is an empty path, which is then passed to MotivoParaIgnorar.
  const fs::path pastaReal = fs::canonical(FPasta_Origem, ec);
  for (const std::string& arquivo : arquivos) {
    const std::string nome = UpperAscii(fs::path(arquivo).filename().string());
    if (!NaLista(nome)) continue;
    if (std::string motivo = MotivoParaIgnorar(arquivo, pastaReal, FPasta_Origem);
        !motivo.empty()) {
      ignorados.push_back(std::move(motivo));
      continue;
    }
    // Directories and other non-regular entries whose name ends in .pdf are skipped without a log
    // line.
    if (!fs::is_regular_file(arquivo)) continue;
    // The first file of each upper-cased name is sent. For example, with A/SP.PDF and then
    // B/sp.pdf, B/sp.pdf goes to adiados and is logged as waiting.
    if (nomes.insert(nome).second)
      enviar.push_back(arquivo);
    else
      adiados.push_back(arquivo);
  }

  GravaLog(loja, true, pIDTarefa, std::to_string(enviar.size()) + " Arquivos para enviar");
  for (const std::string& motivo : ignorados) GravaLog(loja, false, pIDTarefa, motivo);
  for (const std::string& arquivo : adiados)
    GravaLog(loja, true, pIDTarefa,
             "Arquivo " + arquivo +
                 " fica para a próxima execução: outro arquivo de mesmo nome "
                 "é enviado nesta");
  // Returns after the count is logged but before any connection, so an invalid port raises only on
  // a run that has files to send.
  if (enviar.empty()) return;

  TFtpClient ftp;
  ftp.Host = FFtp;
  ftp.Port = Porta(FPorta);
  ftp.Username = FUsuario;
  ftp.Password = FSenha;
  ftp.Passive = true;
  GravaLog(loja, true, pIDTarefa, "Conectando no FTP...");
  ftp.Connect();
  GravaLog(loja, true, pIDTarefa, "Conectado");
  ftp.ChangeDir(FPasta_Destino);
  for (const std::string& arquivo : enviar) {
    GravaLog(loja, true, pIDTarefa, "Enviando o arquivo " + arquivo);
    // The remote name is lower-cased, so SP.PDF is stored as sp.pdf.
    ftp.Put(arquivo, LowerAscii(fs::path(arquivo).filename().string()));
    GravaLog(loja, true, pIDTarefa, "Arquivo " + arquivo + " enviado com sucesso");
    // The file is deleted only after Put returns. If Put throws, this file and the ones after it
    // stay in place, and the loop never reaches Disconnect.
    fs::remove(arquivo);
  }
  ftp.Disconnect();
}
