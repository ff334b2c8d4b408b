#pragma once

// The task log, the task locks and the change-queue acknowledgements: the part of
// uFuncoes that works on the databases.

#include <cstdint>
#include <string>

#include "data/uBaseData.h"
#include "model/uLinhasDaFila.h"
#include "model/uLogTarefa.h"

class TDBConnection;

// Logs one step of a task as its log level allows; never fails, except that a failed
// step with a queue-row id marks that UP_LOJA_VIRTUAL row COM_ERRO = 'S' on the ERP
// connection, and an error of that update reaches the caller. Secrets in the message
// are masked. The ERP connection is the run's (TConexoesDaExecucao), else the data
// module's; with neither, the entry is written and a failure's queue row cannot be
// marked, which raises.
void GravaLog(TDBConnection& PConn, bool OK, int IDTarefa, const std::string& MSG,
              const TStringStream* pArquivo = nullptr, int64_t UpLoja_Id = 0);
// The same, marking the queue row on the given ERP connection; a connector that leaves
// the masking of its message to the log passes TMascaraMensagem::ConectorELog.
void GravaLog(TDBConnection& PConn, TDBConnection& pConnVORN, bool OK, int IDTarefa,
              const std::string& MSG, const TStringStream* pArquivo, int64_t UpLoja_Id,
              TMascaraMensagem pMascara = TMascaraMensagem::Log);
// The same for an item read with several queue rows: the entry names the first one, and a
// failure marks every one.
void GravaLog(TDBConnection& PConn, TDBConnection& pConnVORN, bool OK, int IDTarefa,
              const std::string& MSG, const TStringStream* pArquivo, const TLinhasDaFila& pLinhas,
              TMascaraMensagem pMascara = TMascaraMensagem::Log);

// While it lives, GravaLog without an ERP connection, on this thread, marks queue rows
// on pConnVORN (null: none), and acknowledgements that make a product's store row hold
// the hub's lock row on pConnLoja (null: the data module's): a task run's. Nests.
class TConexoesDaExecucao {
public:
  explicit TConexoesDaExecucao(TDBConnection* pConnVORN, TDBConnection* pConnLoja = nullptr);
  ~TConexoesDaExecucao();
  TConexoesDaExecucao(const TConexoesDaExecucao&) = delete;
  TConexoesDaExecucao& operator=(const TConexoesDaExecucao&) = delete;

private:
  TDBConnection* FAnterior;
  TDBConnection* FLojaAnterior;
};

// Takes the lock file "Tarefa_<id>.txt" in the program folder for this run, or raises
// "Tarefa em uso -> " + the holder's line when another run (in this process or another)
// holds it. Any task id.
void BlockTask(int pTask);
// Releases the lock this process took for the task (deleting its file).
void FreeTask(int pTask);

// Acknowledgements: each stores the store-side id where there is one and deletes, in one
// transaction of pConn, the item's queue rows that the send read (pLinhas: their ids, with
// the item's table, key and store). A change queued or committed after the read stays for
// the next run, whatever its id; with no rows read, only the id is stored.
void CadastroEnviado(int64_t pProCod, TDBConnection& pConn,
                     const std::string& pB8_LOJAVIRTUAL_CODIGO_STRING, int CodigoLoja,
                     const TLinhasDaFila& pLinhas);
void GrupoEnviado(int64_t pGruCod, TDBConnection& pConn, const std::string& pB9_LOJA_ID_STRING,
                  int CodigoLoja, const TLinhasDaFila& pLinhas);
void SubGrupoEnviado(int64_t pSubCod, int64_t pGruCod, TDBConnection& pConn, int CodigoLoja,
                     const TLinhasDaFila& pLinhas);
// The id a store gave a new group or subgroup, into its ERP row in a transaction of its own:
// before the queue rows go, or the next send would create the category again.
void GravarIdDoGrupo(TDBConnection& pConn, int64_t pGruCod, int64_t pIdNaLoja);
void GravarIdDoSubGrupo(TDBConnection& pConn, int64_t pGruCod, int64_t pSubCod, int64_t pIdNaLoja);
void EstoqueEnviado(int64_t pProCod, TDBConnection& pConn, int CodigoLoja,
                    const TLinhasDaFila& pLinhas);
void FabricanteEnviado(int64_t pFabCod, TDBConnection& pConn, const std::string& pC1_LOJA_ID,
                       int CodigoLoja, const TLinhasDaFila& pLinhas);
void CondicaoPgtoEnviada(int64_t pCndCod, TDBConnection& pConn,
                         const std::string& pD5_LOJAVIRUTAL_ID, int CodigoLoja,
                         const TLinhasDaFila& pLinhas);
void VendedorEnviado(int64_t pVenCod, TDBConnection& pConn, const std::string& pB7_LOJAVIRTUAL_ID,
                     int CodigoLoja, const TLinhasDaFila& pLinhas);
void CarteiraEnviada(int64_t pCarCod, TDBConnection& pConn, const std::string& pD6_LOJA_ID,
                     int CodigoLoja, const TLinhasDaFila& pLinhas);
void ClienteEnviado(int64_t pCliCod, TDBConnection& pConn, const std::string& LojaId,
                    int CodigoLoja, const std::string& pTabela, const TLinhasDaFila& pLinhas);
void UsuarioEnviado(int64_t pID, TDBConnection& pConn, int CodigoLoja,
                    const TLinhasDaFila& pLinhas);
void NotaFiEnviado(int64_t pNotaNum, const std::string& pA3_LOJA_ID, TDBConnection& pConn,
                   int CodigoLoja, const std::string& pNotaNum_Display,
                   const TLinhasDaFila& pLinhas);
// The same for an invoice number as the ERP writes it, leading zeros included ("000101"):
// NotaNum is text, so the number 101 would match no row.
void NotaFiEnviado(const std::string& pNotaNum, const std::string& pA3_LOJA_ID,
                   TDBConnection& pConn, int CodigoLoja, const std::string& pNotaNum_Display,
                   const TLinhasDaFila& pLinhas);
// Deletes the 'DUPREC_ID' rows: those that the receivables send reads.
void DupRecEnviado(int64_t pDuprid, TDBConnection& pConn, const std::string& LojaId, int CodigoLoja,
                   const TLinhasDaFila& pLinhas);
void ChaveAcessoEnviada(const std::string& pNotaNumDisplay, TDBConnection& pConn, int CodigoLoja,
                        const TLinhasDaFila& pLinhas);
