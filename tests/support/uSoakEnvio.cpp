/*
 * Runs a long stress test of the program's send tasks and returns what it found in a
 * TResultadoSoak. Two simulated stores (13 and 14) inject random delays, HTTP 500s and dropped
 * connections. Meanwhile ERP worker threads change the products and groups, and triggers fill the
 * ERP's queue table. The program runs as separate processes started at random, about a third of
 * them killed with SIGKILL. After a timed faulty phase the ERP stops, runs still under way finish
 * or are killed, faults are switched off, and each task runs once cleanly. The checks then compare
 * each store with the ERP, the leftover queue, the tasks' success log lines against the answers
 * the stores actually gave, and store 14's requests against its published routes.
 */
#include "uSoakEnvio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include <firebird/Interface.h>

#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uJsonUtil.h"
#include "support/uProcessoTeste.h"
#include "support/uTestDatabase.h"
#include "uContratoMagento2.h"
#include "uPlataformaSimulada.h"

namespace {

using namespace std::chrono_literals;
using TRelogio = std::chrono::steady_clock;

// Store ids. They are used in the integration tables' IDLOJA, PRODUTO_LOJA.AQ_AK_ID and
// UP_LOJA_VIRTUAL.AN_AK_ID.
constexpr int LOJA_TRAY = 13;
constexpr int LOJA_MAGENTO = 14;
// The tasks: the product and the stock send of each store, and store 13's groups (the ERP
// keeps one store id per group, so one store's categories).
struct TTarefaSoak {
  // Operacao is written to TAREFA.IDOPERACAO. Cadastro says whether ConferirSucessos counts this
  // task's success lines against the store's full writes (true) or its stock writes (false).
  int Id, Operacao, Loja;
  bool Cadastro;
};
// PrepararIntegracao writes these rows into TAREFA. The clean phase runs them in this order, so
// product sends (1, 3) come before their stock sends (2, 4).
constexpr TTarefaSoak TAREFAS[] = {
    {1, 9, LOJA_TRAY, true},     {2, 1, LOJA_TRAY, false}, {3, 9, LOJA_MAGENTO, true},
    {4, 1, LOJA_MAGENTO, false}, {5, 5, LOJA_TRAY, true},
};
// The bearer token each store hands out at login and then requires on every other request.
constexpr const char* TOKEN_TRAY = "soak-token-13";
constexpr const char* TOKEN_MAGENTO = "soak-token-14";
// The prefix of store 14's product routes. Its contract check strips "/rest/default" as the base.
constexpr const char* PREFIXO_MAGENTO = "/rest/default/V1/";

// Gives the product's PROREF in the ERP, e.g. 42 gives "SK000042". The store, the log lines and
// the checks all match a product by this string.
std::string Referencia(int pProCod) {
  char b[16];
  std::snprintf(b, sizeof b, "SK%06d", pProCod);
  return b;
}
// A group's name: its reference on the store, which keeps no key of a category's own.
std::string NomeDoGrupo(int pGruCod) {
  // For example, group 2 gives "GR000002". The store answers a category write under this name, so
  // task 5's success lines are matched by it.
  char b[16];
  std::snprintf(b, sizeof b, "GR%06d", pGruCod);
  return b;
}
// The reference a log line names (a product's or a group's), "" when none.
std::string ReferenciaNaLinha(const std::string& pLinha) {
  // The pattern is compiled once. The first match wins, so a line naming both SK000042 and
  // GR000007 gives SK000042.
  static const std::regex ref("(SK|GR)[0-9]{6}");
  std::smatch m;
  return std::regex_search(pLinha, m, ref) ? m.str() : "";
}

// A seeded generator: one seed always yields the same sequence of draws. It has no lock of its
// own, so each worker thread makes its own, and TLojaSoak draws only under its mutex.
class TSorte {
public:
  explicit TSorte(uint64_t pSemente) : FGerador(pSemente) {}
  // Both bounds are included: Entre(10, 50) can return 10 and 50.
  int Entre(int pMin, int pMax) { return std::uniform_int_distribution<int>(pMin, pMax)(FGerador); }
  // True with probability pPorMil / 1000.
  bool PorMil(int pPorMil) { return Entre(0, 999) < pPorMil; }

private:
  std::mt19937_64 FGerador;
};

// --- the stores --------------------------------------------------------------------------

// One store as its platform keeps it: products made by its creating request, updated by the
// others, found by the lookups, and the successful answers it gave per reference and kind
// (the full product body or the stock body). With faults on, every request waits 10-50 ms,
// 2 % fail with a 500, 1 % lose the connection before acting and 0.5 % after, and a full
// product body takes 100-400 ms more, so product runs are long.
class TLojaSoak {
public:
  // Id comes from FProximoId. Ref is the reference (store 13) or SKU (store 14) that the product
  // was written with.
  struct TItem {
    int64_t Id = 0;
    std::string Ref;
    double Preco = 0, Estoque = 0;
  };

  // Compression is turned off, and every route goes to Atender, which dispatches to Tray or
  // Magento by FLoja.
  TLojaSoak(int pLoja, uint64_t pSemente) : FLoja(pLoja), FSorte(pSemente) {
    FPlataforma.SetCompressao(false);
    FPlataforma.RotaPadrao([this](const TRequisicaoRecebida& r) { return Atender(r); });
  }

  // This address is what PrepararIntegracao stores as the store's URL parameter.
  std::string Endereco() const {
    std::string e = FPlataforma.Endereco();
    e.pop_back();  // each connector adds the final "/"
    return e;
  }
  // An atomic flag, read in Atender under the lock. With it off, no request waits or fails.
  void Falhas(bool pLigadas) { FFalhas = pLigadas; }
  // The requests recorded so far checked against the shop's published routes (store 14),
  // then dropped, so a long run stays small.
  void Esquecer() {
    // Only store 14 is checked against a contract. The first 10 violations are kept over the whole
    // run, while later ones are only counted by the store.
    if (FLoja == LOJA_MAGENTO)
      for (const std::string& v :
           FContrato.Violacoes(FPlataforma.Requisicoes(), "/rest/default", TOKEN_MAGENTO))
        if (FForaDoContrato.size() < 10) FForaDoContrato.push_back(v);
    // Both stores drop their recorded requests here, so each request of store 14 is checked
    // exactly once, by the next Esquecer.
    FPlataforma.LimparRequisicoes();
  }
  // The requests that broke the shop's contract, at most 10.
  const std::vector<std::string>& ForaDoContrato() const { return FForaDoContrato; }

  // Returns a copy taken under the lock, ordered by id. Callers can read it while the server keeps
  // answering.
  std::vector<TItem> Itens() const {
    std::lock_guard lock(FMutex);
    std::vector<TItem> r;
    for (const auto& [id, item] : FItens) r.push_back(item);
    return r;
  }
  // The categories made (Tray REST), by id: their names.
  std::map<int64_t, std::string> Categorias() const {
    std::lock_guard lock(FMutex);
    return FCategorias;
  }
  // A category a person makes on the store by hand; its id.
  int64_t CriarCategoria(const std::string& pNome) {
    std::lock_guard lock(FMutex);
    FCategorias[++FProximoId] = pNome;
    return FProximoId;
  }
  // How many writes for this reference and kind the store both applied and answered. It is 0 when
  // there were none.
  int Respostas(const std::string& pRef, bool pCadastro) const {
    std::lock_guard lock(FMutex);
    const auto it = FRespostas.find({pRef, pCadastro});
    return it == FRespostas.end() ? 0 : it->second;
  }
  // These four counters are atomic and are read without the lock.
  int64_t Requisicoes() const { return FRequisicoes; }
  int64_t PerdidasAntes() const { return FPerdidasAntes; }
  int64_t PerdidasDepois() const { return FPerdidasDepois; }
  int64_t Recusas() const { return FRecusas; }

private:
  // Filled by Tray or Magento to tell Atender what was written. Cadastro means the body carried a
  // reference, SKU or category name, which marks a full write.
  struct TEscrita {
    std::string Ref;
    bool Cadastro = false;
    // Set only on the success paths. A 404 or 400 leaves it false, so that answer never counts in
    // FRespostas.
    bool Feita = false;  // a write that the store took
  };

