#include "Runtime/Foundation/Hash/GenerateHash.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <openssl/err.h>
#include <openssl/evp.h>

namespace {
constexpr size_t kSHA1Size = 20;

void PrintFailure(const char* format)
{
    PrintToLog(format, static_cast<unsigned int>(ERR_get_error()));
}

EngineString DigestToHex(const unsigned char* digest, size_t size)
{
    static constexpr char kLowerHexDigits[] = "0123456789abcdef";
    EngineString text(size * 2, '\0');
    for (size_t i = 0; i < size; ++i) {
        text[i * 2] = kLowerHexDigits[digest[i] >> 4];
        text[i * 2 + 1] = kLowerHexDigits[digest[i] & 0xF];
    }
    return text;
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
    return DigestToHex(digest, size);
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
