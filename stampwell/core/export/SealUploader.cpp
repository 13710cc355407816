#include "stampwell/core/export/SealUploader.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/diag/Diagnostics.h"
#include "stampwell/common/ResultCode.h"
#include "stampwell/core/export/Destination.h"

namespace stampwell {
namespace {

constexpr const char* kUserAgent = "Stampwell";
// The message shows at most this much of the transfer's error text.
constexpr std::size_t kErrorTextLimit = 24;

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// libcurl wants its global set-up done once per process, before any transfer.
bool initialiseCurl() {
    static std::once_flag once;
    static CURLcode result = CURLE_FAILED_INIT;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK;
}

void showInternetFailure(const Notifier& notifier, std::string_view reason) {
    const std::string text(reason.substr(0, kErrorTextLimit));
    notifier.show(platform::formatText("InternetException occur!\r\n%s", text.c_str()));
}

void showUnexpectedFailure(const Notifier& notifier) {
    notifier.show(platform::formatText("Unknow Exception occur!\r\n%d", errno));
}

std::size_t discardResponse(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// Adds the extra CA file to the store that libcurl has already filled with the
// system's certificates, so both are trusted.
CURLcode addExtraCaFile(CURL*, void* sslContext, void* caFile) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (store == nullptr || X509_STORE_load_file(store, static_cast<const char*>(caFile)) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

CURLcode configure(CURL* curl, const std::string& url, std::span<const std::uint8_t> body,
                   const UploadSettings& settings, curl_slist* headers) {
    const bool https = destinationOf(url) == Destination::HttpsUrl;
    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(curl, option, value);
    };
    set(CURLOPT_URL, url.c_str());
    // Only the scheme the caller named: an https URL can never become plain HTTP.
    set(CURLOPT_PROTOCOLS_STR, https ? "https" : "http");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_USERAGENT, kUserAgent);
    set(CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
    set(CURLOPT_TIMEOUT, settings.transferTimeoutSeconds);
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDS, static_cast<const void*>(body.data()));
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    set(CURLOPT_HTTPHEADER, headers);
    set(CURLOPT_WRITEFUNCTION, &discardResponse);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (https && !settings.extraCaFile.empty()) {
        set(CURLOPT_SSL_CTX_FUNCTION, &addExtraCaFile);
        set(CURLOPT_SSL_CTX_DATA, static_cast<const void*>(settings.extraCaFile.c_str()));
    }
    return rc;
}

int upload(const std::string& url, std::span<const std::uint8_t> body,
           const UploadSettings& settings, const Notifier& notifier) {
    if (!initialiseCurl()) {
        showUnexpectedFailure(notifier);
        return ResultCode::ExportDeliveryFailed;
    }
    EasyHandle curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        showUnexpectedFailure(notifier);
        return ResultCode::ExportDeliveryFailed;
    }
    // The body goes as it is: no form content type, no 100-continue round trip.
    HeaderList headers(curl_slist_append(nullptr, "Content-Type:"), &curl_slist_free_all);
    if (!headers || curl_slist_append(headers.get(), "Expect:") == nullptr) {
        showUnexpectedFailure(notifier);
        return ResultCode::ExportDeliveryFailed;
    }

    CURLcode rc = configure(curl.get(), url, body, settings, headers.get());
    if (rc == CURLE_OK) rc = curl_easy_perform(curl.get());
    if (rc != CURLE_OK) {
        showInternetFailure(notifier, curl_easy_strerror(rc));
        return ResultCode::ExportDeliveryFailed;
    }
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        showInternetFailure(notifier, platform::formatText("HTTP status %ld", status));
        return ResultCode::ExportDeliveryFailed;
    }
    return ResultCode::Success;
}

}  // namespace

int uploadFile(std::string_view url, std::span<const std::uint8_t> body,
               const UploadSettings& settings, const Notifier& notifier) {
    try {
        return upload(std::string(url), body, settings, notifier);
    } catch (const std::exception&) {
        showUnexpectedFailure(notifier);
        return ResultCode::ExportDeliveryFailed;
    }
}

}  // namespace stampwell