  // The draws happen under the lock, because the server can call this from several threads at
  // once. The sleeps happen outside it.
  TRespostaPlataforma Atender(const TRequisicaoRecebida& r) {
    ++FRequisicoes;
    int atraso = 0, lento = 0, falha = 0;
    {
      std::lock_guard lock(FMutex);
      if (FFalhas) {
        atraso = FSorte.Entre(10, 50);
        lento = FSorte.Entre(100, 400);
        const int sorteio = FSorte.Entre(0, 999);
        // A draw of 0-19 gives 1 (a 500), 20-29 gives 2 (dropped before acting), 30-34 gives 3
        // (dropped after acting), and the rest succeed. For example, 25 gives 2.
        falha = sorteio < 20 ? 1 : sorteio < 30 ? 2 : sorteio < 35 ? 3 : 0;
      }
    }
    // The wait is outside the lock, so concurrent requests wait in parallel. With faults off
    // atraso stays 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(atraso));
    // Fails before anything is applied, so the store is unchanged.
    if (falha == 1) {
      ++FRecusas;
      return TRespostaPlataforma::Erro500();
    }
    // The connection closes before the request is handled. Nothing was written.
    if (falha == 2) {
      ++FPerdidasAntes;
      return TRespostaPlataforma::ConexaoFechada();
    }
    TEscrita escrita;
    TRespostaPlataforma resposta;
    {
      std::lock_guard lock(FMutex);
      // The store's state changes only here, under the lock, so concurrent writes apply one at a
      // time.
      resposta = FLoja == LOJA_TRAY ? Tray(r, escrita) : Magento(r, escrita);
    }
    // The slow part applies only to full writes and comes after the change is applied. A client
    // that gives up during it leaves the write done.
    if (escrita.Cadastro) std::this_thread::sleep_for(std::chrono::milliseconds(lento));
    // The store keeps the write but the client gets no answer. Because FRespostas is not
    // incremented, success lines for it exceed the answers.
    if (falha == 3) {
      ++FPerdidasDepois;
      return TRespostaPlataforma::ConexaoFechada();
    }
    // Counted only when an answer with the write actually goes out.
    if (escrita.Feita) {
      std::lock_guard lock(FMutex);
      ++FRespostas[{escrita.Ref, escrita.Cadastro}];
    }
    return resposta;
  }

  // Returns null for a non-object, which includes a body that failed to parse, and for a missing
  // member.
  static const TJSONValue* Membro(const TJSONValue& pObjeto, const char* pNome) {
    if (!pObjeto.is_object()) return nullptr;
    const auto it = pObjeto.find(pNome);
    return it == pObjeto.end() ? nullptr : &*it;
  }
  // Accepts numbers and numeric strings. For example "12.5" gives 12.5, while "abc" makes stod
  // throw and gives nullopt.
  static std::optional<double> Numero(const TJSONValue* pValor) {
    if (pValor && pValor->is_number()) return pValor->get<double>();
    if (pValor && pValor->is_string()) try {
        return std::stod(pValor->get<std::string>());
      } catch (const std::exception&) {
      }
    return std::nullopt;
  }
  // A linear scan in id order that returns the first match. The caller holds FMutex.
  TItem* PorRef(const std::string& pRef) {
    for (auto& [id, item] : FItens)
      if (item.Ref == pRef) return &item;
    return nullptr;
  }

  // Tray REST: POST products/ creates (every time: the platform keeps no reference unique),
  // PUT products/:id updates, GET products?reference= lists.
  TRespostaPlataforma Tray(const TRequisicaoRecebida& r, TEscrita& pEscrita) {
    // Copies the HTTP status into the body's "code" member.
    const auto json = [](int pCodigo, TJSONValue pCorpo) {
      pCorpo["code"] = pCodigo;
      return TRespostaPlataforma::Json(TJsonUtil::ToText(pCorpo), pCodigo);
    };
    // Login needs no token and returns the fixed one.
    if (r.Metodo == "POST" && r.Caminho == "/auth")
      return json(
          200,
          {{"message", "Ok"}, {"access_token", TOKEN_TRAY}, {"refresh_token", "soak-refresh"}});
    // Every other route requires the token in the access_token query parameter.
    const auto token = r.Parametros.find("access_token");
    if (token == r.Parametros.end() || token->second != TOKEN_TRAY)
      return json(401, {{"message", "Unauthorized"}});
    // Index 9 is the length of "/products". "/products" and "/products/" both list, but
    // "/products/5" does not, since '5' is found past index 9.
    if (r.Metodo == "GET" && r.Caminho.rfind("/products", 0) == 0 &&
        r.Caminho.find_first_not_of('/', 9) == std::string::npos) {
      // Without a reference parameter every item is listed. With one, the listing can hold several
      // items, because POST creates duplicates.
      const auto ref = r.Parametros.find("reference");
      TJSONValue produtos = TJSONValue::array();
      for (const auto& [id, item] : FItens)
        if (ref == r.Parametros.end() || item.Ref == ref->second)
          produtos.push_back({{"Product",
                               {{"id", std::to_string(id)},
                                {"reference", item.Ref},
                                {"price", item.Preco},
                                {"stock", item.Estoque}}}});
      // A listing carries no "code".
      const size_t total = produtos.size();
      // The paging block is fixed at page 1, whatever the count.
      return TRespostaPlataforma::Json(TJsonUtil::ToText(TJSONValue{
          {"paging",
           {{"total", total}, {"page", 1}, {"offset", 0}, {"limit", 50}, {"maxLimit", 50}}},
          {"Products", std::move(produtos)}}));
    }
    // Parsing does not throw. A bad body yields a discarded value, which Membro treats as not an
    // object, so the request gets a 400.
    const TJSONValue corpo = TJSONValue::parse(r.Corpo, nullptr, false);
    // Categories: POST categories/ creates (names repeat freely), PUT categories/:id saves.
    if (const TJSONValue* categoria = Membro(corpo, "Category")) {
      const TJSONValue* nome = Membro(*categoria, "name");
      if (!nome || !nome->is_string()) return json(400, {{"message", "Bad Request"}});
      pEscrita.Cadastro = true;
      pEscrita.Ref = nome->get<std::string>();
      // Only the exact path "/categories/" creates. Every POST adds a new category, even with a
      // name already used.
      if (r.Metodo == "POST" && r.Caminho == "/categories/") {
        FCategorias[++FProximoId] = pEscrita.Ref;
        pEscrita.Feita = true;
        return json(201, {{"message", "Created"}, {"id", std::to_string(FProximoId)}});
      }
      if (r.Metodo == "PUT" && r.Caminho.rfind("/categories/", 0) == 0) {
        // The id is whatever follows "/categories/". It must be non-empty and all digits, or the
        // answer is 404; for example "/categories/1005" selects 1005.
        const std::string id = r.Caminho.substr(12);
        const auto it = id.find_first_not_of("0123456789") == std::string::npos && !id.empty()
                            ? FCategorias.find(std::stoll(id))
                            : FCategorias.end();
        if (it == FCategorias.end()) return json(404, {{"message", "Not Found"}});
        it->second = pEscrita.Ref;
        pEscrita.Feita = true;
        return json(200, {{"message", "Saved"}, {"id", id}});
      }
      return json(404, {{"message", "Not Found"}});
    }
    // A body with neither "Category" nor "Product" gets a 400 and marks no write.
    const TJSONValue* produto = Membro(corpo, "Product");
    if (!produto) return json(400, {{"message", "Bad Request"}});
    const TJSONValue* ref = Membro(*produto, "reference");
    // A body without "reference" counts as a stock write, keyed by the item's existing reference
    // through aplicar.
    pEscrita.Cadastro = ref != nullptr;
    // Only the members present change. The reference is replaced only when it is a string, and the
    // recorded reference is the item's after the update.
    const auto aplicar = [&](TItem& pItem) {
      if (ref && ref->is_string()) pItem.Ref = ref->get<std::string>();
      if (const auto v = Numero(Membro(*produto, "price"))) pItem.Preco = *v;
      if (const auto v = Numero(Membro(*produto, "stock"))) pItem.Estoque = *v;
      pEscrita.Ref = pItem.Ref;
      pEscrita.Feita = true;
    };
    // Every POST makes a new item, so a resend after a lost answer leaves two items with one
    // reference.
    if (r.Metodo == "POST" && r.Caminho == "/products/") {
      TItem& item = FItens[++FProximoId];
      item.Id = FProximoId;
      aplicar(item);
      return json(201, {{"message", "Created"}, {"id", std::to_string(item.Id)}});
    }
    if (r.Metodo == "PUT" && r.Caminho.rfind("/products/", 0) == 0) {
      // The id is whatever follows "/products/", checked the same way as a category id.
      const std::string id = r.Caminho.substr(10);
      const auto it = id.find_first_not_of("0123456789") == std::string::npos && !id.empty()
                          ? FItens.find(std::stoll(id))
                          : FItens.end();
      if (it == FItens.end()) return json(404, {{"message", "Not Found"}});
      aplicar(it->second);
      return json(200, {{"message", "Saved"}, {"id", id}});
    }
    return json(404, {{"message", "Not Found"}});
  }

