#include "shell/single_instance.h"

#include <cctype>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace zefra {
namespace {

constexpr const char* kId = "zud.izavadeza.voz";

TEST(InstanceSocketName, FollowsFromTheDataFolderAlone) {
    const std::string folder = "/home/ana/.local/share/zud.izavadeza.voz";
    EXPECT_EQ(instance_socket_name(kId, folder), instance_socket_name(kId, std::string(folder)));
    // Fixed across builds: a newer build must find a copy started by an older one.
    EXPECT_EQ(instance_socket_name(kId, ""), "zud.izavadeza.voz-cbf29ce484222325");
    EXPECT_EQ(instance_socket_name(kId, "a"), "zud.izavadeza.voz-af63dc4c8601ec8c");
}

TEST(InstanceSocketName, DiffersForEveryOtherFolder) {
    const std::string folders[] = {
        "/home/ana/.local/share/zud.izavadeza.voz",
        "/home/ana/.local/share/zud.izavadeza.voz/",
        "/home/luis/.local/share/zud.izavadeza.voz",
        "/tmp/zefra-host-abc123/data/zud.izavadeza.voz",
        "/tmp/zefra-host-abc124/data/zud.izavadeza.voz",
        "/home/ana/.local/share/zud.izavadeza.voz\xC3\xB1",
    };
    std::set<std::string> names;
    for (const auto& f : folders) names.insert(instance_socket_name(kId, f));
    EXPECT_EQ(names.size(), std::size(folders));
}

TEST(InstanceSocketName, IsShortAndPlain) {
    const std::string folders[] = {"", "/a", std::string(4096, 'x'), "/ruta/con espacios/\xC3\xB1/\n"};
    for (const std::string& folder : folders) {
        const std::string name = instance_socket_name(kId, folder);
        EXPECT_EQ(name.rfind(std::string(kId) + "-", 0), 0u) << name;
        EXPECT_EQ(name.size(), std::string(kId).size() + 17) << name;
        for (char c : name) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') << name;
    }
}

}  // namespace
}  // namespace zefra
