/*
 * Recognises an image by handing it to an external OCR program and turning what comes back into
 * text, bytes, a TSV table, character boxes or a file. NewClient comes first: it settles the
 * process-wide program and checks its version. The recognition calls refuse an empty matrix, take
 * a cancellable context from RunContext, keep it in a ContextRelease for the length of the run,
 * and pass it to runOCR; the box call builds its own command for PrepareTesseract. Text arrives on
 * standard output, while boxes and extra formats are read from a temporary folder.
 */
#include "pkg/imageutils/tesseract/client.h"

#include "pkg/imageutils/tesseract/files.h"
#include "pkg/imageutils/tesseract/run.h"

namespace imageutils::tesseract {
namespace {

base::Error NilImage() { return base::Error("nil image"); }

// Ends the run context (and any deadline timer it holds) on every way out.
struct ContextRelease {
  base::Context ctx;
  ~ContextRelease() { ctx.Cancel(); }
};

}  // namespace

const std::map<std::string, SupportedExtension>& SupportedExtensions() {
  // Built on the first call and deliberately kept on the heap without a delete, so the returned
  // reference stays valid even while static objects are destroyed at exit.
  static const auto* table = new std::map<std::string, SupportedExtension>{
      {"hocr", {"tessedit_create_hocr=1", "3.05"}},
      {"xml", {"tessedit_create_alto=1", "4.1.0"}},
      {"tsv", {"tessedit_create_tsv=1", "3.05"}},
      {"pdf", {"tessedit_create_pdf=1", "3.05"}},
  };
  return *table;
}

base::Result<Client> NewClient(const std::string& tesseract_path, const std::string& language,
                               const std::string& config_file, std::chrono::nanoseconds timeout, int nice,
                               OutputType output_type) {
  // An empty path keeps the program already in force. The path has to be set before checkVersion,
  // or the check would look at the previous program.
  if (!tesseract_path.empty()) {
    auto set = SetTesseractCmd(tesseract_path);
    if (!set) return base::Fail(set.error());
  }
  auto version = checkVersion();
  if (!version) return base::Fail(version.error());
  return Client(Config{tesseract_path, language, config_file, timeout, nice, output_type});
}

base::Context Client::RunContext(const base::Context& parent) const {
  // Both branches give a context that ContextRelease can cancel. The parent still counts under a
  // time limit, so the run ends at whichever comes first.
  if (config_.Timeout > std::chrono::nanoseconds::zero()) return parent.WithTimeout(config_.Timeout);
  return parent.WithCancel();
}

base::Result<std::string> Client::ImageToString(const cv::Mat& image, const std::string& language) const {
  return ImageToString(base::Context::Background(), image, language);
}

base::Result<std::string> Client::ImageToString(const base::Context& ctx, const cv::Mat& image,
                                                const std::string& language) const {
  if (image.empty()) return base::Fail(NilImage());
  ContextRelease run{RunContext(ctx)};
  return runOCR(run.ctx, image, language, {"stdout"}, Options());
}

base::Result<Output> Client::ImageToOutput(const cv::Mat& image, const std::string& language, OutputType kind) const {
  if (image.empty()) return base::Fail(NilImage());
  ContextRelease run{RunContext(base::Context::Background())};
  auto output = runOCR(run.ctx, image, language, {"stdout"}, Options());
  if (!output) return base::Fail(output.error());
  // Starts as a success holding an empty string; emplace then switches the variant to the type the
  // kind asks for.
  base::Result<Output> result{std::in_place};
  switch (kind) {
    case OutputType::kText:
      result->emplace<std::string>(std::move(*output));
      return result;
    case OutputType::kBytes:
      result->emplace<std::vector<uint8_t>>(output->begin(), output->end());
      return result;
    case OutputType::kTSV:
      // The kind only selects the parsing. The program prints TSV when the client's options ask
      // for it, for example with "tsv" in Configs.
      result->emplace<TSVTable>(parseTSV(*output));
      return result;
  }
  // Reached for a value cast from outside the enum, such as 3, and only after the program has run.
  return base::Fail("unsupported output type");
}

base::Status Client::ImageToFile(const cv::Mat& image, const std::string& language,
                                 const std::string& output_base) const {
  if (image.empty()) return base::Fail(NilImage());
  ContextRelease run{RunContext(base::Context::Background())};
  auto output = runOCR(run.ctx, image, language, {output_base}, Options());
  if (!output) return base::Fail(output.error());
  return base::Ok();
}

base::Result<std::string> Client::ImageToExtension(const cv::Mat& image, const std::string& language,
                                                   const std::string& extension) const {
  if (image.empty()) return base::Fail(NilImage());
  const auto& formats = SupportedExtensions();
  // The key is matched exactly: "hocr" is found, ".hocr" and "HOCR" are not.
  auto format = formats.find(extension);
  if (format == formats.end()) return base::Fail(base::Errorf("unsupported output extension: {}", extension));
  if (!language.empty()) {
    auto valid = validateLanguage(language);
    if (!valid) return base::Fail(valid.error());
  }
  // Must outlive the read below, since the program's output file lies in this folder.
  auto out_dir = createTempDir();
  if (!out_dir) return base::Fail(out_dir.error());
  std::string base_path = *out_dir / "output";

  ContextRelease run{RunContext(base::Context::Background())};
  auto output = runOCR(run.ctx, image, language, {base_path, "-c", format->second.config}, Options());
  if (!output) return base::Fail(output.error());
  // The map key doubles as the file suffix: "xml" switches on tessedit_create_alto and is read
  // from "output.xml".
  auto text = ReadWholeFile(base_path + "." + extension);
  if (!text) return base::Fail(base::Error::Wrap("failed to read output file: ", text.error()));
  return text;
}

base::Result<std::vector<Box>> Client::ImageToBoxes(const cv::Mat& image, const std::string& language) const {
  if (image.empty()) return base::Fail(NilImage());
  auto dir = createTempDir();
  if (!dir) return base::Fail(dir.error());
  auto input = saveImage(dir->Path(), image);
  if (!input) return base::Fail(input.error());
  if (!language.empty()) {
    auto valid = validateLanguage(language);
    if (!valid) return base::Fail(valid.error());
  }

  std::string base_path = *dir / "output";
  std::vector<std::string> args{*input, base_path};
  if (!language.empty()) {
    args.push_back("-l");
    args.push_back(language);
  }
  args.insert(args.end(), {"-c", "tessedit_create_boxfile=1", "batch.nochop", "makebox"});

  ContextRelease run{RunContext(base::Context::Background())};
  auto result = PrepareTesseract(run.ctx, args).Run();
  if (!result) return base::Fail(base::Error::Wrap("tesseract error: ", result.error()));
  // A run that started but ended badly lands here. The context's kind is carried over, so a run
  // killed by the time limit can be told from a plain failure.
  if (auto exit_err = result->ExitError()) {
    auto kind = result->context_err ? result->context_err->Kind() : base::ErrorKind::kOther;
    return base::Fail(base::Error::Wrap("tesseract error: ", base::Error(exit_err->What(), kind)));
  }
  auto boxes = parseBoxFile(base_path + ".box");
  if (boxes.error) return base::Fail(*boxes.error);
  return std::move(boxes.boxes);
}

}  // namespace imageutils::tesseract
