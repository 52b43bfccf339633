// Output files replace a destination only when complete, and never replace what is not theirs to
// replace: devices and pipes are written into, links are followed, owners and modes are kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imagefiles/output_file.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// Used as both user and group id of a file the test process does not run as.
constexpr uid_t kNobody = 65534;

// Sorted so whole listings compare exactly and any temporary file left behind shows.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Returns false when the destination cannot be created; otherwise the result is commit's alone,
// since the fputs result is not checked.
bool writeWhole(const fs::path& destination, const std::string& bytes)
{
    OutputFile file;
    if (!file.create(destination.string()))
        return false;
    std::fputs(bytes.c_str(), file.stream());
    return file.commit();
}

TEST(OutputFile, PipeIsWrittenIntoAndStaysAPipe)
{
    TemporaryFolder folder;
    NamedPipe pipe(folder / "pipe");
    EXPECT_TRUE(writeWhole(folder / "pipe", "through the pipe"));
    EXPECT_EQ(pipe.received(), "through the pipe");
    EXPECT_TRUE(fs::is_fifo(folder / "pipe"));
    // Only the pipe is listed, so no temporary file was left beside it.
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"pipe"});
}

// Devices of our own, null and full, so that a fault here replaces no device of the system.
TEST(OutputFile, DeviceIsWrittenIntoAndNeverReplaced)
{
    struct Device {
        const char* name;
        dev_t number;
        bool writable;
    };
    TemporaryFolder folder;
    // These are the device numbers of null and full on Linux; writes to full fail, so writeWhole
    // must report false there.
    for (const Device device : {Device{"null", makedev(1, 3), true}, Device{"full", makedev(1, 7), false}}) {
        const fs::path path = folder / device.name;
        // Making device files needs privilege; without it the whole test is skipped.
        if (mknod(path.c_str(), S_IFCHR | 0666, device.number) != 0)
            GTEST_SKIP() << "cannot make device files here";
        struct stat before;
        ASSERT_EQ(stat(path.c_str(), &before), 0);

        EXPECT_EQ(writeWhole(path, std::string(100000, 'x')), device.writable) << device.name;
        struct stat after;
        ASSERT_EQ(stat(path.c_str(), &after), 0) << device.name;
        EXPECT_TRUE(S_ISCHR(after.st_mode)) << device.name;
        // The same inode shows the device was written into, not replaced by another file.
        EXPECT_EQ(after.st_ino, before.st_ino) << device.name;
    }
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"full", "null"}));
}

TEST(OutputFile, LinkIsFollowedAndStays)
{
    struct Links {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link name, what it points to
        std::string target;                                      // the file that gets the result
    };
    // The dangling case has no file at the link's end yet, so the result must be created there
    // while the link stays a link.
    const std::vector<Links> cases = {
        {"relative link", {{"out.jpg", "photos/photo.jpg"}}, "photos/photo.jpg"},
        {"link to a link", {{"out.jpg", "middle.jpg"}, {"middle.jpg", "photos/photo.jpg"}}, "photos/photo.jpg"},
        {"link up from a folder", {{"photos/out.jpg", "../photo.jpg"}}, "photo.jpg"},
        {"dangling link", {{"out.jpg", "photos/new.jpg"}}, "photos/new.jpg"},
    };
    for (const Links& c : cases) {
        TemporaryFolder folder;
        fs::create_directory(folder / "photos");
        writeFileBytes(folder / "photos/photo.jpg", "old");
        writeFileBytes(folder / "photo.jpg", "old");
        // Each link's target is relative to the folder holding the link, as the "../photo.jpg"
        // case needs.
        for (const auto& [link, pointsTo] : c.links)
            fs::create_symlink(pointsTo, folder / link);

        ASSERT_TRUE(writeWhole(folder / c.links.front().first, "new")) << c.name;
        EXPECT_EQ(readFileBytes(folder / c.target), "new") << c.name;
        for (const auto& [link, pointsTo] : c.links) {
            EXPECT_TRUE(fs::is_symlink(folder / link)) << c.name;
            EXPECT_EQ(fs::read_symlink(folder / link), pointsTo) << c.name;
        }
        // Temporary files start with a dot, so any dot name in either folder is one left behind.
        for (const fs::path& place : {folder.path(), folder / "photos"})
            for (const std::string& name : namesIn(place))
                EXPECT_NE(name.front(), '.') << c.name << ": " << name << " left behind";
    }
}

TEST(OutputFile, LoopOfLinksCannotBeWritten)
{
    TemporaryFolder folder;
    fs::create_symlink("b", folder / "a");
    fs::create_symlink("a", folder / "b");
    OutputFile file;
    // A loop can never resolve to a file, so create must fail without writing into the folder.
    EXPECT_FALSE(file.create((folder / "a").string()));
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"a", "b"}));
}

