/*
 * Converts the texts of forms and of values between GB and Big5 according to the language and
 * database modes read from the client or server settings file. ReadSettings fills the code pages
 * and modes and creates the translator on first need. TranslateText is the one place that calls
 * the translator: Translate, the ToDisplay and ToStorage pairs and ConvertForMode all pass through
 * it, and storage directions use the opposite kind from StorageKind with a raising loss policy.
 * ConvertForm walks a form's components, converting the common properties and then running each
 * registered kind conversion whose class the component inherits from. FFilterList is read only
 * when a filter name is passed, and ConvertFormFiltered rebuilds it before each such call.
 */
#include "module/language/CodeConverter.h"

#include <map>

#include "module/environment/VelmoraINI.h"
#include "platform/sys/StrUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/Menus.h"

// Value names in declaration order, so "dtClient" is value 0 and "dtServer" value 1 of
// TDesignType.
const TEnumInfo DesignTypeInfo{"TDesignType", {"dtClient", "dtServer"}};

namespace {

// Separates the component name from the property names inside one filter line, and the elements of
// a nested filter array.
constexpr char kFilterSeparator = '\x03';

// The common properties a form conversion looks at, in the order it does.
const char* const kConvertedProperties[] = {"Font", "TitleFont", "Caption", "Hint", "ButtonHint",
                                            "Items", "Lines", "Text", "Style", "Panels"};

// A class name and its conversion; ConvertKindSpecific matches the name with InheritsFrom, so the
// entry also applies to derived classes.
struct TKindEntry {
  AnsiString ClassName;
  TCodeConverter::TKindConversion Conversion;
};

// Every non-empty cell gets the mode's display direction, row by row; empty cells are never
// written back.
void ConvertStringGrid(TCodeConverter& converter, TComponent* component, int mode) {
  auto* grid = static_cast<TStringGrid*>(component);
  for (int row = 0; row < grid->RowCount(); ++row) {
    for (int col = 0; col < grid->ColCount(); ++col) {
      const AnsiString cell = grid->Cells(col, row);
      if (!cell.empty()) grid->SetCells(col, row, converter.ConvertForMode(mode, cell));
    }
  }
}

// Menus are drawn by us in the interface's font in any mode.
void OwnerDrawMenu(TCodeConverter&, TComponent* component, int) {
  // Only switches owner drawing on; the menu texts themselves are not converted here.
  static_cast<TMenu*>(component)->SetOwnerDraw(true);
}

// Function-local static, so the list exists from its first use, whether that is a registration or
// a conversion. A component runs every entry whose class it inherits from, in list order.
std::vector<TKindEntry>& KindConversions() {
  // String grids come first: a class derived from one (an aligned grid) that
  // registers its own conversion later still finds its cells converted once.
  static std::vector<TKindEntry> entries{
      {"TStringGrid", &ConvertStringGrid},
      {"TMenu", &OwnerDrawMenu},
  };
  return entries;
}

// Always yields at least one field: "" gives {""}, "A\x03B" gives {"A", "B"}, and a trailing
// separator gives an empty last field.
std::vector<AnsiString> SplitFields(const AnsiString& line) {
  std::vector<AnsiString> fields;
  size_t start = 0;
  while (true) {
    size_t end = line.find(kFilterSeparator, start);
    fields.push_back(line.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start));
    if (end == AnsiString::npos) break;
    start = end + 1;
  }
  return fields;
}

// The text of a filter element: plain values as text, arrays
// as their elements joined by character 3 (nested arrays the same way).
AnsiString FilterLineOf(const Variant& value) {
  // Recursion means an element that is itself an array contributes its elements joined by the same
  // separator, so nesting leaves no mark in the line.
  if (!value.IsArray()) return VarToStr(value);
  AnsiString line;
  const auto& elements = value.Array().Elements();
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) line.push_back(kFilterSeparator);
    line += FilterLineOf(elements[i]);
  }
  return line;
}

// Owner-drawn styles, by the enumeration's value names.
AnsiString OwnerDrawnStyle(const AnsiString& style) {
  if (style == "csDropDown") return "csOwnerDrawVariable";
  if (style == "csDropDownList") return "csOwnerDrawFixed";
  if (style == "lbStandard") return "lbOwnerDrawFixed";
  // An empty result means the style has no owner-drawn counterpart and the caller leaves it
  // unchanged.
  return AnsiString();
}

