/*
 * Collects JPEG pictures from the PATH folder set for operation 4 and pairs each with the product
 * whose reference is its file name without extension. The constructor reads and checks the
 * parameters. GetImagensProduto lists the files, skips those under OK or ERRO, logs and skips
 * those MotivoParaIgnorar rejects, and moves unmatched or overlong names to ERRO. It keeps the
 * names it read in FLidos, and ConcluirEnvio moves those to OK. ConcluirEnvio belongs after the
 * list it follows, since each new list clears FLidos.
 */
#include "operations/uOpEnviaImagens.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uUtf8.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "model/uFuncoesERP.h"

namespace {

namespace fs = std::filesystem;

// Counted in code points, not bytes.
constexpr size_t TamanhoMaximoReferencia = 16;

// Moves a picture into pDestino under its own name, replacing a file of that name; on a
// failure the picture stays where it was.
void Mover(const fs::path& pArquivo, const fs::path& pDestino) {
  std::error_code ec;
  fs::create_directories(pDestino, ec);
  const fs::path alvo = pDestino / pArquivo.filename();
  fs::rename(pArquivo, alvo, ec);
  if (!ec) return;
  // Another file system: copy, and delete the source only when the copy is complete.
  if (fs::copy_file(pArquivo, alvo, fs::copy_options::overwrite_existing, ec) && !ec)
    fs::remove(pArquivo, ec);
}

// Compares the parent's path components with the folder's from the start. The result is true when
// the folder's components are a prefix, so a file in a subfolder of OK counts too. Empty
// components are skipped, so a trailing separator on the folder makes no difference.
bool DentroDe(const fs::path& pArquivo, const fs::path& pPasta) {
  const fs::path pai = pArquivo.parent_path();
  auto it = pai.begin();
  for (const auto& parte : pPasta) {
    if (parte.empty()) continue;
    if (it == pai.end() || *it != parte) return false;
    ++it;
  }
  return true;
}

}  // namespace

TOPEnviaImagens::TOPEnviaImagens(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
    : TOperacao(&pConnectionVORN, &pConnectionLoja) {
  const TParametrosOperacao p = TParametrosOperacao::Ler(pConnectionLoja, 4);
  FOrigemIMG = p.Texto("ORIGEM_IMG");
  FPath = ComSeparadorFinal(p.Texto("PATH"));
  if (!FPath.empty() && !fs::is_directory(FPath))
    throw Exception("A pasta " + FPath + " não localizada!");
  if (FOrigemIMG.empty()) throw Exception("Preencha o parametro Origem_img nos parametros");
  if (FOrigemIMG == "PATH" && FPath.empty())
    throw Exception("Preencha o parametro PATH nos parametros");
}

TList<TProduto> TOPEnviaImagens::GetImagensProduto() {
  TList<TProduto> lista;
  // Cleared first, so ConcluirEnvio never moves the pictures of an earlier list.
  FLidos.clear();
  // Any origin other than "PATH" yields an empty list and touches no file.
  if (FOrigemIMG != "PATH") return lista;

  const fs::path pasta(FPath);
  const fs::path ok = pasta / "OK";
  const fs::path erro = pasta / "ERRO";
  std::vector<std::string> arquivos;
  ListarArquivos(FPath, "*.JPG", arquivos, true, true);
  std::error_code ec;
  // The folder's real path is what MotivoParaIgnorar checks files against. A failure only leaves
  // it empty in ec.
  const fs::path pastaReal = fs::canonical(pasta, ec);

  for (const std::string& nome : arquivos) {
    const fs::path arquivo(nome);
    if (DentroDe(arquivo, ok) || DentroDe(arquivo, erro)) continue;
    if (const std::string motivo = MotivoParaIgnorar(nome, pastaReal, FPath); !motivo.empty()) {
      GravaLog(*FConnecitonLoja, false, FIDTarefa, motivo);
      continue;
    }
    if (!fs::is_regular_file(arquivo)) continue;
    const std::u32string nomeArquivo = Utf8ToCodePoints(arquivo.filename().string());
    // The last four code points are dropped as the extension: "12345.JPG" gives "12345", and a
    // name of four or fewer code points gives an empty reference.
    const std::u32string referencia =
        nomeArquivo.size() > 4 ? nomeArquivo.substr(0, nomeArquivo.size() - 4) : U"";
    // A 17-code-point reference goes to ERRO without any query.
    if (referencia.size() > TamanhoMaximoReferencia) {
      Mover(arquivo, erro);
      continue;
    }
    ICommandPtr cmd = FConnectionVORN->CreateCommand();
    cmd->SetCommandText("Select ProCod, ProRef, ProNome, ProAbrev From CadPro where ProRef = :REF");
    cmd->SetParam("REF", CodePointsToUtf8(referencia));
    const TDataPacket rows = cmd->ExecuteReader();
    // When several products share the reference, only the first row returned is used.
    if (rows.RecordCount() == 0) {
      Mover(arquivo, erro);
      continue;
    }
    std::ifstream in(arquivo, std::ios::binary);
    TMemoryStream imagem;
    imagem.Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that fails to read is neither listed nor kept in FLidos, so it stays in the folder.
    if (!in.good() && !in.eof()) continue;  // unreadable now: left for the next run
    auto produto = std::make_unique<TProduto>();
    produto->SetProRef(rows.Value(0, "PROREF").AsString());
    produto->SetProCod(rows.Value(0, "PROCOD").AsInteger());
    produto->SetProNome(rows.Value(0, "PRONOME").AsString());
    produto->SetProAbrev(rows.Value(0, "PROABREV").AsString());
    produto->Imagens.push_back(std::move(imagem));
    lista.push_back(std::move(produto));
    FLidos.push_back(nome);
  }
  return lista;
}

void TOPEnviaImagens::ConcluirEnvio() {
  const fs::path ok = fs::path(FPath) / "OK";
  // Moves each file by the path it was listed under. A move that fails leaves the file in place,
  // and the next run offers it again.
  for (const std::string& nome : FLidos) Mover(nome, ok);
  FLidos.clear();
}
