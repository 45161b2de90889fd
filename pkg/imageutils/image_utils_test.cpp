/*
 * Checks ImageUtils, its base64 decoder and the one-time construction behind GetInstance, with
 * exact error texts wherever callers would see them. Most tests use a fixture that builds a new
 * instance in its own temporary folder. Images are generated, encoded in memory or saved to disk,
 * then read back and compared by pixels. Tests that change process-wide state, such as TMPDIR or
 * the umask, set it before the call that depends on it.
 */
#include "pkg/imageutils/image_utils.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "internal/utils/test_util.h"
#include "pkg/imageutils/base64.h"
#include "pkg/imageutils/instance_once.h"
#include "pkg/imageutils/test_images.h"
#include "pkg/types/value_json.h"

namespace imageutils {
namespace {

namespace fs = std::filesystem;
using internal::utils::testing::ScopedEnv;
using internal::utils::testing::TempDir;
using testing::EncodePng;
using testing::Noise;
using testing::SamePixels;
using ::testing::StartsWith;

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. A failure therefore
// comes back as null, and callers have to test for it before use.
std::unique_ptr<ImageUtils> MakeUtils(const std::string& dir, bool cleanup = true) {
  auto made = ImageUtils::New(dir, 1, cleanup);
  EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().What());
  return made ? std::move(*made) : nullptr;
}

TEST(ImageUtilsNewTest, EmptyFolderMeansTheSystemTempFolder) {
  TempDir tmp;
  ScopedEnv env({{"TMPDIR", tmp.path()}});
  // The umask takes bits away from the mode given to mkdir: 022 leaves 0755 whole, while 077 would
  // leave 0700. It is put back right after the call, before an assertion can leave the test.
  const mode_t old_mask = ::umask(022);
  auto utils = MakeUtils("");
  ::umask(old_mask);
  ASSERT_NE(utils, nullptr);
  EXPECT_EQ(utils->TempDir(), tmp / "brackwell/imageutils");
  EXPECT_EQ(utils->InterpolationMode(), 1);
  EXPECT_TRUE(utils->CleanupEnabled());
  for (const std::string& dir : {tmp / "brackwell", tmp / "brackwell/imageutils"}) {
    struct stat st{};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0) << dir;
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0755u) << dir;
  }
}

TEST(ImageUtilsNewTest, GivenFolderIsCreatedWithItsParents) {
  TempDir tmp;
  // Mode 3 and cleanup off differ from the 1 and true used elsewhere, so a value fixed inside New
  // would show up here.
  auto made = ImageUtils::New(tmp / "x/y", 3, false);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ((*made)->TempDir(), tmp / "x/y");
  EXPECT_EQ((*made)->InterpolationMode(), 3);
  EXPECT_FALSE((*made)->CleanupEnabled());
  EXPECT_TRUE(fs::is_directory(tmp / "x/y"));
}

TEST(ImageUtilsNewTest, FolderThatCannotBeCreated) {
  TempDir tmp;
  // A regular file stands where a parent folder is needed. The error names that file, the first
  // path that fails, and not the "sub" below it.
  std::ofstream(tmp / "file") << "x";
  auto made = ImageUtils::New(tmp / "file/sub", 1, true);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().What(), "failed to create directory: mkdir " + (tmp / "file") + ": Not a directory");
  ASSERT_NE(made.error().Cause(), nullptr);
}

TEST(InstanceOnceTest, FailedConstructionIsNotRetried) {
  InstanceOnce<ImageUtils> once;
  int runs = 0;
  // Counts its own runs, so the final check shows that the later calls to Get never reached it.
  auto failing = [&]() -> base::Result<std::unique_ptr<ImageUtils>> {
    runs++;
    return base::Fail("failed to create directory: boom");
  };
  auto first = once.Get(failing);
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().What(), "failed to initialize ImageUtils: failed to create directory: boom");
  ASSERT_NE(first.error().Cause(), nullptr);
  for (int i = 0; i < 2; i++) {
    auto later = once.Get(failing);
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error().What(), "failed to initialize ImageUtils");
    EXPECT_EQ(later.error().Cause(), nullptr);
  }
  EXPECT_EQ(runs, 1);
}

