/*
 * Tests of PngFile::write, which gives back nothing that tests true on success and the sentence
 * "Unable to create the PNG capture." on any failure. Each test writes into the fixture's own
 * temporary folder, reached through at(). The tests cover the format written, what a replaced file
 * keeps (permission bits, owner, extended attributes), writing through symbolic links, and
 * refusals that leave whatever was at the target untouched.
 */
#include "viewport/PngFile.hpp"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vantorel {
namespace {

namespace fs = std::filesystem;

// Format_RGB32 carries no alpha, so the saved file has no alpha channel to keep.
QImage picture(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// The whole file as raw bytes; a missing or unreadable file gives an empty string.
std::string bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PngFileTest : public ::testing::Test {
protected:
  QTemporaryDir folder;
  // The folder is removed with the fixture, so every test starts from an empty one.
  fs::path at(const char* name) const { return fs::path(folder.path().toStdString()) / name; }
};

TEST_F(PngFileTest, WritesAnEightBitRgbPngWithoutAlpha) {
  const fs::path target = at("view.png");
  ASSERT_FALSE(PngFile::write(picture(7, 3, qRgb(200, 100, 50)), target));
  const std::string file = bytes(target);
  // The 8-byte signature, then the header chunk's length, type, width and height (4 bytes each),
  // put the bit depth at offset 24 and the colour type at 25, so the file must be longer than 26
  // bytes.
  ASSERT_GT(file.size(), 26u);
  // The signature's first byte is not ASCII, so only bytes 1 to 3 are compared.
  EXPECT_EQ(file.substr(1, 3), "PNG");
  // The header chunk: bit depth 8, colour type 2 (truecolour, no alpha).
  EXPECT_EQ(file[24], 8);
  EXPECT_EQ(file[25], 2);
  const QImage back(QString::fromStdString(target.string()));
  EXPECT_EQ(back.size(), QSize(7, 3));
  EXPECT_FALSE(back.hasAlphaChannel());
  EXPECT_EQ(back.pixel(6, 2), qRgb(200, 100, 50));
}

TEST_F(PngFileTest, AReplacedFileKeepsItsPermissionBits) {
  const fs::path target = at("kept.png");
  std::ofstream(target) << "old";
  // Permission bits a freshly created file would likely not get, so the check shows they were
  // carried over from the old file.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_FALSE(PngFile::write(picture(2, 2, qRgb(1, 2, 3)), target));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_NE(bytes(target), "old");
}

// A picture saved over one of another user's keeps it theirs, with the attributes it had.
TEST_F(PngFileTest, AReplacedFileKeepsItsOwnerAndAttributes) {
  const fs::path target = at("theirs.png");
  std::ofstream(target) << "old";
  const std::string note = "kept";
  if (::setxattr(target.c_str(), "user.note", note.data(), note.size(), 0) != 0) {
    GTEST_SKIP() << "this filesystem keeps no user attributes";
  }
  // Only root can hand the file to another owner; other users check the attribute alone.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(target.c_str(), 1234, 1234), 0);
  }
  ASSERT_FALSE(PngFile::write(picture(2, 2, qRgb(1, 2, 3)), target));
  EXPECT_EQ(QImage(QString::fromStdString(target.string())).size(), QSize(2, 2));
  // Zeroed and longer than the note, so the value read stays terminated for std::string.
  char value[16] = {};
  EXPECT_EQ(::getxattr(target.c_str(), "user.note", value, sizeof value), ssize_t(note.size()));
  EXPECT_EQ(std::string(value), note);
  if (root) {
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 1234u);
    EXPECT_EQ(status.st_gid, 1234u);
  }
}

TEST_F(PngFileTest, ASymbolicLinkIsWrittenThroughAndStaysALink) {
  const fs::path real = at("real.png");
  std::ofstream(real) << "old";
  const fs::path link = at("link.png");
  // The link's target is relative, so it resolves inside the same folder.
  fs::create_symlink("real.png", link);
  ASSERT_FALSE(PngFile::write(picture(4, 4, qRgb(9, 9, 9)), link));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(QImage(QString::fromStdString(real.string())).size(), QSize(4, 4));

  // A link to a file not made yet makes that file.
  const fs::path dangling = at("later.png");
  fs::create_symlink("made.png", dangling);
  ASSERT_FALSE(PngFile::write(picture(1, 1, qRgb(9, 9, 9)), dangling));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_TRUE(fs::is_regular_file(at("made.png")));
}

TEST_F(PngFileTest, FailuresAreReportedAndLeaveTheOldFile) {
  const fs::path loop = at("loop.png");
  // A link to itself never resolves, so the target cannot be opened.
  fs::create_symlink("loop.png", loop);
  EXPECT_EQ(PngFile::write(picture(1, 1, 0), loop), "Unable to create the PNG capture.");

  EXPECT_EQ(PngFile::write(picture(1, 1, 0), at("missing/folder/view.png")),
            "Unable to create the PNG capture.");

  // A folder in the file's place: nothing is written and the folder stays.
  const fs::path folderInPlace = at("view.png");
  fs::create_directory(folderInPlace);
  EXPECT_EQ(PngFile::write(picture(1, 1, 0), folderInPlace), "Unable to create the PNG capture.");
  EXPECT_TRUE(fs::is_directory(folderInPlace));
}

TEST_F(PngFileTest, WhatNoSaveReplacesIsRefusedAndLeftAsItIs) {
  ASSERT_EQ(::mkfifo(at("pipe.png").c_str(), 0644), 0);
  // A null device of its own when run as root, so that a save that replaced it could not take the
  // system's; /dev/null otherwise, which only root could replace.
  const bool own = ::geteuid() == 0 && ::mknod(at("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
  const fs::path device = own ? at("null") : fs::path("/dev/null");
  fs::create_symlink(device, at("device.png"));
  std::ofstream(at("locked.png")) << "old";
  fs::permissions(at("locked.png"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // A pipe, a link to a character device and a read-only file; symlink_status is compared so that
  // a link replaced by a regular file would fail the check.
  for (const char* name : {"pipe.png", "device.png", "locked.png"}) {
    const fs::path target = at(name);
    const fs::file_type type = fs::symlink_status(target).type();
    EXPECT_EQ(PngFile::write(picture(1, 1, 0), target), "Unable to create the PNG capture.") << name;
    EXPECT_EQ(fs::symlink_status(target).type(), type) << name;
  }
  EXPECT_EQ(bytes(at("locked.png")), "old");
  EXPECT_EQ(fs::status(device).type(), fs::file_type::character);
  // Exactly the three targets, plus the private null device when root made one: a temporary file
  // left behind would raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(at("")), fs::directory_iterator()),
            own ? 4 : 3); // no temporary
}

} // namespace
} // namespace vantorel
