#pragma once

#include <memory>

// What every operation offers the factory. The work itself (a list getter, Receber or
// Executar) is reached through the concrete class once the run has recognised it.
class IOperacao {
public:
  virtual ~IOperacao() = default;
  virtual int GetCodigo() const = 0;
  virtual void SetIdTarefa(int pIDTarefa) = 0;
  virtual void SetIdLoja(int pIDLoja) = 0;
};

using IOperacaoPtr = std::shared_ptr<IOperacao>;
