// Database texts as the host's windows show them: in a traditional-Chinese
// interface over a simplified-Chinese database (and the reverse) each text is
// converted for display, as the programs convert theirs; what a window hands
// back is always the database's own text, never the converted one.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class TDisplayText {
 public:
  // The conversion for an interface and a database code page (936, 950,
  // 437); none when both are alike or either is not Chinese.
  TDisplayText(unsigned uiCodePage, unsigned dbCodePage);
  ~TDisplayText();
  TDisplayText(const TDisplayText&) = delete;
  TDisplayText& operator=(const TDisplayText&) = delete;

  bool Converts() const { return FConverter != nullptr; }
  // The text to show; the text itself when nothing converts or the
  // conversion data cannot be read.
  QString operator()(const QString& text) const;

 private:
  struct TConverter;
  std::unique_ptr<TConverter> FConverter;
};
