#pragma once

#include <string>

class TDBConnection;

// Marks in the ERP (UP_LOJA_VIRTUAL_PROCESSO) that a send of the given queue is under way
// ("Bloquear") or no longer ("Desbloquear"), in one transaction of pConnectionVORN.
void ExecutarProcesso(const std::string& pTabela, const std::string& pAcao,
                      TDBConnection& pConnectionVORN);
void BloquearProcesso(const std::string& pTabela, TDBConnection& pConnectionVORN);
void DesbloquearProcesso(const std::string& pTabela, TDBConnection& pConnectionVORN);
