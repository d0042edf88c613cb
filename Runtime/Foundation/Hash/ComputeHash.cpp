#include "Runtime/Foundation/Hash/ComputeHash.h"

#include "Runtime/Foundation/Hash/GenerateHash.h"
#include "Runtime/Foundation/Hash/MD5.h"

#include <cstring>

bool ComputeHash(const void* data, size_t length, bool md5, uint8_t* output)
{
    std::memset(output, 0, md5 ? kMD5Size : kSHA1Size);
    if (!md5)
        return ComputeSHA1(data, length, output);
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, data, length);
    MD5Final(&context, output);
    return true;
}

bool ComputeMD5(const void* data, size_t length, uint8_t output[kMD5Size])
{
    return ComputeHash(data, length, true, output);
}
