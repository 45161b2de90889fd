// The client against a fake OCR program (a shell script): command lines,
// generated configuration files, exit codes, time limits and clean-up.
#include "pkg/imageutils/tesseract/client.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "base/testing/stop_after.h"
#include "pkg/imageutils/tesseract/test_util.h"

namespace imageutils::tesseract {
namespace {

using namespace std::chrono_literals;
using testing::FakeProgram;
using testing::SplitLines;
using testing::ReadFile;
using testing::ScratchDir;
using Args = std::vector<std::string>;

// Holds a scratch folder in which the fake program records how it was called. Tests script the
// fake's answer, run the client, then compare the recorded arguments and configuration with what
// they expect.
class FakeClientTest : public ::testing::Test {
 protected:
  // Installs `fake` as the program and makes a client for it.
  Client MakeClient(const FakeProgram& fake, std::chrono::nanoseconds timeout = 0ns) {
    // The script has the same path each time and the program is process-wide, so a later
    // MakeClient also changes what earlier clients run. Tests with several fakes use them one
    // after another.
    std::string path = fake.Write(dir_.path());
    auto client = NewClient(path, "eng", "", timeout, 0, OutputType::kText);
    EXPECT_TRUE(client) << client.error().What();
    return std::move(*client);
  }

  // The recorded arguments, with the run's temporary folder replaced by "$T".
  Args RecordedArgs() {
    Args args = SplitLines(ReadFile(dir_ / "args"));
    // Nothing was recorded, so there is no first argument to take the folder from.
    if (args.empty()) return args;
    std::string input = args[0];
    // The input image comes first on the command line and lies directly in the run's folder, whose
    // name differs from run to run.
    std::string folder = std::filesystem::path(input).parent_path();
    EXPECT_EQ(folder.rfind(dir_.tmp() + "/tesseract_", 0), 0u) << folder;
    for (auto& a : args) {
      // For example "<folder>/input.png" becomes "$T/input.png", while "stdout" and paths
      // elsewhere stay as they are.
      if (a.rfind(folder, 0) == 0) a = "$T" + a.substr(folder.size());
    }
    return args;
  }

  // Reads the copy recorded in the scratch folder, since the run's own folder is gone once the
  // call returns.
  Args ConfigLines() { return SplitLines(ReadFile(dir_ / "config")); }

