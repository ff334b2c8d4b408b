/*
 * Stores the message twice: in std::runtime_error for what(), and in FMessage, which Message()
 * returns by reference.
 */
#include "common/uException.h"

Exception::Exception(const std::string& pMessage)
    : std::runtime_error(pMessage), FMessage(pMessage) {}
