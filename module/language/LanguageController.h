// Language packages: XML files (".Lng"), one per form or data-module class in
// a folder per interface language, that give components new values for their
// published properties (captions, hints, items, column titles, fonts), and
// texts that code looks up by section and name.
//
// A package's root element stands for the form or data module; every other
// element is named after a component and carries one attribute per property
// path ("Caption", "Font.Name", "Items_2", "Columns_1.Caption"). Texts for
// lookups are elements named after the text with the attribute "Msg".
//
// Texts of a package reach the components in the interface code page. A
// parsed package is kept per file (and file stamp) for the whole process, so
// applying packages and looking texts up do not parse a file twice.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string_view>
#include <variant>
#include <vector>

#include "module/language/CodeConverter.h"
#include "platform/ui/Classes.h"

class LanguageControllerError : public Exception {
 public:
  using Exception::Exception;
  ~LanguageControllerError() override;
};

// A parsed package: its document, the first element of every name, and the
// code page its texts are handed out in.
class TLangPackage {
 public:
  TLangPackage(std::unique_ptr<pugi::xml_document> document, unsigned codePage);
  pugi::xml_node Root() const { return FDocument->document_element(); }
  // The first element of that name anywhere in the document (document
  // order), as "//" + name selects it.
  pugi::xml_node FindElement(std::string_view name) const;
  // An attribute's text in the package's code page.
  AnsiString Text(const char* utf8) const;
  unsigned CodePage() const { return FCodePage; }

 private:
  std::unique_ptr<pugi::xml_document> FDocument;
  std::vector<std::pair<std::string, pugi::xml_node>> FIndex;  // sorted by name
  unsigned FCodePage;
};

using TLoadComponentEvent = TEvent<void(TComponent* xComponent, pugi::xml_node xComponentNode)>;

// One component's reader.
class ILangRead {
 public:
  virtual ~ILangRead() = default;
  virtual TComponent* GetComponent() const = 0;
  virtual pugi::xml_node GetNode() const = 0;
  virtual void SetComponent(TComponent* component) = 0;
  virtual void SetNode(pugi::xml_node node) = 0;
  // An integer key selects the node's attribute by position, a text by name.
  virtual void LoadProperty(const std::variant<int, AnsiString>& Key) = 0;
  virtual void LoadAll() = 0;
};

class TComponentRead : public ILangRead {
 public:
  TComponentRead(TComponent* Component, pugi::xml_node Node, const TLangPackage* Package);
  TComponent* GetComponent() const override { return FComponent; }
  pugi::xml_node GetNode() const override { return FNode; }
  void SetComponent(TComponent* component) override { FComponent = component; }
  void SetNode(pugi::xml_node node) override { FNode = node; }
  // The attribute's name is a property path, its value the text to set;
  // whatever does not fit is ignored.
  virtual void LoadAttribute(pugi::xml_attribute AttributeNode);
  void LoadProperty(const std::variant<int, AnsiString>& Key) override;
  void LoadAll() override;

 protected:
  TComponent* FComponent;
  pugi::xml_node FNode;
  const TLangPackage* FPackage;
};

// Combo boxes keep their selected item: new items clear it.
class TCustomComboBoxRead : public TComponentRead {
 public:
  using TComponentRead::TComponentRead;
  void LoadAll() override;
};

class TwwDBCustomComboBoxRead : public TCustomComboBoxRead {
 public:
  using TCustomComboBoxRead::TCustomComboBoxRead;
};

class TReaderFactory {
 public:
  static std::shared_ptr<ILangRead> CreateReader(TComponent* Component, pugi::xml_node Node,
                                                 const TLangPackage* Package);
};

// Applies one package to a component tree.
class TLangReader {
 public:
  explicit TLangReader(std::shared_ptr<const TLangPackage> Document);
  virtual ~TLangReader() = default;
  // The component (the root element first when it is a form or data module,
  // then its own element) and everything it owns, in ownership order.
  virtual void ApplyTo(TComponent* Component);

  std::vector<AnsiString> FExcludeList;
  std::shared_ptr<const TLangPackage> FDocument;
  TLoadComponentEvent BeforeLoadComponent;
  TLoadComponentEvent AfterLoadComponent;

