#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/uTarefaLojaFixture.h"

// A store's task fixture with the ERP catalogue the sends read: groups, subgroups, the
// company, products, their PRODUTO_LOJA rows and batches. Every helper names its store, so
// tests of several stores share them.
class TCatalogoLojaFixture : public TTarefaLojaFixture {
protected:
  TCatalogoLojaFixture(int pLoja, std::string pPrefixo)
      : TTarefaLojaFixture(pLoja, std::move(pPrefixo)) {}

  void Grupo(int pGruCod, const std::string& pNome, int pIdLoja, bool pAtivo = true) {
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, B9_LOJA_ID, NOTVENDA, B9_GRUWEB) values (" +
             std::to_string(pGruCod) + ", '" + pNome + "', " + std::to_string(pIdLoja) + ", 'N', " +
             (pAtivo ? "1" : "0") + ")");
  }
  void SubGrupo(int pGruCod, int pSubCod, const std::string& pNome, int pIdLoja) {
    const std::string chave = std::to_string(pGruCod) + "_" + std::to_string(pSubCod);
    erp.Exec("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_LOJA_ID, F1_SUBWEB, "
             "UNQ_GRUCOD_SUBCOD) values (" +
             std::to_string(pGruCod) + ", " + std::to_string(pSubCod) + ", '" + pNome + "', " +
             std::to_string(pIdLoja) + ", 1, '" + chave + "')");
  }

  // --- products, batches and stock (operations 0, 9 and 1) ----------------------------------

  // One CADPRO row as the product and stock sends read it (manufacturer 1, active, on the
  // web), in group Gru and subgroup Sub (made with Grupo and SubGrupo); the price is PROTAB1.
  struct TProdutoERP {
    int ProCod = 0;
    std::string Nome;
    std::string Ref;
    std::string Uni = "UN";
    double Disp = 0;
    double Preco = 0;
    double Peso = 0;
    int Gru = 1;
    int Sub = 1;
  };

  // What every product send needs: the company (CONTR_LOTE 'S' or 'N'), manufacturer 1 and
  // operation 9's price table 1. With pControlaLote the sends read PROLOTE (ORIGEM_LOTE 0
  // becomes 1), so a product's batches give its TipoControleLote: none clNenhum, one 'N'
  // clFixo, any other clVariavel.
  void EmpresaERP(bool pControlaLote) {
    erp.Exec(std::string("insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCGC, EMPCOD) values "
                         "('Empresa', '") +
             (pControlaLote ? "S" : "N") + "', '12.345.678/0001-90', 1)");
    erp.Exec("insert into CADFAB (FABCOD, FABNOME) values (1, 'ACME')");
    Parametro(9001, 9, "TABELA", "1");
  }
  void ProdutoERP(const TProdutoERP& p) {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText(
        "insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROUNI, PRODISP, "
        "PROATU, PROTAB1, PROPESO, PROFAB, PROGRU, PROSUB, BLOQVEN) values (:PROCOD, :NOME, 'N', "
        "1, :REF, :UNI, :DISP, :DISP, :PRECO, :PESO, 1, :GRU, :SUB, 'N')");
    cmd->SetParam("PROCOD", p.ProCod);
    cmd->SetParam("NOME", p.Nome);
    cmd->SetParam("REF", p.Ref);
    cmd->SetParam("UNI", p.Uni);
    cmd->SetParam("DISP", p.Disp);
    cmd->SetParam("PRECO", p.Preco);
    cmd->SetParam("PESO", p.Peso);
    cmd->SetParam("GRU", p.Gru);
    cmd->SetParam("SUB", p.Sub);
    cmd->ExecuteCommand();
  }
  // The product's PRODUTO_LOJA row of store pLoja: the integer and the text store code (null
  // when not given), the detail and the short description.
  void ProdutoNaLoja(int pProCod, int pLoja, std::optional<int> pCodigo,
                     std::optional<std::string> pCodigoTexto, const std::string& pDetalhe = "",
                     const std::string& pDescricaoRapida = "") {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO, "
                        "AQ_LOJAVIRTUAL_CODIGO_STRING, AQ_PRODETALHE, AQ_PRODESC_RAP) values "
                        "(:P, :L, :C, :T, :D, :R)");
    cmd->SetParam("P", pProCod);
    cmd->SetParam("L", pLoja);
    cmd->SetParam("C", pCodigo ? Variant(*pCodigo) : Variant());
    cmd->SetParam("T", pCodigoTexto ? Variant(*pCodigoTexto) : Variant());
    cmd->SetParam("D", pDetalhe);
    cmd->SetParam("R", pDescricaoRapida);
    cmd->ExecuteCommand();
  }
  // A PROLOTE row expiring pDiasValidade days from today; pLojaId its H7_LOJA_ID (null when
  // not given: unpublished).
  void LoteERP(int pProCod, const std::string& pLote, double pQtde, int pDiasValidade,
               std::optional<int> pLojaId = std::nullopt) {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("insert into PROLOTE (PROCOD, LOTE, QTDE, DTVALID, LOTEBLOQ, H7_LOJA_ID) "
                        "values (:P, :L, :Q, dateadd(:D day to current_date), 'N', :H)");
    cmd->SetParam("P", pProCod);
    cmd->SetParam("L", pLote);
    cmd->SetParam("Q", pQtde);
    cmd->SetParam("D", pDiasValidade);
    cmd->SetParam("H", pLojaId ? Variant(*pLojaId) : Variant());
    cmd->ExecuteCommand();
  }

  // The log lines between "Inicio" and the final duration line.
  std::vector<std::string> Passos(int pTarefa) {
    std::vector<std::string> log = Log(pTarefa);
    std::erase_if(log, [](const std::string& l) {
      return l == "S|0|Inicio" || l.rfind("S|0|Fim, Duração de ", 0) == 0;
    });
    return log;
  }
};
