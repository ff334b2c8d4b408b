/*
 * Writes product collections and products into a second database opened from store 2's parameters,
 * sends product images over FTP, and sends users by an HTTP form post. The FTP and web settings
 * are read once, in the constructor, from the Quillon section of Connection.INI. Each collection
 * or product write runs in its own transaction through GravarLinhaFirma. The ERP queue is
 * acknowledged only after that transaction has returned, so a failed write leaves its rows for the
 * next run. A product is written only while its TPosseDoProduto is taken.
 */
#include "connectors/other/uLvQuillon.h"

#include <filesystem>
#include <optional>

#include "common/uException.h"
#include "common/uFtpClient.h"
#include "common/uFuncoes.h"
#include "common/uFuncoesUteis.h"
#include "common/uHttpClient.h"
#include "common/uIniFile.h"
#include "common/uMascaraSegredos.h"
#include "common/uUrl.h"
#include "common/uUtf8.h"
#include "common/uVariant.h"
#include "connectors/other/uConexaoFirma.h"
#include "data/uClientDataSet.h"
#include "data/uDBConnection.h"
#include "model/uEnvioEmCurso.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "model/uUsuario.h"

namespace {

constexpr const char* SECAO = "Quillon";
// Only these six keys are read from the section, and any other key there is ignored.
constexpr const char* CHAVES[] = {"FTP_HOST",     "FTP_PORT", "FTP_USER",
                                  "FTP_PASSWORD", "URL",      "TOKEN"};
constexpr const char* PASTA_IMAGENS = "/www/marvek/images/";
constexpr const char* CAMINHO_USUARIO = "/marvek/criaUser";
constexpr const char* AGENTE_USUARIO =
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0";

// A reference that could name a file outside the image folder, or no file at all.
bool ReferenciaValida(const std::string& pRef) {
  // For example "a/b", "a\b", "." and ".." are refused, as is any text with a control byte.
  // Anything else passes, and it becomes the upload's file name.
  if (pRef == "." || pRef == "..") return false;
  for (const char c : pRef) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

// Lower case with the accented letters too ("AÇÃO" gives "ação").
std::string Minusculas(const std::string& pTexto) {
  std::u32string s = Utf8ToCodePoints(pTexto);
  for (char32_t& c : s) c = LowerCaseCodePoint(c);
  return CodePointsToUtf8(s);
}

}  // namespace

// The app's connection is created in the initializer list, before the INI file is read, so a bad
// database parameter raises even when the INI file is complete.
TLvQuillon::TLvQuillon(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN)
    : FConnectionLojaVirtual(pConnectionLojaVirutal),
      FConnectionVORN(pConnectionVORN),
      FConnectionQuillon(CriarConexaoFirma(pConnectionLojaVirutal, 2)) {
  const TIniFile ini((std::filesystem::path(ProgramFolder()) / "Connection.INI").string());
  // Only non-empty values are stored, so Configuracao treats an empty INI value the same as a
  // missing one.
  for (const char* chave : CHAVES)
    if (std::string v = ini.ReadString(SECAO, chave); !v.empty()) FConfiguracoes[chave] = v;
  // Only the FTP password and the token are registered as secrets, and only when they are present.
  for (const char* segredo : {"FTP_PASSWORD", "TOKEN"})
    if (const auto it = FConfiguracoes.find(segredo); it != FConfiguracoes.end())
      RegistrarSegredo(it->second);
}

// The returned reference points into FConfiguracoes, which is written only in the constructor, so
// it stays valid for the connector's lifetime.
const std::string& TLvQuillon::Configuracao(const char* pChave) const {
  const auto it = FConfiguracoes.find(pChave);
  if (it == FConfiguracoes.end())
    throw Exception(std::string("Configuração ") + pChave +
                    " da loja Quillon ausente (Connection.INI, seção Quillon)");
  return it->second;
}

TLvQuillon::~TLvQuillon() = default;

void TLvQuillon::Log(int pIDTarefa, bool pOK, const std::string& pMensagem) {
  GravaLog(FConnectionLojaVirtual, pOK, pIDTarefa, MascararLimitado(pMensagem));
}

void TLvQuillon::GravarColecao(const TGrupo& pGrupo) {
  // The colecao row is selected by GruCod and filled by the lambda. The name is stored in lower
  // case and the active flag as 1 or 0.
  GravarLinhaFirma(*FConnectionQuillon, "Select * from colecao where id = :ID", "ID", pGrupo.GruCod,
                   "colecao", "id", [&](TClientDataSet& cds) {
                     cds.FieldByName("id").SetValue(pGrupo.GruCod);
                     cds.FieldByName("nome").SetValue(Minusculas(pGrupo.GruNome));
                     cds.FieldByName("ativo").SetValue(pGrupo.Ativo ? 1 : 0);
                   });
}

void TLvQuillon::AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) {
  for (const auto& g : pListaGrupos) {
    bool gravado = false;
    try {
      // Each group gets its own transaction, so a failed group does not undo the ones before it.
      RunInTransaction(*FConnectionQuillon, [&] { GravarColecao(*g); });
      gravado = true;
    } catch (const std::exception& e) {
      // Said, so the run does not pass for a success; the queue rows stay.
      Log(pIDTarefa, false,
          "Erro ao enviar coleção código " + std::to_string(g->GruCod) + " MSG: " + e.what());
    }
    // The acknowledgement is outside the try block, so an error in GrupoEnviado passes to the
    // caller and ends the loop over groups.
    if (gravado) GrupoEnviado(g->GruCod, FConnectionVORN, "", CodigoLoja, g->UpLoja_Id);
  }
}

