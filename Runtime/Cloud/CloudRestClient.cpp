#include "Runtime/Cloud/CloudRestClient.h"

#include "Runtime/Network/WWW.h"

#include <climits>

namespace {
// Leading decimal digits, saturated (a status line may carry any number); 0 without digits.
int32_t LeadingDecimal(std::string_view text)
{
    int64_t value = 0;
    for (const char character : text) {
        if (character < '0' || character > '9')
            break;
        value = value * 10 + (character - '0');
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

EngineString UpperCase(std::string_view text)
{
    EngineString upper(text);
    for (char& character : upper)
        if (character >= 'a' && character <= 'z')
            character = static_cast<char>(character - 'a' + 'A');
    return upper;
}

bool HasLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}
} // namespace

void CloudRestListener::OnSuccess()
{
    m_Done = true;
    m_Failed = false;
    if (m_Notify)
        m_Notify(m_NotifyContext);
}

void CloudRestListener::OnFailure()
{
    m_Done = true;
    m_Failed = true;
    if (m_Notify)
        m_Notify(m_NotifyContext);
}

void ParseCloudResponse(std::string_view headerText, const std::string_view* error, CloudResponse& out)
{
    bool headerStored = false;
    while (!headerText.empty()) {
        const size_t end = headerText.find('\n');
        std::string_view line = headerText.substr(0, end);
        headerText = end == std::string_view::npos ? std::string_view() : headerText.substr(end + 1);
        // HTTP ends its lines with CR LF: the CR is no part of a value.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!headerStored && line.substr(0, 4) == "HTTP") {
            const size_t blank = line.find(' ');
            if (blank != std::string_view::npos)
                out.code = LeadingDecimal(line.substr(blank + 1));
            continue;
        }
        const size_t separator = line.find(": ");
        if (separator == std::string_view::npos)
            continue;
        out.headers[UpperCase(line.substr(0, separator))] = EngineString(line.substr(separator + 2));
        headerStored = true;
    }
    if (error)
        out.code = LeadingDecimal(*error);
    else if (out.code == 0)
        out.code = 200;
    out.success = out.code >= 200 && out.code <= 204;
}

bool IsSendableCloudUrl(std::string_view url)
{
    for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")})
        if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme)
            return !HasLineBreakOrNul(url);
    return false;
}

bool IsSafeCloudHeader(std::string_view name, std::string_view value)
{
    return !name.empty() && !HasLineBreakOrNul(name) && name.find(':') == std::string_view::npos &&
           !HasLineBreakOrNul(value);
}

CloudRestClient::~CloudRestClient()
{
    ReleaseRequest();
}

void CloudRestClient::ReleaseRequest()
{
    if (m_Request)
        m_Request->Release();
    m_Request = nullptr;
}

void CloudRestClient::Abort()
{
    m_Result = kResultUnknown;
    m_ResponseCode = 0;
    m_ResponseHeaders.clear();
    ReleaseRequest();
    if (m_Listener)
        m_Listener->Reset();
}

bool CloudRestClient::Send()
{
    Abort();
    if (!IsSendableCloudUrl(m_Url))
        return false;
    WWWHeaders headers;
    for (const auto& [name, value] : m_RequestHeaders)
        headers[std::string(name.data(), name.size())] = std::string(value.data(), value.size());
    // A body is at most what a 32-bit length can say; a longer one would be cut.
    if (m_BodyLength > static_cast<size_t>(INT32_MAX))
        return false;
    const int length = m_Body ? static_cast<int>(m_BodyLength) : -1;
    m_Request = WWW::Create(m_Url.c_str(), m_Body, length, headers);
    return m_Request != nullptr;
}

bool CloudRestClient::IsDone() const
{
    return m_Request && m_Request->IsDone();
}

void CloudRestClient::ParseResponse()
{
    if (!m_Request || !m_Request->IsDone() || m_Result != kResultUnknown)
        return;
    const std::string error = m_Request->GetError();
    const std::string headerText = m_Request->GetResponseHeaders();
    const std::string_view errorView(error);
    CloudResponse response;
    ParseCloudResponse(headerText, error.empty() ? nullptr : &errorView, response);
    m_ResponseCode = response.code;
    m_ResponseHeaders = std::move(response.headers);
    m_Result = response.success ? kResultSuccess : kResultFailure;
}

void CloudRestClient::Update()
{
    if (!m_Listener || !m_Request)
        return;
    if (!m_Request->IsDone() && m_Request->GetError().empty())
        return;
    if (!m_Request->IsDone())
        return; // an error is known, but the transfer thread still owns the data
    ParseResponse();
    if (m_Result == kResultSuccess) {
        m_Listener->OnData(m_Request->GetData(), m_Request->GetSize());
        ReleaseRequest();
        m_Listener->OnSuccess();
    } else {
        ReleaseRequest();
        m_Listener->OnFailure();
    }
}

int32_t CloudRestClient::GetResponseCode()
{
    ParseResponse();
    return m_ResponseCode;
}

const EngineString* CloudRestClient::GetRequestHeader(std::string_view name) const
{
    const auto found = m_RequestHeaders.find(EngineString(name));
    return found == m_RequestHeaders.end() ? nullptr : &found->second;
}

const EngineString* CloudRestClient::GetResponseHeader(std::string_view name)
{
    ParseResponse();
    auto found = m_ResponseHeaders.find(EngineString(name));
    if (found == m_ResponseHeaders.end())
        found = m_ResponseHeaders.find(UpperCase(name));
    return found == m_ResponseHeaders.end() ? nullptr : &found->second;
}

const CloudHeaderMap& CloudRestClient::ResponseHeaders()
{
    ParseResponse();
    return m_ResponseHeaders;
}
