#pragma once

#include <functional>
#include <string>

// Stop requests by signal. SIGTERM, SIGINT and SIGHUP are blocked in every thread and taken
// by one thread of their own, so no library's handler (the Firebird client installs some)
// ever runs on them and the process is never torn down in the middle of a write. The work
// looks at StopRequested between items and ends through its normal failure path.

// Call first thing in main, before any library starts a thread: threads inherit the mask.
void ReceberSinaisDeParada();

bool StopRequested();
// The first stop signal received, 0 when none.
int SinalDeParada();
// "SIGTERM", "SIGINT", "SIGHUP", or "sinal <n>".
std::string NomeDoSinal(int pSinal);
// The message of a stopped run: "Execução interrompida pelo sinal SIGTERM".
std::string MensagemDeParada();
// Raises Exception(MensagemDeParada()) once a stop was requested; cheap otherwise.
void PararSeSolicitado();

// Runs on the signal thread at each stop signal (a window closes itself); an empty one
// clears it. Setting or clearing waits for a call under way, so what it captures may end
// right after clearing.
void AoSolicitarParada(std::function<void()> pAcao);
