#include "Runtime/Foundation/Hash/GenerateHash.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <openssl/err.h>
#include <openssl/evp.h>

namespace {
constexpr size_t kSHA1Size = 20;

void PrintFailure(const char* format)
{
    PrintToLog(format, static_cast<unsigned int>(ERR_get_error()));
}

EngineString DigestWithContext(EVP_MD_CTX* context, const void* bytes, size_t length)
{
    if (EVP_DigestInit_ex(context, EVP_sha1(), nullptr) != 1) {
        PrintFailure("GenerateHash: failed to create hasher, err=%x\n");
        return EngineString();
    }
    if (length != 0 && EVP_DigestUpdate(context, bytes, length) != 1) {
        PrintFailure("GenerateHash: failed to hash data, err=%x\n");
        return EngineString();
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context, digest, &size) != 1 || size != kSHA1Size) {
        PrintFailure("GenerateHash: failed to get hash value, err=%x\n");
        return EngineString();
    }
    return BytesToHexString(digest, size);
}
} // namespace

EngineString GenerateHash(const void* bytes, size_t length)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr) {
        PrintFailure("GenerateHash: failed to acquire context, err=%x\n");
        return EngineString();
    }
    EngineString result = DigestWithContext(context, bytes, length);
    EVP_MD_CTX_free(context);
    return result;
}
