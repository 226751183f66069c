/*
 * Wraps a pugixml settings document kept in GB text and applies its values to forms, components
 * and dataset fields through published properties. Load converts the text from code page 936 to
 * UTF-8, parses it and caches the root and its Components element. FindChild and FindChildByID
 * locate elements, the latter through a per-parent ID index or SelectByID's compiled,
 * variable-bound queries. The Apply methods map elements to components or fields and send every
 * child setting through TryApplySetting, which sets the property by name and then treats Parent,
 * DCVisible, DisplayLabel and Items specially. The free functions at the end parse and query
 * standalone XML texts.
 */
#include "module/environment/MT_Doc.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

#include "module/data/knlBase.h"
#include "module/environment/FieldProps.h"
#include "module/environment/LibStrs.h"
#include "module/language/CodeConverter.h"
#include "platform/data/DataSource.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/Format.h"
#include "platform/sys/StrUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"

EXmlDocumentError::~EXmlDocumentError() = default;

// Returned by the Read...Setting methods when an element is missing; texts read from the parser
// end at the first NUL, so no value read from the document equals it.
const AnsiString kNotSet(2, '\0');

// One compiled "Name[@ID=$id]" query with its variable.
struct TIdQuery {
  // The query is compiled against this set, and SelectByID stores the "id" value in it before each
  // evaluation.
  pugi::xpath_variable_set Variables;
  std::unique_ptr<pugi::xpath_query> Query;
};

namespace {

// The settings document and the server's answers are GB text whatever the
// workstation's code page is.
constexpr unsigned kDocumentCodePage = 936;
constexpr char kAlertTag[] = "MT_Doc";

AnsiString FromXml(const char* utf8) { return WideToAnsi(Utf8ToWide(utf8), kDocumentCodePage); }
std::string ToXml(std::string_view text) { return WideToUtf8(AnsiToWide(text, kDocumentCodePage)); }

// A name that selects child elements of that name as an XPath expression
// does: looked up directly rather than compiled.
bool IsPlainName(std::string_view name) {
  if (name.empty()) return false;
  const auto first = static_cast<unsigned char>(name[0]);
  // "Field" or "MT_User" count as plain names, while "Grid/Field" or "Field[1]" are evaluated as
  // XPath by FindChild.
  if (!(std::isalpha(first) || first == '_')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || u == '_' || u == '-' || u == '.';
  });
}

pugi::xml_node FirstElement(pugi::xml_node parent, const char* name) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && std::strcmp(child.name(), name) == 0) return child;
  }
  return pugi::xml_node();
}

// False (ordinal 0) when the upper-case value is not empty and occurs in
// "N||FALSE||0"; true otherwise.
bool BooleanRule(const AnsiString& value) {
  const AnsiString upper = UpperCase(value);
  // The test is a substring search: "N", "FALSE", "0" or any other piece of that text, such as
  // "F", gives false; "Y", "TRUE", "1" and an empty value give true.
  return upper.empty() || AnsiString("N||FALSE||0").find(upper) == AnsiString::npos;
}

TWinControl* OwnerControl(TComponent* owner, std::string_view name) {
  return owner ? dynamic_cast<TWinControl*>(owner->FindComponent(name)) : nullptr;
}

bool IsMemo(const TField* field) { return field->DataType() == ftMemo; }

bool InheritsFrom(TObject* object, std::string_view className) {
  const TClassInfo* info = ClassInfoOf(object);
  return info && info->InheritsFrom(className);
}

TDataSet* GridDataSet(TComponent* grid) {
  // A grid is recognised only by a published DataSource property holding a TDataSource; anything
  // else yields no dataset.
  auto* source = dynamic_cast<TDataSource*>(GetObjectProp(grid, "DataSource"));
  return source ? source->DataSet() : nullptr;
}

// The document of a text; error says why there is none (then the document
// is empty).
std::unique_ptr<pugi::xml_document> Parse(const std::string& utf8, AnsiString& error) {
  auto document = NewXmlDocument();
  const pugi::xml_parse_result result =
      document->load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
  int roots = 0;
  // Only element nodes count as roots; declarations and comments at the top level are allowed.
  for (pugi::xml_node node : document->children()) roots += node.type() == pugi::node_element ? 1 : 0;
  if (!result) {
    // A parser failure reports pugixml's description and the byte offset within the UTF-8 text.
    error = Format("%s (offset %d)", {result.description(), static_cast<int64_t>(result.offset)});
  } else if (roots != 1) {
    error = roots == 0 ? "no root element" : "more than one root element";
  } else {
    error.clear();
    return document;
  }
  // The parser keeps what it read before an error: a document that did not
  // parse to its end is no document at all.
  document->reset();
  return document;
}

}  // namespace

