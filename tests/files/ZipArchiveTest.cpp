#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "files/ZipArchive.h"
#include "support/TempDir.h"

using Quillbase::ZipArchive;

TEST(ZipArchiveTest, EntryNamesThatLeaveTheFolderAreUnsafe) {
    struct Case {
        const char* name;
        bool safe;
    };
    const Case cases[] = {
        {"a.txt", true},       {"a/b/c.txt", true},    {"a/", true},          {"a/../b.txt", true},
        {"./a.txt", true},     {"../x", false},        {"/etc/x", false},     {"a/../../x", false},
        {"\\windows\\x", false}, {"C:/x", false},      {"a\\..\\..\\x", false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ZipArchive::IsSafeEntryName(c.name), c.safe) << c.name;
}

TEST(ZipArchiveTest, ReadsEntriesInStoredOrder) {
    QuillTest::TempDir dir;
    QuillTest::WriteFile(dir / "src/b.txt", "bee");
    QuillTest::WriteFile(dir / "src/a/one.txt", std::string(5000, 'x'));
    std::string cmd = "cd " + dir / "src" + " && zip -q -r ../t.zip b.txt a";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ZipArchive zip(dir / "t.zip");
    ASSERT_EQ(zip.size(), 3);
    EXPECT_EQ(zip.Name(0), "b.txt");
    EXPECT_EQ(zip.Name(1), "a/");
    EXPECT_EQ(zip.Name(2), "a/one.txt");
    auto entry = zip.Open(2);
    std::string all;
    char buf[2048];
    while (size_t n = entry.Read(buf, sizeof buf)) all.append(buf, n);
    EXPECT_EQ(all, std::string(5000, 'x'));
    QuillTest::WriteFile(dir / "bad.zip", "not a zip at all");
    EXPECT_THROW(ZipArchive(dir / "bad.zip"), std::runtime_error);
    EXPECT_THROW(ZipArchive(dir / "missing.zip"), std::runtime_error);
}
