#include "platform/sys/Big5Extension.h"

char16_t Big5ExtensionToWide(unsigned char lead, unsigned char trail) {
  if (lead > 0x80 && trail >= 0x80 && trail <= 0xA0)
    return static_cast<char16_t>((trail + 0x20) * 256 + (lead - 0x80));
  if (lead == 0xA3 && ((trail >= 0xC0 && trail <= 0xDF) || (trail >= 0xE1 && trail <= 0xFE)))
    return static_cast<char16_t>(0xC100 + (trail - 0xBF));
  return 0;
}

bool Big5ExtensionFromWide(char16_t w, unsigned char& lead, unsigned char& trail) {
  const unsigned high = w >> 8;
  const unsigned low = w & 0xFF;
  // The first row's characters. Low byte 7Fh belongs to lead byte FFh; the way
  // back accepts it so that every pair of that row comes home again.
  if (high >= 0xA0 && high <= 0xC0 && low >= 0x01 && low <= 0x7F) {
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
