/*
 * Smart-pointer aliases give each OpenSSL object a single owner and release it through that object
 * type's own free function. Early returns in the crypto code therefore leak nothing, and no
 * explicit free calls are needed.
 */
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace emulators::lockvane {

// unique_ptr over an OpenSSL object, freed with its own function.
template <auto Free>
struct OpenSslFree {
    // The free function is fixed by the template argument, so one stateless deleter template
    // serves every OpenSSL type. BioPtr uses BIO_free_all, which releases the whole BIO chain.
    template <typename T>
    void operator()(T* object) const {
        Free(object);
    }
};

using PKeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY_free>>;
using PKeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSslFree<EVP_PKEY_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX_free>>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, OpenSslFree<EVP_CIPHER_CTX_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslFree<X509_free>>;
using BioPtr = std::unique_ptr<BIO, OpenSslFree<BIO_free_all>>;

}  // namespace emulators::lockvane
