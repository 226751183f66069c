#include "platform/sys/CodePages.h"

#include <iconv.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sys/Big5Extension.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Registry.h"
#include "platform/sys/StrUtils.h"

static_assert(std::endian::native == std::endian::little,
              "wide strings are handed to iconv as UTF-16LE");

namespace {

// 0 until the page has been derived or set.
std::atomic<unsigned> gSystemCodePage{0};
std::atomic<bool> gBig5Extension{false};

constexpr char kWideName[] = "UTF-16LE";

struct TCodePageName {
  unsigned CodePage;
  const char* IconvName;
};

constexpr TCodePageName kCodePages[] = {
    {936, "GBK"},         {950, "CP950"},       {1252, "CP1252"},  {437, "CP437"},
    {CP_UTF8, "UTF-8"},   {932, "CP932"},       {949, "CP949"},    {874, "CP874"},
    {1250, "CP1250"},     {1251, "CP1251"},     {1253, "CP1253"},  {1254, "CP1254"},
    {1255, "CP1255"},     {1256, "CP1256"},     {1257, "CP1257"},  {1258, "CP1258"},
    {20127, "ASCII"},     {28591, "ISO-8859-1"}, {54936, "GB18030"},
};

const char* KnownIconvName(unsigned codePage) {
  for (const TCodePageName& entry : kCodePages)
    if (entry.CodePage == codePage) return entry.IconvName;
  return nullptr;
}

// The page a conversion really uses: CP_ACP and unknown pages fall back to
// the system code page, and an unknown system page to 1252.
unsigned EffectiveCodePage(unsigned codePage) {
  unsigned page = ResolveCodePage(codePage);
  if (KnownIconvName(page)) return page;
  page = SystemCodePage();
  return KnownIconvName(page) ? page : 1252;
}

unsigned DeriveSystemCodePage() {
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE);
    if (registry.OpenKeyReadOnly("SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage")) {
      int32_t page = 0;
      if (registry.GetDataType("ACP") == rdInteger) page = registry.ReadInteger("ACP");
      else if (!TryStrToInt(Trim(registry.ReadString("ACP")), page)) page = 0;
      if (page > 0) return static_cast<unsigned>(page);
    }
  } catch (const Exception&) {
    // An unreadable value leaves the decision to the locale.
  }
  const char* locale = nullptr;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    locale = std::getenv(name);
    if (locale && *locale) break;
  }
  const std::string_view text = locale ? locale : "";
  if (text.starts_with("zh_CN")) return 936;
  if (text.starts_with("zh_TW") || text.starts_with("zh_HK")) return 950;
  return 1252;
}

// One converter per direction and page, opened on first use and kept for
// the thread's lifetime: opening a converter costs far more than a short
// conversion.
class TConverterCache {
 public:
  ~TConverterCache() {
    for (const TEntry& entry : FEntries) iconv_close(entry.Handle);
  }

  iconv_t Get(const char* to, const char* from) {
    for (const TEntry& entry : FEntries)
      if (entry.To == to && entry.From == from) {
        iconv(entry.Handle, nullptr, nullptr, nullptr, nullptr);
        return entry.Handle;
      }
    iconv_t handle = iconv_open(to, from);
    if (handle == reinterpret_cast<iconv_t>(-1)) return handle;
    FEntries.push_back({to, from, handle});
    return handle;
  }

 private:
  struct TEntry {
    const char* To;
    const char* From;
    iconv_t Handle;
  };
  std::vector<TEntry> FEntries;
};

iconv_t Converter(const char* to, const char* from) {
  thread_local TConverterCache cache;
  return cache.Get(to, from);
}

bool IsTrailByte(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}

// How many bytes a character iconv could not decode takes with it: in a
// double-byte page a lead byte takes a plausible trail byte along, so that
// one bad character never shifts the rest of the text.
size_t UndecodableLength(const unsigned char* in, size_t left, unsigned codePage) {
  return left >= 2 && IsLeadByte(in[0], codePage) && IsTrailByte(in[1]) ? 2 : 1;
}

