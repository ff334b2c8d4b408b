#pragma once

#include <functional>

#include "connectors/uILojaVirtual.h"
#include "operations/uIOperacao.h"
#include "tasks/uRegistro.h"

class TDBConnection;

// Builders of the operations (by operation id) and of the store connectors (by store id).
// Each gets both connections and passes on those its class takes.
using TCriaOperacao =
    std::function<IOperacaoPtr(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)>;
using TCriaLojaVirtual =
    std::function<ILojaVirtualPtr(TDBConnection& pConnectionLoja, TDBConnection& pConnectionVORN)>;
using TRegistroOperacoes = TRegistro<TCriaOperacao>;
using TRegistroLojasVirtuais = TRegistro<TCriaLojaVirtual>;

// Operation ids 0 to 22 and store ids 1 to 18; an entry without a builder names a class
// that this build does not offer yet, and building it fails with a message saying so.
TRegistroOperacoes& RegistroOperacoes();
TRegistroLojasVirtuais& RegistroLojasVirtuais();