  // Magento 2 REST: the SKU is unique; POST products saves by SKU (a second POST of one SKU
  // updates it), PUT products/:sku updates, GET products/:sku reads.
  TRespostaPlataforma Magento(const TRequisicaoRecebida& r, TEscrita& pEscrita) {
    // Login for store 14: no header is needed, and the answer is the token as a JSON string.
    if (r.Metodo == "POST" && r.Caminho.find("/V1/integration/admin/token") != std::string::npos)
      return TRespostaPlataforma::Json(std::string("\"") + TOKEN_MAGENTO + "\"");
    // The Authorization header must match exactly "Bearer " followed by the token.
    if (r.Cabecalho("Authorization") != std::string("Bearer ") + TOKEN_MAGENTO)
      return TRespostaPlataforma::Json(R"({"message":"The consumer isn't authorized."})", 401);
    const std::string produtos = std::string(PREFIXO_MAGENTO) + "products";
    const auto naoExiste = [] {
      return TRespostaPlataforma::Json(R"({"message":"The product that was requested doesn't )"
                                       R"(exist. Verify the product and try again."})",
                                       404);
    };
    // Stock is nested at extension_attributes.stock_item.qty, the same place aplicar reads it
    // from.
    const auto respostaDo = [](const TItem& pItem) {
      return TRespostaPlataforma::Json(TJsonUtil::ToText(
          TJSONValue{{"id", pItem.Id},
                     {"sku", pItem.Ref},
                     {"price", pItem.Preco},
                     {"extension_attributes", {{"stock_item", {{"qty", pItem.Estoque}}}}}}));
    };
    // Everything after "products/" is taken as the SKU, without decoding.
    if (r.Caminho.rfind(produtos + "/", 0) == 0 && r.Metodo == "GET") {
      TItem* item = PorRef(r.Caminho.substr(produtos.size() + 1));
      return item ? respostaDo(*item) : naoExiste();
    }
    const TJSONValue corpo = TJSONValue::parse(r.Corpo, nullptr, false);
    const TJSONValue* produto = Membro(corpo, "product");
    if (!produto)
      return TRespostaPlataforma::Json(R"({"message":"\"product\" is required."})", 400);
    const TJSONValue* sku = Membro(*produto, "sku");
    // A body with "sku" is a full write; one without is a stock write.
    pEscrita.Cadastro = sku != nullptr;
    // The SKU never changes here. Only price and stock qty are read, and the item's current state
    // is returned.
    const auto aplicar = [&](TItem& pItem) {
      if (const auto v = Numero(Membro(*produto, "price"))) pItem.Preco = *v;
      const TJSONValue* ext = Membro(*produto, "extension_attributes");
      const TJSONValue* estoque = ext ? Membro(*ext, "stock_item") : nullptr;
      if (const auto v = Numero(estoque ? Membro(*estoque, "qty") : nullptr)) pItem.Estoque = *v;
      pEscrita.Ref = pItem.Ref;
      pEscrita.Feita = true;
      return respostaDo(pItem);
    };
    // The SKU must be a non-empty string. POST finds the item by SKU or creates it, so a resend
    // updates instead of duplicating.
    if (r.Metodo == "POST" && r.Caminho == produtos) {
      if (!sku || !sku->is_string() || sku->get<std::string>().empty())
        return TRespostaPlataforma::Json(R"({"message":"The \"sku\" value is required."})", 400);
      TItem* item = PorRef(sku->get<std::string>());
      if (!item) {
        item = &FItens[++FProximoId];
        item->Id = FProximoId;
        item->Ref = sku->get<std::string>();
      }
      return aplicar(*item);
    }
    // PUT updates only an existing SKU and never creates one.
    if (r.Metodo == "PUT" && r.Caminho.rfind(produtos + "/", 0) == 0) {
      TItem* item = PorRef(r.Caminho.substr(produtos.size() + 1));
      return item ? aplicar(*item) : naoExiste();
    }
    return naoExiste();
  }

  const int FLoja;
  mutable std::mutex FMutex;
  TSorte FSorte;
  // Starts on. RodarSoakEnvio switches it off before the clean runs.
  std::atomic<bool> FFalhas{true};
  std::map<int64_t, TItem> FItens;
  std::map<int64_t, std::string> FCategorias;
  // The first id handed out is 1001, shared by products and categories.
  int64_t FProximoId = 1000;
  // Keyed by (reference, full write). Read by ConferirSucessos through Respostas.
  std::map<std::pair<std::string, bool>, int> FRespostas;
  // Atomic, so Atender increments them without the lock.
  std::atomic<int64_t> FRequisicoes{0}, FPerdidasAntes{0}, FPerdidasDepois{0}, FRecusas{0};
  // Used only by Esquecer, and only for store 14.
  const TContratoMagento2 FContrato;
  // Touched only by Esquecer and ForaDoContrato.
  std::vector<std::string> FForaDoContrato;
  // Last: it stops, with the answers in flight, before what they use goes.
  TPlataformaSimulada FPlataforma;
};

// --- the ERP's own programs ----------------------------------------------------------------

// An update in a NO WAIT transaction, as the ERP's screens save: a row another transaction
// holds makes it fail at once. The connection layer has no such mode, so it speaks to the
// server itself. "" when it committed, else the server's message.
std::string SalvarSemEspera(const TTestDatabase& pDb, const std::string& pSQL) {
  using namespace Firebird;
  // Uses Firebird's OO API directly with its own attachment, separate from the connection layer.
  IMaster* master = fb_get_master_interface();
  IUtil* util = master->getUtilInterface();
  // Turns every failing call in the try block into an FbException.
  ThrowStatusWrapper st(master->getStatus());
  IAttachment* att = nullptr;
  ITransaction* tra = nullptr;
  std::string erro;
  try {
    const TTestServer& s = TTestServer::Get();
    IXpbBuilder* dpb = util->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, s.User.c_str());
    dpb->insertString(&st, isc_dpb_password, s.Password.c_str());
    dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
    // Written as "host:path", using the test server's host and the database file.
    const std::string alvo = s.Host + ":" + pDb.Path();
    att = master->getDispatcher()->attachDatabase(&st, alvo.c_str(), dpb->getBufferLength(&st),
                                                  dpb->getBuffer(&st));
    dpb->dispose();
    IXpbBuilder* tpb = util->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
    tpb->insertTag(&st, isc_tpb_read_committed);
    tpb->insertTag(&st, isc_tpb_rec_version);
    tpb->insertTag(&st, isc_tpb_write);
    // With nowait, a row locked by another transaction fails the update at once instead of
    // waiting.
    tpb->insertTag(&st, isc_tpb_nowait);
    tra = att->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
    tpb->dispose();
    // A single statement with no input or output. A lock conflict surfaces here.
    att->execute(&st, tra, 0, pSQL.c_str(), SQL_DIALECT_V6, nullptr, nullptr, nullptr, nullptr);
    tra->commit(&st);
    // Cleared after the commit so the cleanup below does not roll back a committed transaction.
    tra = nullptr;
  } catch (const FbException& e) {
    char texto[1024];
    // Formats the server's status vector into at most 1023 characters.
    util->formatStatus(texto, sizeof texto, e.getStatus());
    erro = texto;
    // Keeps the result non-empty on failure, since "" means the update committed.
    if (erro.empty()) erro = "erro sem mensagem";
  }
  // Cleanup uses a status wrapper that does not throw, so a failing rollback or detach cannot
  // escape.
  CheckStatusWrapper fim(master->getStatus());
  // Rolls back only when the commit was not reached.
  if (tra) tra->rollback(&fim);
  if (att) att->detach(&fim);
  fim.dispose();
  st.dispose();
  return erro;
}

// The ERP's programs never conflict with each other here: each transaction first takes the
// products it touches (all at once, so none waits holding one). Any lock conflict an ERP
// transaction meets is then the hub's.
class TTravasERP {
public:
  // Takes a set of product codes for its lifetime and releases them on destruction.
  class TPosse {
  public:
    TPosse(TTravasERP& pTravas, std::set<int> pProdutos)
        : FTravas(pTravas), FProdutos(std::move(pProdutos)) {
      std::unique_lock lock(FTravas.FMutex);
      // Waits until none of the set is taken, then takes them all at once. An empty set, as for a
      // new group, never waits.
      FTravas.FLiberado.wait(lock, [&] {
        for (int p : FProdutos)
          if (FTravas.FTomados.count(p)) return false;
        return true;
      });
      FTravas.FTomados.insert(FProdutos.begin(), FProdutos.end());
    }
    // Releases under the lock and then wakes every waiter, since each one waits for its own set.
    ~TPosse() {
      {
        std::lock_guard lock(FTravas.FMutex);
        for (int p : FProdutos) FTravas.FTomados.erase(p);
      }
      FTravas.FLiberado.notify_all();
    }
    TPosse(const TPosse&) = delete;
    TPosse& operator=(const TPosse&) = delete;

  private:
    TTravasERP& FTravas;
    std::set<int> FProdutos;
  };

private:
  std::mutex FMutex;
  std::condition_variable FLiberado;
  // Codes currently held by some TPosse.
  std::set<int> FTomados;
};

struct TContagemERP {
  // Transacoes counts every ERP transaction started. The others count snapshot saves, NO WAIT
  // saves and held batches.
  std::atomic<int64_t> Transacoes{0}, Snapshots{0}, SemEspera{0}, Lotes{0};
  // Conhecidas counts failures the caller marked as expected. PeloHub counts every other failure,
  // which the report lists as caused by the hub.
  std::atomic<int> Conhecidas{0}, PeloHub{0};
  std::mutex Mutex;
  std::vector<std::string> Mensagens;

