#pragma once

#include <curl/curl.h>

// libcurl, loaded when a client first needs it: a run that never goes on the network does
// not pay at start-up for the library and the two dozen it needs (TLS, Kerberos, LDAP,
// SSH...). Each function is the curl function of the same name; the first call raises
// Exception when the library cannot be loaded.

CURLcode CurlGlobalInit(long pFlags);
CURL* CurlEasyInit();
CURLcode CurlEasyPerform(CURL* pCurl);
void CurlEasyCleanup(CURL* pCurl);
const char* CurlEasyStrerror(CURLcode pCode);
curl_slist* CurlSlistAppend(curl_slist* pList, const char* pText);
void CurlSlistFreeAll(curl_slist* pList);

namespace CurlCarregado {
using TSetopt = CURLcode (*)(CURL*, CURLoption, ...);
using TGetinfo = CURLcode (*)(CURL*, CURLINFO, ...);
TSetopt Setopt();
TGetinfo Getinfo();
}  // namespace CurlCarregado

// The value goes through as it would to curl_easy_setopt itself.
template <class T>
CURLcode CurlEasySetopt(CURL* pCurl, CURLoption pOption, T pValue) {
  return CurlCarregado::Setopt()(pCurl, pOption, pValue);
}

template <class T>
CURLcode CurlEasyGetinfo(CURL* pCurl, CURLINFO pInfo, T* pOut) {
  return CurlCarregado::Getinfo()(pCurl, pInfo, pOut);
}
