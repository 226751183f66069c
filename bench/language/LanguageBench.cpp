// The language and settings layer beside the raw libraries it stands on, in
// the same run and on the same input, each at two sizes (growth must stay
// linear):
//   - a settings document applied to a form of 100 / 1,000 components and a
//     grid of 50 / 500 fields, beside pugixml parsing the text and visiting
//     every setting;
//   - a language package applied to the same forms, beside pugixml parsing
//     it and visiting every attribute;
//   - 1,000 text lookups in packages of 100 / 1,000 texts, beside pugixml
//     loading the file and selecting the text for each call;
//   - ToDisplay (GB to Big5) of 10,000 short texts and of one 10 MB text,
//     beside iconv + OpenCC + iconv on the same bytes;
//   - grid layouts of 50 / 500 fields saved and loaded, beside writing and
//     reading the same lines with plain file streams.
// The summary prints ours / raw for each pair at both sizes.
#include <cstring>
#include <benchmark/benchmark.h>

#include <cstring>
#include <iconv.h>
#include <opencc/SimpleConverter.hpp>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "bench/RatioReporter.h"
#include "module/environment/GridLayouts.h"
#include "module/environment/MT_Doc.h"
#include "module/language/CodeConverter.h"
#include "module/language/LanguageController.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/sys/CodePages.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace {

// ---- The installation the benchmark runs in ---------------------------------

class TBenchInstall {
 public:
  // Lays out `client/MultiLanguage/CHT`, where the text packages are written. It also writes a
  // registry file that points both client and server paths at `client/`, and a client ini with
  // code pages 950 and 936, then exports `QMR_REGISTRY`.
  TBenchInstall() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    // `FRoot` ends with "/", so every path below is joined by plain concatenation.
    FRoot = std::string(::mkdtemp(pattern.data())) + "/";
    std::filesystem::create_directories(FRoot + "client/MultiLanguage/CHT");
    Write(FRoot + "registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\QMR\\Velmora]\nClientPath=" + FRoot +
                                      "client/\nServerPath=" + FRoot + "client/\n");
    Write(FRoot + "client/VelmoraC.ini", "[CodePage]\nUICodePage=950\nDBCodePage=936\n");
    ::setenv("QMR_REGISTRY", (FRoot + "registry.ini").c_str(), 1);
  }
  // The `error_code` overload keeps a failed removal from throwing out of the destructor.
  ~TBenchInstall() {
    std::error_code ignored;
    std::filesystem::remove_all(FRoot, ignored);
  }
  // Truncates and rewrites the file on each call, in binary mode, so the bytes land unchanged.
  static void Write(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }
  std::string Client() const { return FRoot + "client/"; }

 private:
  std::string FRoot;
};

// `main` calls this before any benchmark, so the registry variable is set before the language
// layer reads it.
TBenchInstall& Install() {
  static TBenchInstall install;
  return install;
}

// ---- Forms and documents -----------------------------------------------------

AnsiString ComponentName(int i) { return "lbl" + std::to_string(i); }
// Field names "F0", "F1", and so on. The settings grid and the layout datasets use the same names.
AnsiString FieldName(int i) { return "F" + std::to_string(i); }

// A form of n labels and a dataset of n / 2 fields.
struct TBenchForm {
  // Builds n labels named "lbl0" to "lbl<n-1>" on the form, plus n/2 string fields. For example,
  // n=1000 gives 1,000 labels and 500 fields, in a dataset named `cdsBody1`.
  explicit TBenchForm(int n) {
    Form = TForm::Create<TForm>(nullptr);
    Form->SetName("frmBench");
    for (int i = 0; i < n; ++i) {
      auto* label = new TLabel(Form);
      label->SetName(ComponentName(i));
      label->SetParent(Form);
    }
    for (int i = 0; i < n / 2; ++i) Data.FieldDefs().Add(FieldName(i), ftString, 20);
    Data.SetName("cdsBody1");
    Data.CreateDataSet();
  }
  ~TBenchForm() { Form->Free(); }
  TForm* Form;
  TClientDataSet Data;
};