void TLvQuillon::AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  EnviarProdutos(pListaProdutos, TEnvioDeProduto::Cadastro, pIDTarefa);
}

void TLvQuillon::EnviarProdutos(TList<TProduto>& pListaProdutos, TEnvioDeProduto pEnvio,
                                int pIDTarefa) {
  for (const auto& p : pListaProdutos) {
    const std::string codigo = std::to_string(p->ProCod);
    // Held until its acknowledgement committed: the other send leaves it meanwhile.
    std::optional<TPosseDoProduto> posse;
    bool gravado = false;
    try {
      // The hold is taken inside the try block, so an error while taking it is logged like a write
      // error.
      posse.emplace(*p);
      // A product another send is holding is skipped without a log line. Its queue rows stay,
      // because gravado is never set.
      if (!posse->Tomada()) continue;
      // 1.
      RunInTransaction(*FConnectionQuillon, [&] {
        const TGrupo semGrupo;
        // A product without a group is written with a default TGrupo as its collection, and that
        // group's GruCod becomes colecao_id.
        const TGrupo& grupo = p->Grupo ? *p->Grupo : semGrupo;
        GravarColecao(grupo);
        GravarLinhaFirma(*FConnectionQuillon, "SELECT * From produto Where id = :id", "id",
                         p->ProCod, "produto", "id", [&](TClientDataSet& cds) {
                           cds.FieldByName("id").SetValue(p->ProCod);
                           cds.FieldByName("nome").SetValue(p->ProNome);
                           // Negative availability is written as 0, for example -3 becomes 0.
                           cds.FieldByName("estoque").SetValue(p->ProDisp > 0 ? p->ProDisp : 0.0);
                           cds.FieldByName("ref").SetValue(p->ProRef);
                           cds.FieldByName("previsao").SetValue(p->PrevisaoDeEntrega);
                           cds.FieldByName("mensagem").SetValue(p->Mensagem);
                           cds.FieldByName("colecao_id").SetValue(grupo.GruCod);
                           // The product is active only when it is available and its collection is
                           // active, so deactivating a group turns off its products on their next
                           // send.
                           cds.FieldByName("ativo").SetValue(p->Disponivel && grupo.Ativo ? 1 : 0);
                         });
      });
      gravado = true;
    } catch (const std::exception& e) {
      // 2. The queue rows stay for the next run.
      Log(pIDTarefa, false, "Erro ao enviar produto código " + codigo + " MSG: " + e.what());
    }
    if (gravado) {
      const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
      // This runs outside the try block, so an acknowledgement error passes to the caller instead
      // of being logged as a product failure.
      ProdutoEnviado(pEnvio, p->ProCod, FConnectionVORN, "", CodigoLoja, p->uploja_id);
      Log(pIDTarefa, true, "Produto código " + codigo + " Enviado com sucesso!");
    }
  }
}

void TLvQuillon::AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  EnviarProdutos(pListaProdutos, TEnvioDeProduto::Estoque, pIDTarefa);
}

