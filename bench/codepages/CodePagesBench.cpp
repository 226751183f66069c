// Our code-page conversions against raw iconv over the same bytes, in the
// same run: 10 MB of mixed simplified-Chinese text in code page 936, and
// 10 MB of traditional-Chinese text in code page 950 with the extension
// mapping switched on (which makes our conversion scan for the extra pairs).
// Both directions are measured; the summary prints ours / iconv for each.
// Throughput counts the code-page bytes in both directions.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "bench/RatioReporter.h"
#include "platform/sys/CodePages.h"

namespace {

constexpr size_t kTextBytes = 10 * 1024 * 1024;

// Chinese characters of the given rows and trail ranges mixed with ASCII
// words, spaces and line ends, about two thirds Chinese by bytes.
std::string MakeText(int leadLow, int leadHigh, bool big5Trails) {
  std::mt19937 random(20110307);
  std::string text;
  text.reserve(kTextBytes + 16);
  while (text.size() < kTextBytes) {
    if (random() % 3 == 0) {
      const char* words[] = {"MB001", "2011/03/07", " ", "\r\n", "AMLM01", "12.50", ";", "OK "};
      text += words[random() % 8];
      continue;
    }
    const int lead = leadLow + static_cast<int>(random() % (leadHigh - leadLow + 1));
    int trail;
    if (big5Trails) {
      const int index = static_cast<int>(random() % 157);  // 40-7E then A1-FE
      trail = index < 63 ? 0x40 + index : 0xA1 + index - 63;
    } else {
      trail = 0xA1 + static_cast<int>(random() % 94);
    }
    text.push_back(static_cast<char>(lead));
    text.push_back(static_cast<char>(trail));
  }
  return text;
}

const std::string& GbText() {
  static const std::string text = MakeText(0xB0, 0xD6, false);  // GB2312 level-1 characters
  return text;
}

const std::string& Big5Text() {
  static const std::string text = MakeText(0xA4, 0xC5, true);  // Big5 frequent characters
  return text;
}

const std::u16string& Wide(const std::string& bytes, unsigned codePage) {
  static std::map<unsigned, std::u16string> cache;
  auto found = cache.find(codePage);
  if (found == cache.end()) found = cache.emplace(codePage, AnsiToWide(bytes, codePage)).first;
  return found->second;
}

// One full conversion with a converter opened once, into a buffer allocated
// once: the least any conversion of these bytes can cost.
void RawIconv(benchmark::State& state, const char* to, const char* from, const char* in,
              size_t length, size_t outSize, size_t textBytes) {
  iconv_t cd = iconv_open(to, from);
  std::string out(outSize, '\0');
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    size_t left = length;
    char* dst = out.data();
    size_t room = out.size();
    if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1))
      state.SkipWithError("iconv failed on the benchmark text");
    benchmark::DoNotOptimize(dst);
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * textBytes));
}

// One kind of text: its code page, iconv's name for it and whether our
// conversion runs with the extension mapping on.
struct TTextCase {
  const char* Name;
  const std::string& (*Text)();
  unsigned CodePage;
  const char* IconvName;
  bool Extension;
};

constexpr TTextCase kCases[] = {
    {"Gb", GbText, 936, "GBK", false},
    {"Big5", Big5Text, 950, "CP950", true},
};

void DecodeOurs(benchmark::State& state, const TTextCase& c) {
  const std::string& text = c.Text();
  SetSystemCodePage(c.CodePage);
  SetBig5ExtensionEnabled(c.Extension);
  for (auto _ : state) benchmark::DoNotOptimize(AnsiToWide(text, c.CodePage));
  SetBig5ExtensionEnabled(false);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void EncodeOurs(benchmark::State& state, const TTextCase& c) {
  const std::string& text = c.Text();
  SetSystemCodePage(c.CodePage);
  const std::u16string& wide = Wide(text, c.CodePage);
  SetBig5ExtensionEnabled(c.Extension);
  for (auto _ : state) benchmark::DoNotOptimize(WideToAnsi(wide, c.CodePage));
  SetBig5ExtensionEnabled(false);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void DecodeIconv(benchmark::State& state, const TTextCase& c) {
  const std::string& text = c.Text();
  RawIconv(state, "UTF-16LE", c.IconvName, text.data(), text.size(), text.size() * 2, text.size());
}

void EncodeIconv(benchmark::State& state, const TTextCase& c) {
  const std::string& text = c.Text();
  const std::u16string& wide = Wide(text, c.CodePage);
  RawIconv(state, c.IconvName, "UTF-16LE", reinterpret_cast<const char*>(wide.data()),
           wide.size() * 2, text.size() + 16, text.size());
}

void RegisterBenchmarks() {
  const struct {
    const char* Suffix;
    void (*Run)(benchmark::State&, const TTextCase&);
  } kinds[] = {{"DecodeOurs", DecodeOurs}, {"DecodeIconv", DecodeIconv},
               {"EncodeOurs", EncodeOurs}, {"EncodeIconv", EncodeIconv}};
  for (const TTextCase& c : kCases)
    for (const auto& kind : kinds)
      benchmark::RegisterBenchmark((std::string(c.Name) + kind.Suffix).c_str(), kind.Run, c)
          ->Unit(benchmark::kMillisecond);
}

// CPU time, because the machine may be shared with other work.
void PrintRatios(const TRatioReporter& times) {
  std::printf("\nours / raw iconv, CPU time (same bytes, same run):\n");
  for (const char* pair : {"GbDecode", "GbEncode", "Big5Decode", "Big5Encode"}) {
    double ratio = times.Ratio(std::string(pair) + "Ours", std::string(pair) + "Iconv");
    if (ratio > 0) std::printf("  %-11s %.2f\n", pair, ratio);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterBenchmarks();
  return RunBenchmarksWithRatios(argc, argv, PrintRatios);
}