// What iconv makes of every character of a double-byte page (GBK, CP950),
// asked once per process (a few milliseconds): iconv converts these pages a
// character at a time through a call per character, a table lookup is
// several times faster and gives the same characters. The pages hold
// characters of one and two bytes and no state, so a character decodes the
// same wherever it stands. With big5Extension the pairs of the extension
// mapping replace what the page has for them.
class TDoubleByteTable {
 public:
  TDoubleByteTable(const char* iconvName, bool big5Extension) {
    iconv_t cd = iconv_open(kWideName, iconvName);
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    FPairs.assign(128 * 256, 0);
    char bytes[128];
    for (int b = 0; b < 128; ++b) bytes[b] = static_cast<char>(b);
    char16_t ascii[128];
    FUsable = Decode(cd, bytes, 128, ascii, 128) == 128;
    for (int b = 0; FUsable && b < 128; ++b) FUsable = ascii[b] == char16_t(b);
    for (int lead = 0x80; FUsable && lead <= 0xFF; ++lead) {
      const char single = static_cast<char>(lead);
      char16_t unit[2];
      if (Decode(cd, &single, 1, unit, 2) == 1) FSingles[lead - 0x80] = unit[0];
      for (int trail = 0; trail <= 0xFF; ++trail) {
        const char pair[2] = {single, static_cast<char>(trail)};
        if (Decode(cd, pair, 2, unit, 2) == 1) FPairs[(lead - 0x80) * 256 + trail] = unit[0];
        if (lead == 0x80 && FPairs[trail]) FHighBytesLead = false;
        if (big5Extension)
          if (const char16_t mapped = Big5ExtensionToWide(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)))
            FPairs[(lead - 0x80) * 256 + trail] = mapped;
      }
      if (lead > 0x80 && FSingles[lead - 0x80]) FHighBytesLead = false;
    }
    iconv_close(cd);
  }

  bool Usable() const { return FUsable; }
  // Whether every byte above 80h, and no other, starts a character of two
  // bytes (or an undecodable one).
  bool HighBytesLead() const { return FHighBytesLead; }

  // Appends the UTF-16 form of in[0..length) to out exactly as a run through
  // iconv does (DecodeAppend), U+FFFD for each undecodable character.
  void DecodeAppend(const char* in, size_t length, unsigned codePage, WideString& out) const {
    const size_t start = out.size();
    out.resize(start + length);  // never more than one UTF-16 unit per byte
    char16_t* dst = out.data() + start;
    const auto* bytes = reinterpret_cast<const unsigned char*>(in);
    const char16_t* pairs = FPairs.data();
    size_t i = 0;
    while (i < length) {
      const unsigned byte = bytes[i];
      if (byte < 0x80) {
        *dst++ = static_cast<char16_t>(byte);
        ++i;
        continue;
      }
      if (i + 1 < length) {
        if (const char16_t pair = pairs[(byte - 0x80) * 256 + bytes[i + 1]]) {
          *dst++ = pair;
          i += 2;
          continue;
        }
      }
      if (const char16_t single = FSingles[byte - 0x80]) {
        *dst++ = single;
        ++i;
        continue;
      }
      *dst++ = u'\xFFFD';
      i += UndecodableLength(bytes + i, length - i, codePage);
    }
    out.resize(static_cast<size_t>(dst - out.data()));
  }

 private:
  // The UTF-16 units length bytes decode to, or 0 when iconv refuses them.
  static size_t Decode(iconv_t cd, const char* in, size_t length, char16_t* out, size_t room) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    char* dst = reinterpret_cast<char*>(out);
    size_t roomBytes = room * 2;
    if (iconv(cd, &src, &length, &dst, &roomBytes) == static_cast<size_t>(-1)) return 0;
    return room - roomBytes / 2;
  }

  std::vector<char16_t> FPairs;  // by (lead - 80h) * 256 + trail; 0: no character
  char16_t FSingles[128] = {};   // bytes from 80h that are characters alone
  bool FUsable = false;
  bool FHighBytesLead = true;
};