  ScratchDir dir_;
  // Any image that can be encoded will do, since the recognised text comes from the fake's script.
  cv::Mat image_ = cv::Mat(8, 16, CV_8UC3, cv::Scalar(255, 255, 255));
};

TEST_F(FakeClientTest, VersionCheckTable) {
  struct Case {
    std::string output;
    int exit;
    std::string error;  // empty: a client is made
  };
  // The version is taken from the first line, with or without a "v", so a good second line does
  // not rescue "garbage". 10.0.0 must pass, which a comparison as text would get wrong because
  // "10" sorts before "3". A failing exit code counts even when the version printed is good.
  const Case cases[] = {
      {"tesseract 5.3.0\n leptonica-1.82.0\n", 0, ""},
      {"tesseract v5.3.3.20231005\n", 0, ""},
      {"tesseract 10.0.0\n", 0, ""},
      {"tesseract 3.04.01\n", 0, "tesseract version 3.04 is not supported (minimum 3.05 required)"},
      {"", 0, "unrecognized tesseract version format: "},
      {"garbage\ntesseract 5.3.0\n", 0, "unrecognized tesseract version format: garbage"},
      {"tesseract 5.3.0\n", 1, "failed to get tesseract version: exit status 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    FakeProgram fake;
    fake.version_output = c.output;
    fake.version_exit = c.exit;
    // These values differ from the defaults in Config, apart from the language, which has none but
    // empty, so a field that was not carried over would show up below.
    auto client = NewClient(fake.Write(dir_.path()), "eng", "cfg", 5s, 7, OutputType::kTSV);
    if (c.error.empty()) {
      ASSERT_TRUE(client) << client.error().What();
      const Config& config = client->GetConfig();
      EXPECT_EQ(config.TesseractPath, dir_ / "tesseract");
      EXPECT_EQ(config.Language, "eng");
      EXPECT_EQ(config.ConfigFile, "cfg");
      EXPECT_EQ(config.Timeout, 5s);
      EXPECT_EQ(config.Nice, 7);
      EXPECT_EQ(config.OutputType, OutputType::kTSV);
      // Options stay unset until SetOCRConfig is called, whatever NewClient was given.
      EXPECT_FALSE(client->GetOCRConfig());
    } else {
      ASSERT_FALSE(client);
      EXPECT_EQ(client.error().What(), c.error);
    }
  }
}

TEST_F(FakeClientTest, VersionIsReadFromTheErrorStreamToo) {
  FakeProgram fake;
  fake.version_output = "";
  std::string path = fake.Write(dir_.path());
  // Old releases print their version on standard error.
  std::string script = ReadFile(path);
  // Goes in front of the script's own version branch and exits first, so standard output stays
  // empty and only standard error names a version. If the fake's script no longer held this text,
  // insert would throw and fail the test.
  script.insert(script.find("if [ \"$1\" = --version ]"),
                "if [ \"$1\" = --version ]; then echo 'tesseract 4.1.1' >&2; exit 0; fi\n");
  testing::WriteFile(path, script);
  EXPECT_TRUE(NewClient(path, "", "", 0ns, 0, OutputType::kText));
}

TEST_F(FakeClientTest, ProgramPathIsAcceptedOrRefused) {
  std::string path = FakeProgram().Write(dir_.path());
  ASSERT_TRUE(SetTesseractCmd(path));
  EXPECT_EQ(GetTesseractCmd(), path);

  // Neither a file nor found on the search path: refused, path unchanged.
  for (std::string missing : {dir_ / "none", std::string("no-such-ocr-program"), std::string("sub/none")}) {
    auto set = SetTesseractCmd(missing);
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().What(), "tesseract binary not found");
    EXPECT_EQ(GetTesseractCmd(), path);
  }
  // The path is refused before the version check, so its error comes back without the version
  // prefix.
  auto client = NewClient(dir_ / "none", "eng", "", 0ns, 0, OutputType::kText);
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().What(), "tesseract binary not found");

  // A bare name is looked up on the search path and kept as the full path.
  ASSERT_TRUE(SetTesseractCmd("sh"));
  EXPECT_TRUE(GetTesseractCmd() == "/usr/bin/sh" || GetTesseractCmd() == "/bin/sh") << GetTesseractCmd();

  // An existing folder is accepted as it is (it fails only when run).
  ASSERT_TRUE(SetTesseractCmd(dir_.path()));
  EXPECT_EQ(GetTesseractCmd(), dir_.path());
  // The empty path keeps the folder set above as the program, so the failure comes from trying to
  // run it. The rest of the message depends on the system, hence the comparison of the start
  // alone.
  auto failed = NewClient("", "eng", "", 0ns, 0, OutputType::kText);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().What().rfind("failed to get tesseract version: ", 0), 0u) << failed.error().What();
}

