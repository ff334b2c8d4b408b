/*
 * Declares the salesperson record as plain public fields with setters that only assign, an owned
 * list of TVORNVendedorFabricante links, and the TClassInfo hooks through which the CADVEN
 * descriptor reaches them. Both the setters and direct writes change the same fields, so neither
 * path keeps any rule the other skips.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/uDateTime.h"
#include "data/uBaseData.h"
#include "model/uVORNVendedorFabricante.h"

// Only references to TClassInfo are returned here, so an incomplete type is enough in this header.
struct TClassInfo;

// Salesperson (table CADVEN) with the manufacturers it sells.
class TVendedores final : public TBaseData {
public:
  // VENATIVO true. ListaDeFabricantes stays null: the sending operation assigns it and
  // Load creates it before appending the VENFAB rows.
  TVendedores();

  // Key column of CADVEN and the column the VENFAB relation links by.
  int32_t VENCOD = 0;
  std::string VENNOME;
  std::string VENAPELIDO;
  std::string VENTIPO;
  std::string VENCEP;
  std::string VENEND;
  std::string VENBAI;
  // CIDCOD, BANCOD, CIDCODEMP, B7_USUARIO and B7_CENTCOD carry NullIfZero in the descriptor; their
  // defaults here are 0 or an empty string.
  int32_t CIDCOD = 0;
  std::string VENUF;
  std::string VENTEL1;
  std::string VENTEL2;
  std::string VENFAX;
  std::string VENEMAIL;
  std::string VENCEL;
  std::string VENINS;
  std::string VENCPF;
  std::string BANCOD;
  std::string VENTITULAR;
  std::string VENAGE;
  std::string VENCCO;
  // TDate fields bound to ftDate columns; B7_DATA_INCLUSAO and B7_DATA_ALTERACAO below are
  // TDateTime over ftDateTime.
  TDate VENNASCIMENTO;
  // Initialised false here, then set true by the constructor body.
  bool VENATIVO = false;
  bool B7_SUPERVISOR = false;
  bool B7_REDAD2I = false;
  double PERCDESCT = 0;
  int32_t FXCOD = 0;
  double VENPERCOM = 0;
  // COMI_TAB1 to COMI_TAB12 are twelve separate ftFloat columns; a thirteenth would need a field,
  // a setter and a Prop line.
  double COMI_TAB1 = 0;
  double COMI_TAB2 = 0;
  double COMI_TAB3 = 0;
  double COMI_TAB4 = 0;
  double COMI_TAB5 = 0;
  double COMI_TAB6 = 0;
  double COMI_TAB7 = 0;
  double COMI_TAB8 = 0;
  double COMI_TAB9 = 0;
  double COMI_TAB10 = 0;
  double COMI_TAB11 = 0;
  double COMI_TAB12 = 0;
  bool VENCONFID = false;
  std::string EMPRAZAO;
  std::string EMPCEP;
  std::string EMPEND;
  std::string EMPBAI;
  int32_t CIDCODEMP = 0;
  std::string EMPUF;
  std::string EMPIE;
  std::string EMPCNPJ;
  std::string EMPTEL;
  std::string VENOBS;
  TDate ATUALIZA;
  std::string B7_NUMERO;
  std::string B7_COMPLEMENTO;
  std::string B7_USUARIO;
  // Marked ReadOnly in the descriptor, though its setter here still assigns freely.
  TDateTime B7_DATA_INCLUSAO;
  TDateTime B7_DATA_ALTERACAO;
  std::string B7_CENTCOD;
  std::string B7_TABELAS_PRECO;
  bool B7_TRABALHA_SABADO = false;
  bool B7_TRABALHA_DOMINGO = false;
  // Owning pointer; std::unique_ptr makes TVendedores non-copyable, and a null pointer here is
  // distinct from an empty list.
  std::unique_ptr<TObjectList<TVORNVendedorFabricante>> ListaDeFabricantes;
  double B7_VALOR_MINIMO_PEDIDO = 0;
  int32_t UpLoja_Id = 0;  // change-queue row, filled by the loading operation

  // Every setter is a single assignment with no validation, so a value wider than its column's
  // trailing number, such as a VENCEP longer than 8, is stored here unchanged.
  void SetVENCOD(int32_t pValue) { VENCOD = pValue; }
  void SetVENNOME(const std::string& pValue) { VENNOME = pValue; }
  void SetVENAPELIDO(const std::string& pValue) { VENAPELIDO = pValue; }
  void SetVENTIPO(const std::string& pValue) { VENTIPO = pValue; }
  void SetVENCEP(const std::string& pValue) { VENCEP = pValue; }
  void SetVENEND(const std::string& pValue) { VENEND = pValue; }
  void SetVENBAI(const std::string& pValue) { VENBAI = pValue; }
  void SetCIDCOD(int32_t pValue) { CIDCOD = pValue; }
  void SetVENUF(const std::string& pValue) { VENUF = pValue; }
  void SetVENTEL1(const std::string& pValue) { VENTEL1 = pValue; }
  void SetVENTEL2(const std::string& pValue) { VENTEL2 = pValue; }
  void SetVENFAX(const std::string& pValue) { VENFAX = pValue; }
  void SetVENEMAIL(const std::string& pValue) { VENEMAIL = pValue; }
  void SetVENCEL(const std::string& pValue) { VENCEL = pValue; }
  void SetVENINS(const std::string& pValue) { VENINS = pValue; }
  void SetVENCPF(const std::string& pValue) { VENCPF = pValue; }
  void SetBANCOD(const std::string& pValue) { BANCOD = pValue; }
  void SetVENTITULAR(const std::string& pValue) { VENTITULAR = pValue; }
  void SetVENAGE(const std::string& pValue) { VENAGE = pValue; }
  void SetVENCCO(const std::string& pValue) { VENCCO = pValue; }
  void SetVENNASCIMENTO(TDate pValue) { VENNASCIMENTO = pValue; }
  void SetVENATIVO(bool pValue) { VENATIVO = pValue; }
  void SetB7_SUPERVISOR(bool pValue) { B7_SUPERVISOR = pValue; }
  void SetB7_REDAD2I(bool pValue) { B7_REDAD2I = pValue; }
  void SetPERCDESCT(double pValue) { PERCDESCT = pValue; }
  void SetFXCOD(int32_t pValue) { FXCOD = pValue; }
  void SetVENPERCOM(double pValue) { VENPERCOM = pValue; }
  void SetCOMI_TAB1(double pValue) { COMI_TAB1 = pValue; }
  void SetCOMI_TAB2(double pValue) { COMI_TAB2 = pValue; }
  void SetCOMI_TAB3(double pValue) { COMI_TAB3 = pValue; }
  void SetCOMI_TAB4(double pValue) { COMI_TAB4 = pValue; }
  void SetCOMI_TAB5(double pValue) { COMI_TAB5 = pValue; }
  void SetCOMI_TAB6(double pValue) { COMI_TAB6 = pValue; }
  void SetCOMI_TAB7(double pValue) { COMI_TAB7 = pValue; }
  void SetCOMI_TAB8(double pValue) { COMI_TAB8 = pValue; }
  void SetCOMI_TAB9(double pValue) { COMI_TAB9 = pValue; }
  void SetCOMI_TAB10(double pValue) { COMI_TAB10 = pValue; }
  void SetCOMI_TAB11(double pValue) { COMI_TAB11 = pValue; }
  void SetCOMI_TAB12(double pValue) { COMI_TAB12 = pValue; }
  void SetVENCONFID(bool pValue) { VENCONFID = pValue; }
  void SetEMPRAZAO(const std::string& pValue) { EMPRAZAO = pValue; }
  void SetEMPCEP(const std::string& pValue) { EMPCEP = pValue; }
  void SetEMPEND(const std::string& pValue) { EMPEND = pValue; }
  void SetEMPBAI(const std::string& pValue) { EMPBAI = pValue; }
  void SetCIDCODEMP(int32_t pValue) { CIDCODEMP = pValue; }
  void SetEMPUF(const std::string& pValue) { EMPUF = pValue; }
  void SetEMPIE(const std::string& pValue) { EMPIE = pValue; }
  void SetEMPCNPJ(const std::string& pValue) { EMPCNPJ = pValue; }
  void SetEMPTEL(const std::string& pValue) { EMPTEL = pValue; }
  void SetVENOBS(const std::string& pValue) { VENOBS = pValue; }
  void SetATUALIZA(TDate pValue) { ATUALIZA = pValue; }
  void SetB7_NUMERO(const std::string& pValue) { B7_NUMERO = pValue; }
  void SetB7_COMPLEMENTO(const std::string& pValue) { B7_COMPLEMENTO = pValue; }
  void SetB7_USUARIO(const std::string& pValue) { B7_USUARIO = pValue; }
  void SetB7_DATA_INCLUSAO(TDateTime pValue) { B7_DATA_INCLUSAO = pValue; }
  void SetB7_DATA_ALTERACAO(TDateTime pValue) { B7_DATA_ALTERACAO = pValue; }
  void SetB7_CENTCOD(const std::string& pValue) { B7_CENTCOD = pValue; }
  void SetB7_TABELAS_PRECO(const std::string& pValue) { B7_TABELAS_PRECO = pValue; }
  void SetB7_TRABALHA_SABADO(bool pValue) { B7_TRABALHA_SABADO = pValue; }
  void SetB7_TRABALHA_DOMINGO(bool pValue) { B7_TRABALHA_DOMINGO = pValue; }
  // Takes ownership of pValue and destroys the list held before, if any; passing nullptr leaves
  // the field null.
  void SetListaDeFabricantes(std::unique_ptr<TObjectList<TVORNVendedorFabricante>> pValue) {
    ListaDeFabricantes = std::move(pValue);
  }
  void SetB7_VALOR_MINIMO_PEDIDO(double pValue) { B7_VALOR_MINIMO_PEDIDO = pValue; }
  void SetUpLoja_Id(int32_t pValue) { UpLoja_Id = pValue; }

  static const TClassInfo& ClassInfo();
  // Virtual form of ClassInfo, reached when the object is held as a TBaseData.
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