// The other direction: what iconv makes of every UTF-16 unit, asked once per
// process. A character the page lacks and a surrogate (the page has no
// character beyond the first plane) become '?', a surrogate pair one '?', as
// EncodeAppend makes them.
class TWideToDoubleByteTable {
 public:
  TWideToDoubleByteTable(const char* iconvName, bool big5Extension) {
    iconv_t cd = iconv_open(iconvName, kWideName);
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    FBytes.assign(0x10000, 0);
    FUsable = true;
    for (unsigned unit = 0; FUsable && unit <= 0xFFFF; ++unit) {
      if (unit >= 0xD800 && unit <= 0xDFFF) continue;
      const char16_t wide = static_cast<char16_t>(unit);
      unsigned char bytes[4];
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char* src = reinterpret_cast<char*>(const_cast<char16_t*>(&wide));
      char* dst = reinterpret_cast<char*>(bytes);
      size_t left = 2, room = sizeof bytes;
      if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1)) {
        FUsable = unit >= 0x80;  // ASCII must come through as it is
        continue;
      }
      const size_t length = sizeof bytes - room;
      if (unit < 0x80)
        FUsable = length == 1 && bytes[0] == unit;
      else if (length == 1 && bytes[0] >= 0x80)
        FBytes[unit] = bytes[0];
      else if (length == 2 && bytes[0] >= 0x80)
        FBytes[unit] = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
      else
        FUsable = false;  // not a double-byte page after all
    }
    iconv_close(cd);
    unsigned char lead, trail;
    for (unsigned unit = 0xA001; big5Extension && unit <= 0xC13F; ++unit)
      if (Big5ExtensionFromWide(static_cast<char16_t>(unit), lead, trail)) FBytes[unit] = static_cast<uint16_t>(lead << 8 | trail);
  }

  bool Usable() const { return FUsable; }

  void EncodeAppend(const char16_t* in, size_t length, AnsiString& out) const {
    const size_t start = out.size();
    out.resize(start + length * 2);  // never more than two bytes per unit
    char* dst = out.data() + start;
    const uint16_t* table = FBytes.data();
    size_t i = 0;
    while (i < length) {
      const char16_t unit = in[i++];
      if (unit < 0x80) {
        *dst++ = static_cast<char>(unit);
        continue;
      }
      const uint16_t bytes = table[unit];
      if (bytes > 0xFF) {
        *dst++ = static_cast<char>(bytes >> 8);
        *dst++ = static_cast<char>(bytes & 0xFF);
      } else if (bytes) {
        *dst++ = static_cast<char>(bytes);
      } else {
        *dst++ = '?';
        if (unit >= 0xD800 && unit <= 0xDBFF && i < length && in[i] >= 0xDC00 && in[i] <= 0xDFFF) ++i;
      }
    }
    out.resize(static_cast<size_t>(dst - out.data()));
  }

 private:
  std::vector<uint16_t> FBytes;  // by unit: a pair as lead * 256 + trail, a byte, or 0 for none
  bool FUsable = false;
};

// Building a table costs a few milliseconds, which only long texts repay:
// shorter ones go to iconv directly. Both give the same characters.
constexpr size_t kTableMinimum = 4096;

enum class TTableKind { tkPlain, tkBig5Extension };

// The tables of page (936, 950, or 950 with the extension), or null for the
// pages iconv converts directly and for short texts.
const TDoubleByteTable* DecodeTable(unsigned codePage, TTableKind kind, size_t length) {
  if (length < kTableMinimum) return nullptr;
  const TDoubleByteTable* table = nullptr;
  if (codePage == 936) {
    static const TDoubleByteTable gbk(KnownIconvName(936), false);
    table = &gbk;
  } else if (codePage == 950 && kind == TTableKind::tkPlain) {
    static const TDoubleByteTable big5(KnownIconvName(950), false);
    table = &big5;
  } else if (codePage == 950) {
    static const TDoubleByteTable big5Extended(KnownIconvName(950), true);
    table = &big5Extended;
  }
  return table && table->Usable() ? table : nullptr;
}

const TWideToDoubleByteTable* EncodeTable(unsigned codePage, TTableKind kind, size_t length) {
  if (length < kTableMinimum) return nullptr;
  const TWideToDoubleByteTable* table = nullptr;
  if (codePage == 936) {
    static const TWideToDoubleByteTable gbk(KnownIconvName(936), false);
    table = &gbk;
  } else if (codePage == 950 && kind == TTableKind::tkPlain) {
    static const TWideToDoubleByteTable big5(KnownIconvName(950), false);
    table = &big5;
  } else if (codePage == 950) {
    static const TWideToDoubleByteTable big5Extended(KnownIconvName(950), true);
    table = &big5Extended;
  }
  return table && table->Usable() ? table : nullptr;
}