TEST_F(FakeClientTest, ImageToStringCommandLineAndConfigFilePerPreset) {
  struct Case {
    const char* preset;
    Args args;
    Args config;
  };
  // The numeric presets list the whitelist twice: once among the sorted settings and once on the
  // closing line that the WhiteList field gives, which appears alone in the "whitelist only" case
  // further down. They also raise both confidence values from 60 to 80. NONE uses segmentation
  // mode 3, the other presets 7.
  const Case cases[] = {
      {"NONE",
       {"$T/input.png", "stdout", "-l", "eng", "--oem", "3", "--psm", "3", "$T/config"},
       {"tessedit_certainty_threshold 60", "tessedit_minimal_confidence 60", "tessedit_zero_rejection false"}},
      {"NUMBER",
       {"$T/input.png", "stdout", "-l", "eng", "--oem", "3", "--psm", "7", "$T/config"},
       {"tessedit_certainty_threshold 80", "tessedit_char_whitelist 0123456789,.", "tessedit_minimal_confidence 80",
        "tessedit_zero_rejection false", "tessedit_char_whitelist 0123456789,."}},
      {"INTEGER_ONLY",
       {"$T/input.png", "stdout", "-l", "eng", "--oem", "3", "--psm", "7", "$T/config"},
       {"tessedit_certainty_threshold 80", "tessedit_char_whitelist 0123456789, -", "tessedit_minimal_confidence 80",
        "tessedit_zero_rejection false", "tessedit_char_whitelist 0123456789, -"}},
      {"FLOAT_ONLY",
       {"$T/input.png", "stdout", "-l", "eng", "--oem", "3", "--psm", "7", "$T/config"},
       {"tessedit_certainty_threshold 80", "tessedit_char_whitelist 0123456789., -", "tessedit_minimal_confidence 80",
        "tessedit_zero_rejection false", "tessedit_char_whitelist 0123456789., -"}},
      {"PATTERN",
       {"$T/input.png", "stdout", "-l", "eng", "--oem", "3", "--psm", "7", "$T/config"},
       {"tessedit_certainty_threshold 60", "tessedit_minimal_confidence 60", "tessedit_zero_rejection false"}},
  };
  FakeProgram fake;
  fake.body = "echo 'recognised'";
  // One client serves all cases, so an option left over from the previous preset would appear in
  // the arguments or the configuration.
  Client client = MakeClient(fake);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    client.SetOCRConfig(NewConfigWithFilter(c.preset));
    auto text = client.ImageToString(image_, "eng");
    ASSERT_TRUE(text) << text.error().What();
    EXPECT_EQ(*text, "recognised\n");  // unchanged, not trimmed
    EXPECT_EQ(RecordedArgs(), c.args);
    EXPECT_EQ(ConfigLines(), c.config);
    EXPECT_TRUE(dir_.OcrFolders().empty());
  }
}

TEST_F(FakeClientTest, OptionsDecideWhatFollowsTheLanguage) {
  struct Case {
    const char* name;
    std::optional<OCRConfig> options;
    std::string language;
    Args args;
  };
  OCRConfig bare;  // engine and segmentation modes -1, nothing else
  OCRConfig zeros;
  // 0 is a real mode and -1 means unset, so zero has to reach the command line as "--oem 0".
  // Testing the value for truth would drop it.
  zeros.OEM = 0;
  zeros.PSM = 0;
  // Names are passed as plain arguments at the end. With no settings to write, no configuration
  // file is added.
  zeros.Configs = {"tsv", "quiet"};
  OCRConfig whitelist_only;
  whitelist_only.WhiteList = "abc";
  // "no options" has to come first: SetOCRConfig can replace the options but not take them away
  // again.
  const Case cases[] = {
      {"no options", std::nullopt, "eng", {"$T/input.png", "stdout", "-l", "eng"}},
      {"bare options", bare, "eng", {"$T/input.png", "stdout", "-l", "eng"}},
      {"no language", bare, "", {"$T/input.png", "stdout"}},
      {"zero modes and names",
       zeros,
       "deu",
       {"$T/input.png", "stdout", "-l", "deu", "--oem", "0", "--psm", "0", "tsv", "quiet"}},
      {"whitelist only", whitelist_only, "eng", {"$T/input.png", "stdout", "-l", "eng", "$T/config"}},
  };
  Client client = MakeClient(FakeProgram());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's record, so the check after the loop sees what the last case wrote
    // and not an older file.
    std::filesystem::remove(dir_ / "config");
    if (c.options) client.SetOCRConfig(*c.options);
    ASSERT_TRUE(client.ImageToString(image_, c.language));
    EXPECT_EQ(RecordedArgs(), c.args);
  }
  EXPECT_EQ(ConfigLines(), (Args{"tessedit_char_whitelist abc"}));
}

