// What a server sends, fed without a connection: header lines and body pieces to a download's callbacks, header
// text to the request parser, "Location" values to the redirect resolution, header names and values to the
// script-header check, and bodies through the script handler's ring. The download never keeps more bytes than it
// was given (none of a followed redirect's page) nor reserves past its presize limit before they arrive; the ring
// hands back exactly what went in, in records of at most its limit; a header the check accepts passes the value
// check on its own.
#include "Runtime/Network/WWWCurl.h"
#include "Runtime/Network/Web/DownloadHandlerScript.h"
#include "Runtime/Network/Web/WebRequestHeaders.h"
#include "fuzz/FuzzSupport.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void FeedScriptHandler(DownloadHandlerScript& handler, const uint8_t* data, size_t count)
{
    // One thread writes and reads: a write must fit the ring, so it stays within one record.
    count = std::min(count, DownloadHandlerScript::kMaxRecordBytes);
    Check(handler.ReceiveData(data, count) == count);
    std::vector<uint8_t> record;
    std::vector<uint8_t> received;
    while (handler.ReadRecord(record)) {
        Check(record.size() <= DownloadHandlerScript::kMaxRecordBytes);
        received.insert(received.end(), record.begin(), record.end());
    }
    Check(received == std::vector<uint8_t>(data, data + count));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    WWWCurl* download = WWWCurl::CreateIdle("http://fuzz.invalid/dir/page");
    DownloadHandlerScript* handler = new DownloadHandlerScript();
    WebHeaderMap headers;
    uint64_t written = 0;
    while (input.RestSize() > 0) {
        const size_t kind = input.TakeSize(4);
        // The size is taken first: the bytes it came from are no longer there to copy.
        const size_t asked = input.TakeSize(4096);
        const size_t count = std::min(asked, input.RestSize());
        std::string piece(reinterpret_cast<const char*>(input.Rest()), count);
        input.Skip(count);
        switch (kind) {
        case 0:
            if (WWWCurl::HeaderCallback(piece.data(), 1, piece.size(), download) != piece.size())
                break;
            Check(download->GetCapacity() <= std::max<uint64_t>(WWWCurl::kMaxPresize, download->GetPartialSize()));
            break;
        case 1: {
            // A redirect's page is swallowed, not kept.
            const bool kept = download->IsKeepingBody();
            if (WWWCurl::WriteCallback(piece.data(), 1, piece.size(), download) == piece.size() && kept)
                written += piece.size();
            Check(download->GetPartialSize() == written);
            Check(download->GetCapacity() >= download->GetPartialSize());
            break;
        }
        case 2:
            ParseWebHeaders(piece.data(), piece.size(), headers);
            for (const auto& [name, value] : headers)
                Check(name.find(':') == std::string::npos && value.find('\n') == std::string::npos);
            break;
        case 3: {
            std::string resolved;
            if (ResolveRedirectLocation("http://fuzz.invalid/dir/page", piece, resolved))
                Check(resolved.rfind("http://", 0) == 0 || resolved.rfind("https://", 0) == 0);
            break;
        }
        default: {
            const size_t colon = piece.find(':');
            const std::string name = piece.substr(0, colon);
            const std::string value = colon == std::string::npos ? std::string() : piece.substr(colon + 1);
            const int code = ValidateWebRequestHeader(name, value);
            Check(code == kWebErrorOK || code == kWebErrorHeaderNameInvalid || code == kWebErrorHeaderValueInvalid ||
                  code == kWebErrorHeaderSystem);
            if (code == kWebErrorOK)
                Check(IsValidWebHeaderValue(value) && !IsSystemWebHeader(name));
            FeedScriptHandler(*handler, input.Rest() - count, count);
            break;
        }
        }
    }
    handler->Release();
    download->Release();
    return 0;
}