// Appends the UTF-16 form of in[0..length) to out. An undecodable character
// becomes U+FFFD (UndecodableLength).
void DecodeAppend(iconv_t cd, const char* in, size_t length, unsigned codePage, WideString& out) {
  if (const TDoubleByteTable* table = DecodeTable(codePage, TTableKind::tkPlain, length)) {
    table->DecodeAppend(in, length, codePage, out);
    return;
  }
  const size_t start = out.size();
  out.resize(start + length);  // never more than one UTF-16 unit per byte
  char* src = const_cast<char*>(in);
  size_t left = length;
  char* dst = reinterpret_cast<char*>(out.data() + start);
  size_t room = length * 2;
  while (left > 0) {
    if (iconv(cd, &src, &left, &dst, &room) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) break;  // cannot happen: the output was sized for the worst case
    size_t skip = UndecodableLength(reinterpret_cast<const unsigned char*>(src), left, codePage);
    if (errno == EINVAL) skip = left;  // an incomplete character ends the text
    const char16_t replacement = u'\xFFFD';
    std::memcpy(dst, &replacement, 2);
    dst += 2;
    room -= 2;
    src += skip;
    left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(start + (length * 2 - room) / 2);
}

// Appends the codePage form of in[0..length) to out; a character the page
// lacks becomes '?'.
void EncodeAppend(iconv_t cd, const char16_t* in, size_t length, unsigned codePage, AnsiString& out) {
  if (const TWideToDoubleByteTable* table = EncodeTable(codePage, TTableKind::tkPlain, length)) {
    table->EncodeAppend(in, length, out);
    return;
  }
  char* src = reinterpret_cast<char*>(const_cast<char16_t*>(in));
  size_t left = length * 2;
  size_t used = out.size();
  out.resize(used + length * 2 + 16);
  while (left > 0) {
    char* dst = out.data() + used;
    size_t room = out.size() - used;
    const size_t rc = iconv(cd, &src, &left, &dst, &room);
    used = dst - out.data();
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() + left * 2 + 16);
      continue;
    }
    // An unencodable character (a surrogate pair counts as one) or a lone
    // surrogate: one '?' in its place.
    size_t skip = 2;
    char16_t unit;
    std::memcpy(&unit, src, 2);
    if (unit >= 0xD800 && unit <= 0xDBFF && left >= 4) {
      char16_t next;
      std::memcpy(&next, src + 2, 2);
      if (next >= 0xDC00 && next <= 0xDFFF) skip = 4;
    }
    if (errno == EINVAL) skip = left;
    if (used == out.size()) out.resize(out.size() + 16);
    out[used++] = '?';
    src += skip;
    left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(used);
}

bool UsesBig5Extension(unsigned effectivePage) {
  return effectivePage == 950 && gBig5Extension.load(std::memory_order_relaxed);
}

// Code page 950 with the extension: covered pairs map directly, everything
// between them goes to iconv in runs. A byte above 80h always starts a pair,
// so the pairs are found exactly where a double-byte reader sees them.
WideString DecodeBig5Extended(iconv_t cd, std::string_view text) {
  WideString out;
  // The table with the mapped pairs sees the pairs where the scan below does
  // as long as the text holds no byte FFh: the scan takes it for a lead byte,
  // the page does not.
  const TDoubleByteTable* extended = DecodeTable(950, TTableKind::tkBig5Extension, text.size());
  if (extended && extended->HighBytesLead() && text.find('\xFF') == std::string_view::npos) {
    extended->DecodeAppend(text.data(), text.size(), 950, out);
    return out;
  }
  out.reserve(text.size());
  size_t runStart = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  // The step is computed, not branched on: in mixed text whether the next
  // character takes one byte or two is as good as random, and only the rare
  // mapped pair needs a branch.
  for (size_t i = 0; i + 1 < text.size();) {
    const unsigned lead = bytes[i];
    const unsigned trail = bytes[i + 1];
    const bool isLead = lead > 0x80;
    const bool maybeMapped = (trail - 0x80u <= 0x20u) | ((lead == 0xA3) & (trail >= 0xC0));
    if (isLead & maybeMapped) [[unlikely]] {
      if (const char16_t mapped = Big5ExtensionToWide(static_cast<unsigned char>(lead),
                                                      static_cast<unsigned char>(trail))) {
        if (i > runStart) DecodeAppend(cd, text.data() + runStart, i - runStart, 950, out);
        out.push_back(mapped);
        runStart = i + 2;
      }
    }
    i += 1 + static_cast<size_t>(isLead);
  }
  if (text.size() > runStart)
    DecodeAppend(cd, text.data() + runStart, text.size() - runStart, 950, out);
  return out;
}

