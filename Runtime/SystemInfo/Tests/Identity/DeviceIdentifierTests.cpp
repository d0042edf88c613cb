#include "Platform/Registry/Registry.h"
#include "Platform/Win32/Wmi.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/SystemInfo/DeviceIdentifier.h"
#include "Runtime/SystemInfo/SystemInformation.h"

#include <gtest/gtest.h>

#include <openssl/hmac.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// A fresh folder under the temporary folder, removed with everything in it.
class IdentityFolder
{
public:
    IdentityFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orbel-identity-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        m_Path = pattern;
    }
    ~IdentityFolder() { std::filesystem::remove_all(m_Path); }
    EngineString Path() const { return m_Path.c_str(); }
    EngineString operator/(const char* name) const { return (m_Path + "/" + name).c_str(); }

private:
    std::string m_Path;
};

constexpr const char* kMachineId = "0123456789abcdef0123456789abcdef";
const char* g_Product = "Courtyard";

// The digest computed here with the one-shot HMAC call, not the code under test's.
std::string ExpectedHmac(const std::string& key, const std::string& message)
{
    unsigned char digest[20];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), digest, &length);
    std::string text;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
        text += pair;
    }
    return text;
}

class DeviceIdentifierTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UseMemoryRegistry();
        SetCompanyProductNamesQuery([](EngineString& company, EngineString& product) {
            company = "Orbel Samples";
            product = g_Product;
        });
        SetMachineIdPath(m_Folder / "machine-id");
        ResetMachineDeviceIdentifier();
        InstallMachineDeviceIdentifier();
    }
    void TearDown() override
    {
        SetDeviceUniqueIdentifierSource(nullptr);
        SetMachineIdPath("");
        ResetMachineDeviceIdentifier();
        SetCompanyProductNamesQuery(nullptr);
        ClearWmiScript();
        UseFileRegistry();
        SetRegistryFolder("");
        g_Product = "Courtyard";
    }
    void WriteMachineId(const std::string& text)
    {
        FILE* file = std::fopen((m_Folder / "machine-id").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    std::string Fresh()
    {
        ResetMachineDeviceIdentifier();
        return GetDeviceUniqueIdentifier().c_str();
    }

    IdentityFolder m_Folder;
};

TEST_F(DeviceIdentifierTest, TheMachineIdKeysAnHmacOverTheProductReadOnce)
{
    WriteMachineId(std::string(kMachineId) + "\n");
    // Serial numbers offered by the management service are not read.
    WmiScript script;
    script.className = "Win32_BaseBoard";
    script.instances.push_back(WmiInstance{{{"SerialNumber", "BOARD-1234"}}});
    SetWmiScript(script);
    const std::string expected = ExpectedHmac(kMachineId, "Orbel Samples/Courtyard");
    EXPECT_EQ(GetDeviceUniqueIdentifier().c_str(), expected);
    // Kept for the process: a changed file is not read again.
    WriteMachineId("ffffffffffffffffffffffffffffffff");
    EXPECT_EQ(GetDeviceUniqueIdentifier().c_str(), expected);

    g_Product = "Cellar";
    EXPECT_EQ(Fresh(), ExpectedHmac("ffffffffffffffffffffffffffffffff", "Orbel Samples/Cellar"));
    EXPECT_NE(Fresh(), ExpectedHmac("ffffffffffffffffffffffffffffffff", "Orbel Samples/Courtyard"));
}

TEST_F(DeviceIdentifierTest, AnInvalidMachineIdFallsBackToOneStoredGuid)
{
    const std::string invalid[] = {"",
                                   std::string(kMachineId).substr(1),
                                   "0123456789ABCDEF0123456789abcdef",
                                   "0123456789abcdeg0123456789abcdef",
                                   std::string(kMachineId) + "0",
                                   std::string(kMachineId) + "\n\n"};
    UseFileRegistry();
    SetRegistryFolder(m_Folder.Path());
    std::string first;
    for (const std::string& text : invalid) {
        WriteMachineId(text);
        const std::string identifier = Fresh();
        if (first.empty())
            first = identifier;
        EXPECT_EQ(identifier, first) << text;
    }
    const EngineString guid = GetStoredDeviceGuid();
    ASSERT_EQ(guid.size(), 38u);
    EXPECT_EQ(guid[0], '{');
    EXPECT_NE(guid, kZeroDeviceGuid);
    EXPECT_EQ(first, ExpectedHmac(guid.c_str(), "Orbel Samples/Courtyard"));

    // Another process finds the same stored GUID.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0) {
        ResetMachineDeviceIdentifier();
        const EngineString identifier = GetDeviceUniqueIdentifier();
        _exit(write(pipeEnds[1], identifier.data(), identifier.size()) == 40 ? 0 : 1);
    }
    close(pipeEnds[1]);
    char buffer[64] = {};
    const ssize_t read = ::read(pipeEnds[0], buffer, sizeof(buffer));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(std::string(buffer, read > 0 ? size_t(read) : 0), first);
}

TEST_F(DeviceIdentifierTest, WithoutMachineIdOrRegistryTheZeroGuidIsTheKey)
{
    SetRegistryFailures({true, false});
    EXPECT_EQ(Fresh(), ExpectedHmac(kZeroDeviceGuid, "Orbel Samples/Courtyard"));
    SetRegistryFailures({false, true});
    EXPECT_EQ(Fresh(), ExpectedHmac(kZeroDeviceGuid, "Orbel Samples/Courtyard"));
}
} // namespace