TEST(GetInstanceTest, OneInstanceWithTheDefaultSettings) {
  TempDir tmp;
  // Has to be set before the first GetInstance of the process: the instance is built once and
  // keeps the folder found then. An earlier test calling GetInstance would break the folder check
  // below.
  ScopedEnv env({{"TMPDIR", tmp.path()}});
  auto first = GetInstance();
  ASSERT_TRUE(first.has_value()) << first.error().What();
  auto second = GetInstance();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*first, *second);
  EXPECT_EQ((*first)->InterpolationMode(), 1);
  EXPECT_TRUE((*first)->CleanupEnabled());
  EXPECT_EQ((*first)->TempDir(), tmp / "brackwell/imageutils");
  EXPECT_TRUE(fs::is_directory((*first)->TempDir()));
}

// Gives each test its own folder and instance. The fatal assertion in SetUp makes gtest skip the
// test body, so tests may use utils_ without a null check. utils_ is declared after tmp_ and so is
// destroyed before it.
class ImageUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    utils_ = MakeUtils(tmp_ / "imageutils");
    ASSERT_NE(utils_, nullptr);
  }
  TempDir tmp_;
  std::unique_ptr<ImageUtils> utils_;
};

TEST_F(ImageUtilsTest, ValidateMat) {
  // The null pointer takes the pointer overload; the calls below take the reference overload,
  // which passes on the address.
  EXPECT_EQ(utils_->ValidateMat(nullptr).error().What(), "nil Mat provided");
  EXPECT_EQ(utils_->ValidateMat(cv::Mat()).error().What(), "empty Mat provided");
  EXPECT_TRUE(utils_->ValidateMat(Noise(2, 2)).has_value());
}

TEST_F(ImageUtilsTest, BytesToMatKeepsChannelsAndDepth) {
  const cv::Mat bgr = Noise(8, 5);
  // Grey, colour, and colour with alpha. A decoder asked for plain colour would return three
  // channels for each of them.
  for (int channels : {1, 3, 4}) {
    const cv::Mat image = testing::WithChannels(bgr, channels);
    auto decoded = utils_->BytesToMat(EncodePng(image));
    ASSERT_TRUE(decoded.has_value()) << channels;
    EXPECT_TRUE(SamePixels(*decoded, image)) << channels;
  }
  // Sixteen bits a channel: a decoder that reduced the depth would return CV_8UC3 here.
  const cv::Mat deep = Noise(4, 4, CV_16UC3);
  auto decoded = utils_->BytesToMat(EncodePng(deep));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->type(), CV_16UC3);
}

TEST_F(ImageUtilsTest, BytesToMatFailures) {
  EXPECT_EQ(utils_->BytesToMat("").error().What(), "empty bytes provided");
  EXPECT_EQ(utils_->BytesToMat("not an image at all").error().What(), "decoded image is empty");
  // A PNG starts with an 8-byte signature and a 25-byte header chunk, 33 bytes in all. A cut at 40
  // keeps the header readable but leaves no pixel data, unlike the text above, which is not
  // recognised as an image.
  const std::string png = EncodePng(Noise(16, 16));
  EXPECT_EQ(utils_->BytesToMat(png.substr(0, 40)).error().What(), "decoded image is empty");
}

