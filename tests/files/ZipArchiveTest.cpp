#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "engine/platform/SharedLibrary.h"
#include "files/ZipArchive.h"
#include "support/TempDir.h"

using Quillbase::ZipArchive;

TEST(ZipArchiveTest, EntryNamesThatLeaveTheFolderAreUnsafe) {
    struct Case {
        const char* name;
        bool safe;
    };
    // What counts is where the path leads at each step: a/../b.txt goes down, back and down again,
    // while a/../../x ends one level above the start. Backslashes separate folders like slashes
    // do, and a drive prefix or an empty name is refused.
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
    // The cd keeps src/ out of the stored names. With -r the folder a gets an entry of its own,
    // which makes three entries for two files.
    std::string cmd = "cd " + dir / "src" + " && zip -q -r ../t.zip b.txt a";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ZipArchive zip(dir / "t.zip");
    ASSERT_EQ(zip.size(), 3);
    EXPECT_EQ(zip.Name(0), "b.txt");
    EXPECT_EQ(zip.Name(1), "a/");
    EXPECT_EQ(zip.Name(2), "a/one.txt");
    auto entry = zip.Open(2);
    std::string all;
    // Smaller than the 5000-byte entry, so the content has to be put together from at least three
    // reads.
    char buf[2048];
    while (size_t n = entry.Read(buf, sizeof buf)) all.append(buf, n);
    EXPECT_EQ(all, std::string(5000, 'x'));
    QuillTest::WriteFile(dir / "bad.zip", "not a zip at all");
    EXPECT_THROW(ZipArchive(dir / "bad.zip"), std::runtime_error);
    EXPECT_THROW(ZipArchive(dir / "missing.zip"), std::runtime_error);
}

// Without libzip (a stand-in that does not exist takes its place, in a fresh process) an
// archive does not open, and the error says which library is missing and why.
TEST(ZipArchiveTest, WithoutTheZipLibraryAnArchiveFailsToOpenSayingWhy) {
    // The threadsafe style starts the test program anew for the death test, so a libzip already
    // loaded by an earlier test cannot hide the substitution.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QuillTest::TempDir dir;
            QuillTest::WriteFile(dir / "src/b.txt", "bee");
            std::string cmd = "cd " + dir / "src" + " && zip -q ../t.zip b.txt";
            if (std::system(cmd.c_str()) != 0) std::_Exit(2);
            VellumEngine::SharedLibrary::Substitute("libzip", "libzip-not-installed.so.4");
            try {
                ZipArchive zip(dir / "t.zip");
            } catch (const std::runtime_error& e) {
                // EXPECT_EXIT matches its pattern against stderr, so the message has to go there.
                // Exit code 3 marks the expected error, 2 a failed zip command and 0 an archive
                // that opened after all; only 3 passes.
                std::fputs(e.what(), stderr);
                std::_Exit(3);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3),
        "cannot open the archive .*t.zip: the zip library libzip could not be opened: "
        "libzip-not-installed.so.4: cannot open shared object file");
}
