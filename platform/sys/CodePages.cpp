#include "platform/sys/CodePages.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

unsigned gSystemCodePage = 936;

const char* IconvName(unsigned codePage) {
  switch (codePage == CP_ACP ? gSystemCodePage : codePage) {
    case 936: return "GBK";
    case 950: return "CP950";
    case 437: return "CP437";
    case 65001: return "UTF-8";
    default: return "CP1252";
  }
}

// Runs iconv over the whole input; an undecodable input unit is replaced and
// skipped so that one bad byte never loses the rest of the text.
std::string Convert(const char* to, const char* from, const char* in, size_t inLen,
                    size_t inUnit, const char* replacement, size_t replacementLen) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  std::vector<char> buffer(inLen * 4 + 16);
  char* src = const_cast<char*>(in);
  size_t left = inLen;
  while (left > 0) {
    char* dst = buffer.data();
    size_t room = buffer.size();
    size_t rc = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer.data(), dst - buffer.data());
    if (rc == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      out.append(replacement, replacementLen);
      size_t skip = std::min(left, inUnit);
      src += skip;
      left -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

unsigned SystemCodePage() { return gSystemCodePage; }
void SetSystemCodePage(unsigned codePage) { gSystemCodePage = codePage; }

WideString AnsiToWide(std::string_view text, unsigned codePage) {
  static const char16_t kReplacement = u'\xFFFD';
  std::string bytes = Convert("UTF-16LE", IconvName(codePage), text.data(), text.size(), 1,
                              reinterpret_cast<const char*>(&kReplacement), 2);
  WideString result(bytes.size() / 2, u'\0');
  std::memcpy(result.data(), bytes.data(), result.size() * 2);
  return result;
}

AnsiString WideToAnsi(std::u16string_view text, unsigned codePage) {
  return Convert(IconvName(codePage), "UTF-16LE", reinterpret_cast<const char*>(text.data()),
                 text.size() * 2, 2, "?", 1);
}

WideString Utf8ToWide(std::string_view text) { return AnsiToWide(text, 65001); }
std::string WideToUtf8(std::u16string_view text) { return WideToAnsi(text, 65001); }
