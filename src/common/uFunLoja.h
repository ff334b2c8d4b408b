#pragma once

#include <cstdint>
#include <string>

// Callers of the store helpers use SomenteNumero from here as well.
#include "common/uFuncoesUteis.h"

// The EAN-13 check digit of codigo's first twelve characters; missing or non-digits count 0.
char Calcula_ean13(const std::string& codigo);

// Texto trimmed and made plain ASCII, filled or cut to TamanhoDesejado characters.
std::string Formatar(const std::string& Texto, int TamanhoDesejado, bool AcrescentarADireita,
                     char CaracterAcrescentar, bool upperCase);

// True for an 8- or 13-digit code whose check digit is right once padded to 13 with zeros.
bool Valida_GTIN(const std::string& codigo);

// The digits of pProOri when they are a real GTIN-8 / EAN-13 to publish, else "".
std::string fncCodBarraNFe(int64_t pProCod, const std::string& pProRef, const std::string& pProOri);