TEST_F(FakeClientTest, EveryRunHasOpenMPHeldToOneThread) {
  ::setenv("OMP_THREAD_LIMIT", "8", 1);
  Client client = MakeClient(FakeProgram());
  ASSERT_TRUE(client.ImageToString(image_, "eng"));
  ::unsetenv("OMP_THREAD_LIMIT");
  // The parent's value of 8 shows that the run's own setting replaces an inherited one and is not
  // merely a default.
  EXPECT_EQ(ReadFile(dir_ / "omp"), "1");
}

TEST_F(FakeClientTest, ExitCodeBecomesTheOCRErrorText) {
  struct Case {
    std::string body;
    std::string error;
  };
  // Without a message on standard error the text is "unknown error". Otherwise the message is
  // trimmed at both ends, and what was printed on standard output ("partial") is dropped. A
  // program killed by a signal has no exit code and is reported as -1.
  const Case cases[] = {
      {"exit 1", "tesseract error (code 1): unknown error"},
      {"printf '\\n  Error: cannot read input  \\n' >&2; echo partial; exit 2",
       "tesseract error (code 2): Error: cannot read input"},
      {"kill -9 $$", "tesseract error (code -1): unknown error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    FakeProgram fake;
    fake.body = c.body;
    Client client = MakeClient(fake);
    client.SetOCRConfig(NewConfigWithFilter("NONE"));
    auto text = client.ImageToString(image_, "eng");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().What(), c.error);
    // Even the program that killed itself must not look like a time limit or a cancellation.
    EXPECT_EQ(text.error().Kind(), base::ErrorKind::kOther);
    EXPECT_TRUE(dir_.OcrFolders().empty());
  }
}

TEST_F(FakeClientTest, TimeLimitKillsTheProgram) {
  FakeProgram fake;
  // exec puts sleep in the shell's place, so the kill hits the sleeping process itself. As a child
  // of the shell it could live on and hold the output streams open.
  fake.body = "exec sleep 30";
  Client client = MakeClient(fake, 200ms);
  client.SetOCRConfig(NewConfigWithFilter("NONE"));
  auto start = std::chrono::steady_clock::now();
  auto text = client.ImageToString(image_, "eng");
  ASSERT_FALSE(text);
  // Far above the 200 ms limit and far below the 30 second sleep, so a slow machine passes and a
  // missed kill does not.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // The text is the same as for any killed program; the error kind is what tells that time ran
  // out.
  EXPECT_EQ(text.error().What(), "tesseract error (code -1): unknown error");
  EXPECT_TRUE(text.error().Is(base::ErrorKind::kDeadlineExceeded));
  EXPECT_TRUE(dir_.OcrFolders().empty());
}

TEST_F(FakeClientTest, CallersContextEndsTheRun) {
  FakeProgram fake;
  fake.body = "exec sleep 30";
  // The client's own limit is longer than the 10 seconds allowed below, so an early end can come
  // only from the caller's context.
  Client client = MakeClient(fake, 20s);
  base::Context ctx = base::Context::Background().WithCancel();
  base::testing::StopAfter(ctx, 200ms);
  auto start = std::chrono::steady_clock::now();
  auto text = client.ImageToString(ctx, image_, "eng");
  ASSERT_FALSE(text);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_TRUE(text.error().Is(base::ErrorKind::kCanceled)) << text.error().What();
  EXPECT_TRUE(dir_.OcrFolders().empty());

  // A context that has ended before the run starts nothing.
  std::filesystem::remove(dir_ / "args");
  // The context is still cancelled from the first run. The bare context error, without the
  // "tesseract error" prefix, shows that no program was started, and so does the missing record.
  auto again = client.ImageToString(ctx, image_, "eng");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().What(), "context canceled");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "args"));
  EXPECT_TRUE(dir_.OcrFolders().empty());
}

