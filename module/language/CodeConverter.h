// The code converter every form owns: it reads the installation's code pages
// and, when the interface code page differs from the one forms and data were
// written in, turns texts between GB (936) and Big5 (950): a whole form once
// after creation, every field text shown or typed, and values to and from the
// server.
//
// Language mode (FLanguageMode): 0 nothing to do, 2 a Big5 interface over GB
// forms, 4 a GB interface on a Big5 system (only the caption and fonts
// change). Database mode (FDBConvertMode): 0 nothing, 1 Big5 data under a GB
// interface, 2 GB data under a Big5 interface. Conversion kinds: 1 Big5 to
// GB, 2 GB to Big5, anything else leaves the text.
//
// Texts that are shown never fail: a character the target lacks shows as
// "?". Texts that are stored (ToStorage, ToStorageDB) raise EConvertError
// rather than store a "?" or bytes of the wrong code page.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "module/language/TranslatorU.h"
#include "platform/ui/Dialogs.h"

class TFont;

// Which installation settings file a component reads.
enum TDesignType { dtClient, dtServer };
extern const TEnumInfo DesignTypeInfo;

class TCodeConverter : public TComponent {
  VEL_PUBLISHED
 public:
  // Reads the code pages and modes of the given side's settings file;
  // creates the translator when either mode asks for conversions (raising
  // "Load Library %s Error!" when its data cannot be opened).
  explicit TCodeConverter(TComponent* owner, TDesignType designType = dtClient);
  ~TCodeConverter() override;

  TDesignType DesignType() const { return FDesignType; }
  // Reads the settings of the other side again.
  void SetDesignType(TDesignType designType);

  // Result = V converted with Kind: texts, and the texts inside one- and
  // two-dimensional arrays (nested one-dimensional arrays recursively).
  // Other values, empty and null are copied.
  void Translate(int Kind, const Variant& V, Variant& Result,
                 TLossPolicy loss = TLossPolicy::Replace) const;
  void ToDisplay(const Variant& V, Variant& Result) const;
  void ToStorage(const Variant& V, Variant& Result) const;
  void ToDisplayDB(const Variant& V, Variant& Result) const;
  void ToStorageDB(const Variant& V, Variant& Result) const;
  // The same for one byte text.
  AnsiString ToDisplayText(std::string_view text) const;
  AnsiString ToStorageText(std::string_view text) const;

  // The translator's conversions; an empty text, or no translator, gives the
  // text back.
  AnsiString Big5ToGB(std::string_view text) const;
  AnsiString GBToBig5(std::string_view text) const;

  // "SimSun" with character set 134 (modes 0, 1, 4) or 136 (modes 2, 3).
  static void SetFontForMode(int Mode, TFont* Font);

  // Converts a whole form for the interface (see the source for the steps).
  // With FilterName given, the lines of FFilterList decide per component
  // which properties are left alone.
  void ConvertForm(TForm* Form, const AnsiString& FilterName = "", bool Flag = false);
  // On a Big5 system the caption (written in GB) is converted.
  void ConvertFormCaption(TForm* Form);
  // Filter: a variant array; each plain element is a component name, each
  // array element a component name followed by the properties to keep.
  void ConvertFormFiltered(TForm* Form, const Variant& Filter, bool Flag = false);
  // A message dialog in the interface's font over the owner form.
  int ShowMessage(const AnsiString& Text, TMsgDlgType Kind, TMsgDlgButtons Buttons);

  // One component's conversion beyond its common properties (string grids,
  // menus, list views, ...), chosen by class name; later registrations for
  // the same class replace earlier ones.
  using TKindConversion = std::function<void(TCodeConverter& converter, TComponent* component, int mode)>;
  static void RegisterKindConversion(const AnsiString& className, TKindConversion conversion);

  // Converts one text with a language or database mode's display direction.
  AnsiString ConvertForMode(int mode, std::string_view text) const;

  std::unique_ptr<TTranslator> FTranslator;
  AnsiString FSystemCodePage = "936";
  AnsiString FUICodePage = "936";
  AnsiString FDBCodePage = "936";
  uint8_t FLanguageMode = 0;
  uint8_t FDBConvertMode = 0;
  std::vector<AnsiString> FFilterList;
  AnsiString FFilterLine;

 private:
  void ReadSettings();
  AnsiString TranslateText(int kind, std::string_view text, TLossPolicy loss) const;
  void TranslateArray(int kind, Variant& value, TLossPolicy loss) const;
  // Common properties of one component; skip names the properties to leave.
  void ConvertProperties(TComponent* component, const std::vector<AnsiString>& skip);
  void ConvertPropertyList(TComponent* component, const std::vector<AnsiString>& skip);
  void ConvertKindSpecific(TComponent* component);
  // The filter line of a component (fields split at character 3), or null.
  const AnsiString* FindFilterLine(const TComponent* component) const;

  TDesignType FDesignType = dtClient;
};