AnsiString DefaultSettingsDocument() {
  // The constructor parses this, so a fresh object has a root and a Components element before any
  // other text is loaded.
  return "<?xml version=\"1.0\" encoding=\"GB2312\"?><!-- 澄川ERP用户设置 --><MT_User CompanyID=\"\" ProgID=\"\"><Components /></MT_User>"_gb;
}

TMT_Doc::TMT_Doc() {
  PublishFieldProperties();
  Load(DefaultSettingsDocument());
}

// The default document is loaded first, then Text; a Text that does not parse raises from the
// constructor.
TMT_Doc::TMT_Doc(const AnsiString& Text) : TMT_Doc() { Load(Text); }

TMT_Doc::~TMT_Doc() = default;

void TMT_Doc::Load(const AnsiString& Text) {
  AnsiString error;
  // Parsing into a local document before any member changes means a failed Load raises and leaves
  // the previous document, root and caches as they were.
  auto document = Parse(ToXml(Text), error);
  if (!error.empty()) throw EXmlDocumentError("The settings document cannot be parsed: " + error);
  pugi::xml_node root = document->document_element();
  // The ID index is keyed by node addresses of the old document, so both caches are cleared before
  // the move frees that document.
  FIdQueries.clear();
  FIdIndex.clear();
  FDocument = std::move(document);
  FRoot = root;
  // A document without Components gets one appended, so FComponents is an element of the document
  // after every successful Load.
  FComponents = FindChild(FRoot, "Components", true);
}

AnsiString TMT_Doc::DisplayText(const AnsiString& Text) const {
  return FConverter ? FConverter->ToDisplayText(Text) : Text;
}

pugi::xml_node TMT_Doc::FindChild(pugi::xml_node Parent, const AnsiString& Name, bool Create) {
  const std::string name = ToXml(Name);
  pugi::xml_node found;
  if (IsPlainName(name)) {
    found = FirstElement(Parent, name.c_str());
  } else {
    try {
      // Only the first node the expression selects is returned.
      found = pugi::xpath_query(name.c_str()).evaluate_node(Parent).node();
    } catch (const pugi::xpath_exception&) {
      // Not an expression: it selects nothing.
    }
  }
  // Only plain names can be created; an expression that matched nothing returns an empty node even
  // when Create is set.
  if (!found && Create && IsPlainName(name)) found = Parent.append_child(name.c_str());
  return found;
}

pugi::xml_node TMT_Doc::FindChildByID(pugi::xml_node Parent, const AnsiString& ElementName, const AnsiString& ID,
                                      bool Create) {
  pugi::xml_node found;
  if (IsPlainName(ElementName)) {
    // The document never changes after loading: the children of one parent
    // are indexed by ID once, instead of a scan per lookup.
    auto& index = FIdIndex[{Parent.internal_object(), ElementName}];
    // Each pair of parent node and element name gets its own map from ID text to node, built on
    // first use.
    if (!index) {
      index = std::make_unique<std::unordered_map<std::string, pugi::xml_node>>();
      for (pugi::xml_node child = FirstElement(Parent, ElementName.c_str()); child;
           child = child.next_sibling(ElementName.c_str()))
        index->emplace(child.attribute("ID").value(), child);  // the first of an ID wins
    }
    auto hit = index->find(ToXml(ID));
    if (hit != index->end()) found = hit->second;
  } else {
    // Names that are not plain fall back to a compiled query per element name, which searches on
    // every call.
    found = SelectByID(Parent, ElementName, ID);
  }
  if (!found && Create && IsPlainName(ElementName)) {
    found = Parent.append_child(ToXml(ElementName).c_str());
    found.append_attribute("ID") = ToXml(ID).c_str();
    // Dropping this parent's index makes the next lookup rebuild it and see the new element.
    FIdIndex.erase({Parent.internal_object(), ElementName});
  }
  return found;
}

pugi::xml_node TMT_Doc::SelectByID(pugi::xml_node Parent, const AnsiString& ElementName, const AnsiString& ID) {
  // A query that fails to compile stays cached with an empty Query, so later calls for that name
  // return nothing without compiling again.
  auto& slot = FIdQueries[ElementName];
  if (!slot) {
    slot = std::make_unique<TIdQuery>();
    slot->Variables.add("id", pugi::xpath_type_string);
    try {
      // The identifier is bound, never pasted into the expression: any
      // quote in it stays a character of the value.
      slot->Query = std::make_unique<pugi::xpath_query>((ToXml(ElementName) + "[@ID=$id]").c_str(), &slot->Variables);
    } catch (const pugi::xpath_exception&) {
      slot->Query.reset();
    }
  }
  if (!slot->Query) return pugi::xml_node();
  slot->Variables.set("id", ToXml(ID).c_str());
  return slot->Query->evaluate_node(Parent).node();
}