// Case-insensitive and blank-insensitive on the filter side: a field " caption " skips "Caption".
bool Skipped(const std::vector<AnsiString>& skip, const char* name) {
  const AnsiString upper = UpperCase(name);
  for (const AnsiString& field : skip) {
    if (UpperCase(Trim(field)) == upper) return true;
  }
  return false;
}

// Runs work keeping the component's selected item where it has one:
// replacing the items of a list clears its selection.
template <typename F>
void KeepingItemIndex(TComponent* component, F work) {
  const bool hasIndex = PropIsType(component, "ItemIndex", tkInteger);
  // -1 is only a placeholder; it is never written back because the restore step is guarded by the
  // same test.
  const int64_t index = hasIndex ? GetOrdProp(component, "ItemIndex") : -1;
  work();
  if (hasIndex) SetOrdProp(component, "ItemIndex", index);
}

}  // namespace

const TClassInfo& TCodeConverter::StaticClassInfo() {
  // Publishes DesignType with its setter, so a streamed value goes through SetDesignType and
  // re-reads the settings.
  static const TClassInfo info = TPublish<TCodeConverter>("TCodeConverter", &TComponent::StaticClassInfo())
      .Enumeration("DesignType", DesignTypeInfo, &TCodeConverter::DesignType, &TCodeConverter::SetDesignType);
  return info;
}

TCodeConverter::TCodeConverter(TComponent* owner, TDesignType designType)
    : TComponent(owner), FDesignType(designType) {
  // The settings are read here as well as on a design-type change, so the modes are valid from
  // construction on.
  ReadSettings();
}

TCodeConverter::~TCodeConverter() = default;

void TCodeConverter::SetDesignType(TDesignType designType) {
  // An unchanged side returns at once and does not read the settings file again.
  if (designType == FDesignType) return;
  FDesignType = designType;
  ReadSettings();
}

void TCodeConverter::ReadSettings() {
  auto take = [this](const TVelmoraIniBase& ini) {
    FSystemCodePage = ini.FSystemCodePage;
    FUICodePage = ini.FUICodePage;
    FDBCodePage = ini.FDBCodePage;
    FLanguageMode = ini.FLanguageMode;
    FDBConvertMode = ini.FDBConvertMode;
  };
  // Only one side's settings object is built, a temporary that lives just for the copy.
  if (FDesignType == dtServer) take(TVelmoraIniS());
  else take(TVelmoraIniC());
  // Either mode needs the translator: Big5 data under a GB interface (mode
  // 1 under language mode 0) must still be converted both ways.
  if ((FLanguageMode != 0 || FDBConvertMode != 0) && !FTranslator)
    FTranslator = std::make_unique<TTranslator>();
}

AnsiString TCodeConverter::TranslateText(int kind, std::string_view text, TLossPolicy loss) const {
  // An empty text returns before the translator is consulted; any kind other than 1 and 2 returns
  // the text as given.
  if (!FTranslator || text.empty()) return AnsiString(text);
  if (kind == 1) return FTranslator->BIG5toGB(text, loss);
  if (kind == 2) return FTranslator->GBtoBIG5(text, loss);
  return AnsiString(text);
}

void TCodeConverter::TranslateArray(int kind, Variant& value, TLossPolicy loss) const {
  TVarArray& array = value.Array();
  // Arrays of more than two dimensions are left as they are.
  if (array.DimCount() > 2) return;
  for (Variant& element : array.Elements()) {
    Variant converted;
    // Each element goes back through Translate, so nested arrays recurse and non-text elements
    // stay as they were.
    Translate(kind, element, converted, loss);
    element = std::move(converted);
  }
}

void TCodeConverter::Translate(int Kind, const Variant& V, Variant& Result, TLossPolicy loss) const {
  // Result starts as V, so every early return hands back the unchanged value.
  Result = V;
  if (Kind == 0 || !FTranslator || V.IsEmptyOrNull()) return;
  if (Result.IsArray()) {
    TranslateArray(Kind, Result.Deref(), loss);
  } else if (V.IsString()) {
    Result = Variant(TranslateText(Kind, V.AsAnsiString(), loss));
  }
}

void TCodeConverter::ToDisplay(const Variant& V, Variant& Result) const {
  // The mode doubles as the kind: language mode 2 converts GB to Big5, while mode 4 matches no
  // kind and leaves texts untouched.
  Translate(FLanguageMode, V, Result);
}

void TCodeConverter::ToDisplayDB(const Variant& V, Variant& Result) const {
  Translate(FDBConvertMode, V, Result);
}