TEST(OutputFile, NamesUpToTheNameLimitCanBeWritten)
{
    TemporaryFolder folder;
    // The limit is the folder's file system's, for example 255 bytes, giving names of 238, 239,
    // 254 and 255 bytes below.
    const long limit = pathconf(folder.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 20);
    const std::string twoByteLetter = "\xC3\xA9";  // é in UTF-8
    std::vector<std::string> names;
    for (const long length : {limit - 17, limit - 16, limit - 1, limit})
        names.push_back(std::string(static_cast<std::size_t>(length) - 4, 'n') + ".jpg");
    // Two-byte letters from an odd offset, so that the shortened part would end inside one.
    std::string accented = "n";
    // Stops once another letter and ".jpg" would pass the limit: with 255, "n" plus 125 letters is
    // 251 bytes, and 255 with ".jpg".
    while (accented.size() + 2 + 4 <= static_cast<std::size_t>(limit))
        accented += twoByteLetter;
    names.push_back(accented + ".jpg");

    for (const std::string& name : names) {
        OutputFile file;
        ASSERT_TRUE(file.create((folder / name).string())) << name.size() << " bytes";
        const std::vector<std::string> during = namesIn(folder.path());
        ASSERT_EQ(during.size(), 1u);
        const std::string& temporary = during.front();
        EXPECT_LE(temporary.size(), static_cast<std::size_t>(limit));
        // The part taken from the name ends between whole characters.
        const std::size_t kept = temporary.find(".fleckfix-") - 1;
        EXPECT_EQ(temporary.substr(1, kept), name.substr(0, kept));
        // Bytes 10xxxxxx continue a UTF-8 character, so the first dropped byte must not be one.
        EXPECT_NE(static_cast<unsigned char>(name[kept]) & 0xC0, 0x80) << "a character was cut";

        std::fputs("whole", file.stream());
        ASSERT_TRUE(file.commit());
        EXPECT_EQ(readFileBytes(folder / name), "whole");
        // Removed so the next name's listing holds only its own temporary file.
        fs::remove(folder / name);
    }
}

TEST(OutputFile, WriteBeyondTheFileSizeLimitFailsAndKeepsTheEarlierFile)
{
    TemporaryFolder folder;
    const fs::path destination = folder / "out.jpg";
    writeFileBytes(destination, "precious");
    // In a child, whose limit ends the process unless the signal is ignored.
    EXPECT_EXIT(
        {
            limitFileSize(4096);
            std::exit(writeWhole(destination, std::string(100000, 'x')) ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
    // The child exits 0 only when writeWhole reported failure; the earlier file must be intact
    // with no temporary beside it.
    EXPECT_EQ(readFileBytes(destination), "precious");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"out.jpg"});
}

TEST(OutputFile, ReplacedFileKeepsItsOwnerGroupAndMode)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can replace another user's file";
    TemporaryFolder folder;
    const fs::path photo = folder / "photo.jpg";
    writeFileBytes(photo, "old");
    // Owned by nobody with mode 0640, then replaced by root, who must hand the owner and mode on.
    ASSERT_EQ(chown(photo.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(photo.c_str(), 0640), 0);

    ASSERT_TRUE(writeWhole(photo, "new"));
    struct stat replaced;
    ASSERT_EQ(stat(photo.c_str(), &replaced), 0);
    EXPECT_EQ(replaced.st_uid, kNobody);
    EXPECT_EQ(replaced.st_gid, kNobody);
    EXPECT_EQ(replaced.st_mode & 07777, 0640u);
    EXPECT_EQ(readFileBytes(photo), "new");
}

TEST(OutputFile, OwnerThatCannotBeKeptIsReportedAndLosesTheSetIdBits)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file that another user may replace but not own";
    TemporaryFolder folder;
    // Open to all, so nobody can create the temporary file and rename it into this folder.
    fs::permissions(folder.path(), fs::perms::all);
    const fs::path photo = folder / "photo.jpg";
    writeFileBytes(photo, "old");
    // Set-id bits plus write access for all: nobody may replace the file but cannot make root its
    // owner.
    ASSERT_EQ(chmod(photo.c_str(), 06666), 0);

    // The child drops to nobody (exit 2 if it can't); the write must succeed and print the
    // warning, which is matched as a regular expression.
    EXPECT_EXIT(
        {
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
                std::exit(2);
            std::exit(writeWhole(photo, "new") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "Warning - can't keep the owner and group of " + photo.string());
    struct stat replaced;
    ASSERT_EQ(stat(photo.c_str(), &replaced), 0);
    // The new file is nobody's, and the set-id bits are cleared from 06666 to 0666.
    EXPECT_EQ(replaced.st_uid, kNobody);
    EXPECT_EQ(replaced.st_mode & 07777, 0666u);
    EXPECT_EQ(readFileBytes(photo), "new");
}

}  // namespace
