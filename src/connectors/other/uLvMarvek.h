#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "connectors/uLvAbstrata.h"
#include "model/uLinhasDaFila.h"

class TDBConnection;

// Store 16, the Marvek brand system over REST/JSON with the access key in the query. It
// sends collections (the ERP's groups), products, stock and customer users, 20 records per
// request, and acknowledges only what the answer lists as taken.
class TLvMarvek final : public TLvAbstrata {
public:
  using TJSON = nlohmann::ordered_json;
  // The kind of answer TrataResposta handles: it says how the codes taken are acknowledged.
  // Inside the class, as the REDAD2I connector has one of the same name.
  enum class TTrataRepostaTipo { rtError, rtProduto, rtUsuario, rtGrupo, rtEstoque };
  // Per code a request carried, every queue row read for it: all an acknowledgement of that
  // code may delete.
  using TEnviados = std::map<int64_t, TLinhasDaFila>;

  // Raises when CadEmp has no company code.
  TLvMarvek(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN);

  // The list holds one record per queue row: each code goes once, as first read, with every
  // row read for it, and gets one line. One request with every group; the others 20 items
  // per request, in list order. An error of a request ends the send: the later batches are
  // not sent, the earlier stay acknowledged.
  void AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) override;
  void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  void AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  void AtualizarUsuario(TList<TUsuario>& pListaUsuario, int pIDTarefa) override;

  // One request: the answer as a JSON object, or a raise for a transport failure, a refusal,
  // a status other than 200 or an answer that is not a JSON object.
  TJSON Post(const std::string& pCaminho, const TJSON& pCorpo);
  // Acknowledges the codes taken that the request carried (all, when pEnviados is null) and
  // logs, or with pIDTarefa below 1 raises, what was refused; false for a refused request.
  bool TrataResposta(const TJSON& pResposta, int pIDTarefa, TTrataRepostaTipo pTipo,
                     const TEnviados* pEnviados = nullptr);

  const std::string& Url() const { return FUrl; }
  int32_t ERPCodigoEmitente() const { return FERPCodigoEmitente; }

private:
  // pCodigo and pLinhas give a record's code and queue rows, pItem its element and the code
  // acknowledged (none for one that is not a whole number).
  template <class T, class FChave, class FLinhas, class F>
  void EnviarEmLotes(TList<T>& pLista, const std::string& pCaminho, const std::string& pChave,
                     int pIDTarefa, TTrataRepostaTipo pTipo, FChave&& pCodigo, FLinhas&& pLinhas,
                     F&& pItem);
  void Enviar(const std::string& pCaminho, const std::string& pChave, TJSON pItens,
              const TEnviados& pEnviados, int pIDTarefa, TTrataRepostaTipo pTipo);
  void Reconhecer(TTrataRepostaTipo pTipo, int64_t pCodigo, const TLinhasDaFila& pUpLojaId);
  std::string Mascarar(const std::string& pTexto) const;
  void Trace(const std::string& pTexto) const;
  void Log(int pIDTarefa, bool pOK, const std::string& pMensagem);

  int FQtdRegParaEnviar = 20;
  int CodigoLoja = 16;
  TDBConnection& FConnectionLojaVirtual;
  TDBConnection& FConnectionVORN;
  int32_t FERPCodigoEmitente = 0;
  std::string FUrl;
  std::string FApiKey;
};
