#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connectors/uLvAbstrata.h"
#include "tasks/uRegistrosTarefa.h"

// One line of the journal: the call and its arguments as text, in the order written.
struct TLinhaDiario {
  std::string Metodo;
  std::vector<std::string> Argumentos;
};

// A store that lives in a folder, for tests that run the order import in a process of its
// own: the orders come from "pedidos.json" (a JSON array in the contract's field names),
// and each status or customer-link call is appended to "diario.jsonl" and synced before
// the call returns, so a process killed right after a call still leaves its line. An order
// whose NumSite the journal reports through MudarSituacaoPedido is not offered again.
// "falhas.json", when present, maps a method name to the message that call throws (before
// it journals anything). "encerrar_em.txt", when present, names a method in which the
// process ends at once, as if killed there: the file is removed first, so the next process
// goes on. Inventories come from "inventarios.json" (a JSON array of inventory records with
// their "Itens" and "Sugestoes"), each confirmation is journaled like the order calls, and
// an inventory whose DT_LOJA_ID the journal confirms is not offered again. Every other
// operation is the do-nothing base.
class TLvArquivoPedidos final : public TLvAbstrata {
public:
  static constexpr const char* ArquivoPedidos = "pedidos.json";
  static constexpr const char* ArquivoDiario = "diario.jsonl";
  static constexpr const char* ArquivoFalhas = "falhas.json";
  static constexpr const char* ArquivoEncerrar = "encerrar_em.txt";
  static constexpr const char* ArquivoInventarios = "inventarios.json";

  TLvArquivoPedidos(int pIDLoja, std::string pPasta);

  int IDLoja() const { return FIDLoja; }
  const std::string& Pasta() const { return FPasta; }

  // A new list, empty when the file is missing; a file that does not parse raises.
  std::unique_ptr<TList<TPedido>> getPedidos(int pIDTarefa) override;
  void MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                           const std::string& Comentario) override;
  void DeParaCliente(int pCliCod, const std::string& pCodigoNaLoja) override;
  std::unique_ptr<TList<TInventario>> getInventarios(int pIDTarefa) override;
  void ConfirmarRecebimento_do_Inventario(const std::string& DT_LOJA_ID, int DT_ID) override;

  // The journal of pPasta, empty when there is none. A torn last line (a write cut short)
  // is left out; a line that does not parse anywhere else raises.
  static std::vector<TLinhaDiario> LerDiario(const std::string& pPasta);

private:
  void FalharSePedido(const std::string& pMetodo) const;
  void Anotar(const std::string& pLinha) const;

  int FIDLoja;
  std::string FPasta;
};

// A builder for the connector registry that makes file-fed connectors on pPasta.
TCriaLojaVirtual CriaArquivoPedidos(int pIDLoja, std::string pPasta);
