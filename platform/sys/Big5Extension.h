// The traditional-Chinese extension mapping of code page 950.
//
// The ERP's Big5 data holds byte pairs that code page 950 cannot represent:
// pairs whose trail byte lies in 80h-A0h, and the pairs A3C0h-A3DFh and
// A3E1h-A3FEh. So that such text survives a trip through wide form
// (automation, XML, the server connection), each pair is given a wide
// character that no other character of the page maps to:
//
//   lead L 81h-FFh, trail T 80h-A0h  <->  W = (T + 20h)*256 + (L - 80h)
//                                         (A001h-C07Fh, low byte 01h-7Fh)
//   A3h, trail T C0h-DFh or E1h-FEh  <->  W = C100h + (T - BFh)
//                                         (C101h-C120h, C122h-C13Fh)
//
// A3E0h and C121h are outside the mapping.
#pragma once

// The wide character of the pair (lead, trail), or 0 when the pair is not
// covered.
char16_t Big5ExtensionToWide(unsigned char lead, unsigned char trail);
// True, with the pair in lead/trail, when w is a character of the mapping.
bool Big5ExtensionFromWide(char16_t w, unsigned char& lead, unsigned char& trail);
