#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <string_view>

// The folders scripts see (data, streaming assets, persistent data, temporary cache) and the folders of the
// user they are made in.

// Until the player shell and its settings exist, they answer through these; without a query the company and
// product names are empty and the data folder is the executable's path without extension + "_Data".
using CompanyProductNamesQuery = void (*)(EngineString& companyName, EngineString& productName);
void SetCompanyProductNamesQuery(CompanyProductNamesQuery query);
// The names as the query answers them; both empty without a query.
void GetCompanyAndProduct(EngineString& company, EngineString& product);
using DataFolderPathQuery = EngineString (*)();
void SetDataFolderPathQuery(DataFolderPathQuery query);
EngineString GetDataFolderPath();

// Folders of the user, from the environment; empty when it names none. Relative values are ignored.
// $XDG_CONFIG_HOME, else $HOME/.config.
EngineString GetUserConfigFolder();
// $XDG_DATA_HOME, else $HOME/.local/share.
EngineString GetLocalAppDataLowFolder();
// $TMPDIR, else "/tmp".
EngineString GetTempFolder();

// How company and product names become folder names. Folders made under an earlier rule are still found, so
// every rule is tried in this order.
enum CompanyProductNamingRule : int
{
    kNamingRuleLegacy = 0,           // both names by the legacy rule
    kNamingRuleLettersAndDigits = 1, // both names by the letters-and-digits rule
    kNamingRuleStrictCompany = 2,    // company by the strict rule, product unchanged
    kNamingRuleStrict = 3,           // both by the strict rule
    kNamingRuleCount = 4,
};

// A character that is not an ASCII letter, digit or white space turns the character after it into "_".
EngineString MakeLegacyFileName(std::string_view name);
// Every character that is not an ASCII letter, digit or white space becomes "_".
EngineString MakeLettersAndDigitsFileName(std::string_view name);
// NUL, '"', '%', '*', '.', '/', ':', '<', '>', '?', '\' and '|' become "_".
EngineString MakeStrictFileName(std::string_view name);

// company' joined with product' as a path, and company' + "_" + product', under the rule.
EngineString GetCompanyProductFolder(CompanyProductNamingRule rule);
EngineString GetCompanyProductName(CompanyProductNamingRule rule);
// The first rule's folder below the base that exists; otherwise false with the strict rule's folder. A rule
// whose folder would not lie below the base (names come from game data) is skipped; out is empty when even
// the strict rule's is refused.
bool FindCompanyProductFolder(std::string_view base, EngineString& out);
// The legacy name when a folder of that name exists, else the letters-and-digits name when that exists, else
// the strict name.
EngineString GetCompanyProductName();

EngineString GetApplicationDataPath();
EngineString GetStreamingAssetsPath();
// Below GetLocalAppDataLowFolder; created under the strict rule when no rule's folder exists. Empty on failure.
EngineString GetPersistentDataPath();
// The same below GetTempFolder.
EngineString GetTemporaryCachePath();
