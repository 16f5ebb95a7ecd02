// libcurl, opened only once a download is wanted. Linked at start, it and what it pulls in
// (TLS, Kerberos, LDAP, SSH: some 30 libraries, about 8 MiB) would be loaded and relocated on
// every launch, though most games download nothing.
#pragma once

#include <curl/curl.h>

#include <string>

namespace hs::desktop {

// The calls the downloads make, found in the opened library.
struct CurlLibrary {
    CURLM* (*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM*);
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
};

// The library, opened and started on the first call and kept for the process's life; nullptr
// when it cannot be (not installed, a call missing, its start failed), `error` then says why.
const CurlLibrary* curl_library(std::string* error = nullptr);

// Whether this process has opened it.
bool curl_library_opened();

}  // namespace hs::desktop
