#pragma once

#include "connectors/magento/uMagentoSoap.h"

// Store 4, a Magento 1.9 shop over the SOAP API v2.
class TLvMagento19 : public TMagentoSoap {
public:
  TLvMagento19(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN);
};
