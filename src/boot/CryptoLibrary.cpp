// The libcrypto functions the shell calls, forwarded to the library opened on first use.
#include "boot/CryptoLibrary.h"

#include <openssl/evp.h>

#include "engine/platform/LibraryTable.h"

#define QB_CRYPTO_FUNCTIONS(X)                                                                                     \
    X(EVP_md5) X(EVP_Digest) X(EVP_MD_CTX_new) X(EVP_MD_CTX_free) X(EVP_DigestInit_ex) X(EVP_DigestUpdate)      \
    X(EVP_DigestFinal_ex)

namespace {

struct CryptoApi : VellumEngine::LibraryTable {
    QB_CRYPTO_FUNCTIONS(QB_LIBRARY_FIELD)
};

bool Fill(VellumEngine::SharedLibrary& library, CryptoApi& table) {
    return true QB_CRYPTO_FUNCTIONS(QB_LIBRARY_RESOLVE);
}

// Opened once, kept for the life of the process (worker threads may hash until exit).
const CryptoApi& Api() {
    return VellumEngine::OpenLibraryOnce<CryptoApi>(
        "the crypto library libcrypto",
        {"libcrypto.so.3", "libcrypto.so", "libcrypto-3-x64.dll", "libcrypto-3.dll", "libcrypto.dll"}, Fill);
}

}  // namespace

namespace Quillbase::CryptoLibrary {
bool Available() { return Api().available; }
std::string LoadError() { return Api().error; }
bool Opened() { return VellumEngine::LibraryOpened<CryptoApi>(); }
}  // namespace Quillbase::CryptoLibrary

// Without the library each call fails as libcrypto's do: null objects, 0 for "not done".
const EVP_MD* EVP_md5() { return Api().available ? Api().EVP_md5() : nullptr; }
int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type, ENGINE* impl) {
    return Api().available ? Api().EVP_Digest(data, count, md, size, type, impl) : 0;
}
EVP_MD_CTX* EVP_MD_CTX_new() { return Api().available ? Api().EVP_MD_CTX_new() : nullptr; }
void EVP_MD_CTX_free(EVP_MD_CTX* ctx) {
    if (Api().available) Api().EVP_MD_CTX_free(ctx);
}
int EVP_DigestInit_ex(EVP_MD_CTX* ctx, const EVP_MD* type, ENGINE* impl) {
    return Api().available ? Api().EVP_DigestInit_ex(ctx, type, impl) : 0;
}
int EVP_DigestUpdate(EVP_MD_CTX* ctx, const void* data, size_t count) {
    return Api().available ? Api().EVP_DigestUpdate(ctx, data, count) : 0;
}
int EVP_DigestFinal_ex(EVP_MD_CTX* ctx, unsigned char* md, unsigned int* size) {
    return Api().available ? Api().EVP_DigestFinal_ex(ctx, md, size) : 0;
}
