#pragma once

#include "connectors/magento/uMagentoSoap.h"

// Store 3, a Magento 1.7 shop over the SOAP API v2.
class TLvMagento : public TMagentoSoap {
public:
  TLvMagento(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN);
};
