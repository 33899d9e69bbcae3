// The libcrypto functions the shell calls, forwarded to the library opened on first use.
#include "boot/CryptoLibrary.h"

#include <openssl/evp.h>

#include <atomic>

#include "engine/Console.h"
#include "engine/SharedLibrary.h"

#define QB_CRYPTO_FUNCTIONS(X)                                                                                     \
    X(EVP_md5) X(EVP_Digest) X(EVP_MD_CTX_new) X(EVP_MD_CTX_free) X(EVP_DigestInit_ex) X(EVP_DigestUpdate)      \
    X(EVP_DigestFinal_ex)

namespace {

struct CryptoApi {
#define QB_CRYPTO_FIELD(name) decltype(&::name) name = nullptr;
    QB_CRYPTO_FUNCTIONS(QB_CRYPTO_FIELD)
#undef QB_CRYPTO_FIELD
    bool available = false;
    std::string error;
    VellumEngine::SharedLibrary* library = nullptr;  // kept open, like the table itself
};

std::atomic<bool> opened{false};

// Opened once, kept for the life of the process (worker threads may hash until exit).
const CryptoApi& Api() {
    static const CryptoApi* api = [] {
        auto* a = new CryptoApi;
        auto* library = a->library = new VellumEngine::SharedLibrary(
            {"libcrypto.so.3", "libcrypto.so", "libcrypto-3-x64.dll", "libcrypto-3.dll", "libcrypto.dll"});
        bool complete = library->loaded();
#define QB_CRYPTO_LOAD(name) complete = complete && library->Resolve(a->name, #name);
        QB_CRYPTO_FUNCTIONS(QB_CRYPTO_LOAD)
#undef QB_CRYPTO_LOAD
        a->available = complete;
        if (!complete) {
            a->error = "the crypto library libcrypto could not be opened: " + library->error();
            VellumEngine::Console::Write(VellumEngine::LogType::Error, a->error);
        }
        opened = true;
        return a;
    }();
    return *api;
}

}  // namespace

namespace Quillbase::CryptoLibrary {
bool Available() { return Api().available; }
std::string LoadError() { return Api().error; }
bool Opened() { return opened; }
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