void TMT_Doc::ApplySetting(TObject* Component, const AnsiString& PropName, const AnsiString& Value) {
  // The property's kind decides the conversion: an integer must parse or EConvertError is raised,
  // a string is set as given, and an enumeration becomes 1 or 0 through BooleanRule; other kinds
  // are left to the special names below.
  switch (PropType(Component, PropName)) {
    case tkInteger: {
      int32_t number = 0;
      if (!TryStrToInt(Value, number))
        throw EConvertError(Format("'%s' is not a valid integer value for %s", {Value, PropName}));
      SetOrdProp(Component, PropName, number);
      break;
    }
    case tkString: SetStrProp(Component, PropName, Value); break;
    case tkEnumeration: SetOrdProp(Component, PropName, BooleanRule(Value) ? 1 : 0); break;
    default: break;
  }
  if (PropName == "Parent") {
    auto* control = dynamic_cast<TControl*>(Component);
    if (!control) return;
    TComponent* owner = control->Owner();
    TWinControl* parent = nullptr;
    // The header and tail panels are chosen by their display texts or by the words "Header" and
    // "Tail"; any other value is looked for among the pages of "pgHead".
    if (Value == DisplayText("单头"_gb) || Value == "Header") {
      parent = OwnerControl(owner, "pnlHead");
    } else if (Value == DisplayText("单尾"_gb) || Value == "Tail") {
      parent = OwnerControl(owner, "pnlFoot");
    } else if (auto* pages = dynamic_cast<TPageControl*>(OwnerControl(owner, "pgHead"))) {
      // Every page is looked at: the last one named or captioned so wins.
      for (int i = 0; i < pages->PageCount(); ++i) {
        TTabSheet* page = pages->Pages(i);
        if (page->Name() == Value || page->Caption() == Value) parent = page;
      }
    }
    // A value that matches nothing leaves the control where it is.
    if (parent) control->SetParent(parent);
  } else if (PropName == "DCVisible") {
    // For tab sheets the tab is hidden or shown; Visible is not changed.
    if (auto* sheet = dynamic_cast<TTabSheet*>(Component)) sheet->SetTabVisible(BooleanRule(Value));
    else SetOrdProp(Component, "Visible", BooleanRule(Value) ? 1 : 0);
  } else if (PropName == "DisplayLabel") {
    SetStrProp(Component, "Caption", Value);
  } else if (PropName == "Items") {
    auto* component = dynamic_cast<TComponent*>(Component);
    // Items are replaced only on TwwDBComboBox components whose name contains "UDF"; every other
    // component ignores the setting.
    if (!component || !InheritsFrom(component, "TwwDBComboBox") ||
        component->Name().find("UDF") == AnsiString::npos)
      return;
    if (auto* items = dynamic_cast<TStrings*>(GetObjectProp(component, "Items"))) {
      // An item is "display TAB stored value"; the parser keeps an escaped
      // CR LF, which is how the document writes that tab. Line breaks
      // separate the items.
      AnsiString text;
      ReplaceText(Value, "\r\n", "\t", text, false);
      items->SetText(text);
    }
  }
}

void TMT_Doc::TryApplySetting(TObject* Component, const AnsiString& PropName, const AnsiString& Value) {
  try {
    ApplySetting(Component, PropName, Value);
  } catch (const EConvertError& error) {
    // Only conversion errors are logged and skipped; any other exception from a setter reaches the
    // caller.
    WriteAlertLog(kAlertTag, "setting " + PropName + " skipped: " + error.Message(), "D");
  }
}

TMT_Doc::TComponentNames TMT_Doc::NamesOf(TForm* Form) {
  // Keys are upper-cased, so lookups by ID ignore case.
  TComponentNames names;
  // The first of a name wins, as a search of the owned components finds it.
  for (int i = Form->ComponentCount() - 1; i >= 0; --i)
    names[UpperCase(Form->Components(i)->Name())] = Form->Components(i);
  return names;
}

TComponent* TMT_Doc::TargetOf(TForm* Form, const TComponentNames& Names, pugi::xml_node Element) {
  const AnsiString id = FromXml(Element.attribute("ID").value());
  // An ID equal to the form's name, compared without case, targets the form itself; an empty ID
  // targets nothing.
  if (SameText(id, Form->Name(), CP_ACP)) return Form;
  auto found = Names.find(UpperCase(id));
  return found == Names.end() || id.empty() ? nullptr : found->second;
}

