#pragma once

// The hub's own record of what a send asks a store to create. A creating request whose answer
// is lost may still have made the item, so the creation is committed here before it is asked,
// and the id the store answers right after: the next run updates the item with that id, or,
// when the answer never came, looks the item up on the store before creating anything again.
// The ERP is never the lock: its own sessions hold and save these rows.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "data/uDBConnection.h"

enum class TTipoCriacao { Produto = 1, Grupo = 2, SubGrupo = 3 };

// One item of one store: the ERP code as text ("7", or "3_7" for a subgroup of group 3).
struct TItemDaLoja {
  int Loja = 0;
  TTipoCriacao Tipo = TTipoCriacao::Produto;
  std::string Codigo;
};

// Raised when another run keeps the item's creation held past the waits.
class ECriacaoReservada : public Exception {
public:
  using Exception::Exception;
};

// While it lives, no other run creates the item: an uncommitted row of the integration
// database, on an attachment of its own (a killed run's hold ends with its attachment, and an
// ended run attachment does not take it away). Waits up to three lock waits for a holder.
class TReservaDeCriacao {
public:
  TReservaDeCriacao(const TDBConnection& pBase, const TItemDaLoja& pItem);
  ~TReservaDeCriacao();
  TReservaDeCriacao(const TReservaDeCriacao&) = delete;
  TReservaDeCriacao& operator=(const TReservaDeCriacao&) = delete;

private:
  std::unique_ptr<TDBConnection> FConn;
  std::optional<TTransacao> FTransacao;  // rolled back, never committed
};

// The records of one store and kind, read once per send; each write commits at once on an
// attachment of its own, opened again when it was lost.
class TCriacoesNaLoja {
public:
  struct TRegistro {
    std::string Referencia;
    std::string IdNaLoja;        // empty: asked, never answered
    bool DestaExecucao = false;  // written by this send (its acknowledgement may be pending)
  };

  // pConnLoja: the run's integration connection (null: none, and no item is created). With
  // pErp, the product records whose id the ERP's store row holds already go first (their
  // acknowledgement's removal was lost).
  TCriacoesNaLoja(TDBConnection* pConnLoja, int pLoja, TTipoCriacao pTipo,
                  TDBConnection* pErp = nullptr);
  ~TCriacoesNaLoja();
  TCriacoesNaLoja(const TCriacoesNaLoja&) = delete;
  TCriacoesNaLoja& operator=(const TCriacoesNaLoja&) = delete;

  bool TemBanco() const { return FBase != nullptr; }
  TItemDaLoja Item(const std::string& pCodigo) const { return {FLoja, FTipo, pCodigo}; }
  // As read when the send began (null: none).
  const TRegistro* Lido(const std::string& pCodigo) const;
  // As the database holds it now.
  std::optional<TRegistro> Ler(const std::string& pCodigo);
  // A creation under way, committed.
  void Iniciar(const std::string& pCodigo, const std::string& pReferencia);
  // The store's id, committed.
  void Responder(const std::string& pCodigo, const std::string& pIdNaLoja);
  // The record goes: the ERP holds the id, or the store refused to make the item.
  void Apagar(const std::string& pCodigo);
  // The store took the item under the ERP's id: a record an earlier send left of it (the id
  // entered by hand, a removal lost) goes; one of this send's stays until its id is written.
  // Never raises.
  void ApagarSeAnterior(const std::string& pCodigo) noexcept;
  // The same after an acknowledgement, on the writer's thread; never raises.
  static void ApagarQuandoConfirmado(TDBConnection& pBase, const TItemDaLoja& pItem) noexcept;
  // Whether this thread's product send of the store holds a record of the item: its
  // acknowledgement then removes it.
  static const TCriacoesNaLoja* ComRegistro(int pLoja, TTipoCriacao pTipo,
                                            const std::string& pCodigo);
  TDBConnection* Base() const { return FBase; }

private:
  TDBConnection& Conexao();
  void ApagarOsDoErp(TDBConnection& pErp);
  int64_t Executar(const std::string& pTexto, std::vector<Variant> pParams);

  TDBConnection* FBase;
  int FLoja;
  TTipoCriacao FTipo;
  std::unique_ptr<TDBConnection> FConn;
  std::map<std::string, TRegistro> FLidos;
  const TCriacoesNaLoja* FAnterior;
};