// One form per size, built the first time that size is asked for. Each benchmark calls this before
// its loop, so building the form is never timed.
TBenchForm& FormOf(int n) {
  static std::map<int, std::unique_ptr<TBenchForm>> forms;
  auto& slot = forms[n];
  if (!slot) slot = std::make_unique<TBenchForm>(n);
  return *slot;
}

// Each component gets a label, a `Visible` of -1 and a `Left` of i%500. Field i gets `Index`
// n/2-1-i, so with n=100, F0 gets 49 and F49 gets 0, and applying the document reverses every
// field.
AnsiString SettingsDocument(int n) {
  std::string text = "<?xml version=\"1.0\" encoding=\"GB2312\"?><MT_User><Components>";
  for (int i = 0; i < n; ++i)
    text += "<Component ID=\"" + ComponentName(i) + "\"><DisplayLabel>名称" + std::to_string(i) +
            "</DisplayLabel><Visible>-1</Visible><Left>" + std::to_string(i % 500) + "</Left></Component>";
  text += "</Components><gdBody1>";
  for (int i = 0; i < n / 2; ++i)
    text += "<Field ID=\"" + FieldName(i) + "\"><DisplayLabel>栏位" + std::to_string(i) + "</DisplayLabel><Index>" +
            std::to_string(n / 2 - 1 - i) + "</Index><DisplayWidth>12</DisplayWidth></Field>";
  text += "</gdBody1></MT_User>";
  return GB(text);
}

// The root is named `TfrmBench`, with one child per label carrying `Caption`, `Hint` and
// `Font.Name`. The text is UTF-8 here; `BM_PackageOurs` converts it once to code page 950.
AnsiString Package(int n) {
  std::string text = "<TfrmBench Caption=\"標題\">";
  for (int i = 0; i < n; ++i)
    text += "<" + ComponentName(i) + " Caption=\"名稱" + std::to_string(i) + "\" Hint=\"提示\" Font.Name=\"Tahoma\"/>";
  return text + "</TfrmBench>";
}

// Elements "s0" to "s<n-1>", each with a `Msg` attribute, looked up by both text benchmarks.
std::string TextPackage(int n) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><TfrmTexts>";
  for (int i = 0; i < n; ++i) text += "<s" + std::to_string(i) + " Msg=\"訊息" + std::to_string(i) + "\"/>";
  return text + "</TfrmTexts>";
}

// ---- Settings document ---------------------------------------------------------

void BM_SettingsOurs(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TBenchForm& form = FormOf(n);
  const AnsiString text = SettingsDocument(n);
  for (auto _ : state) {
    // The document is parsed again on every iteration, so parsing and both apply steps are timed
    // together.
    TMT_Doc doc(text);
    doc.ApplyComponentSettings(form.Form);
    doc.ApplyGridSettings(&form.Data, "gdBody1");
  }
}

void BM_SettingsPugixml(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // The same document, converted to UTF-8 outside the loop, so pugixml parses the same content.
  const std::string utf8 = WideToUtf8(AnsiToWide(SettingsDocument(n), 936));
  for (auto _ : state) {
    pugi::xml_document doc;
    doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
    size_t seen = 0;
    // Walks group, element and setting, and adds up the text lengths so the walk cannot be
    // optimised away.
    for (pugi::xml_node group : doc.document_element().children())
      for (pugi::xml_node element : group.children())
        for (pugi::xml_node setting : element.children()) seen += std::strlen(setting.text().get());
    benchmark::DoNotOptimize(seen);
  }
}

// ---- Language package ------------------------------------------------------------

void BM_PackageOurs(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TBenchForm& form = FormOf(n);
  // The conversion to code page 950 happens once, outside the timing.
  const AnsiString text = WideToAnsi(Utf8ToWide(Package(n)), 950);
  for (auto _ : state) {
    TLangReader reader(ParseLangPackage(text, 950));
    reader.ApplyTo(form.Form);
  }
}

void BM_PackagePugixml(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string utf8 = Package(n);
  for (auto _ : state) {
    pugi::xml_document doc;
    doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
    size_t seen = 0;
    for (pugi::xml_node element : doc.document_element().children())
      for (pugi::xml_attribute attribute : element.attributes()) seen += std::strlen(attribute.value());
    benchmark::DoNotOptimize(seen);
  }
}

// ---- Text lookups -------------------------------------------------------------------

