#include "Runtime/Files/ApplicationFolders.h"

#include "Runtime/Files/DataPath.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"

#include <cstdlib>
#include <cstring>

namespace {
CompanyProductNamesQuery g_CompanyProductNamesQuery = nullptr;
DataFolderPathQuery g_DataFolderPathQuery = nullptr;

bool IsLetterDigitOrSpace(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ' ||
           (u >= '\t' && u <= '\r');
}

bool IsStrictlyRefused(char c)
{
    return c == '\0' || std::strchr("\"%*./:<>?\\|", c) != nullptr;
}

// An absolute folder from the environment variable, else the fallback below $HOME.
EngineString FolderFromEnvironment(const char* variable, const char* belowHome)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return EngineString(value);
    if (!belowHome)
        return EngineString();
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return EngineString();
    return AppendPathName(home, belowHome);
}

void SanitiseForRule(CompanyProductNamingRule rule, EngineString& company, EngineString& product)
{
    switch (rule) {
    case kNamingRuleLegacy:
        company = MakeLegacyFileName(company);
        product = MakeLegacyFileName(product);
        break;
    case kNamingRuleLettersAndDigits:
        company = MakeLettersAndDigitsFileName(company);
        product = MakeLettersAndDigitsFileName(product);
        break;
    case kNamingRuleStrictCompany:
        company = MakeStrictFileName(company);
        break;
    default:
        company = MakeStrictFileName(company);
        product = MakeStrictFileName(product);
        break;
    }
}

// The rule's folder joined to the base when it stays below it; empty otherwise.
EngineString FolderBelow(std::string_view base, CompanyProductNamingRule rule)
{
    EngineString joined;
    if (ResolveDataPath(base, GetCompanyProductFolder(rule), joined) != DataPathError::kNone)
        joined.clear();
    return joined;
}

EngineString CompanyProductPathBelow(EngineString base)
{
    if (base.empty())
        return base;
    EngineString folder;
    if (FindCompanyProductFolder(base, folder) || folder.empty())
        return folder;
    return CreateDirectoryRecursive(folder) ? folder : EngineString();
}
} // namespace

void GetCompanyAndProduct(EngineString& company, EngineString& product)
{
    company.clear();
    product.clear();
    if (g_CompanyProductNamesQuery)
        g_CompanyProductNamesQuery(company, product);
}

void SetCompanyProductNamesQuery(CompanyProductNamesQuery query)
{
    g_CompanyProductNamesQuery = query;
}

void SetDataFolderPathQuery(DataFolderPathQuery query)
{
    g_DataFolderPathQuery = query;
}

EngineString GetDataFolderPath()
{
    if (g_DataFolderPathQuery)
        return g_DataFolderPathQuery();
    EngineString executable = ReadExecutablePath();
    return executable.empty() ? executable : StripPathNameExtension(executable) + "_Data";
}

EngineString GetUserConfigFolder()
{
    return FolderFromEnvironment("XDG_CONFIG_HOME", ".config");
}

EngineString GetLocalAppDataLowFolder()
{
    return FolderFromEnvironment("XDG_DATA_HOME", ".local/share");
}

EngineString GetTempFolder()
{
    EngineString folder = FolderFromEnvironment("TMPDIR", nullptr);
    return folder.empty() ? EngineString("/tmp") : folder;
}

EngineString MakeLegacyFileName(std::string_view name)
{
    EngineString out(name);
    for (size_t i = name.size(); i-- > 1;) {
        if (!IsLetterDigitOrSpace(name[i - 1]))
            out[i] = '_';
    }
    return out;
}

EngineString MakeLettersAndDigitsFileName(std::string_view name)
{
    EngineString out(name);
    for (char& c : out) {
        if (!IsLetterDigitOrSpace(c))
            c = '_';
    }
    return out;
}

EngineString MakeStrictFileName(std::string_view name)
{
    EngineString out(name);
    for (char& c : out) {
        if (IsStrictlyRefused(c))
            c = '_';
    }
    return out;
}

EngineString GetCompanyProductFolder(CompanyProductNamingRule rule)
{
    EngineString company, product;
    GetCompanyAndProduct(company, product);
    SanitiseForRule(rule, company, product);
    return AppendPathName(company, product);
}

EngineString GetCompanyProductName(CompanyProductNamingRule rule)
{
    EngineString company, product;
    GetCompanyAndProduct(company, product);
    SanitiseForRule(rule, company, product);
    return company + "_" + product;
}

bool FindCompanyProductFolder(std::string_view base, EngineString& out)
{
    for (int rule = kNamingRuleLegacy; rule < kNamingRuleCount; ++rule) {
        EngineString folder = FolderBelow(base, static_cast<CompanyProductNamingRule>(rule));
        if (!folder.empty() && IsDirectoryCreated(folder)) {
            out = folder;
            return true;
        }
    }
    out = FolderBelow(base, kNamingRuleStrict);
    return false;
}

EngineString GetCompanyProductName()
{
    // The name becomes one folder: a name that would reach into another folder is not taken.
    for (CompanyProductNamingRule rule : {kNamingRuleLegacy, kNamingRuleLettersAndDigits}) {
        EngineString name = GetCompanyProductName(rule);
        if (name.find_first_of("/\\") == EngineString::npos && IsDirectoryCreated(name))
            return name;
    }
    return GetCompanyProductName(kNamingRuleStrict);
}

EngineString GetApplicationDataPath()
{
    return GetDataFolderPath();
}

EngineString GetStreamingAssetsPath()
{
    return AppendPathName(GetApplicationDataPath(), "StreamingAssets");
}

EngineString GetPersistentDataPath()
{
    return CompanyProductPathBelow(GetLocalAppDataLowFolder());
}

EngineString GetTemporaryCachePath()
{
    return CompanyProductPathBelow(GetTempFolder());
}