  // Every failure is counted, but only the first 20 messages are kept.
  void PeloHubFalhou(const std::string& pOnde, const std::string& pMensagem) {
    ++PeloHub;
    std::lock_guard lock(Mutex);
    if (Mensagens.size() < 20) Mensagens.push_back(pOnde + ": " + pMensagem);
  }
};

class TERPSoak {
public:
  // Products 1 to pProdutos already exist from PrepararERP, so new codes continue after them.
  // pSegurarAte is in seconds.
  TERPSoak(TTestDatabase& pErp, int pProdutos, TContagemERP& pContagem, int pSegurarAte)
      : FErp(pErp), FProximo(pProdutos + 1), FContagem(pContagem), FSegurarAte(pSegurarAte) {}

  // A new group as the ERP saves it, with no store id; its queue row (store 13) comes from
  // the ERP's trigger.
  static void NovoGrupo(TDBConnection& pConn, int pGruCod) {
    // Store id 0 means none. The trigger SOAK_CADGRU_AI queues the group for store 13 only.
    ICommandPtr cmd = pConn.CreateCommand();
    cmd->SetCommandText("insert into CADGRU (GRUCOD, GRUNOME, B9_LOJA_ID, NOTVENDA, B9_GRUWEB) "
                        "values (:G, :N, 0, 'N', 1)");
    cmd->SetParam("G", pGruCod);
    cmd->SetParam("N", NomeDoGrupo(pGruCod));
    cmd->ExecuteCommand();
  }

  // A new product as the ERP saves it; some keep per-store texts in PRODUTO_LOJA rows without
  // a store id. Its queue rows come from the ERP's triggers.
  static void NovoProduto(TDBConnection& pConn, int pProCod, TSorte& pSorte, bool pTextos) {
    // Group 1, subgroup 1 and maker 1 are the fixed rows made in PrepararERP. PRODISP and PROATU
    // get the same value, and a price draw of 12345 gives 123.45.
    ICommandPtr cmd = pConn.CreateCommand();
    cmd->SetCommandText(
        "insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROORI, PROUNI, "
        "PRODISP, PROATU, PROTAB1, PROPESOBRU, PROFAB, PROGRU, PROSUB, BLOQVEN, "
        "B8_COMPRIMENTO_PRODUTO, B8_LARGURA_PRODUTO, B8_ALTURA_PRODUTO) values (:P, :N, 'N', 1, "
        ":R, '', 'UN', :D, :D, :V, 0.5, 1, 1, 1, 'N', 20, 10, 3)");
    cmd->SetParam("P", pProCod);
    cmd->SetParam("N", "Produto " + std::to_string(pProCod));
    cmd->SetParam("R", Referencia(pProCod));
    cmd->SetParam("D", pSorte.Entre(0, 500));
    cmd->SetParam("V", pSorte.Entre(100, 99999) / 100.0);
    cmd->ExecuteCommand();
    // Texts go into a PRODUTO_LOJA row for each store, with no store code set.
    if (!pTextos) return;
    for (int loja : {LOJA_TRAY, LOJA_MAGENTO}) {
      ICommandPtr texto = pConn.CreateCommand();
      texto->SetCommandText("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_PRODETALHE, "
                            "AQ_PRODESC_RAP, AQ_PRODUTO_VARIACAO) values (:P, :L, :D, '', 'N')");
      texto->SetParam("P", pProCod);
      texto->SetParam("L", loja);
      texto->SetParam("D", "Texto da loja " + std::to_string(loja));
      texto->ExecuteCommand();
    }
  }

  // Until pFim: one piece of ERP work after another, 20-200 ms apart.
  void Trabalhar(uint64_t pSemente, const std::atomic<bool>& pFim) {
    TSorte sorte(pSemente);
    auto conn = FErp.Connect();
    while (!pFim) {
      const int tipo = sorte.Entre(0, 99);
      try {
        if (tipo < 6)
          Grupo(*conn);
        else if (tipo < 15)
          Novo(*conn, sorte);
        else if (tipo < 30)
          Preco(*conn, sorte);
        else if (tipo < 70)
          Estoque(*conn, sorte);
        else if (tipo < 76)
          LoteSegurado(*conn, sorte, pFim);
        else if (tipo < 86)
          EdicaoSnapshot(*conn, sorte);
        else if (tipo < 92)
          TextoSegurado(*conn, sorte);
        else
          SemEspera(sorte);
      } catch (const std::exception& e) {
        // Anything that escapes a piece of work is counted as the hub's failure.
        FContagem.PeloHubFalhou("ERP", e.what());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(sorte.Entre(20, 200)));
    }
  }

  // Counts the codes handed out, including any whose insert failed.
  int Produtos() const { return FProximo - 1; }
  // FProximoGrupo starts at 2, so this is 0 until a group is made.
  int Grupos() const { return FProximoGrupo - 2; }

private:
  // Picks any code handed out so far. A code whose insert has not committed matches no row, so its
  // update changes nothing.
  int Algum(TSorte& pSorte) const { return pSorte.Entre(1, FProximo - 1); }

  // One transaction of pIsolamento holding pProdutos: pCorpo's error is the hub's unless
  // pConhecida says otherwise.
  template <class F>
  void Transacao(TDBConnection& pConn, TIsolation pIsolamento, std::set<int> pProdutos,
                 const char* pOnde, F&& pCorpo) {
    // Declared first, so the products are held before the transaction starts and released after
    // commit or rollback.
    const TTravasERP::TPosse posse(FTravas, std::move(pProdutos));
    ++FContagem.Transacoes;
    const int t = pConn.StarTransaction(pIsolamento);
    bool conhecida = false;
    try {
      // The body may set conhecida before a statement that is expected to fail, so that failure is
      // counted as known.
      pCorpo(conhecida);
      pConn.Commit(t);
    } catch (const std::exception& e) {
      try {
        // Rollback errors are swallowed, so the body's error is the one counted.
        pConn.Rollback(t);
      } catch (const std::exception&) {
      }
      if (conhecida)
        ++FContagem.Conhecidas;
      else
        FContagem.PeloHubFalhou(pOnde, e.what());
    }
  }
  static void Exec(TDBConnection& pConn, const std::string& pSQL) {
    ICommandPtr cmd = pConn.CreateCommand();
    cmd->SetCommandText(pSQL);
    cmd->ExecuteCommand();
  }

