#include "connectors/magento/uLvMagento20.h"

TLvMagento20::TLvMagento20(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN)
    : TMagentoSoap(pConnectionLojaVirutal, pConnectionVORN, 7) {}