 private:
  void Load(TComponent* component, pugi::xml_node node);
  bool Excluded(const AnsiString& name) const;
};

class TLanguageController : public TComponent {
  VEL_PUBLISHED
 public:
  explicit TLanguageController(TComponent* owner);
  ~TLanguageController() override;

  const AnsiString& FileName() const { return FFileName; }
  // A different name clears the inline package and deactivates.
  void SetFileName(const AnsiString& Name);
  TStrings* ExcludeControls() const { return FExcludeControls.get(); }
  void SetExcludeControls(TStrings* value) { FExcludeControls->Assign(value); }
  // Package XML given inline; when not empty it is parsed instead of a file.
  TStrings* PackageText() const { return FPackageText.get(); }

  bool Active() const;
  // Activation parses the package (LanguageControllerError: "Cannot Find
  // File %s!" or the parser's reason); while loading from a form resource
  // only the wish is kept.
  void SetActive(bool Value);
  // Raises "No active LanguageController!" when inactive.
  TLangReader* GetReader() const;

  TLoadComponentEvent BeforeLoadComponent;
  TLoadComponentEvent AfterLoadComponent;
  TNotifyEvent BeforeClose;
  TNotifyEvent BeforeOpen;
  TNotifyEvent AfterOpen;
  TNotifyEvent AfterClose;

  AnsiString FFileName;
  std::shared_ptr<const TLangPackage> FDocument;
  std::unique_ptr<TStrings> FExcludeControls;
  std::unique_ptr<TLangReader> FReader;
  std::unique_ptr<TStrings> FPackageText;
  bool FStreamedActive = false;

 protected:
  void Loaded() override;
  // The code page package texts are handed out in.
  virtual unsigned TextCodePage() const;

 private:
  void Open();
  void Close();
  void PackageTextChanged();
  std::vector<AnsiString> ExcludeLines() const;
};

class TQmLangController : public TLanguageController {
  VEL_PUBLISHED
 public:
  explicit TQmLangController(TComponent* owner);

  TDesignType DesignType() const { return FDesignType; }
  void SetDesignType(TDesignType value) { FDesignType = value; }
  const AnsiString& LangPackageName() const { return FLangPackageName; }
  // A new name points the controller at LanguageFolder + Name + ".Lng" (no
  // file at all without a folder) and deactivates it.
  void SetLangPackageName(const AnsiString& Name);

  TDesignType FDesignType = dtClient;
  AnsiString FLangPackageName;

 protected:
  unsigned TextCodePage() const override;
};

// The folder of the interface language's packages, ending in "/": the client
// (or server) folder + "MultiLanguage/" + CHS, CHT or ENG. Empty for an
// unknown interface code page, a missing folder or no configured folder.
AnsiString LanguageFolder(TDesignType DesignType);
// The interface code page of that side's settings (936, 950 or 437).
unsigned InterfaceCodePage(TDesignType DesignType);
// Text = the "Msg" of the first element Name in the package Section of the
// language folder; Default when there is no such package, element or text.
void LoadLangText(TDesignType DesignType, const AnsiString& Section, const AnsiString& Name, AnsiString& Text,
                  const AnsiString& Default);
// The package of a file, parsed once per file stamp (shared); raises
// LanguageControllerError when it cannot be read or parsed.
std::shared_ptr<const TLangPackage> LoadLangPackage(const AnsiString& FileName, unsigned CodePage);
// A package from text in CodePage.
std::shared_ptr<const TLangPackage> ParseLangPackage(const AnsiString& Text, unsigned CodePage);

// Sets the property at Path ("Font.Name") from a text: identifier names for
// integers ("clRed"), trimmed names for enumerations and sets ("[fsBold]").
// Raises LanguageControllerError when it cannot.
void SetPropertyByPath(TObject* Object, const AnsiString& Path, const AnsiString& Value);
bool TrySetPropertyByPath(TObject* Object, const AnsiString& Path, const AnsiString& Value);
// The object a class-typed published property holds, or null.
TObject* GetObjectProperty(TObject* Object, const AnsiString& Name);