  void Novo(TDBConnection& pConn, TSorte& pSorte) {
    // The code is taken atomically before the transaction. Only this thread uses it, yet it is
    // still locked against others.
    const int procod = FProximo++;
    const bool textos = pSorte.PorMil(300);
    Transacao(pConn, TIsolation::ReadCommitted, {procod}, "novo produto",
              [&](bool&) { NovoProduto(pConn, procod, pSorte, textos); });
  }
  void Grupo(TDBConnection& pConn) {
    // Groups touch no product, so nothing is locked.
    const int grucod = FProximoGrupo++;
    Transacao(pConn, TIsolation::ReadCommitted, {}, "novo grupo",
              [&](bool&) { NovoGrupo(pConn, grucod); });
  }
  void Preco(TDBConnection& pConn, TSorte& pSorte) {
    const int p = Algum(pSorte);
    Transacao(pConn, TIsolation::ReadCommitted, {p}, "preço", [&](bool&) {
      // For example, a draw of 12345 sets PROTAB1 to 123.45. A changed price makes SOAK_CADPRO_AU
      // queue CADPRO rows for both stores.
      Exec(pConn, "update CADPRO set PROTAB1 = " + std::to_string(pSorte.Entre(100, 99999)) +
                      " / 100.0 where PROCOD = " + std::to_string(p));
    });
  }
  void Estoque(TDBConnection& pConn, TSorte& pSorte) {
    const int p = Algum(pSorte);
    Transacao(pConn, TIsolation::ReadCommitted, {p}, "estoque", [&](bool&) {
      // A changed PRODISP queues ESTOQUE rows for both stores.
      Exec(pConn, "update CADPRO set PRODISP = " + std::to_string(pSorte.Entre(0, 500)) +
                      " where PROCOD = " + std::to_string(p));
    });
  }
  // A bulk price update over a run of products, held open 1 s up to FSegurarAte, then
  // committed (one in ten rolled back).
  void LoteSegurado(TDBConnection& pConn, TSorte& pSorte, const std::atomic<bool>& pFim) {
    const int primeiro = Algum(pSorte);
    // For example, primeiro 40 and a draw of 10 give 40-50, cut down to the highest code handed
    // out.
    const int ultimo = std::min(FProximo - 1, primeiro + pSorte.Entre(4, 30));
    std::set<int> produtos;
    for (int p = primeiro; p <= ultimo; ++p) produtos.insert(p);
    // In milliseconds. With FSegurarAte 1 it is always 1000.
    const int segurar = pSorte.Entre(1000, FSegurarAte * 1000);
    // One in ten is rolled back, and the queue rows its trigger wrote go with it.
    const bool desfazer = pSorte.PorMil(100);
    ++FContagem.Lotes;
    // Locks every code in the range for the whole hold. This does not go through Transacao,
    // because the rollback is deliberate here.
    const TTravasERP::TPosse posse(FTravas, produtos);
    ++FContagem.Transacoes;
    const int t = pConn.StarTransaction(TIsolation::ReadCommitted);
    try {
      // Raises each price in the range by 0.01 times the draw, e.g. +0.25 for 25.
      Exec(pConn, "update CADPRO set PROTAB1 = PROTAB1 + 0.01 * " +
                      std::to_string(pSorte.Entre(1, 99)) + " where PROCOD between " +
                      std::to_string(primeiro) + " and " + std::to_string(ultimo));
      // Waits in 50 ms steps and stops early once the ERP work ends.
      for (const auto ate = TRelogio::now() + std::chrono::milliseconds(segurar);
           TRelogio::now() < ate && !pFim;)
        std::this_thread::sleep_for(50ms);
      if (desfazer)
        pConn.Rollback(t);
      else
        pConn.Commit(t);
    } catch (const std::exception& e) {
      try {
        pConn.Rollback(t);
      } catch (const std::exception&) {
      }
      FContagem.PeloHubFalhou("lote segurado", e.what());
    }
  }
  // A product screen: a snapshot that reads the product and its store rows, waits, then saves
  // the product and, for a store it found no row of, the store's texts with UPDATE OR INSERT.
  // That insert fails when the hub made the row meanwhile: known, counted apart.
  void EdicaoSnapshot(TDBConnection& pConn, TSorte& pSorte) {
    // Every random draw happens before the transaction, so the locked product is known up front.
    const int p = Algum(pSorte);
    const int espera = pSorte.Entre(100, 3000);
    const int preco = pSorte.Entre(100, 99999);
    const bool textos = pSorte.PorMil(500);
    const int loja = pSorte.PorMil(500) ? LOJA_TRAY : LOJA_MAGENTO;
    ++FContagem.Snapshots;
    Transacao(pConn, TIsolation::Snapshot, {p}, "edição snapshot", [&](bool& pConhecida) {
      const std::string produto = std::to_string(p);
      ScalarOf(pConn, "select PRONOME from CADPRO where PROCOD = " + produto);
      // Decided from the snapshot's view, which hides a row the hub inserted after the snapshot
      // began.
      const bool semLinha =
          ScalarOf(pConn, "select count(*) from PRODUTO_LOJA where AQ_PROCOD = " + produto +
                              " and AQ_AK_ID = " + std::to_string(loja))
              .AsInt64() == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(espera));
      // Writing PRONOME back unchanged still updates the row. Under snapshot this fails if another
      // transaction changed the row meanwhile, and since the ERP's own writers are serialized by
      // TTravasERP, that counts against the hub.
      Exec(pConn, "update CADPRO set PROTAB1 = " + std::to_string(preco) +
                      " / 100.0, PRONOME = PRONOME where PROCOD = " + produto);
      if (textos && semLinha) {
        // Set before the insert, so any failure of that statement counts as known.
        // UNQ_PRODUTO_LOJA rejects the insert when the hub added the row after the snapshot began.
        pConhecida = true;
        Exec(pConn, "update or insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_PRODETALHE, "
                    "AQ_PRODESC_RAP, AQ_PRODUTO_VARIACAO) values (" +
                        produto + ", " + std::to_string(loja) +
                        ", 'Texto da tela', '', 'N') matching (AQ_PROCOD, AQ_AK_ID)");
      }
    });
  }
  // The ERP's per-store texts of a product edited and held open 0.5-3 s (read committed), as
  // when the row has no store id yet and the hub must write one.
  void TextoSegurado(TDBConnection& pConn, TSorte& pSorte) {
    // If the product has no row for that store, nothing is updated and nothing is held during the
    // wait.
    const int p = Algum(pSorte);
    const int espera = pSorte.Entre(500, 3000);
    const int loja = pSorte.PorMil(500) ? LOJA_TRAY : LOJA_MAGENTO;
    Transacao(pConn, TIsolation::ReadCommitted, {p}, "textos da loja", [&](bool&) {
      Exec(pConn, "update PRODUTO_LOJA set AQ_PRODESC_RAP = 'editado " +
                      std::to_string(pSorte.Entre(1, 9999)) + "' where AQ_PROCOD = " +
                      std::to_string(p) + " and AQ_AK_ID = " + std::to_string(loja));
      // Keeps the row locked while sleeping, so a hub write to the same row meets the lock.
      std::this_thread::sleep_for(std::chrono::milliseconds(espera));
    });
  }
  // Goes through SalvarSemEspera's own attachment rather than the thread's connection. Every error
  // it returns counts as the hub's.
  void SemEspera(TSorte& pSorte) {
    const int p = Algum(pSorte);
    const std::string sql = "update CADPRO set PRODISP = " + std::to_string(pSorte.Entre(0, 500)) +
                            " where PROCOD = " + std::to_string(p);
    // Takes the product before connecting, so no ERP transaction holds it at the same time.
    const TTravasERP::TPosse posse(FTravas, {p});
    ++FContagem.Transacoes;
    ++FContagem.SemEspera;
    if (const std::string erro = SalvarSemEspera(FErp, sql); !erro.empty())
      FContagem.PeloHubFalhou("NO WAIT", erro);
  }

  TTestDatabase& FErp;
  // Atomic because every worker thread takes new codes from it.
  std::atomic<int> FProximo;
  std::atomic<int> FProximoGrupo{2};  // group 1 is the products'
  TContagemERP& FContagem;
  // Shared by all worker threads of this object.
  TTravasERP FTravas;
  const int FSegurarAte;
};

// --- the task runs ---------------------------------------------------------------------------

struct TContagemExecucoes {
  // Mortes counts runs this code killed with SIGKILL. Quedas counts every other abnormal end.
  std::atomic<int> Execucoes{0}, Mortes{0}, Quedas{0};
  std::mutex Mutex;
  std::vector<std::string> Saidas;

  // Every crash is counted, but only the first 10 descriptions are kept.
  void Caiu(const std::string& pComo) {
    ++Quedas;
    std::lock_guard lock(Mutex);
    if (Saidas.size() < 10) Saidas.push_back(pComo);
  }
};

class TExecutor {
public:
  TExecutor(std::string pPrograma, std::filesystem::path pHome, TContagemExecucoes& pContagem)
      : FPrograma(std::move(pPrograma)), FHome(std::move(pHome)), FContagem(pContagem) {}

  // One run of task pTarefa, killed with SIGKILL after pMatarEm when given and still alive,
  // or when Encerrar is called. Its exit code (-1 when killed).
  int Rodar(int pTarefa, std::optional<std::chrono::milliseconds> pMatarEm) {
    // VARNHOLT_HOME points at the directory where RodarSoakEnvio writes Connection.INI.
    TProcessoTeste processo(FPrograma, {"TAREFA", std::to_string(pTarefa)},
                            {"VARNHOLT_HOME=" + FHome.string()});
    ++FContagem.Execucoes;
    // Runs under way. The start loop compares this with ExecucoesAoMesmoTempo.
    ++FVivas;
    const auto inicio = TRelogio::now();
    bool matou = false;
    // Read in a thread of its own: a pipe left full would stop the run.
    TProcessoTeste::TFim fim;
    // Aguardar reads until the pipe closes and then reaps, in parallel with the polling below. fim
    // is read only after join.
    std::thread leitor([&] { fim = processo.Aguardar(); });
    while (true) {
      std::this_thread::sleep_for(10ms);
      // A zombie, or a process already reaped, counts as ended, which stops the polling.
      if (!processo.Vivo()) break;
      if ((pMatarEm && TRelogio::now() - inicio >= *pMatarEm) || FEncerrar) {
        // Matar takes the same lock as Aguardar's wait, so it never signals a reaped id that could
        // belong to another process.
        matou = processo.Matar();
        break;
      }
    }
    leitor.join();
    --FVivas;
    // Counts as a death only when the SIGKILL was sent here. Any other signal, or a SIGKILL from
    // elsewhere, counts as a crash.
    if (fim.PorSinal && fim.Sinal == SIGKILL && matou) {
      ++FContagem.Mortes;
      return -1;
    }
    // A program that fails to start gets no pid. Aguardar then returns code -1, so it lands here
    // as a crash.
    if (fim.PorSinal || fim.Codigo != 0)
      FContagem.Caiu("tarefa " + std::to_string(pTarefa) + ": " +
                     (fim.PorSinal ? "sinal " + std::to_string(fim.Sinal)
                                   : "código " + std::to_string(fim.Codigo)) +
                     "\n" + fim.Saida.substr(0, 2000));
    // Every signal gives -1, so callers cannot tell a kill from a crash by this value.
    return fim.PorSinal ? -1 : fim.Codigo;
  }
  int Vivas() const { return FVivas; }
  void Encerrar() { FEncerrar = true; }

private:
  std::string FPrograma;
  std::filesystem::path FHome;
  TContagemExecucoes& FContagem;
  std::atomic<int> FVivas{0};
  std::atomic<bool> FEncerrar{false};
};

