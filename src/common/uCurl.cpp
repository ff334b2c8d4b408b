/*
 * Loads libcurl with dlopen on first use and binds the functions used here into a TApi table held
 * in a function-local static. Each exported wrapper forwards through that table, so the first call
 * of any of them triggers the load. Setopt and Getinfo hand out the raw variadic pointers, so the
 * header's templates can pass each argument as curl_easy_setopt and curl_easy_getinfo would
 * receive it.
 */
#include "common/uCurl.h"

#include <dlfcn.h>

#include <string>

#include "common/uException.h"

#ifndef VARNHOLT_LIBCURL
// The library name can be set at build time; by default it is the versioned soname.
#define VARNHOLT_LIBCURL "libcurl.so.4"
#endif

namespace {

// One function pointer per curl entry point the program calls; all are set by Carregar or it
// raises.
struct TApi {
  CURLcode (*GlobalInit)(long);
  CURL* (*EasyInit)();
  CurlCarregado::TSetopt EasySetopt;
  CURLcode (*EasyPerform)(CURL*);
  void (*EasyCleanup)(CURL*);
  CurlCarregado::TGetinfo EasyGetinfo;
  const char* (*EasyStrerror)(CURLcode);
  curl_slist* (*SlistAppend)(curl_slist*, const char*);
  void (*SlistFreeAll)(curl_slist*);
};

// Resolves one symbol and casts it to the pointer type of the field; a missing symbol raises an
// exception naming it.
template <class F>
void Ligar(void* pLib, F& pFn, const char* pNome) {
  void* p = dlsym(pLib, pNome);
  if (!p) throw Exception(std::string("A biblioteca ") + VARNHOLT_LIBCURL + " não tem " + pNome);
  pFn = reinterpret_cast<F>(p);
}

TApi Carregar() {
  // The library the program was built against, by its versioned name; never unloaded.
  void* lib = dlopen(VARNHOLT_LIBCURL, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* erro = dlerror();
    throw Exception(std::string("Não foi possível carregar a biblioteca ") + VARNHOLT_LIBCURL +
                    ": " + (erro ? erro : "erro desconhecido"));
  }
  TApi a{};
  Ligar(lib, a.GlobalInit, "curl_global_init");
  Ligar(lib, a.EasyInit, "curl_easy_init");
  Ligar(lib, a.EasySetopt, "curl_easy_setopt");
  Ligar(lib, a.EasyPerform, "curl_easy_perform");
  Ligar(lib, a.EasyCleanup, "curl_easy_cleanup");
  Ligar(lib, a.EasyGetinfo, "curl_easy_getinfo");
  Ligar(lib, a.EasyStrerror, "curl_easy_strerror");
  Ligar(lib, a.SlistAppend, "curl_slist_append");
  Ligar(lib, a.SlistFreeAll, "curl_slist_free_all");
  return a;
}

// Loaded once; a failed load raises and is tried again on the next call.
const TApi& Api() {
  // The static is initialised once and thread-safely. If Carregar throws, it counts as not
  // initialised, so the next call tries the load again.
  static const TApi api = Carregar();
  return api;
}

}  // namespace

CURLcode CurlGlobalInit(long pFlags) { return Api().GlobalInit(pFlags); }
CURL* CurlEasyInit() { return Api().EasyInit(); }
CURLcode CurlEasyPerform(CURL* pCurl) { return Api().EasyPerform(pCurl); }
void CurlEasyCleanup(CURL* pCurl) {
  // A null handle is ignored without touching the library.
  if (pCurl) Api().EasyCleanup(pCurl);
}
const char* CurlEasyStrerror(CURLcode pCode) { return Api().EasyStrerror(pCode); }
curl_slist* CurlSlistAppend(curl_slist* pList, const char* pText) {
  return Api().SlistAppend(pList, pText);
}
void CurlSlistFreeAll(curl_slist* pList) {
  // A null list is ignored the same way.
  if (pList) Api().SlistFreeAll(pList);
}

// Returns the variadic pointer itself, so the caller's argument reaches curl with no conversion in
// between.
CurlCarregado::TSetopt CurlCarregado::Setopt() { return Api().EasySetopt; }
CurlCarregado::TGetinfo CurlCarregado::Getinfo() { return Api().EasyGetinfo; }