void TMT_Doc::ApplyComponentSettings(TForm* Form) {
  if (!Form) return;
  const TComponentNames names = NamesOf(Form);
  // Each child element of Components names its target in its ID attribute. Each child element of
  // that element is one setting: its name is the property and its text, passed through
  // DisplayText, is the value, applied in document order.
  for (pugi::xml_node element : FComponents.children()) {
    if (element.type() != pugi::node_element) continue;
    TComponent* target = TargetOf(Form, names, element);
    if (!target) continue;
    for (pugi::xml_node setting : element.children()) {
      if (setting.type() != pugi::node_element) continue;
      TryApplySetting(target, FromXml(setting.name()), DisplayText(FromXml(setting.text().get())));
    }
  }
}

void TMT_Doc::ApplyGridSettings(TComponent* Grid, const AnsiString& GridName) {
  if (Grid) ApplyGridSettings(GridDataSet(Grid), GridName);
}

void TMT_Doc::ApplyGridSettings(TDataSet* DataSet, const AnsiString& GridName) {
  // GridName selects the grid's element below the root, and each "Field" child whose ID is a field
  // name carries that field's settings.
  pugi::xml_node grid = FindChild(FRoot, GridName, false);
  if (!grid || !DataSet) return;
  // The names first: applying "Index" moves fields while the pass goes on.
  std::vector<AnsiString> names;
  for (TField* field : DataSet->FieldList()) names.push_back(field->FieldName());
  for (const AnsiString& name : names) {
    TField* field = DataSet->FindField(name);
    pugi::xml_node element = field ? FindChildByID(grid, "Field", name, false) : pugi::xml_node();
    // Memo fields receive none of these settings.
    if (!element || IsMemo(field)) continue;
    for (pugi::xml_node setting : element.children()) {
      if (setting.type() != pugi::node_element) continue;
      TryApplySetting(field, FromXml(setting.name()), DisplayText(FromXml(setting.text().get())));
    }
  }
  // Then every field to its stored position, lowest position first, so that
  // later moves do not push earlier ones (in text order "10" would come
  // before "2").
  std::vector<std::pair<int32_t, TField*>> positions;
  const std::vector<TField*> fields = DataSet->FieldList();
  for (TField* field : fields) {
    pugi::xml_node element = FindChildByID(grid, "Field", field->FieldName(), false);
    // Every "Index" element of a field adds a position, so a field listed twice is moved twice, in
    // ascending order along with the others; memo fields take part here too.
    for (pugi::xml_node index = FirstElement(element, "Index"); index; index = index.next_sibling("Index")) {
      int32_t position = 0;
      if (TryStrToInt(DisplayText(FromXml(index.text().get())), position)) positions.emplace_back(position, field);
    }
  }
  std::stable_sort(positions.begin(), positions.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [position, field] : positions) field->SetIndex(position);  // clamped to the list
}

#if !VELMORA_OLDER_HOST
void TMT_Doc::ApplyDefaultTexts(TForm* Form) {
  if (!Form) return;
  const TComponentNames names = NamesOf(Form);
  for (pugi::xml_node element : FComponents.children()) {
    if (element.type() != pugi::node_element) continue;
    TComponent* target = TargetOf(Form, names, element);
    // Only visible combo boxes placed at a positive Left are filled; the value goes to the field
    // named by the box's DataField, in the dataset of its DataSource.
    if (!target || !InheritsFrom(target, "TwwDBComboBox") || GetOrdProp(target, "Visible") == 0 ||
        GetOrdProp(target, "Left") <= 0)
      continue;
    TDataSet* dataSet = GridDataSet(target);
    if (!dataSet) continue;
    for (pugi::xml_node setting : element.children()) {
      // The element name is matched without regard to case, and empty texts are skipped.
      if (setting.type() != pugi::node_element || UpperCase(setting.name()) != "DEFAULTTEXT") continue;
      const AnsiString text = FromXml(setting.text().get());
      if (!text.empty()) SetFieldValue(dataSet->FindField(GetStrProp(target, "DataField")), text, true);
    }
  }
}

void TMT_Doc::ApplyGridDefaultTexts(TComponent* Grid) {
  if (Grid) ApplyGridDefaultTexts(GridDataSet(Grid), Grid->Name());
}