// --- set-up -----------------------------------------------------------------------------------

void PrepararERP(TTestDatabase& pErp, int pProdutos, TSorte& pSorte) {
  // Fixed rows: company 1, maker 1, and group 1 with subgroup 1, both already carrying store ids,
  // for every product.
  pErp.Exec("insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCGC, EMPCOD) values ('Empresa', 'N', "
            "'12.345.678/0001-90', 1)");
  pErp.Exec("insert into CADFAB (FABCOD, FABNOME) values (1, 'ACME')");
  pErp.Exec("insert into CADGRU (GRUCOD, GRUNOME, B9_LOJA_ID, NOTVENDA, B9_GRUWEB) values (1, "
            "'Papelaria', 41, 'N', 1)");
  pErp.Exec("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_LOJA_ID, F1_SUBWEB, "
            "UNQ_GRUCOD_SUBCOD) values (1, 1, 'Canetas', 51, 1, '1_1')");
  // As in the ERP: one store row per product and store, and the queue written by triggers
  // in the transaction of the change.
  pErp.Exec("alter table PRODUTO_LOJA add constraint UNQ_PRODUTO_LOJA unique (AQ_PROCOD, "
            "AQ_AK_ID)");
  // For example, fila("CADPRO") gives two inserts keyed by new.PROCOD, one for store 13 and one
  // for store 14.
  const auto fila = [](const char* pTabela) {
    std::string s;
    for (int loja : {LOJA_TRAY, LOJA_MAGENTO})
      s += std::string(" insert into UP_LOJA_VIRTUAL (TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) "
                       "values ('") +
           pTabela + "', 'A', new.PROCOD, " + std::to_string(loja) + ");";
    return s;
  };
  // Every new product is queued for both stores in its own transaction.
  pErp.Exec("create trigger SOAK_CADPRO_AI for CADPRO after insert as begin" + fila("CADPRO") +
            " end");
  // New groups are queued for store 13 only.
  pErp.Exec("create trigger SOAK_CADGRU_AI for CADGRU after insert as begin insert into "
            "UP_LOJA_VIRTUAL (TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) values ('CADGRU', 'A', "
            "new.GRUCOD, " +
            std::to_string(LOJA_TRAY) + "); end");
  // A changed price or name queues CADPRO rows, and a changed PRODISP queues ESTOQUE rows. An
  // update that changes both queues four rows.
  pErp.Exec("create trigger SOAK_CADPRO_AU for CADPRO after update as begin if (new.PROTAB1 is "
            "distinct from old.PROTAB1 or new.PRONOME is distinct from old.PRONOME) then begin" +
            fila("CADPRO") + " end if (new.PRODISP is distinct from old.PRODISP) then begin" +
            fila("ESTOQUE") + " end end");
  auto conn = pErp.Connect();
  const int t = conn->StarTransaction();
  // One transaction holds every initial product. Every third product (3, 6, 9, ...) gets store
  // texts.
  for (int p = 1; p <= pProdutos; ++p) TERPSoak::NovoProduto(*conn, p, pSorte, p % 3 == 0);
  conn->Commit(t);
}

void PrepararIntegracao(TTestDatabase& pLoja, const TLojaSoak& pTray, const TLojaSoak& pMagento) {
  // PARID counts from 1 in the order the rows are written.
  int id = 0;
  const auto parametroLoja = [&](int pIdLoja, const std::string& pNome, const std::string& pValor) {
    pLoja.Exec("insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE) values (" +
               std::to_string(++id) + ", " + std::to_string(pIdLoja) + ", '" + pNome + "', '" +
               pValor + "')");
  };
  parametroLoja(LOJA_TRAY, "consumer_key", "soak-key");
  parametroLoja(LOJA_TRAY, "Consumer_Secret", "soak-secret");
  parametroLoja(LOJA_TRAY, "code", "soak-code");
  // The address without its final "/", from Endereco.
  parametroLoja(LOJA_TRAY, "URL", pTray.Endereco());
  parametroLoja(LOJA_MAGENTO, "usuario", "soak");
  parametroLoja(LOJA_MAGENTO, "Senha", "soak-senha");
  parametroLoja(LOJA_MAGENTO, "url", pMagento.Endereco());
  parametroLoja(LOJA_MAGENTO, "Scope", "default");
  // Price table 1; the product send sends the whole product (with stock), the stock send
  // price and stock.
  pLoja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) values "
             "(1, 'TABELA', '1', 9)");
  pLoja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) values "
             "(2, 'CONTEUDO_ENVIADO_PRODUTO', '1', 9)");
  pLoja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) values "
             "(3, 'CONTEUDO_ENVIADO', '2', 1)");
  // Each task is made active ('S') with TIPOLOG 2.
  for (const TTarefaSoak& t : TAREFAS)
    pLoja.Exec("insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, TIPOLOG) values (" +
               std::to_string(t.Id) + ", " + std::to_string(t.Operacao) + ", " +
               std::to_string(t.Loja) + ", 'S', 2)");
}

// --- the invariants -----------------------------------------------------------------------------

void Detalhe(TResultadoSoak& pR, const std::string& pTexto) {
  // Keeps the report bounded at 60 detail lines.
  if (pR.Detalhes.size() < 60) pR.Detalhes.push_back(pTexto);
}

std::string Valor(double pV) {
  char b[32];
  // Two decimals, e.g. 12.345 prints as 12.35 or 12.34 depending on its double value.
  std::snprintf(b, sizeof b, "%.2f", pV);
  return b;
}

void ConferirLoja(TResultadoSoak& pR, TDBConnection& pErp, int pLoja, const TLojaSoak& pStore) {
  struct TERP {
    double Preco = 0, Estoque = 0;
    std::string Id;
  };
  // Keyed by PROREF. The left join leaves Id "" when the product has no row for this store or its
  // code is null.
  std::map<std::string, TERP> erp;
  ICommandPtr cmd = pErp.CreateCommand();
  cmd->SetCommandText("select a.PROREF, a.PROTAB1, a.PRODISP, e.AQ_LOJAVIRTUAL_CODIGO_STRING "
                      "from CADPRO a left join PRODUTO_LOJA e on e.AQ_PROCOD = a.PROCOD and "
                      "e.AQ_AK_ID = " +
                      std::to_string(pLoja));
  for (const auto& row : cmd->ExecuteReader().Rows)
    erp[row[0].AsString()] = {row[1].AsFloat(), row[2].AsFloat(),
                              row[3].IsNull() ? "" : row[3].AsString()};
  std::map<std::string, std::vector<TLojaSoak::TItem>> naLoja;
  // Groups the store's items by reference, so a duplicate shows as a vector with more than one
  // item.
  for (const auto& item : pStore.Itens()) naLoja[item.Ref].push_back(item);
  const std::string loja = "loja " + std::to_string(pLoja) + " ";
  for (const auto& [ref, e] : erp) {
    const auto it = naLoja.find(ref);
    const size_t vezes = it == naLoja.end() ? 0 : it->second.size();
    // Absent counts once. Duplicates count the extra copies, e.g. 3 copies add 2.
    if (vezes != 1) {
      ++pR.ForaDeUmaVez;
      if (vezes == 0)
        ++pR.Ausentes;
      else
        pR.Duplicados += int(vezes) - 1;
      std::string ids;
      if (vezes)
        for (const auto& i : it->second) ids += " " + std::to_string(i.Id);
      Detalhe(pR, loja + ref + ": " + std::to_string(vezes) + " vezes na loja (ids" + ids +
                      "), id no ERP '" + e.Id + "'");
      continue;
    }
    const TLojaSoak::TItem& item = it->second.front();
    // The store's code saved in the ERP must be this item's id as text.
    if (e.Id != std::to_string(item.Id)) {
      ++pR.ForaDeUmaVez;
      ++pR.IdsDiferentes;
      Detalhe(pR,
              loja + ref + ": id " + std::to_string(item.Id) + " na loja, '" + e.Id + "' no ERP");
    }
    // Prices go out with 2 places; a lone 0.005 of a double may round either way.
    if (std::fabs(item.Preco - e.Preco) > 0.0051 || std::fabs(item.Estoque - e.Estoque) > 0.5) {
      ++pR.ValoresDiferentes;
      Detalhe(pR, loja + ref + ": loja preço " + Valor(item.Preco) + " estoque " +
                      Valor(item.Estoque) + ", ERP preço " + Valor(e.Preco) + " estoque " +
                      Valor(e.Estoque));
    }
  }
  // Items the store holds under a reference the ERP does not have.
  for (const auto& [ref, itens] : naLoja)
    if (!erp.count(ref)) {
      ++pR.ForaDeUmaVez;
      Detalhe(pR, loja + ref + ": na loja sem produto no ERP");
    }
}

