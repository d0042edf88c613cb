#include "Runtime/Foundation/Hash/GenerateHash.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <algorithm>

#include <openssl/err.h>
#include <openssl/evp.h>

namespace {
enum class DigestStep
{
    kDone,
    kAcquireContext,
    kCreateHasher,
    kHashData,
    kGetValue,
};

DigestStep DigestWithContext(EVP_MD_CTX* context, const void* bytes, size_t length, uint8_t digest[kSHA1Size])
{
    if (EVP_DigestInit_ex(context, EVP_sha1(), nullptr) != 1)
        return DigestStep::kCreateHasher;
    if (length != 0 && EVP_DigestUpdate(context, bytes, length) != 1)
        return DigestStep::kHashData;
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context, value, &size) != 1 || size != kSHA1Size)
        return DigestStep::kGetValue;
    std::copy(value, value + kSHA1Size, digest);
    return DigestStep::kDone;
}

// The step that failed, kDone when the digest was written.
DigestStep DigestSHA1(const void* bytes, size_t length, uint8_t digest[kSHA1Size])
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr)
        return DigestStep::kAcquireContext;
    DigestStep step = DigestWithContext(context, bytes, length, digest);
    EVP_MD_CTX_free(context);
    return step;
}

const char* FailureFormat(DigestStep step)
{
    switch (step) {
    case DigestStep::kAcquireContext:
        return "GenerateHash: failed to acquire context, err=%x\n";
    case DigestStep::kCreateHasher:
        return "GenerateHash: failed to create hasher, err=%x\n";
    case DigestStep::kHashData:
        return "GenerateHash: failed to hash data, err=%x\n";
    default:
        return "GenerateHash: failed to get hash value, err=%x\n";
    }
}
} // namespace

bool ComputeSHA1(const void* bytes, size_t length, uint8_t digest[kSHA1Size])
{
    return DigestSHA1(bytes, length, digest) == DigestStep::kDone;
}

EngineString GenerateHash(const void* bytes, size_t length)
{
    uint8_t digest[kSHA1Size];
    DigestStep step = DigestSHA1(bytes, length, digest);
    if (step != DigestStep::kDone) {
        PrintToLog(FailureFormat(step), static_cast<unsigned int>(ERR_get_error()));
        return EngineString();
    }
    return BytesToHexString(digest, kSHA1Size);
}
