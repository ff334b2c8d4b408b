#pragma once

#include "connectors/magento/uMagentoSoap.h"

// Store 7, a Magento 1.9 shop whose customised WSDL (port "Port") adds Brazilian customer
// fields; its group acknowledgements keep the category id.
class TLvMagento20 : public TMagentoSoap {
public:
  TLvMagento20(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN);
};