void WriteTextPackage(int n) {
  TBenchInstall::Write(Install().Client() + "MultiLanguage/CHT/TfrmTexts" + std::to_string(n) + ".Lng", TextPackage(n));
}

// The package file is written before the loop. Keys cycle as call % n, so with n=100 each key is
// read 10 times, and with n=1000 each is read once.
void BM_LoadLangTextOurs(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  WriteTextPackage(n);
  const AnsiString section = "TfrmTexts" + std::to_string(n);
  for (auto _ : state) {
    AnsiString text;
    for (int call = 0; call < 1000; ++call) LoadLangText(dtClient, section, "s" + std::to_string(call % n), text, "-");
    benchmark::DoNotOptimize(text);
  }
}

void BM_LoadLangTextPugixml(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  WriteTextPackage(n);
  const std::string file = Install().Client() + "MultiLanguage/CHT/TfrmTexts" + std::to_string(n) + ".Lng";
  for (auto _ : state) {
    std::string text;
    for (int call = 0; call < 1000; ++call) {
      pugi::xml_document doc;
      // Loads and parses the file again for each of the 1,000 calls, then selects an XPath such as
      // "//s7/@Msg".
      doc.load_file(file.c_str());
      text = doc.document_element().select_node(("//s" + std::to_string(call % n) + "/@Msg").c_str()).attribute().value();
    }
    benchmark::DoNotOptimize(text);
  }
}

// ---- Display conversion ---------------------------------------------------------------

std::vector<std::string> ShortTexts() {
  // A fixed seed yields the same texts on every run. Each text is "MB<i> " followed by 4 to 15
  // two-byte characters, from 4 + random()%12.
  std::vector<std::string> texts;
  std::mt19937 random(20110307);
  for (int i = 0; i < 10000; ++i) {
    std::string text = "MB" + std::to_string(i) + " ";
    const int characters = 4 + static_cast<int>(random() % 12);
    for (int c = 0; c < characters; ++c) {
      text.push_back(static_cast<char>(0xB0 + random() % 0x27));
      text.push_back(static_cast<char>(0xA1 + random() % 94));
    }
    texts.push_back(text);
  }
  return texts;
}

// Both sets are built on first use. Argument 0 selects the 10,000 short texts. Any other value
// selects one string of at least 10 MiB, made by appending short texts with CRLF, each chosen by
// the current length modulo the count.
const std::vector<std::string>& Texts(int size) {
  static const std::vector<std::string> shorts = ShortTexts();
  static const std::vector<std::string> large = [] {
    std::string all;
    while (all.size() < 10 * 1024 * 1024) all += shorts[all.size() % shorts.size()] + "\r\n";
    return std::vector<std::string>{all};
  }();
  return size == 0 ? shorts : large;
}