TEST_F(FakeClientTest, NoImageFailsEveryRecognition) {
  Client client = MakeClient(FakeProgram());
  cv::Mat none;
  EXPECT_EQ(client.ImageToString(none, "eng").error().What(), "nil image");
  EXPECT_EQ(client.ImageToString(base::Context::Background(), none, "eng").error().What(), "nil image");
  EXPECT_EQ(client.ImageToOutput(none, "eng", OutputType::kText).error().What(), "nil image");
  EXPECT_EQ(client.ImageToFile(none, "eng", dir_ / "out").error().What(), "nil image");
  EXPECT_EQ(client.ImageToExtension(none, "eng", "hocr").error().What(), "nil image");
  EXPECT_EQ(client.ImageToBoxes(none, "eng").error().What(), "nil image");
  // Making the client has already run the program for its version, but such a run leaves no
  // record, so a file here would mean a recognition was started.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "args"));
}

TEST_F(FakeClientTest, UnwritableTemporaryFolderFailsTheRun) {
  Client client = MakeClient(FakeProgram());
  ::setenv("TMPDIR", (dir_ / "missing").c_str(), 1);
  // Set after the client is made, so only the recognition is affected, and put back before the
  // first ASSERT, which may leave the test early.
  auto text = client.ImageToString(image_, "eng");
  ::setenv("TMPDIR", dir_.tmp().c_str(), 1);
  ASSERT_FALSE(text);
  std::string expected = "failed to create temp directory: mkdir " + (dir_ / "missing") + "/tesseract_";
  // Compares the start alone, because the folder's name ends in a part that differs from run to
  // run.
  EXPECT_EQ(text.error().What().rfind(expected, 0), 0u) << text.error().What();
  EXPECT_NE(text.error().Cause(), nullptr);
}

TEST_F(FakeClientTest, ImageThatCannotBeEncodedFailsBeforeTheRun) {
  Client client = MakeClient(FakeProgram());
  // Two channels of 32-bit floats fall outside the accepted depths and channel counts. The matrix
  // is not empty, so it passes the "nil image" check and fails at encoding.
  cv::Mat floats(4, 4, CV_32FC2, cv::Scalar(0.5, 0.5));
  auto text = client.ImageToString(floats, "eng");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().What().rfind("png: ", 0), 0u) << text.error().What();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "args"));
  EXPECT_TRUE(dir_.OcrFolders().empty());
}

TEST_F(FakeClientTest, ImageToOutputByKind) {
  FakeProgram fake;
  // The doubled backslashes leave \t and \n for the shell's printf, which turns them into real
  // tabs and line ends.
  fake.body = "printf 'level\\ttext\\n5\\tHi\\n'";
  Client client = MakeClient(fake);
  auto text = client.ImageToOutput(image_, "eng", OutputType::kText);
  ASSERT_TRUE(text);
  EXPECT_EQ(std::get<std::string>(*text), "level\ttext\n5\tHi\n");
  auto bytes = client.ImageToOutput(image_, "eng", OutputType::kBytes);
  ASSERT_TRUE(bytes);
  std::string expected = "level\ttext\n5\tHi\n";
  EXPECT_EQ(std::get<std::vector<uint8_t>>(*bytes), std::vector<uint8_t>(expected.begin(), expected.end()));
  auto table = client.ImageToOutput(image_, "eng", OutputType::kTSV);
  ASSERT_TRUE(table);
  // The header line gives the keys, and the one data row gives each column a single value.
  EXPECT_EQ(std::get<TSVTable>(*table), (TSVTable{{"level", {"5"}}, {"text", {"Hi"}}}));
  // The enum has int as its fixed underlying type, so holding 3 is well defined although no name
  // stands for it.
  auto other = client.ImageToOutput(image_, "eng", static_cast<OutputType>(3));
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().What(), "unsupported output type");
  // This is the record of the unsupported kind's run: the kind does not alter the command line and
  // is looked at after the program has finished.
  EXPECT_EQ(RecordedArgs(), (Args{"$T/input.png", "stdout", "-l", "eng"}));
}