namespace {
// The kind that undoes a mode's display conversion.
int StorageKind(int mode) { return mode == 1 ? 2 : mode == 2 ? 1 : 0; }
}  // namespace

void TCodeConverter::ToStorage(const Variant& V, Variant& Result) const {
  // The raising loss policy turns a character without a counterpart into an exception instead of a
  // stored replacement.
  Translate(StorageKind(FLanguageMode), V, Result, TLossPolicy::Raise);
}

void TCodeConverter::ToStorageDB(const Variant& V, Variant& Result) const {
  Translate(StorageKind(FDBConvertMode), V, Result, TLossPolicy::Raise);
}

AnsiString TCodeConverter::ToDisplayText(std::string_view text) const {
  return TranslateText(FLanguageMode, text, TLossPolicy::Replace);
}

AnsiString TCodeConverter::ToStorageText(std::string_view text) const {
  return TranslateText(StorageKind(FLanguageMode), text, TLossPolicy::Raise);
}

AnsiString TCodeConverter::Big5ToGB(std::string_view text) const { return TranslateText(1, text, TLossPolicy::Replace); }

AnsiString TCodeConverter::GBToBig5(std::string_view text) const { return TranslateText(2, text, TLossPolicy::Replace); }

// Both directions use the replacing loss policy; modes other than 1 and 2 (such as 4) return the
// text as given.
AnsiString TCodeConverter::ConvertForMode(int mode, std::string_view text) const {
  if (mode == 1) return Big5ToGB(text);
  if (mode == 2) return GBToBig5(text);
  return AnsiString(text);
}

void TCodeConverter::SetFontForMode(int Mode, TFont* Font) {
  if (!Font) return;
  // A null font is ignored; any mode other than 2 or 3 gets the GB character set.
  Font->SetName("SimSun");
  Font->SetCharset(Mode == 2 || Mode == 3 ? CHINESEBIG5_CHARSET : GB2312_CHARSET);
}

void TCodeConverter::ConvertFormCaption(TForm* Form) {
  // Runs only on a system whose code page is "950" and always uses kind 2, independent of the
  // language mode.
  if (Form && FSystemCodePage == "950") Form->SetCaption(TranslateText(2, Form->Caption(), TLossPolicy::Replace));
}

void TCodeConverter::RegisterKindConversion(const AnsiString& className, TKindConversion conversion) {
  for (TKindEntry& entry : KindConversions()) {
    // A class already listed keeps its position and only gets the new conversion; a new class is
    // appended and so runs after all earlier entries.
    if (SameText(entry.ClassName, className, CP_ACP)) {
      entry.Conversion = std::move(conversion);
      return;
    }
  }
  KindConversions().push_back({className, std::move(conversion)});
}

void TCodeConverter::ConvertProperties(TComponent* component, const std::vector<AnsiString>& skip) {
  // A new font re-decodes the items too; the selection survives all steps.
  KeepingItemIndex(component, [&] { ConvertPropertyList(component, skip); });
}

void TCodeConverter::ConvertPropertyList(TComponent* component, const std::vector<AnsiString>& skip) {
  // Walks kConvertedProperties in order, so Font is set before Items and Lines are rewritten.
  // Properties the component lacks, or whose type does not match a branch, are passed over.
  const int mode = FLanguageMode;
  for (const char* name : kConvertedProperties) {
    if (Skipped(skip, name)) continue;
    const TTypeKind kind = PropType(component, name);
    const AnsiString property(name);
    if (kind == tkString) {
      const AnsiString text = GetStrProp(component, name);
      if (!text.empty()) SetStrProp(component, name, ConvertForMode(mode, text));
    } else if (kind == tkClass && (property == "Font" || property == "TitleFont")) {
      SetFontForMode(mode, dynamic_cast<TFont*>(GetObjectProp(component, name)));
    } else if (kind == tkClass && (property == "Items" || property == "Lines")) {
      if (auto* lines = dynamic_cast<TStrings*>(GetObjectProp(component, name))) {
        // The whole text is converted in one call, so line breaks stay where they were.
        lines->SetText(ConvertForMode(mode, lines->Text()));
      }
    } else if (kind == tkClass && property == "Panels") {
      if (auto* panels = dynamic_cast<TCollection*>(GetObjectProp(component, name))) {
        for (int i = 0; i < panels->Count(); ++i) {
          TCollectionItem* panel = panels->Items(i);
          // Each panel's Text is converted even when empty; ConvertForMode then returns it
          // unchanged.
          SetStrProp(panel, "Text", ConvertForMode(mode, GetStrProp(panel, "Text")));
        }
      }
    } else if (kind == tkEnumeration && property == "Style" && mode != 0) {
      const AnsiString drawn = OwnerDrawnStyle(GetEnumProp(component, name));
      if (!drawn.empty()) SetEnumProp(component, name, drawn);
    }
  }
}

