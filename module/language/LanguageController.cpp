/*
 * Reads XML language packages, indexes their elements by name, and writes each attribute's text
 * onto the component property its name designates. A package comes from a file or from inline
 * text. File packages are kept in a process-wide cache keyed by file name and code page, and each
 * cached entry is checked against the file's size, modification time and inode. TLangReader walks
 * a component tree and hands each matched element to a reader made by TReaderFactory.
 * TLanguageController owns the package and reader between Open and Close, and rebuilds both when
 * its file name or inline text changes.
 */
#include "module/language/LanguageController.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "module/environment/FieldProps.h"
#include "module/environment/VelmoraINI.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/FileUtils.h"
#include "platform/sys/Format.h"
#include "platform/sys/StrUtils.h"
#include "platform/ui/Forms.h"

LanguageControllerError::~LanguageControllerError() = default;

namespace {

constexpr char kPackageExtension[] = ".Lng";
// How far past a list's end a line may be set: the gap is filled with empty
// lines, and a package must not make a list grow without bound.
constexpr int kMaxLineGap = 1024;

// ---- Packages ---------------------------------------------------------------

// The code page an XML text declares (GB2312 and friends, Big5); 0 for UTF-8
// or none.
unsigned DeclaredCodePage(std::string_view bytes) {
  // Only the declaration up to "?>" is searched. For example, encoding='gbk' is matched by its own
  // quote character, upper-cased to "GBK", and gives 936.
  if (!bytes.starts_with("<?xml")) return 0;
  const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
  const size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return 0;
  const size_t open = declaration.find_first_of("\"'", at);
  if (open == std::string_view::npos) return 0;
  const size_t close = declaration.find(declaration[open], open + 1);
  const AnsiString name = UpperCase(declaration.substr(open + 1, close - open - 1));
  if (name == "GB2312" || name == "GBK" || name == "GB18030" || name == "CP936") return 936;
  if (name == "BIG5" || name == "CP950" || name == "BIG5-HKSCS") return 950;
  return 0;
}

// The document of UTF-8 text, or the reason there is none.
std::unique_ptr<pugi::xml_document> ParseXml(const std::string& utf8, const AnsiString& origin) {
  auto document = std::make_unique<pugi::xml_document>();
  const pugi::xml_parse_result result =
      document->load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
  // The parser is always told the input is UTF-8, so callers convert other encodings before they
  // call this.
  if (!result)
    throw LanguageControllerError(Format("%s: %s (offset %d)", {origin, result.description(),
                                                                  static_cast<int64_t>(result.offset)}));
  // A text that parses but holds no element is rejected here, so every package has a Root.
  if (!document->document_element()) throw LanguageControllerError(origin + ": no root element");
  return document;
}

struct TStamp {
  // A real file never has size -1, so a default stamp never equals a stamp read from a file.
  int64_t Size = -1;
  int64_t ModifiedNs = 0;
  uint64_t Inode = 0;
  bool operator==(const TStamp&) const = default;
};

bool StampOf(const AnsiString& fileName, TStamp& stamp) {
  struct stat info {};
  // A path that names a directory or anything else that is not a regular file counts as missing.
  if (::stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  stamp.Size = info.st_size;
  // The modification time is kept to the nanosecond, and the inode is kept too, so a file replaced
  // within the same second, or swapped in by rename, still gets a new stamp.
  stamp.ModifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp.Inode = info.st_ino;
  return true;
}

struct TCachedPackage {
  TStamp Stamp;
  std::shared_ptr<const TLangPackage> Package;
};

std::mutex& CacheLock() {
  static std::mutex lock;
  return lock;
}

// The code page is part of the key because a package hands out its texts in the code page it was
// built with. Entries are replaced when a stamp changes, but they are never removed.
std::map<std::pair<AnsiString, unsigned>, TCachedPackage>& Cache() {
  static std::map<std::pair<AnsiString, unsigned>, TCachedPackage> cache;
  return cache;
}

// ---- Property paths ---------------------------------------------------------

// The number after the first "_" of a part (-1 when there is none or it is
// not a number) and the text before it.
int SplitIndex(const AnsiString& part, AnsiString& base) {
  // For example, "Items_2" gives base "Items" and index 2, "Caption" gives base "Caption" and -1,
  // and "Items_x" gives base "Items" and -1.
  const size_t underscore = part.find('_');
  base = part.substr(0, underscore);
  if (underscore == AnsiString::npos) return -1;
  int32_t index = -1;
  return TryStrToInt(part.substr(underscore + 1), index) && index >= 0 ? index : -1;
}

std::vector<AnsiString> SplitPath(const AnsiString& path) {
  std::vector<AnsiString> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = path.find('.', start);
    // Each part is trimmed, so "Font . Name" gives "Font" and "Name". An empty path gives one
    // empty part, so callers always get at least one part.
    parts.push_back(Trim(path.substr(start, dot == AnsiString::npos ? AnsiString::npos : dot - start)));
    if (dot == AnsiString::npos) return parts;
    start = dot + 1;
  }
}

}  // namespace

