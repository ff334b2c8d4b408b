#include "connectors/magento/uLvMagento19.h"

TLvMagento19::TLvMagento19(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN)
    : TMagentoSoap(pConnectionLojaVirutal, pConnectionVORN, 4) {}