// Store 13's groups whose creation was asked and never answered: the store offers no lookup
// of a category, so each waits for a person.
std::vector<int> GruposEsperandoPessoa(TDBConnection& pLoja) {
  std::vector<int> r;
  ICommandPtr cmd = pLoja.CreateCommand();
  // Creation rows for store 13 of type 2 that never received a store id.
  cmd->SetCommandText("select CODIGO from CRIACAO_NA_LOJA where IDLOJA = " +
                      std::to_string(LOJA_TRAY) + " and TIPO = 2 and ID_NA_LOJA is null");
  try {
    // Any query error, such as a missing table, leaves the list empty.
    for (const auto& row : cmd->ExecuteReader().Rows) r.push_back(std::stoi(row[0].AsString()));
  } catch (const std::exception&) {
    // no creation was ever recorded
  }
  return r;
}

// What the person does for each: finds the category on the store by its name (making it by
// hand where the store has none) and enters its id in the ERP.
void EntrarIdsNoErp(TDBConnection& pErp, TLojaSoak& pStore, const std::vector<int>& pGrupos) {
  const std::map<int64_t, std::string> categorias = pStore.Categorias();
  for (const int g : pGrupos) {
    int64_t id = 0;
    for (const auto& [c, nome] : categorias)
      if (nome == NomeDoGrupo(g)) id = c;
    // When the store has no category of that name, one is created by hand.
    if (!id) id = pStore.CriarCategoria(NomeDoGrupo(g));
    ICommandPtr cmd = pErp.CreateCommand();
    cmd->SetCommandText("update CADGRU set B9_LOJA_ID = " + std::to_string(id) +
                        " where GRUCOD = " + std::to_string(g));
    cmd->ExecuteCommand();
  }
}

// Each group on the store exactly once, with its id in the ERP, and no record of a creation
// left.
void ConferirGrupos(TResultadoSoak& pR, TDBConnection& pErp, TDBConnection& pLoja,
                    const TLojaSoak& pStore) {
  std::map<std::string, std::vector<int64_t>> naLoja;
  for (const auto& [id, nome] : pStore.Categorias()) naLoja[nome].push_back(id);
  ICommandPtr cmd = pErp.CreateCommand();
  // Group 1 is the fixed one from PrepararERP and is skipped. A null store id reads as 0.
  cmd->SetCommandText("select GRUCOD, coalesce(B9_LOJA_ID, 0) from CADGRU where GRUCOD > 1");
  for (const auto& row : cmd->ExecuteReader().Rows) {
    ++pR.Grupos;
    const std::string nome = NomeDoGrupo(row[0].AsInteger());
    // operator[] gives an empty vector for a name the store lacks, which is counted as absent
    // below.
    const std::vector<int64_t>& ids = naLoja[nome];
    if (ids.size() != 1) {
      ++pR.ForaDeUmaVez;
      if (ids.empty())
        ++pR.Ausentes;
      else
        pR.Duplicados += int(ids.size()) - 1;
      Detalhe(pR, "loja 13 grupo " + nome + ": " + std::to_string(ids.size()) +
                      " vezes na loja, id no ERP " + row[1].AsString());
    } else if (ids.front() != row[1].AsInt64()) {
      ++pR.ForaDeUmaVez;
      ++pR.IdsDiferentes;
      Detalhe(pR, "loja 13 grupo " + nome + ": id " + std::to_string(ids.front()) + " na loja, " +
                      row[1].AsString() + " no ERP");
    }
  }
  try {
    // Left at 0 when the query fails.
    pR.RegistrosRestantes = int(ScalarOf(pLoja, "select count(*) from CRIACAO_NA_LOJA").AsInt64());
  } catch (const std::exception&) {
    // never made
  }
  if (pR.RegistrosRestantes)
    Detalhe(pR, "registros de criação restantes: " + std::to_string(pR.RegistrosRestantes));
}

// Every success line of a task names one reference; the store must have answered that
// reference's write of that kind at least as often.
void ConferirSucessos(TResultadoSoak& pR, TDBConnection& pLoja, const TTarefaSoak& pTarefa,
                      const TLojaSoak& pStore) {
  ICommandPtr cmd = pLoja.CreateCommand();
  // Only this task's successful lines are read.
  cmd->SetCommandText("select MENSAGEM from LOGTAREFA where OK = 'S' and IDTAREFA = " +
                      std::to_string(pTarefa.Id));
  std::map<std::string, int> linhas;
  for (const auto& row : cmd->ExecuteReader().Rows) {
    const std::string m = row[0].AsString();
    // Start and end lines name no write and are skipped.
    if (m == "Inicio" || m.rfind("Fim, Duração de ", 0) == 0) continue;
    ++pR.LinhasDeSucesso;
    const std::string ref = ReferenciaNaLinha(m);
    if (ref.empty()) {
      ++pR.SucessosAlemDasRespostas;
      Detalhe(pR, "tarefa " + std::to_string(pTarefa.Id) + ": sucesso sem referência: " + m);
      continue;
    }
    ++linhas[ref];
  }
  for (const auto& [ref, n] : linhas) {
    const int respostas = pStore.Respostas(ref, pTarefa.Cadastro);
    // For example, 3 success lines against 2 answers add 1.
    if (n > respostas) {
      pR.SucessosAlemDasRespostas += n - respostas;
      Detalhe(pR, "tarefa " + std::to_string(pTarefa.Id) + " " + ref + ": " + std::to_string(n) +
                      " linhas de sucesso, " + std::to_string(respostas) + " respostas");
    }
  }
}

}  // namespace

// Lists the invariants first, each expected to be 0, then the totals, timings, clean runs and
// details.
std::string TResultadoSoak::Relatorio() const {
  std::ostringstream s;
  s << "invariantes (cada um deve ser 0):\n"
    << "  referências fora de uma vez com o id no ERP: " << ForaDeUmaVez << " (duplicados "
    << Duplicados << ", ausentes " << Ausentes << ", ids diferentes " << IdsDiferentes << ")\n"
    << "  preço ou estoque da loja diferente do ERP:   " << ValoresDiferentes << "\n"
    << "  linhas na fila depois das execuções limpas:  " << FilaRestante << "\n"
    << "  linhas de sucesso além das respostas:        " << SucessosAlemDasRespostas << "\n"
    << "  transações do ERP que o hub fez falhar:      " << FalhasERPPeloHub << "\n"
    << "  quedas (sinal não enviado, código não 0):    " << Quedas << "\n"
    << "  execuções limpas que não terminaram com 0:   " << LimpasComFalha << "\n"
    << "  requisições fora das rotas da loja 14:       " << ForaDoContrato << "\n"
    << "  registros de criação restantes:              " << RegistrosRestantes << "\n"
    << "conhecidas: inserções de linha da loja de um snapshot que não a viu: "
    << FalhasERPConhecidas << "\n"
    << "execuções " << Execucoes << ", mortas com SIGKILL " << Mortes << ", produtos " << Produtos
    << ", grupos " << Grupos << " (esperaram pelo id informado no ERP: " << GruposEsperandoPessoa
    << "), linhas de sucesso " << LinhasDeSucesso << "\n"
    << "requisições " << Requisicoes << " (500: " << Recusas500 << ", conexão perdida antes "
    << RespostasPerdidasAntes << ", depois " << RespostasPerdidasDepois << ")\n"
    << "transações do ERP " << TransacoesERP << " (snapshot " << SalvamentosSnapshot << ", NO WAIT "
    << SalvamentosSemEspera << ", lotes segurados " << LotesSegurados << ")\n"
    << "duração " << SegundosTotais << " s (preparo " << SegundosPreparo
    << ", fim das execuções com falhas " << SegundosAteOFimDasExecucoes << " após as falhas, "
    << "execuções limpas " << SegundosLimpas << ")\n";
  for (const std::string& l : Limpas) s << "  execução limpa da " << l << "\n";
  for (const std::string& d : Detalhes) s << "  " << d << "\n";
  return s.str();
}