TEST_F(FakeClientTest, ImageToFileNamesTheOutputBase) {
  FakeProgram fake;
  // $2 is the output base, the second argument. As the real program does, the fake adds ".txt"
  // itself.
  fake.body = "echo 'from file' > \"$2.txt\"";
  Client client = MakeClient(fake);
  client.SetOCRConfig(NewConfigWithFilter("PATTERN"));
  ASSERT_TRUE(client.ImageToFile(image_, "eng", dir_ / "result"));
  EXPECT_EQ(ReadFile(dir_ / "result.txt"), "from file\n");
  // The caller's base is passed unchanged in the place where "stdout" stands for the text calls.
  EXPECT_EQ(RecordedArgs(),
            (Args{"$T/input.png", dir_ / "result", "-l", "eng", "--oem", "3", "--psm", "7", "$T/config"}));
  EXPECT_TRUE(dir_.OcrFolders().empty());
}

TEST_F(FakeClientTest, ImageToExtensionReadsTheFormatsFile) {
  FakeProgram fake;
  // Writes "<base>.<ext>" for the format switched on by the "-c" setting.
  fake.body = R"(ext=$(echo "$4" | sed 's/tessedit_create_\(.*\)=1/\1/; s/alto/xml/'); echo "format $ext" > "$2.$ext")";
  Client client = MakeClient(fake);
  // For "xml" the script receives tessedit_create_alto=1 as $4, cuts it down to "alto", turns that
  // into "xml" and writes "<base>.xml". The other formats have the same name in the setting and
  // the suffix.
  for (const auto& [ext, format] : SupportedExtensions()) {
    SCOPED_TRACE(ext);
    auto text = client.ImageToExtension(image_, "eng", ext);
    ASSERT_TRUE(text) << text.error().What();
    EXPECT_EQ(*text, "format " + ext + "\n");
    Args args = RecordedArgs();
    // Stops the test here on a shorter list, since the checks below index up to args[5].
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(std::filesystem::path(args[1]).filename(), "output");
    // The output has a temporary folder of its own beside the input's, so RecordedArgs does not
    // shorten this path to "$T".
    EXPECT_EQ(std::filesystem::path(args[1]).parent_path().parent_path(), dir_.tmp());
    EXPECT_EQ(args[2], "-c");
    EXPECT_EQ(args[3], format.config);
    EXPECT_EQ((Args{args[4], args[5]}), (Args{"-l", "eng"}));
    EXPECT_TRUE(dir_.OcrFolders().empty());
  }
  EXPECT_EQ(SupportedExtensions().at("xml").config, "tessedit_create_alto=1");
  EXPECT_EQ(SupportedExtensions().at("xml").version, "4.1.0");
}

TEST_F(FakeClientTest, ImageToExtensionFailures) {
  FakeProgram fake;
  fake.body = "true";  // writes no output file
  Client client = MakeClient(fake);

  auto txt = client.ImageToExtension(image_, "eng", "txt");
  ASSERT_FALSE(txt);
  EXPECT_EQ(txt.error().What(), "unsupported output extension: txt");

  auto language = client.ImageToExtension(image_, "fra", "hocr");
  ASSERT_FALSE(language);
  EXPECT_EQ(language.error().What(), "specified language data not found");

  // An empty language skips the language check, so the run takes place and succeeds. The failure
  // appears only when the file that was never written is opened.
  auto missing = client.ImageToExtension(image_, "", "tsv");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().What().rfind("failed to read output file: open ", 0), 0u) << missing.error().What();
  EXPECT_TRUE(dir_.OcrFolders().empty());
}

TEST_F(FakeClientTest, LanguagesFromTheProgramsList) {
  FakeProgram fake;
  // The heading, the blank line and the carriage returns must go, while the program's order and
  // the capital in "Eng_old" must stay.
  fake.languages_output = "List of available languages in \"/t/\" (3):\r\neng\r\n\r\nosd\r\nEng_old\r\n";
  // The client itself is not needed: the language calls use the process-wide program that this
  // installs.
  MakeClient(fake);
  auto languages = GetAvailableLanguages();
  ASSERT_TRUE(languages);
  EXPECT_EQ(*languages, (Args{"eng", "osd", "Eng_old"}));
  EXPECT_TRUE(validateLanguage("osd"));
  // Names are compared with case, so "ENG" does not match "eng".
  EXPECT_EQ(validateLanguage("ENG").error().What(), "specified language data not found");

  FakeProgram broken;
  // The version check still succeeds, so the client is made and only the language list fails.
  // validateLanguage passes that error on instead of claiming that the language is missing.
  broken.languages_exit = 1;
  MakeClient(broken);
  EXPECT_EQ(GetAvailableLanguages().error().What(), "tesseract is not installed or not in PATH");
  EXPECT_EQ(validateLanguage("eng").error().What(), "tesseract is not installed or not in PATH");
}