void TCodeConverter::ConvertKindSpecific(TComponent* component) {
  const int mode = FLanguageMode;
  for (const TKindEntry& entry : KindConversions()) {
    // A component matching several entries, such as a class derived from a registered grid, gets
    // each conversion in turn.
    if (component->InheritsFrom(entry.ClassName)) entry.Conversion(*this, component, mode);
  }
}

const AnsiString* TCodeConverter::FindFilterLine(const TComponent* component) const {
  for (const AnsiString& line : FFilterList) {
    // The name is everything before the first separator, the whole line when there is none; the
    // first matching line wins.
    const AnsiString name = line.substr(0, line.find(kFilterSeparator));
    if (SameText(name, component->Name(), CP_ACP)) return &line;
  }
  return nullptr;
}

void TCodeConverter::ConvertForm(TForm* Form, const AnsiString& FilterName, bool) {
  // Without a translator nothing changes, not even the screen fonts.
  if (!FTranslator || !Form) return;
  ConvertFormCaption(Form);
  Form->SetHint(ConvertForMode(FLanguageMode, Form->Hint()));
  SetFontForMode(FLanguageMode, Screen->IconFont());
  SetFontForMode(FLanguageMode, Screen->HintFont());
  SetFontForMode(FLanguageMode, Screen->MenuFont());
  // Switching hints off and on makes the hint window take the new font.
  Application->SetShowHint(false);
  Application->SetShowHint(true);
  // Language mode 0 stops after the caption, hint and screen fonts, leaving the components
  // untouched.
  if (FLanguageMode == 0) return;
  for (int i = 0; i < Form->ComponentCount(); ++i) {
    TComponent* component = Form->Components(i);
    // Any non-empty filter name enables the filter lookup; the name itself is not compared with
    // anything.
    if (!FilterName.empty()) {
      if (const AnsiString* line = FindFilterLine(component)) {
        // A filtered component stops following its parent's font, since the font steps of
        // ConvertProperties may be among the skipped properties.
        SetOrdProp(component, "ParentFont", 0);
        std::vector<AnsiString> fields = SplitFields(*line);
        if (fields.size() > 1) {
          // The remaining fields are the properties to leave alone. A line holding only a name
          // converts nothing, and filtered components never get the kind-specific conversions.
          fields.erase(fields.begin());
          ConvertProperties(component, fields);
        }
        continue;
      }
    }
    ConvertProperties(component, {});
    ConvertKindSpecific(component);
  }
}

void TCodeConverter::ConvertFormFiltered(TForm* Form, const Variant& Filter, bool Flag) {
  // The list is rebuilt on every call, so lines from a previous filter never carry over.
  FFilterList.clear();
  if (Filter.IsArray()) {
    for (const Variant& element : Filter.Array().Elements()) FFilterList.push_back(FilterLineOf(element));
  } else if (!Filter.IsEmptyOrNull()) {
    FFilterList.push_back(VarToStr(Filter));
  }
  // "DO" only serves as a non-empty filter name so that ConvertForm consults FFilterList.
  ConvertForm(Form, "DO", Flag);
}

int TCodeConverter::ShowMessage(const AnsiString& Text, TMsgDlgType Kind, TMsgDlgButtons Buttons) {
  // The GB dialog measures Chinese text short; the blanks keep the last
  // characters clear of the frame.
  AnsiString text = Text;
  // The six blanks are added when either the interface or the system code page is 936.
  if (FUICodePage == "936" || FSystemCodePage == "936") text += "      ";
  // The deleter frees the dialog on every exit, including an exception from ShowModal.
  std::unique_ptr<TMessageForm, void (*)(TMessageForm*)> dialog(
      CreateMessageDialog(text, Kind, Buttons), [](TMessageForm* form) { form->Free(); });
  if (auto* owner = dynamic_cast<TForm*>(Owner())) {
    // A minimized owner is restored first, and its caption becomes the dialog's caption.
    if (owner->WindowState() == wsMinimized) owner->SetWindowState(wsNormal);
    dialog->SetCaption(owner->Caption());
  }
  SetFontForMode(FLanguageMode, dialog->Font());
  return dialog->ShowModal();
}
