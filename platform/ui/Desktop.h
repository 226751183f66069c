// The desktop services forms use: the beep, the clipboard and opening a file
// or address with the program the desktop associates with it.
#pragma once

#include <functional>

#include "platform/sys/SysTypes.h"

// The system's alert sound.
void Beep();

// The clipboard's text, as bytes in the system code page.
class TClipboard {
 public:
  AnsiString AsText() const;
  void SetAsText(const AnsiString& text);
  bool HasText() const;
  void Clear();
};
TClipboard& Clipboard();

// Opens a file (a path) or an address (a URL with a scheme) with the
// desktop's program for it; answers whether the desktop accepted it. Paths
// are bytes in the system code page.
bool ShellOpen(const AnsiString& target);
// Replaces the desktop for ShellOpen (tests record what would be opened);
// an empty handler restores the desktop. Answers the previous handler.
using TShellOpenHandler = std::function<bool(const AnsiString& target)>;
TShellOpenHandler SetShellOpenHandler(TShellOpenHandler handler);
