#include "connectors/magento/uLvMagento.h"

TLvMagento::TLvMagento(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN)
    : TMagentoSoap(pConnectionLojaVirutal, pConnectionVORN, 3) {}
