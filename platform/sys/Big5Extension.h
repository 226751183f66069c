// The traditional-Chinese extension mapping of code page 950.
//
// The ERP's Big5 data holds byte pairs that code page 950 cannot represent:
// pairs whose trail byte lies in 80h-A0h, and the pairs A3C0h-A3DFh and
// A3E1h-A3FEh. So that such text survives a trip through wide form
// (automation, XML, the server connection), each pair is given a wide
// character that no other character of the page maps to:
//
//   lead L 81h-FFh, trail T 80h-A0h  <->  W = (T + 20h)*256 + (L - 80h)
//                                         (A001h-C07Fh, low byte 01h-7Fh;
//                                         back only for low bytes 01h-7Eh)
//   A3h, trail T C0h-DFh or E1h-FEh  <->  W = C100h + (T - BFh)
//                                         (C101h-C120h, C122h-C13Fh)
//
// A3E0h and C121h are outside the mapping.
#pragma once

// Both directions are inline: the conversions ask once per character.

// The wide character of the pair (lead, trail), or 0 when the pair is not
// covered.
inline char16_t Big5ExtensionToWide(unsigned char lead, unsigned char trail) {
  if (lead > 0x80 && trail >= 0x80 && trail <= 0xA0)
    return static_cast<char16_t>((trail + 0x20) * 256 + (lead - 0x80));
  if (lead == 0xA3 && ((trail >= 0xC0 && trail <= 0xDF) || (trail >= 0xE1 && trail <= 0xFE)))
    return static_cast<char16_t>(0xC100 + (trail - 0xBF));
  return 0;
}

// True, with the pair in lead/trail, when w is a character of the mapping.
inline bool Big5ExtensionFromWide(char16_t w, unsigned char& lead, unsigned char& trail) {
  if (w < 0xA001 || w > 0xC13F) return false;  // the common case: CJK, Latin, symbols
  const unsigned high = w >> 8;
  const unsigned low = w & 0xFF;
  // The first row's characters. Low byte 7Fh would be lead byte FFh, which
  // is no lead byte of the page: it is not mapped back.
  if (high <= 0xC0 && low >= 0x01 && low <= 0x7E) {
    lead = static_cast<unsigned char>(low + 0x80);
    trail = static_cast<unsigned char>(high - 0x20);
    return true;
  }
  if ((w >= 0xC101 && w <= 0xC120) || (w >= 0xC122 && w <= 0xC13F)) {
    lead = 0xA3;
    trail = static_cast<unsigned char>(low + 0xBF);
    return true;
  }
  return false;
}