AnsiString EncodeBig5Extended(iconv_t cd, std::u16string_view text) {
  AnsiString out;
  if (const TWideToDoubleByteTable* extended = EncodeTable(950, TTableKind::tkBig5Extension, text.size())) {
    extended->EncodeAppend(text.data(), text.size(), out);
    return out;
  }
  out.reserve(text.size() * 2);
  size_t runStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char lead, trail;
    if (!Big5ExtensionFromWide(text[i], lead, trail)) continue;
    if (i > runStart) EncodeAppend(cd, text.data() + runStart, i - runStart, 950, out);
    out.push_back(static_cast<char>(lead));
    out.push_back(static_cast<char>(trail));
    runStart = i + 1;
  }
  if (text.size() > runStart)
    EncodeAppend(cd, text.data() + runStart, text.size() - runStart, 950, out);
  return out;
}

}  // namespace

unsigned SystemCodePage() {
  // Reading the registry stand-in compares names, which asks for the system
  // code page again; while the page is being derived those comparisons run
  // single-byte (the key and value names are ASCII).
  thread_local bool deriving = false;
  unsigned page = gSystemCodePage.load();
  if (page == 0) {
    if (deriving) return 1252;
    struct TGuard {
      bool& Flag;
      ~TGuard() { Flag = false; }
    } guard{deriving = true};
    page = DeriveSystemCodePage();
    unsigned expected = 0;
    if (!gSystemCodePage.compare_exchange_strong(expected, page)) page = expected;
  }
  return page;
}

void SetSystemCodePage(unsigned codePage) { gSystemCodePage.store(codePage); }
void ResetSystemCodePage() { gSystemCodePage.store(0); }

unsigned ResolveCodePage(unsigned codePage) {
  return codePage == CP_ACP ? SystemCodePage() : codePage;
}

bool IsDoubleByteCodePage(unsigned codePage) {
  switch (ResolveCodePage(codePage)) {
    case 932: case 936: case 949: case 950: return true;
    default: return false;
  }
}

bool IsLeadByte(unsigned char byte, unsigned codePage) {
  switch (ResolveCodePage(codePage)) {
    case 932: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936: case 949: case 950: return byte >= 0x81 && byte <= 0xFE;
    default: return false;
  }
}

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The converter for page in one direction. A page whose converter cannot be
// opened (its conversion module missing from the system) converts as the
// system code page does; page then names the page used. None when even that
// one cannot be opened.
iconv_t OpenConverter(unsigned& page, bool toWide) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const char* name = KnownIconvName(page);
    iconv_t cd = toWide ? Converter(kWideName, name) : Converter(name, kWideName);
    if (cd != kNoConverter) return cd;
    page = EffectiveCodePage(CP_ACP);
  }
  return kNoConverter;
}

// The plain conversion when no converter can be opened: ASCII as it is,
// anything else as "?".
WideString PlainToWide(std::string_view text) {
  WideString out;
  for (unsigned char c : text) out.push_back(c < 0x80 ? char16_t(c) : u'?');
  return out;
}

AnsiString PlainToAnsi(std::u16string_view text) {
  AnsiString out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

}  // namespace

WideString AnsiToWide(std::string_view text, unsigned codePage) {
  if (text.empty()) return WideString();
  unsigned page = EffectiveCodePage(codePage);
  iconv_t cd = OpenConverter(page, true);
  if (cd == kNoConverter) return PlainToWide(text);
  if (UsesBig5Extension(page)) return DecodeBig5Extended(cd, text);
  WideString out;
  DecodeAppend(cd, text.data(), text.size(), page, out);
  return out;
}

AnsiString WideToAnsi(std::u16string_view text, unsigned codePage) {
  if (text.empty()) return AnsiString();
  unsigned page = EffectiveCodePage(codePage);
  iconv_t cd = OpenConverter(page, false);
  if (cd == kNoConverter) return PlainToAnsi(text);
  if (UsesBig5Extension(page)) return EncodeBig5Extended(cd, text);
  AnsiString out;
  EncodeAppend(cd, text.data(), text.size(), page, out);
  return out;
}

WideString Utf8ToWide(std::string_view text) { return AnsiToWide(text, CP_UTF8); }
std::string WideToUtf8(std::u16string_view text) { return WideToAnsi(text, CP_UTF8); }

void SetBig5ExtensionEnabled(bool enabled) { gBig5Extension.store(enabled); }
bool Big5ExtensionEnabled() { return gBig5Extension.load(); }

AnsiString GB(std::string_view utf8) { return WideToAnsi(Utf8ToWide(utf8), 936); }
AnsiString operator""_gb(const char* utf8, size_t length) {
  return GB(std::string_view(utf8, length));
}
