#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "connectors/own/uLvREDAD2I.h"
#include "support/uRespostasREDAD2I.h"
#include "uVORNSmartFixture.h"

// Both hold what a query must encode.
inline constexpr const char* CHAVE_REDAD2I = "chave&R#2+x";
inline constexpr const char* SEGREDO_REDAD2I = "9812&34#5+67";

// The test databases and the stand-in set up for store 17: its parameters, its secret in
// the program folder's Connection.INI, and the trace on.
class TREDAD2IFixture : public TVORNSmartFixture {
protected:
  void SetUp() override {
    TVORNSmartFixture::SetUp();
    plataforma.Segredo(CHAVE_REDAD2I);
    plataforma.Segredo(SEGREDO_REDAD2I);
    ParametroLoja("url", plataforma.Endereco(), 17);
    ParametroLoja("apikey", CHAVE_REDAD2I, 17);
    ParametroLoja("identificador", "INST-9", 17);
    IniExtra = std::string("[REDAD2I]\nSECRET_KEY=") + SEGREDO_REDAD2I + "\n";
    std::ofstream(home / "Connection.INI") << IniExtra;
    std::ofstream(home / "Debug.txt").close();
  }

  std::unique_ptr<TLvREDAD2I> Conector() {
    return std::make_unique<TLvREDAD2I>(*lojaConn, *erpConn);
  }
};
