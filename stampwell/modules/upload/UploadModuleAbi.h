#pragma once

#include <cstddef>
#include <cstdint>

// The entry point of the upload module. libcurl and OpenSSL load only with it,
// on the first export to an http(s) destination.
namespace stampwell::modules {

inline constexpr const char* kUploadModule = "libstampwell_upload.so";
inline constexpr const char* kUploadSymbol = "stampwell_upload";

struct UploadRequest {
    const char* url;
    bool https;  // only this scheme is allowed, so https is never downgraded
    const std::uint8_t* body;
    std::size_t bodySize;
    const char* extraCaFile;  // empty: the system's certificates only
    long connectTimeoutSeconds;
    long transferTimeoutSeconds;
    // Shows a failure to the user; called at most once.
    void (*showFailure)(void* context, const char* text);
    void* failureContext;
};

// True when the server accepted the body with a 2xx status; otherwise false
// after showFailure.
using UploadFunction = bool (*)(const UploadRequest* request);

// "<libcurl version> (<TLS library>/<version>)": the libraries the module runs with.
inline constexpr const char* kUploadVersionSymbol = "stampwell_upload_library_versions";
using UploadVersionFunction = const char* (*)();

}  // namespace stampwell::modules
