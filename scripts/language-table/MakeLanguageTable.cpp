// Writes the language table file "Language" of an installation from the same
// simplified/traditional conversion the code converter uses, so that message
// texts and form texts of a traditional interface agree.
//
//   velmora-language-table OUTPUT_FILE
//
// Every position of both indexes gets a line; a character whose counterpart
// is not a single character of the other code page gets 0000, which sends it
// through the system conversion at run time.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "module/language/LangCommon.h"
#include "module/language/TranslatorU.h"
#include "platform/sys/Exceptions.h"

namespace {

// The counterpart code of one pair, or 0.
unsigned Counterpart(const TTranslator& translator, unsigned char lead, unsigned char trail, bool toBig5) {
  const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  const std::string_view text(pair, 2);
  const AnsiString result = toBig5 ? translator.GBtoBIG5(text) : translator.BIG5toGB(text);
  if (result.size() != 2 || static_cast<unsigned char>(result[0]) < 0x81) return 0;
  return static_cast<unsigned char>(result[0]) * 256u + static_cast<unsigned char>(result[1]);
}

void WriteLine(std::ostream& out, const char* prefix, int index, unsigned code) {
  char line[48];
  std::snprintf(line, sizeof line, "%s%05d=$%04X\r\n", prefix, index, code);
  out << line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: velmora-language-table OUTPUT_FILE\n";
    return 2;
  }
  const std::filesystem::path target(argv[1]);
  const std::filesystem::path temporary = target.string() + ".tmp";
  try {
    TTranslator translator;
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      if (!out) throw Exception("cannot write " + temporary.string());
      out << "[Language: Big5 to GB by Big5 position, then GB to Big5 by GB position]\r\n";
      for (int index = 0; index < kBig5IndexCount; ++index) {
        unsigned char lead = 0, trail = 0;
        const unsigned code = Big5PairOfIndex(index, lead, trail) ? Counterpart(translator, lead, trail, false) : 0;
        WriteLine(out, "BIG5", index, code);
      }
      for (int index = 0; index < kGBIndexCount; ++index) {
        unsigned char lead = 0, trail = 0;
        const unsigned code = GBPairOfIndex(index, lead, trail) ? Counterpart(translator, lead, trail, true) : 0;
        WriteLine(out, "GB", index, code);
      }
      out.flush();
      if (!out) throw Exception("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, target);
  } catch (const std::exception& error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    std::cerr << "velmora-language-table: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