TEST_F(FakeClientTest, ImageToBoxesRunsABoxFileRunWithoutOptions) {
  FakeProgram fake;
  // Two good rows and one malformed row: "H 1 2 3 4 0" becomes a box with those values in that
  // order, and "bad line" is skipped without failing the call.
  fake.body = "printf 'H 1 2 3 4 0\\ni 5 6 7 8 0\\nbad line\\n' > \"$2.box\"";
  Client client = MakeClient(fake);
  client.SetOCRConfig(NewConfigWithFilter("FLOAT_ONLY"));  // not used by box runs
  auto boxes = client.ImageToBoxes(image_, "eng");
  ASSERT_TRUE(boxes) << boxes.error().What();
  EXPECT_EQ(*boxes, (std::vector<Box>{{U'H', 1, 2, 3, 4, 0}, {U'i', 5, 6, 7, 8, 0}}));
  // Input and output share one folder here, unlike in ImageToExtension, and nothing from
  // FLOAT_ONLY appears: no modes and no configuration file.
  EXPECT_EQ(RecordedArgs(), (Args{"$T/input.png", "$T/output", "-l", "eng", "-c", "tessedit_create_boxfile=1",
                                  "batch.nochop", "makebox"}));
  EXPECT_EQ(ReadFile(dir_ / "omp"), "1");
  EXPECT_TRUE(dir_.OcrFolders().empty());

  // Without a language both "-l" and its value are left out, and the list is not asked for.
  ASSERT_TRUE(client.ImageToBoxes(image_, ""));
  EXPECT_EQ(RecordedArgs(),
            (Args{"$T/input.png", "$T/output", "-c", "tessedit_create_boxfile=1", "batch.nochop", "makebox"}));
}

TEST_F(FakeClientTest, ImageToBoxesFailures) {
  FakeProgram fake;
  fake.body = "exit 3";
  Client client = MakeClient(fake);
  auto failed = client.ImageToBoxes(image_, "eng");
  ASSERT_FALSE(failed);
  // Box runs report the exit status in this form, not in the "(code 3)" form of the text calls.
  EXPECT_EQ(failed.error().What(), "tesseract error: exit status 3");

  // The language is refused before the box run, so the script's exit code 3 does not show.
  auto language = client.ImageToBoxes(image_, "xyz");
  ASSERT_FALSE(language);
  EXPECT_EQ(language.error().What(), "specified language data not found");

  FakeProgram silent;
  silent.body = "true";  // no box file
  Client quiet = MakeClient(silent);
  auto missing = quiet.ImageToBoxes(image_, "eng");
  ASSERT_FALSE(missing);
  // A successful exit is not enough: the missing box file fails the call, with the error of
  // opening it passed on without a prefix.
  EXPECT_EQ(missing.error().What().rfind("open ", 0), 0u) << missing.error().What();

  FakeProgram slow;
  slow.body = "exec sleep 30";
  Client limited = MakeClient(slow, 200ms);
  auto timed_out = limited.ImageToBoxes(image_, "eng");
  ASSERT_FALSE(timed_out);
  // The text tells how the program ended; the deadline kind checked next comes from the run's
  // context.
  EXPECT_EQ(timed_out.error().What(), "tesseract error: signal: killed");
  EXPECT_TRUE(timed_out.error().Is(base::ErrorKind::kDeadlineExceeded));
  EXPECT_TRUE(dir_.OcrFolders().empty());
}

}  // namespace
}  // namespace imageutils::tesseract
