/*
 * Performs the POST with libcurl, exported with C linkage so the loader finds stampwell_upload by
 * name. Each call initialises libcurl once per process, then builds a fresh easy handle and header
 * list, configures them from the UploadRequest, performs the transfer and checks the status. Every
 * failure goes to the request's showFailure callback and answers false.
 * stampwell_upload_library_versions reports libcurl's version and its TLS library.
 */
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "stampwell/modules/upload/UploadModuleAbi.h"

namespace {

using stampwell::modules::UploadRequest;

constexpr const char* kUserAgent = "Stampwell";
// The message shows at most this much of the transfer's error text.
constexpr std::size_t kErrorTextLimit = 24;

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// libcurl wants its global set-up done once per process, before any transfer.
bool initialiseCurl() {
    // call_once lets concurrent first uploads initialise exactly once. The result is cached, so a
    // failed initialisation is never retried and every later upload fails as unexpected.
    static std::once_flag once;
    static CURLcode result = CURLE_FAILED_INIT;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK;
}

bool showInternetFailure(const UploadRequest& request, std::string_view reason) {
    // Only the first kErrorTextLimit (24) characters of reason follow the prefix. For example,
    // "HTTP status 404" is 15 characters and fits whole, while a longer curl message is cut.
    const std::string text =
        "InternetException occur!\r\n" + std::string(reason.substr(0, kErrorTextLimit));
    request.showFailure(request.failureContext, text.c_str());
    return false;
}

bool showUnexpectedFailure(const UploadRequest& request) {
    const std::string text = "Unknow Exception occur!\r\n" + std::to_string(errno);
    request.showFailure(request.failureContext, text.c_str());
    return false;
}

// Keeps no response bytes; returning size*count tells libcurl everything was taken, where a
// smaller number would abort the transfer.
std::size_t discardResponse(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// Adds the extra CA file to the store that libcurl has already filled with the
// system's certificates, so both are trusted.
CURLcode addExtraCaFile(CURL*, void* sslContext, void* caFile) {
    // libcurl calls this with its SSL_CTX before the handshake. A missing store or a file that
    // does not load fails the transfer, rather than trusting the system's certificates alone.
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (store == nullptr || X509_STORE_load_file(store, static_cast<const char*>(caFile)) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

CURLcode configure(CURL* curl, const UploadRequest& request, curl_slist* headers) {
    CURLcode rc = CURLE_OK;
    // Stops at the first failing option: later sets are skipped, and rc keeps that error for
    // upload to show.
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(curl, option, value);
    };
    set(CURLOPT_URL, request.url);
    // Only the scheme the caller named: an https URL can never become plain HTTP.
    set(CURLOPT_PROTOCOLS_STR, request.https ? "https" : "http");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_USERAGENT, kUserAgent);
    set(CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
    set(CURLOPT_TIMEOUT, request.transferTimeoutSeconds);
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDS, static_cast<const void*>(request.body));
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.bodySize));
    set(CURLOPT_HTTPHEADER, headers);
    set(CURLOPT_WRITEFUNCTION, &discardResponse);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // Installed only for https with a non-empty file name. libcurl holds the request's pointer as
    // callback data, so the string must outlive the transfer.
    if (request.https && request.extraCaFile != nullptr && *request.extraCaFile != '\0') {
        set(CURLOPT_SSL_CTX_FUNCTION, &addExtraCaFile);
        set(CURLOPT_SSL_CTX_DATA, static_cast<const void*>(request.extraCaFile));
    }
    return rc;
}

bool upload(const UploadRequest& request) {
    if (!initialiseCurl()) return showUnexpectedFailure(request);
    EasyHandle curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return showUnexpectedFailure(request);
    // The body goes as it is: no form content type, no 100-continue round trip.
    HeaderList headers(curl_slist_append(nullptr, "Content-Type:"), &curl_slist_free_all);
    // Empty "Content-Type:" and "Expect:" entries make libcurl leave those headers out. Appending
    // to an existing list returns its same head, so the second result is checked only for null.
    if (!headers || curl_slist_append(headers.get(), "Expect:") == nullptr)
        return showUnexpectedFailure(request);

    CURLcode rc = configure(curl.get(), request, headers.get());
    // The transfer runs only when every option was accepted, so one error path shows either kind
    // of failure.
    if (rc == CURLE_OK) rc = curl_easy_perform(curl.get());
    if (rc != CURLE_OK) return showInternetFailure(request, curl_easy_strerror(rc));
    long status = 0;
    // Redirects are not followed, so a 3xx arrives here and is refused like 4xx and 5xx; a status
    // that cannot be read stays 0 and is refused too.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        return showInternetFailure(request, "HTTP status " + std::to_string(status));
    return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* stampwell_upload_library_versions() {
    // Built on the first call; the returned pointer stays valid for the life of the process.
    static const std::string versions = [] {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        std::string text = info->version;
        if (info->ssl_version != nullptr) text += " (" + std::string(info->ssl_version) + ")";
        return text;
    }();
    return versions.c_str();
}

extern "C" __attribute__((visibility("default"))) bool stampwell_upload(
    const UploadRequest* request) {
    // Exceptions such as std::bad_alloc from building strings must not cross the C boundary; they
    // are shown as the unexpected failure and answer false.
    try {
        return upload(*request);
    } catch (const std::exception&) {
        return showUnexpectedFailure(*request);
    }
}

namespace {
// The signature the loader expects, checked where both sides are visible.
[[maybe_unused]] constexpr stampwell::modules::UploadFunction kChecked = &stampwell_upload;
}  // namespace