void TLvQuillon::AtualziarImagens(TList<TProduto>& pListaProdutos, int) {
  // 1.
  if (pListaProdutos.empty()) return;
  // 2.
  TFtpClient ftp;
  ftp.Host = Configuracao("FTP_HOST");
  // FTP_PORT is optional. When present it must be a whole number from 1 to 65535: "0", "70000" or
  // "21a" raise, and an absent key leaves the client's own port.
  if (const auto porta = FConfiguracoes.find("FTP_PORT"); porta != FConfiguracoes.end()) {
    const std::optional<int32_t> numero = InteiroSemBrancos(porta->second);
    if (!numero || *numero <= 0 || *numero > 65535)
      throw Exception("Configuração FTP_PORT da loja Quillon inválida: " + porta->second);
    ftp.Port = *numero;
  }
  ftp.Username = Configuracao("FTP_USER");
  ftp.Password = Configuracao("FTP_PASSWORD");
  ftp.Passive = true;
  try {
    ftp.Connect();
  } catch (const std::exception& e) {
    // The detailed connection error goes only to the debug text, after masking, and the raised
    // message stays generic.
    DebugTXT(MascararSegredos(std::string("Erro ao conectar na FTP: ") + e.what()));
    throw Exception("Erro ao conectar na FTP");
  }
  ftp.ChangeDir(PASTA_IMAGENS);
  // 3. A reference is a file name here: one that leaves the folder fails before its images.
  for (const auto& p : pListaProdutos) {
    // References are checked one product at a time, so the images of earlier products are already
    // uploaded when a later reference raises.
    if (!ReferenciaValida(p->ProRef))
      throw Exception("Referência " + p->ProRef + " não pode ser usada como nome de arquivo");
    for (const TMemoryStream& imagem : p->Imagens)
      ftp.PutStream(std::string(imagem.Bytes.begin(), imagem.Bytes.end()), p->ProRef + ".jpg");
  }
  // 4.
  ftp.Disconnect();
}

void TLvQuillon::AtualizarUsuario(TList<TUsuario>& pListaUsuario, int pIDTarefa) {
  // An empty list returns before TOKEN and URL are required. With users to send, a missing TOKEN
  // or URL raises before the first post.
  if (pListaUsuario.empty()) return;
  const std::string token = Configuracao("TOKEN");
  // The token travels URL-encoded in the query string, and the same address is used for every
  // user.
  const std::string endereco =
      Configuracao("URL") + CAMINHO_USUARIO + "?token=" + CodificarSegmentoUrl(token);
  const std::unique_ptr<THttpClient> http = Create_IdHTTP();
  http->SetUserAgent(AGENTE_USUARIO);
  for (const auto& u : pListaUsuario) {
    // 1. The password is the customer's code, how the app's users sign in.
    const std::string corpo = "username=" + CodificarSegmentoUrl(u->Login) +
                              "&password=" + CodificarSegmentoUrl(u->Senha) +
                              "&uf=" + CodificarSegmentoUrl(u->UF);
    try {
      http->Post(endereco, corpo, "application/x-www-form-urlencoded");
    } catch (const std::exception& e) {
      // 3.
      Log(pIDTarefa, false,
          "Usuário " + u->Nome + " não pode ser atualizado porque retornou o seguinte erro: " +
              MascararSegredos(e.what(), {token, u->Senha}));
      continue;
    }
    // 2.
    Log(pIDTarefa, true, "Usuário " + u->Nome + " atualizado com sucesso!");
    // The acknowledgement follows only a post that did not raise. Because it is outside the try
    // block, an error here stops the remaining users.
    UsuarioEnviado(u->ID, FConnectionVORN, CodigoLoja, u->LinhasDaFila);
  }
}

std::unique_ptr<TList<TPedido>> TLvQuillon::getPedidos(int) {
  throw Exception("Função ainda não implementada no servidor!");
}

void TLvQuillon::MudarSituacaoPedido(int64_t, const std::string&, const std::string&) {
  throw Exception("Função não implementada para esta Loja");
}

void TLvQuillon::AtualizarPedidos(TList<TPedido>&, int) {}

void TLvQuillon::AtualizarClientes(TList<TVORNCliente>&, int) {
  throw Exception("não implementado");
}

void TLvQuillon::AtualizarFabricantes(TList<TVORNFabricante>&, int) {
  throw Exception("Função não implementada para esta loja");
}

void TLvQuillon::AtualizarSubGrupos(TList<TSubGrupo>&, int) {
  throw Exception("Função não implementada para esta loja");
}