// ---- TLangPackage -------------------------------------------------------------

TLangPackage::TLangPackage(std::unique_ptr<pugi::xml_document> document, unsigned codePage)
    : FDocument(std::move(document)), FCodePage(codePage) {
  // One index per document: a package is searched once per component.
  // Document order, so that the stable sort keeps the first of each name first.
  for (pugi::xml_node node = FDocument->document_element(); node;) {
    // Non-element nodes are walked but not indexed. This is an iterative pre-order walk, so deep
    // documents do not recurse.
    if (node.type() == pugi::node_element) FIndex.emplace_back(node.name(), node);
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
  std::stable_sort(FIndex.begin(), FIndex.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

pugi::xml_node TLangPackage::FindElement(std::string_view name) const {
  // A binary search over the sorted index. Because the sort is stable, the first match is the
  // first element of that name in document order.
  auto found = std::lower_bound(FIndex.begin(), FIndex.end(), name,
                                [](const auto& entry, std::string_view key) { return entry.first < key; });
  return found != FIndex.end() && found->first == name ? found->second : pugi::xml_node();
}

AnsiString TLangPackage::Text(const char* utf8) const { return WideToAnsi(Utf8ToWide(utf8), FCodePage); }

std::shared_ptr<const TLangPackage> ParseLangPackage(const AnsiString& Text, unsigned CodePage) {
  // The inline text is decoded from CodePage and re-encoded as UTF-8 to match ParseXml. Inline
  // packages are never cached.
  const std::string utf8 = WideToUtf8(AnsiToWide(Text, CodePage));
  return std::make_shared<const TLangPackage>(ParseXml(utf8, "package text"), CodePage);
}

std::shared_ptr<const TLangPackage> LoadLangPackage(const AnsiString& FileName, unsigned CodePage) {
  TStamp stamp;
  if (!StampOf(FileName, stamp)) throw LanguageControllerError(Format("Cannot Find File %s!", {FileName}));
  const auto key = std::make_pair(FileName, CodePage);
  {
    // The lock is held only for the lookup and for the store below. Two threads that miss at the
    // same time both parse the file, and the later one's result stays in the cache.
    std::lock_guard<std::mutex> guard(CacheLock());
    auto found = Cache().find(key);
    if (found != Cache().end() && found->second.Stamp == stamp) return found->second.Package;
  }
  std::ifstream in(FileName, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // The stamp was taken before reading, so if the file changes while it is being read, the stored
  // stamp is older than the file and the next call parses it again.
  if (!in) throw LanguageControllerError(Format("Cannot Find File %s!", {FileName}));
  std::string bytes = buffer.str();
  // A package declared in a Chinese code page is decoded as such; anything
  // else is taken as UTF-8.
  if (const unsigned declared = DeclaredCodePage(bytes)) bytes = WideToUtf8(AnsiToWide(bytes, declared));
  // The package keeps CodePage, the caller's output code page, which can differ from the code page
  // the file was declared in.
  auto package = std::make_shared<const TLangPackage>(ParseXml(bytes, FileName), CodePage);
  std::lock_guard<std::mutex> guard(CacheLock());
  Cache()[key] = TCachedPackage{stamp, package};
  return package;
}

// ---- Paths, folders, texts ------------------------------------------------------

TObject* GetObjectProperty(TObject* Object, const AnsiString& Name) {
  return PropIsType(Object, Name, tkClass) ? GetObjectProp(Object, Name) : nullptr;
}

void SetPropertyByPath(TObject* Object, const AnsiString& Path, const AnsiString& Value) {
  const size_t dot = Path.find('.');
  if (dot != AnsiString::npos) {
    // The path splits at its first dot and recurses. "Font.Name" sets Name on the object held by
    // Font.
    TObject* inner = GetObjectProperty(Object, Trim(Path.substr(0, dot)));
    if (!inner) throw LanguageControllerError("No object property " + Path.substr(0, dot));
    SetPropertyByPath(inner, Path.substr(dot + 1), Value);
    return;
  }
  const TTypeKind kind = PropType(Object, Path);
  // Enumeration and set names may come with blanks around them.
  const AnsiString value = kind == tkEnumeration || kind == tkSet ? Trim(Value) : Value;
  if (!SetPropValue(Object, Path, Variant(value)))
    throw LanguageControllerError("Cannot set " + Path + " to " + Value);
}

bool TrySetPropertyByPath(TObject* Object, const AnsiString& Path, const AnsiString& Value) {
  try {
    SetPropertyByPath(Object, Path, Value);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

// The language folder and interface code page of one side, from one reading
// of its settings.
struct TLanguageSettings {
  AnsiString Folder;
  unsigned CodePage = CP_ACP;
};

// The settings file is read again on every call, so a changed setting takes effect at the next
// lookup.
TLanguageSettings ReadLanguageSettings(TDesignType designType) {
  AnsiString base;
  AnsiString page;
  if (designType == dtServer) {
    TVelmoraIniS ini;
    base = ini.FServerPath;
    page = ini.FUICodePage;
  } else {
    TVelmoraIniC ini;
    base = ini.FClientPath;
    page = ini.FUICodePage;
  }
  TLanguageSettings settings;
  int32_t number = 0;
  // A page that is not a positive number leaves CodePage at CP_ACP.
  if (TryStrToInt(page, number) && number > 0) settings.CodePage = static_cast<unsigned>(number);
  // The page text must match one of these keys exactly, or there is no folder. An unlisted but
  // numeric page still sets CodePage above.
  static const std::map<AnsiString, AnsiString> languages{{"936", "CHS"}, {"950", "CHT"}, {"437", "ENG"}};
  auto language = languages.find(page);
  // No folder means no package: never a file of that name in the current
  // folder.
  if (base.empty() || language == languages.end()) return settings;
  const AnsiString folder = IncludeTrailingPathDelimiter(base) + "MultiLanguage/" + language->second + "/";
  // A configured but absent folder also yields an empty Folder.
  if (DirectoryExists(folder)) settings.Folder = folder;
  return settings;
}

}  // namespace

// This reads the settings once on its own, separately from LanguageFolder.
unsigned InterfaceCodePage(TDesignType DesignType) { return ReadLanguageSettings(DesignType).CodePage; }

AnsiString LanguageFolder(TDesignType DesignType) { return ReadLanguageSettings(DesignType).Folder; }

void LoadLangText(TDesignType DesignType, const AnsiString& Section, const AnsiString& Name, AnsiString& Text,
                  const AnsiString& Default) {
  // Text is set first so that it holds Default on every early return and on a caught error.
  Text = Default;
  const TLanguageSettings settings = ReadLanguageSettings(DesignType);
  if (settings.Folder.empty()) return;
  const AnsiString fileName = settings.Folder + Section + kPackageExtension;
  try {
    auto package = LoadLangPackage(fileName, settings.CodePage);
    // A missing element gives a null node, whose attribute is null too, so Text keeps Default.
    pugi::xml_attribute message = package->FindElement(Name).attribute("Msg");
    if (message) Text = package->Text(message.value());
  } catch (const LanguageControllerError&) {
    // A package that is missing or does not parse gives the default.
  }
}

// ---- Readers --------------------------------------------------------------------

TComponentRead::TComponentRead(TComponent* Component, pugi::xml_node Node, const TLangPackage* Package)
    : FComponent(Component), FNode(Node), FPackage(Package) {}

void TComponentRead::LoadAll() {
  // Attributes are applied in document order, so when two of them set the same property, the later
  // one wins.
  for (pugi::xml_attribute attribute : FNode.attributes()) LoadAttribute(attribute);
}

void TComponentRead::LoadProperty(const std::variant<int, AnsiString>& Key) {
  pugi::xml_attribute attribute;
  // Every attribute is visited. A position that is negative or past the end matches none, and then
  // nothing is loaded.
  if (const int* position = std::get_if<int>(&Key)) {
    int i = 0;
    for (pugi::xml_attribute a : FNode.attributes()) {
      if (i++ == *position) attribute = a;
    }
  } else {
    attribute = FNode.attribute(std::get<AnsiString>(Key).c_str());
  }
  if (attribute) LoadAttribute(attribute);
}

void TComponentRead::LoadAttribute(pugi::xml_attribute AttributeNode) {
  // The value is converted to the package's code page once, before the path is resolved.
  const AnsiString value = FPackage->Text(AttributeNode.value());
  const std::vector<AnsiString> parts = SplitPath(AttributeNode.name());
  TObject* target = FComponent;
  AnsiString last = parts.back();
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    AnsiString base;
    const int index = SplitIndex(parts[i], base);
    // A part without "_" names an object property to descend into. If there is no such object, the
    // attribute is dropped.
    if (parts[i].find('_') == AnsiString::npos) {
      target = GetObjectProperty(target, parts[i]);
      if (!target) return;
      continue;
    }
    // An indexed part other than Items or Columns ends the walk. Its base becomes the property to
    // set, and any parts after it are not used.
    if (index < 0 || !(SameText(base, "Items", CP_ACP) || SameText(base, "Columns", CP_ACP))) {
      last = base;  // the walk ends here
      break;
    }
    if (auto* collection = dynamic_cast<TCollection*>(target)) {
      // In a collection, the index selects the item that later parts act on, so "Items_2.Caption"
      // sets the third item's Caption.
      if (index < collection->Count()) target = collection->Items(index);
    } else {
      target = GetObjectProperty(target, base);
      if (!target) return;
    }
  }
  AnsiString property;
  const int line = SplitIndex(last, property);
  // A one-part path such as "Items_2" names a list on the component itself, so the list object is
  // fetched first.
  if (target == FComponent && line >= 0) {
    target = GetObjectProperty(FComponent, property);
    if (!target) return;
  }
  if (auto* lines = dynamic_cast<TStrings*>(target); lines && line >= 0) {
    // The gap is the number of lines missing before the target line. With an empty list,
    // "Items_1024" is padded and "Items_1025" is ignored.
    if (line - lines->Count() > kMaxLineGap) return;
    lines->BeginUpdate();
    while (lines->Count() <= line) lines->Add("");
    lines->Put(line, value);
    lines->EndUpdate();
    return;
  }
  // Failures are ignored, so one attribute that does not fit leaves the others applied.
  TrySetPropertyByPath(target, property, value);
}

void TCustomComboBoxRead::LoadAll() {
  // ItemIndex is read before the items are replaced and written back after, because loading new
  // items resets the selection.
  const int64_t index = GetOrdProp(FComponent, "ItemIndex");
  TComponentRead::LoadAll();
  SetOrdProp(FComponent, "ItemIndex", index);
}

std::shared_ptr<ILangRead> TReaderFactory::CreateReader(TComponent* Component, pugi::xml_node Node,
                                                        const TLangPackage* Package) {
  // TwwDBComboBox is tested before TComboBox, so it gets its own reader class rather than the
  // generic combo box reader.
  if (Component->InheritsFrom("TwwDBComboBox"))
    return std::make_shared<TwwDBCustomComboBoxRead>(Component, Node, Package);
  if (Component->InheritsFrom("TComboBox")) return std::make_shared<TCustomComboBoxRead>(Component, Node, Package);
  return std::make_shared<TComponentRead>(Component, Node, Package);
}

TLangReader::TLangReader(std::shared_ptr<const TLangPackage> Document) : FDocument(std::move(Document)) {}

bool TLangReader::Excluded(const AnsiString& name) const {
  const AnsiString trimmed = Trim(name);
  // Names are compared trimmed and case-insensitively, so " edtName" in the list excludes edtName.
  return std::any_of(FExcludeList.begin(), FExcludeList.end(),
                     [&](const AnsiString& entry) { return SameText(Trim(entry), trimmed, CP_ACP); });
}

void TLangReader::Load(TComponent* component, pugi::xml_node node) {
  // The events run around each component's load, with the component and its element as arguments.
  if (BeforeLoadComponent) BeforeLoadComponent(component, node);
  TReaderFactory::CreateReader(component, node, FDocument.get())->LoadAll();
  if (AfterLoadComponent) AfterLoadComponent(component, node);
}

void TLangReader::ApplyTo(TComponent* Component) {
  if (!Component || !FDocument) return;
  // A form or data module first takes the attributes of the root element, then those of any
  // element named after it.
  if ((dynamic_cast<TForm*>(Component) || dynamic_cast<TDataModule*>(Component)) && FDocument->Root())
    Load(Component, FDocument->Root());
  // Exclusion skips only the component's own element. Components it owns are still visited below.
  if (!Component->Name().empty() && !Excluded(Component->Name())) {
    if (pugi::xml_node element = FDocument->FindElement(Component->Name())) Load(Component, element);
  }
  // Owned components are visited depth first, in owner order, so the recursion goes as deep as the
  // ownership chain.
  for (int i = 0; i < Component->ComponentCount(); ++i) ApplyTo(Component->Components(i));
}

// ---- Controllers ----------------------------------------------------------------

const TClassInfo& TLanguageController::StaticClassInfo() {
  static const TClassInfo info = TPublish<TLanguageController>("TLanguageController", &TComponent::StaticClassInfo())
      .Boolean("Active", &TLanguageController::Active, &TLanguageController::SetActive)
      .Object<TStrings>("ExcludeControls", "TStrings", &TLanguageController::ExcludeControls,
                        &TLanguageController::SetExcludeControls)
      .Event("AfterClose", &TLanguageController::AfterClose, "TNotifyEvent")
      .Event("AfterOpen", &TLanguageController::AfterOpen, "TNotifyEvent")
      .Event("BeforeClose", &TLanguageController::BeforeClose, "TNotifyEvent")
      .Event("BeforeOpen", &TLanguageController::BeforeOpen, "TNotifyEvent")
      .Event("AfterLoadComponent", &TLanguageController::AfterLoadComponent, "TLoadComponentEvent")
      .Event("BeforeLoadComponent", &TLanguageController::BeforeLoadComponent, "TLoadComponentEvent");
  return info;
}

TLanguageController::TLanguageController(TComponent* owner)
    : TComponent(owner), FExcludeControls(std::make_unique<TStringList>()),
      FPackageText(std::make_unique<TStringList>()) {
  PublishFieldProperties();
  // Edits to ExcludeControls reach a reader that is already open, without reopening the package.
  FExcludeControls->FChangeHook = [this] {
    if (FReader) FReader->FExcludeList = ExcludeLines();
  };
  // Any edit to the inline package text deactivates the controller. See PackageTextChanged.
  FPackageText->FChangeHook = [this] { PackageTextChanged(); };
}

TLanguageController::~TLanguageController() {
  // The hooks are cleared so that the lists, destroyed after this body runs, cannot call back into
  // this object.
  FExcludeControls->FChangeHook = nullptr;
  FPackageText->FChangeHook = nullptr;
}

std::vector<AnsiString> TLanguageController::ExcludeLines() const {
  std::vector<AnsiString> lines;
  for (int i = 0; i < FExcludeControls->Count(); ++i) lines.push_back(FExcludeControls->Strings(i));
  return lines;
}

void TLanguageController::SetFileName(const AnsiString& Name) {
  if (Name == FFileName) return;
  FFileName = Name;
  // Clear runs with the hook detached, so it does not deactivate through PackageTextChanged. The
  // SetActive(false) below does that once.
  FPackageText->FChangeHook = nullptr;
  FPackageText->Clear();
  FPackageText->FChangeHook = [this] { PackageTextChanged(); };
  SetActive(false);
}

void TLanguageController::PackageTextChanged() {
  // Edits made while the controller is being streamed in are ignored. Loaded decides activation
  // afterwards.
  if (Loading()) return;
  // Non-empty inline text takes over from the file, so the file name is dropped.
  if (FPackageText->Count() > 0) FFileName.clear();
  SetActive(false);
}

// ParseXml rejects rootless documents, so in practice this is true exactly when a package is open.
bool TLanguageController::Active() const { return FDocument && FDocument->Root(); }

void TLanguageController::SetActive(bool Value) {
  // While the controller is being streamed in, the requested value is only stored. Loaded calls
  // SetActive(true) if the stored value is true.
  if (Loading()) {
    FStreamedActive = Value;
    return;
  }
  // Setting the current state again does nothing, so the Close events do not fire on a controller
  // that is already inactive.
  if (Value == Active()) return;
  if (Value) Open();
  else Close();
}

void TLanguageController::Loaded() {
  TComponent::Loaded();
  if (FStreamedActive) SetActive(true);
}

unsigned TLanguageController::TextCodePage() const { return InterfaceCodePage(dtClient); }

void TLanguageController::Open() {
  if (BeforeOpen) BeforeOpen(this);
  FReader.reset();
  // The old package and reader are dropped before parsing. If parsing throws, the controller is
  // left inactive and AfterOpen is not fired.
  FDocument.reset();
  if (FPackageText->Count() > 0) {
    FDocument = ParseLangPackage(FPackageText->Text(), TextCodePage());
  } else {
    // With neither inline text nor a file name, the error is "Cannot Find File !" with an empty
    // name.
    if (FFileName.empty()) throw LanguageControllerError(Format("Cannot Find File %s!", {FFileName}));
    FDocument = LoadLangPackage(FFileName, TextCodePage());
  }
  FReader = std::make_unique<TLangReader>(FDocument);
  FReader->FExcludeList = ExcludeLines();
  // The load events are copied when the package opens. Handlers assigned later take effect only at
  // the next Open.
  FReader->BeforeLoadComponent = BeforeLoadComponent;
  FReader->AfterLoadComponent = AfterLoadComponent;
  if (AfterOpen) AfterOpen(this);
}

void TLanguageController::Close() {
  if (BeforeClose) BeforeClose(this);
  // The reader holds its own reference to the package, so the package is freed only once both have
  // been reset.
  FDocument.reset();
  FReader.reset();
  if (AfterClose) AfterClose(this);
}

TLangReader* TLanguageController::GetReader() const {
  // A caller must activate the controller first. The reader pointer stays valid only until the
  // next Open or Close.
  if (!Active() || !FReader) throw LanguageControllerError("No active LanguageController!");
  return FReader.get();
}

const TClassInfo& TQmLangController::StaticClassInfo() {
  static const TClassInfo info = TPublish<TQmLangController>("TQmLangController", &TLanguageController::StaticClassInfo())
      .Text("LangPackageName", &TQmLangController::LangPackageName, &TQmLangController::SetLangPackageName)
      .Enumeration("DesignType", DesignTypeInfo, &TQmLangController::DesignType, &TQmLangController::SetDesignType);
  return info;
}

TQmLangController::TQmLangController(TComponent* owner) : TLanguageController(owner) {}

void TQmLangController::SetLangPackageName(const AnsiString& Name) {
  if (Name == FLangPackageName) return;
  FLangPackageName = Name;
  const AnsiString folder = LanguageFolder(FDesignType);
  // The folder is looked up with the design type at the time of the call, so changing DesignType
  // later does not move an existing file name.
  SetFileName(folder.empty() || Name.empty() ? AnsiString() : folder + Name + kPackageExtension);
}

// Package texts follow the interface code page of the chosen design type instead of always using
// the client's.
unsigned TQmLangController::TextCodePage() const { return InterfaceCodePage(FDesignType); }
