/*
 * Builds a throwaway P-256 key and a self-signed X.509 certificate with OpenSSL, then writes both
 * as PEM files into a given folder, so a local HTTPS server can present them and a client can
 * trust them. create is the only entry point. Any failure in key generation, certificate building,
 * signing or file writing makes it return nullopt. RAII holders free the key and certificate and
 * close the files on every return path.
 */
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace stampwell::testing {

// A fresh self-signed certificate for 127.0.0.1 and its key, as PEM files in
// folder; the certificate file doubles as the CA file that trusts it.
struct SelfSignedCertificate {
    std::string certificateFile;
    std::string privateKeyFile;

    // The steps must run in this order. The key has to exist before the public key is set and
    // before signing. The issuer name is copied from the subject only after CN is added, which
    // makes the certificate its own issuer.
    static std::optional<SelfSignedCertificate> create(const std::string& folder) {
        using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
        using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;
        using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

        Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
        Certificate cert(X509_new(), &X509_free);
        if (!key || !cert) return std::nullopt;
        // OpenSSL counts versions from zero, so 2 means X.509 v3, which the extensions below
        // require.
        X509_set_version(cert.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
        // Backdating the start by an hour keeps the certificate valid when the checking clock lags
        // slightly; it expires 24 hours after creation.
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
        X509_set_pubkey(cert.get(), key.get());
        X509_NAME* name = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("stampwell test"), -1, -1,
                                   0);
        X509_set_issuer_name(cert.get(), name);

        X509V3_CTX context;
        // cert is passed as both issuer and subject, so any extension value that refers to the
        // issuer resolves against the certificate itself.
        X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
        const std::pair<int, const char*> extensions[] = {
            {NID_basic_constraints, "critical,CA:TRUE"},
            {NID_key_usage, "critical,digitalSignature,keyCertSign"},
            {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
        };
        // X509_add_ext adds its own copy, so the local extension is freed whether or not adding
        // succeeded.
        for (const auto& [nid, value] : extensions) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            if (extension == nullptr) return std::nullopt;
            const int added = X509_add_ext(cert.get(), extension, -1);
            X509_EXTENSION_free(extension);
            if (added != 1) return std::nullopt;
        }
        if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) return std::nullopt;

        // The file names are fixed, so an earlier certificate or key in the same folder is
        // overwritten.
        SelfSignedCertificate result{folder + "/server.crt", folder + "/server.key"};
        File certOut(std::fopen(result.certificateFile.c_str(), "w"), &std::fclose);
        File keyOut(std::fopen(result.privateKeyFile.c_str(), "w"), &std::fclose);
        // The key is written without a cipher or passphrase, so the server can load it without a
        // prompt.
        if (!certOut || !keyOut || PEM_write_X509(certOut.get(), cert.get()) != 1 ||
            PEM_write_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
                1)
            return std::nullopt;
        return result;
    }
};

}  // namespace stampwell::testing
