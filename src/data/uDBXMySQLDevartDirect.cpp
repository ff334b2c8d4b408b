#include "data/uDBXMySQLDevartDirect.h"

#include "common/uException.h"

std::unique_ptr<TSQLConnection> TDBXMySQLDevartDirect::CreateConnection(const IConnectionParameter&) {
  throw Exception("Este tipo de base de dados ainda não está disponível nesta versão");
}