void TMT_Doc::ApplyGridDefaultTexts(TDataSet* DataSet, const AnsiString& GridName) {
  pugi::xml_node grid = FindChild(FRoot, GridName, false);
  if (!grid || !DataSet) return;
  // Only "Field" elements whose ID contains "UDF", whose ControlType text is exactly "Combo" and
  // whose DefaultText is not blank set a value, and only on a visible field; this text does not
  // pass through DisplayText.
  for (pugi::xml_node element = FirstElement(grid, "Field"); element; element = element.next_sibling("Field")) {
    const AnsiString id = FromXml(element.attribute("ID").value());
    if (id.find("UDF") == AnsiString::npos) continue;
    pugi::xml_node type = FirstElement(element, "ControlType");
    pugi::xml_node value = FirstElement(element, "DefaultText");
    if (!type || std::strcmp(type.text().get(), "Combo") != 0 || !value) continue;
    const AnsiString text = FromXml(value.text().get());
    if (Trim(text).empty()) continue;
    TField* field = DataSet->FindField(id);
    if (field && field->Visible()) SetFieldValue(field, text, true);
  }
}
#endif

AnsiString TMT_Doc::ReadComponentSetting(const AnsiString& ComponentID, const AnsiString& PropName) {
  // Component elements are found through the cached ID index of Components.
  pugi::xml_node component = FindChildByID(FComponents, "Component", ComponentID, false);
  pugi::xml_node setting = component ? FindChild(component, PropName, false) : pugi::xml_node();
  return setting ? FromXml(setting.text().get()) : kNotSet;
}

AnsiString TMT_Doc::ReadFieldSetting(const AnsiString& GridName, const AnsiString& FieldID, const AnsiString& PropName) {
  pugi::xml_node grid = FindChild(FRoot, GridName, false);
  pugi::xml_node field = grid ? FindChildByID(grid, "Field", FieldID, false) : pugi::xml_node();
  pugi::xml_node setting = field ? FindChild(field, PropName, false) : pugi::xml_node();
  // A missing grid, field or setting element at any level gives kNotSet.
  return setting ? FromXml(setting.text().get()) : kNotSet;
}

void TMT_Doc::ListMarkedIDs(const AnsiString& Path, AnsiString& List) {
  pugi::xpath_node_set nodes;
  try {
    nodes = FRoot.select_nodes(ToXml(Path).c_str());
  } catch (const pugi::xpath_exception& error) {
    WriteAlertLog(kAlertTag, "marked identifiers: " + Path + ": " + error.what(), "D");
    return;
  }
  // Sorting puts the nodes in document order before they are joined.
  nodes.sort();
  for (const pugi::xpath_node& node : nodes) {
    const AnsiString id = FromXml(node.node().attribute("ID").value());
    if (!List.empty()) List += ",";
    // Identifiers are appended to what List already holds, each cut to its last five bytes, so
    // "CUST000123" adds "00123"; a path that does not compile is logged and leaves List unchanged.
    List += id.size() > 5 ? id.substr(id.size() - 5) : id;
  }
}

std::unique_ptr<pugi::xml_document> NewXmlDocument() { return std::make_unique<pugi::xml_document>(); }

std::unique_ptr<pugi::xml_document> LoadXmlText(std::u16string_view Text) {
  AnsiString error;
  // The parse error is dropped: a text that does not parse gives an empty document, which callers
  // recognise by its missing document element.
  return Parse(WideToUtf8(Text), error);
}

std::unique_ptr<pugi::xml_document> LoadXmlText(std::string_view Text, unsigned CodePage) {
  return LoadXmlText(AnsiToWide(Text, CodePage));
}

AnsiString ReadXmlValue(const AnsiString& Text, const AnsiString& Path, const AnsiString& AttrName,
                        const AnsiString& Default) {
  try {
    auto document = LoadXmlText(Text);
    pugi::xml_node root = document->document_element();
    if (!root) return Default;
    // A blank AttrName reads the element's text; otherwise "/@" + AttrName is appended, so Path
    // "Head/Code" with "Value" selects the attribute Value of Code.
    const AnsiString path = Trim(AttrName).empty() ? Path : Path + "/@" + AttrName;
    pugi::xpath_node node = root.select_node(WideToUtf8(AnsiToWide(path)).c_str());
    if (!node) return Default;
    // An attribute match returns its value; an element match returns the text of its first text
    // child.
    const char* value = node.attribute() ? node.attribute().value() : node.node().text().get();
    return WideToAnsi(Utf8ToWide(value));
  } catch (const pugi::xpath_exception&) {
    // Only XPath errors are turned into Default; any other exception reaches the caller.
    return Default;
  }
}
