// The private-file check on Windows: the rule on access lists made in memory, and real files
// written private, then opened to everyone.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "private_file.h"
#include "private_file_windows.h"
#include "test_support.h"

namespace zefra::companion {
namespace {

namespace fs = std::filesystem;
using bridge::testing::ScratchFolder;

struct WellKnownSid {
    explicit WellKnownSid(WELL_KNOWN_SID_TYPE type) {
        DWORD size = sizeof bytes;
        ok = ::CreateWellKnownSid(type, nullptr, bytes, &size) != FALSE;
    }
    PSID get() { return bytes; }
    BYTE bytes[SECURITY_MAX_SID_SIZE];
    bool ok = false;
};

// Adds an entry allowing `rights` to `trustee` to the file's access list.
DWORD grant(const fs::path& path, WELL_KNOWN_SID_TYPE trustee, DWORD rights) {
    PACL old_acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = ::GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                          nullptr, &old_acl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) return error;
    WellKnownSid sid(trustee);
    EXPLICIT_ACCESS_W entry{};
    entry.grfAccessPermissions = rights;
    entry.grfAccessMode = GRANT_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    entry.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid.get());
    PACL new_acl = nullptr;
    error = ::SetEntriesInAclW(1, &entry, old_acl, &new_acl);
    if (error == ERROR_SUCCESS)
        error = ::SetNamedSecurityInfoW(const_cast<LPWSTR>(path.wstring().c_str()), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, new_acl, nullptr);
    ::LocalFree(new_acl);
    ::LocalFree(descriptor);
    return error;
}

std::string message_of(const std::variant<std::string, FileRefused>& result) {
    const auto* refused = std::get_if<FileRefused>(&result);
    return refused ? refused->message : "";
}

// A SID from its text form, kept for the test's lifetime.
class Sid {
public:
    explicit Sid(const wchar_t* text) { ::ConvertStringSidToSidW(text, &sid_); }
    Sid(const Sid&) = delete;
    Sid& operator=(const Sid&) = delete;
    ~Sid() { ::LocalFree(sid_); }
    PSID get() const { return sid_; }

private:
    PSID sid_ = nullptr;
};

enum class Kind { Allow, Deny, AllowObject };

struct Entry {
    Kind kind;
    BYTE flags;
    DWORD mask;
    const Sid* sid;
};

std::vector<BYTE> make_acl(const std::vector<Entry>& entries) {
    DWORD size = sizeof(ACL);
    for (const auto& e : entries) size += sizeof(ACCESS_ALLOWED_OBJECT_ACE) + ::GetLengthSid(e.sid->get());
    std::vector<BYTE> acl(size);
    auto* p = reinterpret_cast<PACL>(acl.data());
    EXPECT_TRUE(::InitializeAcl(p, size, ACL_REVISION_DS));
    for (const auto& e : entries) {
        BOOL added = FALSE;
        if (e.kind == Kind::Allow) added = ::AddAccessAllowedAceEx(p, ACL_REVISION_DS, e.flags, e.mask, e.sid->get());
        if (e.kind == Kind::Deny) added = ::AddAccessDeniedAceEx(p, ACL_REVISION_DS, e.flags, e.mask, e.sid->get());
        if (e.kind == Kind::AllowObject) {
            // Built by hand (Wine lacks AddAccessAllowedObjectAce): no object types, so the SID
            // follows the flags.
            std::vector<BYTE> ace(offsetof(ACCESS_ALLOWED_OBJECT_ACE, ObjectType) + ::GetLengthSid(e.sid->get()));
            auto* object = reinterpret_cast<ACCESS_ALLOWED_OBJECT_ACE*>(ace.data());
            object->Header.AceType = ACCESS_ALLOWED_OBJECT_ACE_TYPE;
            object->Header.AceFlags = e.flags;
            object->Header.AceSize = static_cast<WORD>(ace.size());
            object->Mask = e.mask;
            object->Flags = 0;
            ::CopySid(::GetLengthSid(e.sid->get()), &object->ObjectType, e.sid->get());
            added = ::AddAce(p, ACL_REVISION_DS, MAXDWORD, ace.data(), static_cast<DWORD>(ace.size()));
        }
        EXPECT_TRUE(added) << ::GetLastError();
    }
    return acl;
}