TResultadoSoak RodarSoakEnvio(const TConfiguracaoSoak& c) {
  const auto inicio = TRelogio::now();
  TResultadoSoak r;
  TSorte sorte(c.Semente);
  // Each store's seed is derived from the one seed, so its faults repeat from run to run and
  // differ between the two stores.
  TLojaSoak tray(LOJA_TRAY, c.Semente * 7 + 1), magento(LOJA_MAGENTO, c.Semente * 7 + 2);
  TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
  PrepararERP(erp, c.ProdutosIniciais, sorte);
  PrepararIntegracao(loja, tray, magento);
  // One directory per test process, emptied before use and removed at the end.
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("varnholt-soak-" + std::to_string(getpid()));
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  {
    std::ofstream ini(home / "Connection.INI");
    WriteConnectionSections(ini, erp, loja);
    // Adds the sections the runs read beyond the connections: a 30 ms wait limit and the CEP
    // addresses.
    ini << "\n[TRAY_API]\nESPERA_LIMITE_MS=30\n"
        << "\n[CEP]\nENDERECO_HTTP=http://127.0.0.1:9/\nENDERECO_HTTPS=https://127.0.0.1:9/\n";
  }

  const auto segundos = [](TRelogio::time_point pDesde) {
    return std::chrono::duration<double>(TRelogio::now() - pDesde).count();
  };
  r.SegundosPreparo = segundos(inicio);

  // The faulty phase: ERP work in threads, runs started at random, a third of them killed.
  TContagemERP contagemERP;
  TContagemExecucoes contagemExecucoes;
  TERPSoak trabalhoERP(erp, c.ProdutosIniciais, contagemERP, c.SegurarLoteAteSegundos);
  TExecutor executor(c.Programa, home, contagemExecucoes);
  std::atomic<bool> fimERP{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < c.ThreadsERP; ++i)
    threads.emplace_back([&, i] { trabalhoERP.Trabalhar(c.Semente * 31 + uint64_t(i), fimERP); });
  // Fim lives behind a shared pointer, so the thread's flag survives the struct moving within the
  // vector.
  struct TExecucao {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Fim = std::make_shared<std::atomic<bool>>(false);
  };
  std::vector<TExecucao> execucoes;
  const auto fimDasFalhas = TRelogio::now() + std::chrono::seconds(c.Segundos);
  while (TRelogio::now() < fimDasFalhas) {
    // Tries again every 100-900 ms and starts nothing while the limit of runs is reached.
    std::this_thread::sleep_for(std::chrono::milliseconds(sorte.Entre(100, 900)));
    if (executor.Vivas() >= c.ExecucoesAoMesmoTempo) continue;
    // Stock runs as often as product runs on store 13, so the two overlap all the time.
    const int escolha = sorte.Entre(0, 10);
    // Over 0-10 (11 values), 0-2 gives task 1, 3-5 task 2, 6-7 task 3, 8-9 task 4 and 10 task 5.
    const int tarefa = escolha < 3 ? 1 : escolha < 6 ? 2 : escolha < 8 ? 3 : escolha < 10 ? 4 : 5;
    std::optional<std::chrono::milliseconds> matar;
    // Most kills early in a run (where its answers and acknowledgements are), some late.
    if (sorte.PorMil(350))
      matar = std::chrono::milliseconds(sorte.PorMil(600) ? sorte.Entre(30, 800)
                                                          : sorte.Entre(800, 6000));
    TExecucao e;
    e.Thread = std::thread([&executor, tarefa, matar, fim = e.Fim] {
      executor.Rodar(tarefa, matar);
      *fim = true;
    });
    execucoes.push_back(std::move(e));
    // Joins and drops runs that have finished, so the vector stays short.
    std::erase_if(execucoes, [](TExecucao& pE) {
      if (!*pE.Fim) return false;
      pE.Thread.join();
      return true;
    });
    // Execucoes grows inside the run threads, so this fires whenever the count is a multiple of 50
    // when checked, possibly on several loops.
    if (contagemExecucoes.Execucoes % 50 == 0) {
      tray.Esquecer();
      magento.Esquecer();
    }
  }
  // The ERP stops first; the runs under way finish (a stale value they send is then the
  // store's last), up to a bound, after which they are killed.
  fimERP = true;
  const auto fimDoERP = TRelogio::now();
  // Every ERP thread ends before the grace period, so no ERP change is left for the clean runs to
  // miss.
  for (auto& t : threads) t.join();
  // The grace period is a quarter of the faulty phase, clamped to 20-90 s. For example, 600 s
  // gives 90 and 40 s gives 20.
  for (const auto ate = TRelogio::now() + std::chrono::seconds(std::clamp(c.Segundos / 4, 20, 90));
       executor.Vivas() > 0 && TRelogio::now() < ate;)
    std::this_thread::sleep_for(100ms);
  // Every run still alive is killed at its next 10 ms poll.
  executor.Encerrar();
  for (auto& e : execucoes) e.Thread.join();
  r.SegundosAteOFimDasExecucoes = segundos(fimDoERP);

  // Faults off, one clean run of each task, products first.
  tray.Falhas(false);
  magento.Falhas(false);
  TContagemExecucoes limpas;
  // Separate counters, so a crash here lands in LimpasComFalha and not among the faulty phase's
  // crashes.
  TExecutor executorLimpo(c.Programa, home, limpas);
  const auto inicioLimpas = TRelogio::now();
  auto lojaConn = loja.Connect();
  for (const TTarefaSoak& t : TAREFAS) {
    const auto antes = TRelogio::now();
    // The last log id before the run, so the counts below cover only this run's lines.
    const int64_t ultimaLinha =
        ScalarOf(*lojaConn, "select coalesce(max(IDLOG), 0) from LOGTAREFA").AsInt64();
    executorLimpo.Rodar(t.Id, std::nullopt);
    const std::string depois = " from LOGTAREFA where IDLOG > " + std::to_string(ultimaLinha);
    std::ostringstream linha;
    // 2 is taken off the success count for the run's start and end lines.
    linha << "tarefa " << t.Id << " " << segundos(antes) << " s, "
          << ScalarOf(*lojaConn, "select count(*)" + depois + " and OK = 'S'").AsInt64() - 2
          << " sucessos, "
          << ScalarOf(*lojaConn, "select count(*)" + depois + " and OK = 'N'").AsInt64()
          << " falhas";
    r.Limpas.push_back(linha.str());
  }
  // The groups left waiting for a person: the ids entered, one more run of the group task.
  {
    auto erpConn = erp.Connect();
    // Read after the clean runs, so these are the groups that only a person can finish.
    const std::vector<int> esperando = GruposEsperandoPessoa(*lojaConn);
    r.GruposEsperandoPessoa = int(esperando.size());
    EntrarIdsNoErp(*erpConn, tray, esperando);
    // Group task 5 runs once more, now with the ids entered.
    executorLimpo.Rodar(5, std::nullopt);
  }
  r.SegundosLimpas = segundos(inicioLimpas);
  r.LimpasComFalha = limpas.Quedas;
  for (const std::string& s : limpas.Saidas) Detalhe(r, "execução limpa: " + s);

  // Checks the store 14 requests made since the last Esquecer, including every clean-run request.
  magento.Esquecer();
  r.ForaDoContrato = int(magento.ForaDoContrato().size());
  for (const std::string& v : magento.ForaDoContrato()) Detalhe(r, "loja 14: " + v);

  auto erpConn = erp.Connect();
  ConferirLoja(r, *erpConn, LOJA_TRAY, tray);
  ConferirLoja(r, *erpConn, LOJA_MAGENTO, magento);
  ConferirGrupos(r, *erpConn, *lojaConn, tray);
  // Every queue row left after the clean runs counts against the invariant. Details show the first
  // 10 rows and the latest 10 failed log lines.
  r.FilaRestante = int(ScalarOf(*erpConn, "select count(*) from UP_LOJA_VIRTUAL").AsInt64());
  if (r.FilaRestante) {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("select first 10 ID, TABELA, VALOR_CHAVE, AN_AK_ID, COM_ERRO from "
                        "UP_LOJA_VIRTUAL order by ID");
    for (const auto& row : cmd->ExecuteReader().Rows)
      Detalhe(r, "fila: " + row[0].AsString() + " " + row[1].AsString() + " " + row[2].AsString() +
                     " loja " + row[3].AsString() + " " +
                     (row[4].IsNull() ? "-" : row[4].AsString()));
    ICommandPtr log = lojaConn->CreateCommand();
    log->SetCommandText("select first 10 IDTAREFA, MENSAGEM from LOGTAREFA where OK = 'N' "
                        "order by IDLOG desc");
    for (const auto& row : log->ExecuteReader().Rows)
      Detalhe(r, "falha na tarefa " + row[0].AsString() + ": " + row[1].AsString());
  }
  for (const TTarefaSoak& t : TAREFAS)
    ConferirSucessos(r, *lojaConn, t, t.Loja == LOJA_TRAY ? tray : magento);
  r.FalhasERPPeloHub = contagemERP.PeloHub;
  r.FalhasERPConhecidas = contagemERP.Conhecidas;
  for (const std::string& m : contagemERP.Mensagens) Detalhe(r, "ERP: " + m);
  r.Quedas = contagemExecucoes.Quedas;
  for (const std::string& s : contagemExecucoes.Saidas) Detalhe(r, "queda: " + s);

  // Counts both the faulty runs and the clean ones.
  r.Execucoes = contagemExecucoes.Execucoes + limpas.Execucoes;
  r.Mortes = contagemExecucoes.Mortes;
  r.Produtos = trabalhoERP.Produtos();
  r.Requisicoes = tray.Requisicoes() + magento.Requisicoes();
  r.Recusas500 = tray.Recusas() + magento.Recusas();
  r.RespostasPerdidasAntes = tray.PerdidasAntes() + magento.PerdidasAntes();
  r.RespostasPerdidasDepois = tray.PerdidasDepois() + magento.PerdidasDepois();
  r.TransacoesERP = contagemERP.Transacoes;
  r.SalvamentosSnapshot = contagemERP.Snapshots;
  r.SalvamentosSemEspera = contagemERP.SemEspera;
  r.LotesSegurados = contagemERP.Lotes;
  std::filesystem::remove_all(home);
  r.SegundosTotais = std::chrono::duration<double>(TRelogio::now() - inicio).count();
  return r;
}