void BM_ToDisplayOurs(benchmark::State& state) {
  const auto& texts = Texts(static_cast<int>(state.range(0)));
  TCodeConverter converter(nullptr);
  size_t bytes = 0;
  // Total input bytes, so `SetBytesProcessed` reports the same throughput basis for both sides.
  for (const auto& text : texts) bytes += text.size();
  for (auto _ : state)
    for (const auto& text : texts) benchmark::DoNotOptimize(converter.ToDisplayText(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The output buffer is the input size times `factor`, plus 16 bytes. For example, 100 bytes with
// factor 2 gives 216. The first call resets the shift state, and the trailing unused room is
// trimmed off.
std::string RawIconv(iconv_t cd, const std::string& in, size_t factor) {
  std::string out(in.size() * factor + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char* dst = out.data();
  size_t room = out.size();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  iconv(cd, &src, &left, &dst, &room);
  out.resize(out.size() - room);
  return out;
}

void BM_ToDisplayRaw(benchmark::State& state) {
  const auto& texts = Texts(static_cast<int>(state.range(0)));
  // Both descriptors and the OpenCC converter are opened outside the timed loop and closed after
  // it.
  iconv_t decode = iconv_open("UTF-8", "GBK");
  iconv_t encode = iconv_open("CP950//TRANSLIT", "UTF-8");
  opencc::SimpleConverter converter("s2tw.json");
  size_t bytes = 0;
  for (const auto& text : texts) bytes += text.size();
  for (auto _ : state)
    for (const auto& text : texts)
      benchmark::DoNotOptimize(RawIconv(encode, converter.Convert(RawIconv(decode, text, 2)), 1));
  iconv_close(decode);
  iconv_close(encode);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// ---- Grid layouts -------------------------------------------------------------------------

TClientDataSet& LayoutData(int n) {
  // One dataset per size, built once. Field i is a float when i%3 is 0 and a string otherwise, so
  // F0 and F3 are floats.
  static std::map<int, std::unique_ptr<TClientDataSet>> sets;
  auto& slot = sets[n];
  if (!slot) {
    slot = std::make_unique<TClientDataSet>();
    slot->SetName("cdsBody1");
    for (int i = 0; i < n; ++i) slot->FieldDefs().Add(FieldName(i), i % 3 ? ftString : ftFloat, 20);
    slot->CreateDataSet();
  }
  return *slot;
}

void BM_LayoutOurs(benchmark::State& state) {
  TClientDataSet& data = LayoutData(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Each iteration saves the layout, then loads it back, so both directions are timed.
    SaveGridLayout("DS", "AMLM01C", &data, -1);
    LoadGridLayout("DS", "AMLM01C", &data, -1);
  }
}

// The baseline writes a section header and one "name=index;width" line per field, then reads the
// file back.
void BM_LayoutFiles(benchmark::State& state) {
  TClientDataSet& data = LayoutData(static_cast<int>(state.range(0)));
  const std::string file = Install().Client() + "raw.ugs";
  for (auto _ : state) {
    {
      std::ofstream out(file + ".tmp", std::ios::binary);
      out << "[cdsBody1]\r\n";
      for (TField* field : data.FieldList())
        out << field->FieldName() << "=" << field->Index() << ";" << field->DisplayWidth() << "\r\n";
    }
    std::filesystem::rename(file + ".tmp", file);
    std::ifstream in(file, std::ios::binary);
    std::string line;
    int sum = 0;
    while (std::getline(in, line)) {
      const size_t equals = line.find('=');
      // `atoi` stops at ';', so only the index after '=' is added to the sum.
      if (equals != std::string::npos) sum += std::atoi(line.c_str() + equals + 1);
    }
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_SettingsOurs)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsPugixml)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackageOurs)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackagePugixml)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLangTextOurs)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLangTextPugixml)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
// Arguments 0 and 1 choose the short texts and the large text in `Texts`, not sizes.
BENCHMARK(BM_ToDisplayOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToDisplayRaw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutOurs)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutFiles)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

// Each line prints the ratio at the small size, then the large one. Names are built like
// "BM_SettingsOurs/100", matching the `Arg` values above.
void PrintRatios(const TRatioReporter& times) {
  std::printf("\nours / raw, CPU time (same input, same run):\n");
  const struct {
    const char* Label;
    const char* Ours;
    const char* Raw;
    const char* Small;
    const char* Large;
  } pairs[] = {
      {"settings document (100 / 1000 components)", "BM_SettingsOurs", "BM_SettingsPugixml", "100", "1000"},
      {"language package (100 / 1000 components)", "BM_PackageOurs", "BM_PackagePugixml", "100", "1000"},
      {"1,000 LoadLangText (100 / 1000 texts)", "BM_LoadLangTextOurs", "BM_LoadLangTextPugixml", "100", "1000"},
      {"ToDisplay (10,000 texts / 10 MB)", "BM_ToDisplayOurs", "BM_ToDisplayRaw", "0", "1"},
      {"grid layout save+load (50 / 500 fields)", "BM_LayoutOurs", "BM_LayoutFiles", "50", "500"},
  };
  for (const auto& p : pairs) {
    const std::string ours = p.Ours;
    const std::string raw = p.Raw;
    std::printf("  %-46s %6.2f  %6.2f\n", p.Label, times.Ratio(ours + "/" + p.Small, raw + "/" + p.Small),
                times.Ratio(ours + "/" + p.Large, raw + "/" + p.Large));
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Sets the system code page before the language layer and the benchmarks run.
  SetSystemCodePage(936);
  // Builds the installation and exports the registry variable before any benchmark runs.
  Install();
  benchmark::Initialize(&argc, argv);
  // Exits with 1 when unknown command-line arguments remain after `Initialize`.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
