// Basic value types shared by every layer: byte strings in a code page, wide
// strings in UTF-16, and date-times as day counts.
#pragma once

#include <cstdint>
#include <string>

// Bytes in a code page (936, 950, 1252, ...). Positions the module computes are
// 1-based; the helpers that take positions say so.
using AnsiString = std::string;
// UTF-16 code units, as automation strings carry them.
using WideString = std::u16string;
// Days since 1899-12-30 with the time of day as the fraction; 0 means "no date".
using TDateTime = double;

// Marks a class or function whose symbol must stay visible outside the shared
// object it is linked into (exceptions the host catches by type).
#define VELMORA_EXPORT __attribute__((visibility("default")))
