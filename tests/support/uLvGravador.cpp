/*
 * Records every connector call into a shared TRoteiroLoja and answers as that script says. Each
 * list method goes through GravarLista, which uses the ChaveDe overloads to get a key and a
 * change-queue row for each entry, appends one TChamadaLoja under the script's mutex, and only
 * then throws the method's scripted failure, if there is one. So a call that fails is still
 * recorded. Scalar calls take the same path through GravarEscalares. The getters also record and
 * may throw; after that they return null, an empty list or the list the script builds.
 */
#include "support/uLvGravador.h"

#include <cctype>
#include <type_traits>

#include "common/uException.h"
#include "data/uCustomAttributes.h"
#include "model/uInventario.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "model/uUsuario.h"
#include "model/uVORNCarteira.h"
#include "model/uVORNCliente.h"
#include "model/uVORNCondicaoPgto.h"
#include "model/uVORNDupRec.h"
#include "model/uVORNFabricante.h"
#include "model/uVORNNotaFi.h"
#include "model/uVORNSituacao.h"
#include "model/uVORNVendedor.h"
#include "model/uVORN_PEDSTLOG.h"

namespace {

// Compares case-insensitively, byte by byte; strings of different lengths never match, so
// "uploja_id" matches "UpLoja_Id" but "UpLoja_Id2" does not.
bool MesmoNome(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The key and the queue row of a mapped record, through its descriptor.
void ChaveDe(const TBaseData& pItem, std::string& pChave, int64_t& pUpLoja) {
  // Walks the descriptor's properties in order. The first key field with a getter gives the key;
  // later key fields are skipped because pChave is no longer empty. A property named UpLoja_Id in
  // any case gives the queue row. A record with neither leaves the caller's "" and 0.
  for (const TPropertyInfo& p : pItem.GetClassInfo().Properties) {
    if (!p.Get) continue;
    if (p.KeyField && pChave.empty()) pChave = p.Get(pItem).AsString();
    if (MesmoNome(p.Name, "UpLoja_Id")) pUpLoja = p.Get(pItem).AsInt64();
  }
}
// These overloads take the exact record types, so overload resolution prefers them to the
// descriptor-based one and reads the fields directly.
void ChaveDe(const TProduto& pItem, std::string& pChave, int64_t& pUpLoja) {
  pChave = std::to_string(pItem.ProCod);
  pUpLoja = pItem.uploja_id;
}
void ChaveDe(const TGrupo& pItem, std::string& pChave, int64_t& pUpLoja) {
  pChave = std::to_string(pItem.GruCod);
  pUpLoja = pItem.UpLoja_Id;
}
void ChaveDe(const TSubGrupo& pItem, std::string& pChave, int64_t& pUpLoja) {
  // A subgroup's key carries its group code when it has a group, e.g. group 4, subgroup 12 gives
  // "4:12"; without a group it is just "12".
  pChave =
      (pItem.Grupo ? std::to_string(pItem.Grupo->GruCod) + ":" : "") + std::to_string(pItem.SubCod);
  pUpLoja = pItem.UpLoja_Id;
}
// Users carry no queue row, so pUpLoja keeps the caller's 0.
void ChaveDe(const TUsuario& pItem, std::string& pChave, int64_t&) {
  pChave = std::to_string(pItem.ID);
}

}  // namespace

std::vector<TChamadaLoja> TRoteiroLoja::Copia() const {
  // Returns a copy made under the lock, so a test can read it while connectors keep appending.
  std::lock_guard lock(Mutex);
  return Chamadas;
}

std::vector<std::string> TRoteiroLoja::Metodos() const {
  std::vector<std::string> nomes;
  for (const TChamadaLoja& c : Copia()) nomes.push_back(c.Metodo);
  return nomes;
}

void TRoteiroLoja::Gravar(TChamadaLoja pChamada) {
  // Uses the same mutex as Copia, so a copy never sees a vector in the middle of an append.
  std::lock_guard lock(Mutex);
  Chamadas.push_back(std::move(pChamada));
}

TLvGravador::TLvGravador(std::shared_ptr<TRoteiroLoja> pRoteiro, int pIDLoja)
    : FRoteiro(std::move(pRoteiro)) {
  // Throws before registering, so a failed construction leaves LojasCriadas unchanged.
  if (!FRoteiro->FalhaAoCriar.empty()) throw Exception(FRoteiro->FalhaAoCriar);
  std::lock_guard lock(FRoteiro->Mutex);
  FRoteiro->LojasCriadas.push_back(pIDLoja);
}

void TLvGravador::FalharSePedido(const std::string& pMetodo) const {
  // Copies the message out and releases the lock before throwing, so the mutex is not held while
  // the exception propagates. Returns quietly when the method has no scripted failure.
  std::string mensagem;
  {
    std::lock_guard lock(FRoteiro->Mutex);
    const auto it = FRoteiro->Falhas.find(pMetodo);
    if (it == FRoteiro->Falhas.end()) return;
    mensagem = it->second;
  }
  throw Exception(mensagem);
}

template <class T>
void TLvGravador::GravarLista(const char* pMetodo, const TList<T>& pLista, int pIDTarefa) {
  // Chaves and UpLojaIds stay parallel to the list: a null entry still adds "" and 0, so index i
  // always describes entry i.
  TChamadaLoja chamada{pMetodo, pIDTarefa, {}, {}, {}};
  for (const auto& item : pLista) {
    std::string chave;
    int64_t upLoja = 0;
    if (item) ChaveDe(*item, chave, upLoja);
    chamada.Chaves.push_back(chave);
    chamada.UpLojaIds.push_back(upLoja);
  }
  // Records before the failure check, so a call that throws still shows up in Chamadas.
  FRoteiro->Gravar(std::move(chamada));
  FalharSePedido(pMetodo);
}

void TLvGravador::GravarEscalares(const char* pMetodo, std::vector<std::string> pArgumentos) {
  // Scalar calls carry task id 0; their arguments are already text.
  FRoteiro->Gravar(TChamadaLoja{pMetodo, 0, std::move(pArgumentos), {}, {}});
  FalharSePedido(pMetodo);
}

// Stringizes the method name, so the recorded Metodo and the Falhas key are exactly the override's
// name as spelled.
#define VARNHOLT_GRAVA_LISTA(Metodo, Tipo)                       \
  void TLvGravador::Metodo(TList<Tipo>& pLista, int pIDTarefa) { \
    GravarLista(#Metodo, pLista, pIDTarefa);                     \
  }

VARNHOLT_GRAVA_LISTA(AtualizarEstoque, TProduto)
VARNHOLT_GRAVA_LISTA(AtualizarUsuario, TUsuario)
VARNHOLT_GRAVA_LISTA(AtualziarImagens, TProduto)
VARNHOLT_GRAVA_LISTA(AtualizarGrupos, TGrupo)
VARNHOLT_GRAVA_LISTA(AtualizarSubGrupos, TSubGrupo)
VARNHOLT_GRAVA_LISTA(AtualizarFabricantes, TVORNFabricante)
VARNHOLT_GRAVA_LISTA(AtualizarProdutos, TProduto)
VARNHOLT_GRAVA_LISTA(AtualizarClientes, TVORNCliente)
VARNHOLT_GRAVA_LISTA(AtualizarPedidos, TPedido)
VARNHOLT_GRAVA_LISTA(AtualizarCarteiras, TCarteira)
VARNHOLT_GRAVA_LISTA(AtualizarCondicaoPgto, TVORNCondicaoPgto)
VARNHOLT_GRAVA_LISTA(AutalizarVendedores, TVendedores)
VARNHOLT_GRAVA_LISTA(AtualizarSituacoes, TVORNSituacao)
VARNHOLT_GRAVA_LISTA(AtualizarLogsPedido, TPEDSTLOG)
VARNHOLT_GRAVA_LISTA(AtualizarNotas, TNotaFi)
VARNHOLT_GRAVA_LISTA(AtualizarContasAReceber, TDupRec)
VARNHOLT_GRAVA_LISTA(AtualizarContrasARceber_Por_Cliente, TVORNCliente)
VARNHOLT_GRAVA_LISTA(ConferirNotasFiscais, TNotaFi)
VARNHOLT_GRAVA_LISTA(AtualizarChaveAcesso, TNotaFi)

#undef VARNHOLT_GRAVA_LISTA

std::unique_ptr<TList<TPedido>> TLvGravador::getPedidos(int pIDTarefa) {
  FRoteiro->Gravar(TChamadaLoja{"getPedidos", pIDTarefa, {}, {}, {}});
  FalharSePedido("getPedidos");
  // Lista calls ListaPedidos at each call and copies its result; that builder must be set whenever
  // Lista is scripted.
  switch (FRoteiro->Pedidos) {
    case TResultadoLista::Nenhuma: return nullptr;
    case TResultadoLista::Vazia: return std::make_unique<TList<TPedido>>();
    case TResultadoLista::Lista: return std::make_unique<TList<TPedido>>(FRoteiro->ListaPedidos());
  }
  // Reached only for a value outside the three enumerators.
  return nullptr;
}

std::unique_ptr<TList<TInventario>> TLvGravador::getInventarios(int pIDTarefa) {
  FRoteiro->Gravar(TChamadaLoja{"getInventarios", pIDTarefa, {}, {}, {}});
  FalharSePedido("getInventarios");
  switch (FRoteiro->Inventarios) {
    case TResultadoLista::Nenhuma: return nullptr;
    case TResultadoLista::Vazia: return std::make_unique<TList<TInventario>>();
    case TResultadoLista::Lista:
      return std::make_unique<TList<TInventario>>(FRoteiro->ListaInventarios());
  }
  return nullptr;
}

void TLvGravador::MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                                      const std::string& Comentario) {
  GravarEscalares("MudarSituacaoPedido", {std::to_string(pNumSite), NovaSituacao, Comentario});
}

void TLvGravador::DeParaCliente(int pCliCod, const std::string& pCodigoNaLoja) {
  GravarEscalares("DeParaCliente", {std::to_string(pCliCod), pCodigoNaLoja});
}

void TLvGravador::ConfirmarRecebimento_do_Inventario(const std::string& DT_LOJA_ID, int DT_ID) {
  GravarEscalares("ConfirmarRecebimento_do_Inventario", {DT_LOJA_ID, std::to_string(DT_ID)});
}

TCriaLojaVirtual CriaGravador(std::shared_ptr<TRoteiroLoja> pRoteiro, int pIDLoja) {
  // The lambda captures the shared script, so every connector it builds records into the same
  // TRoteiroLoja; both connections go unused.
  return [pRoteiro, pIDLoja](TDBConnection&, TDBConnection&) -> ILojaVirtualPtr {
    return std::make_shared<TLvGravador>(pRoteiro, pIDLoja);
  };
}
