/*
 * Exercises the parts that put files into place: the reading of names from a resource list, the
 * staged file that takes its target's place by a rename, and the copy of a single file. The list
 * is tested on plain strings, the other two on real files in a temporary folder made for each
 * test. Both file tests also check what remains after a failure, since an installation relies on
 * the older target surviving.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "install/InstallFiles.h"
#include "install/ResourceList.h"
#include "install/StagedFile.h"
#include "support/TempDir.h"

using namespace Quillbase;
using QuillTest::ReadFile;
using QuillTest::WriteFile;
namespace fs = std::filesystem;

TEST(ResourceListTest, NamesAreTheFirstFieldsOfTheLinesThatHaveOne) {
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    // Empty lines and lines with an empty first field give no name, so in the third case "|x|y"
    // and "|" vanish and only a and b remain. The literal with the byte-order mark is split
    // because the f of "first" would otherwise be read as another hex digit of \xBF.
    const std::vector<Case> cases = {
        {"lua/main.lua|0123abcd|42", {"lua/main.lua"}},
        {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
        {"a\n\n\r\n\r|x|y\n|\nb\n", {"a", "b"}},
        {"\xEF\xBB\xBF" "first|1\r\n", {"first"}},
        {"with space.txt|x\nno/fields", {"with space.txt", "no/fields"}},
        {"", {}},
        {"\r\n\r\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ResourceList::Names(c.text), c.names) << c.text;
}

TEST(StagedFileTest, TheTargetChangesOnlyWhenTheFileIsComplete) {
    QuillTest::TempDir dir;
    const std::string target = dir / "file.txt";
    WriteFile(target, "old");
    {
        StagedFile file(target);
        file.Write("new", 3);
        EXPECT_EQ(ReadFile(target), "old");
        EXPECT_TRUE(fs::exists(StagedFile::TemporaryNameOf(target)));
    }  // abandoned: the temporary goes, the target stays
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_FALSE(fs::exists(StagedFile::TemporaryNameOf(target)));
    {
        StagedFile file(target);
        file.Write("new bytes", 9);
        // The inode must be read before Commit, as the rename takes the temporary name away.
        struct stat staged {};
        ASSERT_EQ(stat(StagedFile::TemporaryNameOf(target).c_str(), &staged), 0);
        file.Commit();
        struct stat placed {};
        ASSERT_EQ(stat(target.c_str(), &placed), 0);
        // The staged file itself becomes the target (a rename, never a copy), so no reader
        // can see a target that is only partly written.
        EXPECT_EQ(placed.st_ino, staged.st_ino);
        // Inode numbers are unique only within one device, so both values are needed to prove it
        // is the same file.
        EXPECT_EQ(placed.st_dev, staged.st_dev);
    }
    EXPECT_EQ(ReadFile(target), "new bytes");
    StagedFile::WriteWhole(target, "whole", 5);
    EXPECT_EQ(ReadFile(target), "whole");
    EXPECT_FALSE(fs::exists(StagedFile::TemporaryNameOf(target)));
    EXPECT_THROW(StagedFile(dir / "no/such/folder/x"), std::runtime_error);
    fs::create_directories(dir / "folder");
    EXPECT_THROW(StagedFile::WriteWhole(dir / "folder", "x", 1), std::runtime_error);  // a folder is in the way
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

TEST(InstallFilesTest, ACopyOntoItselfDoesNothing) {
    QuillTest::TempDir dir;
    WriteFile(dir / "content/a.txt", "shipped");
    fs::create_directory_symlink(dir / "content", dir / "link");
    // The same file under three spellings: identical, with a dot component, and through a symbolic
    // link. Comparing the strings would recognise only the first.
    for (const std::string& other : {dir / "content/a.txt", dir / "content/./a.txt", dir / "link/a.txt"}) {
        EXPECT_TRUE(InstallFiles::SameFile(dir / "content/a.txt", other)) << other;
        EXPECT_FALSE(InstallFiles::Copy(dir / "content/a.txt", other)) << other;
        EXPECT_EQ(ReadFile(dir / "content/a.txt"), "shipped");
    }
    // A file that does not exist has no identity on disk, so only the resolved paths can match;
    // "sub" does not exist either.
    EXPECT_TRUE(InstallFiles::SameFile(dir / "content/missing", dir / "content/sub/../missing"));
    EXPECT_FALSE(InstallFiles::SameFile(dir / "content/a.txt", dir / "copy.txt"));
    EXPECT_TRUE(InstallFiles::Copy(dir / "content/a.txt", dir / "copy.txt"));
    EXPECT_EQ(ReadFile(dir / "copy.txt"), "shipped");
    EXPECT_THROW(InstallFiles::Copy(dir / "content/missing", dir / "copy.txt"), std::runtime_error);
    EXPECT_EQ(ReadFile(dir / "copy.txt"), "shipped");
}