// A bad character is reported at its own index, a group cut short at the text's length: "Zm9" and
// "Zg=" both give 3. In "Zg==" the sextets 25 and 32 make 25 * 64 + 32 = 1632, and dropping the 4
// spare bits leaves 102, the letter f. Line breaks are skipped but a space is not.
TEST(DecodeBase64Test, Table) {
  struct Case {
    std::string in;
    std::optional<std::string> want;  // nullopt: the error below
    std::string error;
  } cases[] = {
      {"", "", ""},
      {"Zg==", "f", ""},
      {"Zm8=", "fo", ""},
      {"Zm9v", "foo", ""},
      {"Zm9v\r\nYmFy", "foobar", ""},
      {"Zm9", std::nullopt, "illegal base64 data at input byte 3"},
      {"Zg=", std::nullopt, "illegal base64 data at input byte 3"},
      {"Z===", std::nullopt, "illegal base64 data at input byte 1"},
      {"Zg==Zg==", std::nullopt, "illegal base64 data at input byte 4"},
      {"Zm9v!A==", std::nullopt, "illegal base64 data at input byte 4"},
      {"Zm=v", std::nullopt, "illegal base64 data at input byte 3"},
      {"Zm9v YmFy", std::nullopt, "illegal base64 data at input byte 4"},
  };
  for (const auto& c : cases) {
    auto got = DecodeBase64(c.in);
    // The optional separates the first row, where decoding to an empty string is a success, from
    // the rows that must fail.
    if (!c.want) {
      ASSERT_FALSE(got.has_value()) << c.in;
      EXPECT_EQ(got.error().What(), c.error) << c.in;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.in << ": " << got.error().What();
    EXPECT_EQ(*got, *c.want) << c.in;
  }
}

TEST_F(ImageUtilsTest, Base64ToMat) {
  EXPECT_EQ(utils_->Base64ToMat("").error().What(), "empty base64 string provided");
  EXPECT_EQ(utils_->Base64ToMat("@@@@").error().What(),
            "failed to decode base64 string: illegal base64 data at input byte 0");
  // This is valid base64, so the error comes from BytesToMat and carries no base64 prefix.
  EXPECT_EQ(utils_->Base64ToMat(types::EncodeBase64("plain text")).error().What(), "decoded image is empty");
  const cv::Mat image = Noise(6, 3, CV_8UC4);
  auto decoded = utils_->Base64ToMat(types::EncodeBase64(EncodePng(image)));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(SamePixels(*decoded, image));
}

// The accepted edge case has 90 + 10 = 100 columns and 40 + 10 = 50 rows; one more in x or y is
// refused. In the last row x + width would overflow int64_t, so it guards the way the bounds are
// compared.
TEST_F(ImageUtilsTest, CropBounds) {
  const cv::Mat image = Noise(100, 50);
  struct Case {
    int64_t x, y, w, h;
    std::string error;  // empty: accepted
  } cases[] = {
      {0, 0, 100, 50, ""},
      {90, 40, 10, 10, ""},
      {-1, 0, 10, 10, "invalid crop dimensions: x=-1 y=0 width=10 height=10"},
      {0, -1, 10, 10, "invalid crop dimensions: x=0 y=-1 width=10 height=10"},
      {0, 0, 0, 10, "invalid crop dimensions: x=0 y=0 width=0 height=10"},
      {0, 0, 10, -2, "invalid crop dimensions: x=0 y=0 width=10 height=-2"},
      {91, 40, 10, 10, "crop dimensions exceed image bounds: x=91 y=40 width=10 height=10"},
      {90, 41, 10, 10, "crop dimensions exceed image bounds: x=90 y=41 width=10 height=10"},
      {1, 0, INT64_MAX, 1, "crop dimensions exceed image bounds: x=1 y=0 width=9223372036854775807 height=1"},
  };
  for (const auto& c : cases) {
    auto got = utils_->CropImage(image, c.x, c.y, c.w, c.h);
    if (!c.error.empty()) {
      ASSERT_FALSE(got.has_value()) << c.x << "," << c.y;
      EXPECT_EQ(got.error().What(), c.error);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.x << "," << c.y;
    EXPECT_EQ(got->cols, c.w);
    EXPECT_EQ(got->rows, c.h);
    EXPECT_TRUE(SamePixels(*got, image(cv::Rect(c.x, c.y, c.w, c.h))));
  }
  EXPECT_EQ(utils_->CropImage(cv::Mat(), 0, 0, 1, 1).error().What(), "empty Mat provided");
}

TEST_F(ImageUtilsTest, CropSharesThePixels) {
  cv::Mat image = Noise(20, 20);
  auto region = utils_->CropImage(image, 5, 6, 4, 3);
  ASSERT_TRUE(region.has_value());
  region->setTo(cv::Scalar(1, 2, 3));
  // at() takes row then column, while CropImage takes x then y: the region's top left pixel, x 5
  // and y 6, is at(6, 5) in the image.
  EXPECT_EQ(image.at<cv::Vec3b>(6, 5), cv::Vec3b(1, 2, 3));
  image.release();
  // Row 2, column 3 is the last pixel of the region, which is 4 wide and 3 high.
  EXPECT_EQ(region->at<cv::Vec3b>(2, 3), cv::Vec3b(1, 2, 3)) << "the region keeps the pixels alive";
}

TEST_F(ImageUtilsTest, SaveMatToFileCreatesTheFolder) {
  const cv::Mat image = Noise(7, 9);
  const std::string path = tmp_ / "new/dir/out.png";
  ASSERT_TRUE(utils_->SaveMatToFile(image, path).has_value());
  EXPECT_TRUE(SamePixels(cv::imread(path, cv::IMREAD_UNCHANGED), image));

  // A different size from the first image, so a file left over from the first save could not pass
  // the comparison.
  const cv::Mat other = Noise(3, 3, CV_8UC3, 99);
  ASSERT_TRUE(utils_->SaveMatToFile(other, path).has_value()) << "an existing file is overwritten";
  EXPECT_TRUE(SamePixels(cv::imread(path, cv::IMREAD_UNCHANGED), other));
}

TEST_F(ImageUtilsTest, SaveMatToFileFailures) {
  const cv::Mat image = Noise(4, 4);
  EXPECT_EQ(utils_->SaveMatToFile(cv::Mat(), tmp_ / "a.png").error().What(), "invalid Mat: empty Mat provided");
  EXPECT_EQ(utils_->SaveMatToFile(image, "").error().What(), "empty path provided");
  // imwrite chooses its encoder by the extension, so without one there is nothing to write with.
  EXPECT_EQ(utils_->SaveMatToFile(image, tmp_ / "no-extension").error().What(), "failed to write image to file");
  std::ofstream(tmp_ / "file") << "x";
  EXPECT_THAT(utils_->SaveMatToFile(image, tmp_ / "file/a.png").error().What(),
              StartsWith("failed to create directory: mkdir "));
}

TEST_F(ImageUtilsTest, SaveMatTempWritesANewPng) {
  const cv::Mat image = Noise(5, 5, CV_8UC4);
  auto first = utils_->SaveMatTemp(image);
  auto second = utils_->SaveMatTemp(image);
  ASSERT_TRUE(first.has_value()) << first.error().What();
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*first, *second);
  for (const std::string& path : {*first, *second}) {
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(utils_->TempDir()));
    EXPECT_THAT(fs::path(path).filename().string(), ::testing::MatchesRegex("image-.+\\.png"));
    EXPECT_TRUE(SamePixels(cv::imread(path, cv::IMREAD_UNCHANGED), image));
  }
}

