/*
 * Declares the customer record sent to stores: plain public fields with one setter each, six
 * unique_ptr lists for related tables, an owned receivables list, and an unmapped set of queue
 * rows. The static ClassInfo in the matching source states which fields map to CADCLI columns, and
 * GetClassInfo hands that same description to the data layer for any instance. Setters for list
 * members move ownership in, so a list passed to one is no longer held by the caller.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/uDateTime.h"
#include "data/uBaseData.h"
#include "model/uLinhasDaFila.h"
#include "model/uVORNClienteCarteira.h"
#include "model/uVORNClienteCondicaoDePagamento.h"
#include "model/uVORNClienteContato.h"
#include "model/uVORNClienteFabricante.h"
#include "model/uVORNClienteGrupo.h"
#include "model/uVORNClienteVendedor.h"
#include "model/uVORNDupRec.h"

// A forward declaration is enough, because the class only returns TClassInfo by reference.
struct TClassInfo;

// The ERP customer as it is sent to the stores (table CADCLI). Owns its lists; the
// carteira, payment-term, salesperson, group and manufacturer lists stay null until the
// building operation assigns them.
class TVORNCliente final : public TBaseData {
public:
  // Creates only the contacts and receivables lists, so those two can be filled without a null
  // check right after construction.
  TVORNCliente();

  // Registered as the key in the CADCLI mapping.
  int32_t CliCod = 0;
  std::string CliNome;
  std::string CliMarca;
  std::string CliCGC;
  std::string CLITAB;
  std::string CLIINS;
  std::string A5_RG;
  std::string CLISIT;
  std::string CLICEP;
  std::string CLIEND;
  std::string CLINR;
  std::string CLICOMPL;
  std::string CLIBAIRRO;
  int32_t CIDCOD = 0;
  std::string CLIUF;
  std::string CLIEMAIL;
  std::string CLIFONE1;
  std::string CLIFONE2;
  std::string CLIFAX;
  int32_t A5_INDIEDEST = 0;
  int32_t CLIRAM = 0;
  int32_t VenCod = 0;
  int32_t RegCod = 0;
  std::string CliCont1;
  std::string CliCont2;
  std::string CliCont3;
  std::string CLICONT1EMAIL;
  std::string CLICONT2EMAIL;
  std::string CLICONT3EMAIL;
  std::string CLICONT1FONE;
  std::string CLICONT2FONE;
  std::string CLICONT3FONE;
  bool A5_PROFISSIONAL = false;
  int32_t A5_CLIWEB = 0;
  std::string A5_OBSERVACAO;
  int32_t CNDCOD = 0;
  int32_t CARCOD = 0;
  // These three are mapped as float columns and, unlike the integer codes above them, are not
  // chained with NullIfZero.
  double CLIDESCONT = 0;
  double CLICRE = 0;
  double CLICREDITO = 0;
  std::string CLIOBSCRED;
  std::string A5_LOJA_ID;
  // Filled through the CADCLICONTATO relation, joined on X5_CLICOD; created by the constructor, so
  // it is non-null unless SetListaDeContatos is given null.
  std::unique_ptr<TObjectList<TVORNClienteContato>> ListaDeContatos;
  // Unlike TCarteira's UpLoja_Id, this one has column attributes in the class info.
  int32_t UpLoja_Id = 0;
  // Every queue row an entry was built from, when it stands for several (not mapped).
  TLinhasDaFila LinhasDaFila;
  std::string PAG_ESPECIAL;
  std::string CON_ESPECIAL;
  std::string A5_TABELAS_PRECO;
  // Relation lists joined on their own customer-code column: CARCLI.R2_CLICOD, CNDCLI.DW_CLICOD,
  // VENCLI.CLICOD, GRUCLI.r1_CLICOD and CLIFAB.CLICOD; any code walking them must allow for null.
  std::unique_ptr<TObjectList<TVORNClienteCarteira>> ListaDeCarteiras;
  std::unique_ptr<TObjectList<TVORNClienteCondicaoDePagamento>> ListaDeCondicaoDePagamentos;
  std::unique_ptr<TObjectList<TVORNClienteVendedor>> ListaDeVendedores;
  std::unique_ptr<TObjectList<TVORNClienteGrupo>> ListaDeGrupos;
  std::unique_ptr<TObjectList<TVORNClienteFabricante>> ListaDeFabricantes;
  std::string CLIENDENT;
  std::string CLINRENT;
  std::string CLICOMPLENT;
  std::string CLIBAIENT;
  int32_t CIDCODENT = 0;
  std::string CLIUFENT;
  std::string CLICEPENT;
  std::string A5_CNPJ_ENCERRADO;
  // From here down to CIDNOMEENT the fields have no column attributes in the class info, unlike
  // the fields above.
  std::string CIDNOME;
  int32_t CIDIBGE = 0;
  std::string RegDescricao;
  std::string RAMDESC;
  std::string CNDDESC;
  std::string D5_LOJAVIRUTAL_ID;
  std::string CARTIPO;
  std::string CARTEIRA_ID_LOJA;
  // Holds a default-constructed TDate until a setter assigns it.
  TDate DataUltimaCompra;
  double ValorUltimaCompra = 0;
  // The class info uses this property's name as the anchor for placing DupRecs, so renaming it
  // without changing that search drops DupRecs from the description.
  bool inadimplente = false;
  // Created by the constructor; the class info's read accessor returns this pointer as it is,
  // while its write accessor recreates the list if it is null.
  std::unique_ptr<TObjectList<TDupRec>> DupRecs;  // open receivables
  std::string Ficha;
  std::string CIDNOMEENT;

  // Scalar setters only assign; each is bound to its property in the class info.
  void SetCliCod(int32_t pValue) { CliCod = pValue; }
  void SetCliNome(const std::string& pValue) { CliNome = pValue; }
  void SetCliMarca(const std::string& pValue) { CliMarca = pValue; }
  void SetCliCGC(const std::string& pValue) { CliCGC = pValue; }
  void SetCLITAB(const std::string& pValue) { CLITAB = pValue; }
  void SetCLIINS(const std::string& pValue) { CLIINS = pValue; }
  void SetA5_RG(const std::string& pValue) { A5_RG = pValue; }
  void SetCLISIT(const std::string& pValue) { CLISIT = pValue; }
  void SetCLICEP(const std::string& pValue) { CLICEP = pValue; }
  void SetCLIEND(const std::string& pValue) { CLIEND = pValue; }
  void SetCLINR(const std::string& pValue) { CLINR = pValue; }
  void SetCLICOMPL(const std::string& pValue) { CLICOMPL = pValue; }
  void SetCLIBAIRRO(const std::string& pValue) { CLIBAIRRO = pValue; }
  void SetCIDCOD(int32_t pValue) { CIDCOD = pValue; }
  void SetCLIUF(const std::string& pValue) { CLIUF = pValue; }
  void SetCLIEMAIL(const std::string& pValue) { CLIEMAIL = pValue; }
  void SetCLIFONE1(const std::string& pValue) { CLIFONE1 = pValue; }
  void SetCLIFONE2(const std::string& pValue) { CLIFONE2 = pValue; }
  void SetCLIFAX(const std::string& pValue) { CLIFAX = pValue; }
  void SetA5_INDIEDEST(int32_t pValue) { A5_INDIEDEST = pValue; }
  void SetCLIRAM(int32_t pValue) { CLIRAM = pValue; }
  void SetVenCod(int32_t pValue) { VenCod = pValue; }
  void SetRegCod(int32_t pValue) { RegCod = pValue; }
  void SetCliCont1(const std::string& pValue) { CliCont1 = pValue; }
  void SetCliCont2(const std::string& pValue) { CliCont2 = pValue; }
  void SetCliCont3(const std::string& pValue) { CliCont3 = pValue; }
  void SetCLICONT1EMAIL(const std::string& pValue) { CLICONT1EMAIL = pValue; }
  void SetCLICONT2EMAIL(const std::string& pValue) { CLICONT2EMAIL = pValue; }
  void SetCLICONT3EMAIL(const std::string& pValue) { CLICONT3EMAIL = pValue; }
  void SetCLICONT1FONE(const std::string& pValue) { CLICONT1FONE = pValue; }
  void SetCLICONT2FONE(const std::string& pValue) { CLICONT2FONE = pValue; }
  void SetCLICONT3FONE(const std::string& pValue) { CLICONT3FONE = pValue; }
  void SetA5_PROFISSIONAL(bool pValue) { A5_PROFISSIONAL = pValue; }
  void SetA5_CLIWEB(int32_t pValue) { A5_CLIWEB = pValue; }
  void SetA5_OBSERVACAO(const std::string& pValue) { A5_OBSERVACAO = pValue; }
  void SetCNDCOD(int32_t pValue) { CNDCOD = pValue; }
  void SetCARCOD(int32_t pValue) { CARCOD = pValue; }
  void SetCLIDESCONT(double pValue) { CLIDESCONT = pValue; }
  void SetCLICRE(double pValue) { CLICRE = pValue; }
  void SetCLICREDITO(double pValue) { CLICREDITO = pValue; }
  void SetCLIOBSCRED(const std::string& pValue) { CLIOBSCRED = pValue; }
  void SetA5_LOJA_ID(const std::string& pValue) { A5_LOJA_ID = pValue; }
  // Takes ownership of the new list and destroys any list held before; passing null leaves the
  // member null.
  void SetListaDeContatos(std::unique_ptr<TObjectList<TVORNClienteContato>> pValue) {
    ListaDeContatos = std::move(pValue);
  }
  void SetUpLoja_Id(int32_t pValue) { UpLoja_Id = pValue; }
  void SetPAG_ESPECIAL(const std::string& pValue) { PAG_ESPECIAL = pValue; }
  void SetCON_ESPECIAL(const std::string& pValue) { CON_ESPECIAL = pValue; }
  void SetA5_TABELAS_PRECO(const std::string& pValue) { A5_TABELAS_PRECO = pValue; }
  // Same ownership rule as SetListaDeContatos; a null argument puts the relation list back to
  // null.
  void SetListaDeCarteiras(std::unique_ptr<TObjectList<TVORNClienteCarteira>> pValue) {
    ListaDeCarteiras = std::move(pValue);
  }
  void SetListaDeCondicaoDePagamentos(
      std::unique_ptr<TObjectList<TVORNClienteCondicaoDePagamento>> pValue) {
    ListaDeCondicaoDePagamentos = std::move(pValue);
  }
  void SetListaDeVendedores(std::unique_ptr<TObjectList<TVORNClienteVendedor>> pValue) {
    ListaDeVendedores = std::move(pValue);
  }
  void SetListaDeGrupos(std::unique_ptr<TObjectList<TVORNClienteGrupo>> pValue) {
    ListaDeGrupos = std::move(pValue);
  }
  void SetListaDeFabricantes(std::unique_ptr<TObjectList<TVORNClienteFabricante>> pValue) {
    ListaDeFabricantes = std::move(pValue);
  }
  void SetCLIENDENT(const std::string& pValue) { CLIENDENT = pValue; }
  void SetCLINRENT(const std::string& pValue) { CLINRENT = pValue; }
  void SetCLICOMPLENT(const std::string& pValue) { CLICOMPLENT = pValue; }
  void SetCLIBAIENT(const std::string& pValue) { CLIBAIENT = pValue; }
  void SetCIDCODENT(int32_t pValue) { CIDCODENT = pValue; }
  void SetCLIUFENT(const std::string& pValue) { CLIUFENT = pValue; }
  void SetCLICEPENT(const std::string& pValue) { CLICEPENT = pValue; }
  void SetA5_CNPJ_ENCERRADO(const std::string& pValue) { A5_CNPJ_ENCERRADO = pValue; }
  void SetCIDNOME(const std::string& pValue) { CIDNOME = pValue; }
  void SetCIDIBGE(int32_t pValue) { CIDIBGE = pValue; }
  void SetRegDescricao(const std::string& pValue) { RegDescricao = pValue; }
  void SetRAMDESC(const std::string& pValue) { RAMDESC = pValue; }
  void SetCNDDESC(const std::string& pValue) { CNDDESC = pValue; }
  void SetD5_LOJAVIRUTAL_ID(const std::string& pValue) { D5_LOJAVIRUTAL_ID = pValue; }
  void SetCARTIPO(const std::string& pValue) { CARTIPO = pValue; }
  void SetCARTEIRA_ID_LOJA(const std::string& pValue) { CARTEIRA_ID_LOJA = pValue; }
  void SetDataUltimaCompra(TDate pValue) { DataUltimaCompra = pValue; }
  void SetValorUltimaCompra(double pValue) { ValorUltimaCompra = pValue; }
  void Setinadimplente(bool pValue) { inadimplente = pValue; }
  // A null argument makes the class info's read accessor report no list until its write accessor
  // creates a fresh one.
  void SetDupRecs(std::unique_ptr<TObjectList<TDupRec>> pValue) { DupRecs = std::move(pValue); }
  void SetFicha(const std::string& pValue) { Ficha = pValue; }
  void SetCIDNOMEENT(const std::string& pValue) { CIDNOMEENT = pValue; }

  static const TClassInfo& ClassInfo();
  // Forwards to the static ClassInfo, so the data layer gets the same description for every
  // instance reached through a TBaseData reference.
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