// The rule itself, on access lists Wine's files could not keep (it maps them to mode bits).
TEST(PrivateFileWindows, OnlyTheUserTheSystemAndTheAdministratorsMayWrite) {
    const Sid user(L"S-1-5-21-1-2-3-1001");
    const Sid other(L"S-1-5-21-1-2-3-1002");
    const Sid everyone(L"S-1-1-0");
    const Sid users(L"S-1-5-32-545");
    const Sid system(L"S-1-5-18");
    const Sid admins(L"S-1-5-32-544");
    struct Case {
        const char* name;
        const Sid* owner;
        std::vector<Entry> entries;
        const char* problem;  // a part of the reason, or nullptr when the file is believed
    };
    const Case cases[] = {
        {"the user alone", &user, {{Kind::Allow, 0, FILE_ALL_ACCESS, &user}}, nullptr},
        {"the system and the administrators too",
         &user,
         {{Kind::Allow, 0, FILE_ALL_ACCESS, &system},
          {Kind::Allow, 0, FILE_ALL_ACCESS, &admins},
          {Kind::Allow, 0, FILE_ALL_ACCESS, &user}},
         nullptr},
        {"everyone may read",
         &user,
         {{Kind::Allow, 0, FILE_ALL_ACCESS, &user}, {Kind::Allow, 0, FILE_GENERIC_READ, &everyone}},
         nullptr},
        {"an empty list", &user, {}, nullptr},
        {"an entry only for what a folder would contain",
         &user,
         {{Kind::Allow, 0, FILE_ALL_ACCESS, &user},
          {Kind::Allow, INHERIT_ONLY_ACE | OBJECT_INHERIT_ACE, FILE_ALL_ACCESS, &everyone}},
         nullptr},
        {"a denial",
         &user,
         {{Kind::Deny, 0, FILE_GENERIC_WRITE, &everyone}, {Kind::Allow, 0, FILE_ALL_ACCESS, &user}},
         nullptr},
        {"owned by another user", &other, {{Kind::Allow, 0, FILE_ALL_ACCESS, &user}}, "owned by"},
        {"owned by the administrators", &admins, {{Kind::Allow, 0, FILE_ALL_ACCESS, &user}}, "owned by"},
        {"everyone may write",
         &user,
         {{Kind::Allow, 0, FILE_ALL_ACCESS, &user}, {Kind::Allow, 0, FILE_GENERIC_WRITE, &everyone}},
         "writable by"},
        {"everyone may change the access",
         &user,
         {{Kind::Allow, 0, FILE_ALL_ACCESS, &user}, {Kind::Allow, 0, WRITE_DAC, &everyone}},
         "writable by"},
        {"everyone may take the file",
         &user,
         {{Kind::Allow, 0, FILE_ALL_ACCESS, &user}, {Kind::Allow, 0, WRITE_OWNER, &everyone}},
         "writable by"},
        {"users may append",
         &user,
         {{Kind::Allow, 0, FILE_ALL_ACCESS, &user}, {Kind::Allow, 0, FILE_APPEND_DATA, &users}},
         "writable by"},
        {"another user has generic rights",
         &user,
         {{Kind::Allow, 0, FILE_ALL_ACCESS, &user}, {Kind::Allow, 0, GENERIC_ALL, &other}},
         "writable by"},
        {"an entry kind not checked",
         &user,
         {{Kind::Allow, 0, FILE_ALL_ACCESS, &user}, {Kind::AllowObject, 0, FILE_GENERIC_READ, &other}},
         "not checked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto acl = make_acl(c.entries);
        auto problem = write_access_problem(c.owner->get(), reinterpret_cast<PACL>(acl.data()), user.get());
        if (!c.problem) {
            EXPECT_EQ(problem, std::nullopt);
        } else {
            ASSERT_TRUE(problem);
            EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        }
    }
    auto no_list = write_access_problem(user.get(), nullptr, user.get());
    ASSERT_TRUE(no_list);
    EXPECT_NE(no_list->find("writable by everyone"), std::string::npos) << *no_list;
}

TEST(PrivateFileWindows, AFileWrittenPrivateIsReadBack) {
    ScratchFolder dir;
    const fs::path file = dir.path() / "sub" / "device.json";
    ASSERT_EQ(write_private_file(file, "first"), std::nullopt);
    ASSERT_EQ(write_private_file(file, "second, longer"), std::nullopt);  // replaces the old one
    auto read = read_private_file(file);
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << message_of(read);
    EXPECT_EQ(std::get<std::string>(read), "second, longer");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

// On real files, entries for Everyone, whose rights Wine keeps as the "others" mode bits; other
// trustees are covered by the rule's own test above.
TEST(PrivateFileWindows, AFileOpenedToEveryoneIsRefused) {
    struct Case {
        const char* name;
        WELL_KNOWN_SID_TYPE trustee;
        DWORD rights;
        bool believed;
    };
    const Case cases[] = {
        {"Everyone may write", WinWorldSid, FILE_GENERIC_WRITE, false},
        {"Everyone has full control", WinWorldSid, FILE_ALL_ACCESS, false},
        {"Everyone may append", WinWorldSid, FILE_APPEND_DATA, false},
        // Reading by others does not make the content untrustworthy, as on POSIX.
        {"Everyone may read", WinWorldSid, FILE_GENERIC_READ, true},
        {"the system has full control", WinLocalSystemSid, FILE_ALL_ACCESS, true},
        {"the administrators have full control", WinBuiltinAdministratorsSid, FILE_ALL_ACCESS, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        const fs::path file = dir.path() / "bridge.token";
        ASSERT_EQ(write_private_file(file, "secret"), std::nullopt);
        ASSERT_EQ(grant(file, c.trustee, c.rights), static_cast<DWORD>(ERROR_SUCCESS));
        auto read = read_private_file(file);
        if (c.believed) {
            ASSERT_TRUE(std::holds_alternative<std::string>(read)) << message_of(read);
            EXPECT_EQ(std::get<std::string>(read), "secret");
        } else {
            ASSERT_TRUE(std::holds_alternative<FileRefused>(read));
            EXPECT_FALSE(std::get<FileRefused>(read).missing);
            EXPECT_NE(message_of(read).find("writable by"), std::string::npos) << message_of(read);
        }
    }
}

TEST(PrivateFileWindows, NoAccessListMeansEveryoneMayWrite) {
    ScratchFolder dir;
    const fs::path file = dir.path() / "bridge.port";
    ASSERT_EQ(write_private_file(file, "48799"), std::nullopt);
    ASSERT_EQ(::SetNamedSecurityInfoW(const_cast<LPWSTR>(file.wstring().c_str()), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    auto read = read_private_file(file);
    ASSERT_TRUE(std::holds_alternative<FileRefused>(read));
    EXPECT_NE(message_of(read).find("writable by"), std::string::npos) << message_of(read);
}

TEST(PrivateFileWindows, MissingFoldersAndLargeFiles) {
    ScratchFolder dir;
    auto missing = read_private_file(dir.path() / "nothing-here");
    ASSERT_TRUE(std::holds_alternative<FileRefused>(missing));
    EXPECT_TRUE(std::get<FileRefused>(missing).missing);

    // A folder is not a file to read, whether or not it can be opened as one.
    auto folder = read_private_file(dir.path());
    ASSERT_TRUE(std::holds_alternative<FileRefused>(folder));

    const fs::path large = dir.path() / "large";
    ASSERT_EQ(write_private_file(large, std::string(std::size_t{64} * 1024 + 1, 'x')), std::nullopt);
    auto read = read_private_file(large);
    ASSERT_TRUE(std::holds_alternative<FileRefused>(read));
    EXPECT_NE(message_of(read).find("too large"), std::string::npos) << message_of(read);
    const fs::path limit = dir.path() / "limit";
    ASSERT_EQ(write_private_file(limit, std::string(std::size_t{64} * 1024, 'x')), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<std::string>(read_private_file(limit)));
}

}  // namespace
}  // namespace zefra::companion