TEST_F(ImageUtilsTest, SaveMatTempFailures) {
  EXPECT_EQ(utils_->SaveMatTemp(cv::Mat()).error().What(), "invalid Mat: empty Mat provided");

  // PNG has no two-channel form: the file made for it is deleted again.
  const cv::Mat unwritable(3, 3, CV_8UC2, cv::Scalar(1, 2));
  // Validation accepts this matrix, so the failure comes only after mkstemps has created the file.
  // The empty folder checked next shows that it was removed.
  EXPECT_EQ(utils_->SaveMatTemp(unwritable).error().What(), "failed to write image to file");
  EXPECT_TRUE(fs::is_empty(utils_->TempDir()));

  // The folder is made in New and not again by SaveMatTemp, so the file cannot be created once it
  // has gone.
  fs::remove_all(utils_->TempDir());
  auto got = utils_->SaveMatTemp(Noise(3, 3));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().What(),
            "failed to create temporary file: open " + utils_->TempDir() + "/image-*.png: No such file or directory");
}

TEST_F(ImageUtilsTest, CleanupDeletesTheFolderOnlyWhenEnabled) {
  // Leaves a file behind, so Cleanup has to delete a folder that is not empty.
  ASSERT_TRUE(utils_->SaveMatTemp(Noise(3, 3)).has_value());
  ASSERT_TRUE(utils_->Cleanup().has_value());
  EXPECT_FALSE(fs::exists(utils_->TempDir()));

  auto keeping = MakeUtils(tmp_ / "kept", false);
  ASSERT_NE(keeping, nullptr);
  ASSERT_TRUE(keeping->SaveMatTemp(Noise(3, 3)).has_value());
  ASSERT_TRUE(keeping->Cleanup().has_value());
  EXPECT_FALSE(fs::is_empty(tmp_ / "kept"));
}

TEST_F(ImageUtilsTest, CleanupFailure) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  const std::string inner = utils_->TempDir() + "/locked";
  fs::create_directories(inner + "/deep");
  // Removing an entry needs write permission on the folder holding it. Without it "deep" cannot be
  // deleted, although "locked" can still be listed and entered.
  fs::permissions(inner, fs::perms::owner_read | fs::perms::owner_exec);
  auto got = utils_->Cleanup();
  // Restored before the assertions, which may leave the test early, so that the tree can be
  // deleted afterwards.
  fs::permissions(inner, fs::perms::owner_all);
  ASSERT_FALSE(got.has_value());
  EXPECT_THAT(got.error().What(), StartsWith("failed to cleanup temporary directory: "));
  ASSERT_NE(got.error().Cause(), nullptr);
}

}  // namespace
}  // namespace imageutils
