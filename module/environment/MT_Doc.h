// The form settings document: the company's and program's adjustments of a
// form (captions, visibility, required marks, the panel or page a control
// sits on, grid column order, labels and widths, default values), handed out
// by the application server as XML with the root MT_User. TMT_Doc parses it,
// finds elements by name and by identifier, applies the stored values through
// published properties by name and answers single settings. It never changes
// the document.
//
// Texts of the document are code page 936 bytes (what the server's answer is
// turned into); values applied to a form go through the form's code converter
// first. A setting whose value does not fit its property (a word for a
// number) is skipped with an alert-log line and the pass goes on.
#pragma once

#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string_view>
#include <unordered_map>

#include "platform/sys/Exceptions.h"
#include "platform/sys/SysTypes.h"

class TCodeConverter;
class TComponent;
class TDataSet;
class TForm;
class TObject;

// A text that is not a settings document.
class EXmlDocumentError : public Exception {
 public:
  using Exception::Exception;
  ~EXmlDocumentError() override;
};

// The answer of the reading operations for a missing setting: two NULs.
extern const AnsiString kNotSet;
// The document used when the server has none or its text cannot be parsed
// (code page 936).
AnsiString DefaultSettingsDocument();

class TMT_Doc {
 public:
  // The default document.
  TMT_Doc();
  // Text (code page 936) in place of the default; raises EXmlDocumentError
  // when it cannot be parsed or has no root element.
  explicit TMT_Doc(const AnsiString& Text);
  TMT_Doc(const TMT_Doc&) = delete;
  TMT_Doc& operator=(const TMT_Doc&) = delete;
  ~TMT_Doc();

  // Every Component element applied to the form (the element's ID naming the
  // form itself or one of its components).
  void ApplyComponentSettings(TForm* Form);
  // The grid element GridName applied to the fields of the grid's dataset
  // (reached through its "DataSource").
  void ApplyGridSettings(TComponent* Grid, const AnsiString& GridName);
  void ApplyGridSettings(TDataSet* DataSet, const AnsiString& GridName);
#if !VELMORA_OLDER_HOST
  // The "DEFAULTTEXT" values of the head's user-defined combos written into
  // the current record.
  void ApplyDefaultTexts(TForm* Form);
  // The "DefaultText" values of the grid's user-defined combo fields written
  // into the current record of its dataset.
  void ApplyGridDefaultTexts(TComponent* Grid);
  void ApplyGridDefaultTexts(TDataSet* DataSet, const AnsiString& GridName);
#endif

  // A setting's text (no display conversion), or kNotSet.
  AnsiString ReadComponentSetting(const AnsiString& ComponentID, const AnsiString& PropName);
  AnsiString ReadFieldSetting(const AnsiString& GridName, const AnsiString& FieldID, const AnsiString& PropName);
  // Appends to List the last five characters of the ID of every element the
  // XPath expression Path selects from the root, separated by ",". An invalid
  // expression adds nothing.
  void ListMarkedIDs(const AnsiString& Path, AnsiString& List);

  // Applies one setting: by the property's kind, then the special names
  // "Parent", "DCVisible", "DisplayLabel" and "Items". Raises EConvertError
  // for a value of the wrong kind.
  void ApplySetting(TObject* Component, const AnsiString& PropName, const AnsiString& Value);
  // The first node the XPath expression Name selects from Parent; with Create,
  // a new last child element Name when there is none. An invalid expression
  // selects nothing.
  pugi::xml_node FindChild(pugi::xml_node Parent, const AnsiString& Name, bool Create);
  // The first ElementName child whose attribute ID equals ID.
  pugi::xml_node FindChildByID(pugi::xml_node Parent, const AnsiString& ElementName, const AnsiString& ID,
                               bool Create);

  std::unique_ptr<pugi::xml_document> FDocument;
  pugi::xml_node FRoot;
  pugi::xml_node FComponents;
  // The owning form's converter (not owned); none converts nothing.
  TCodeConverter* FConverter = nullptr;

 private:
  void Load(const AnsiString& Text);
  AnsiString DisplayText(const AnsiString& Text) const;
  // ApplySetting with the wrong-kind refusal logged and survived.
  void TryApplySetting(TObject* Component, const AnsiString& PropName, const AnsiString& Value);
  // The form's components by upper-case name.
  using TComponentNames = std::unordered_map<AnsiString, TComponent*>;
  static TComponentNames NamesOf(TForm* Form);
  // The "Component" element's target: the form or its component of that ID.
  static TComponent* TargetOf(TForm* Form, const TComponentNames& Names, pugi::xml_node Element);
  // ElementName as an expression with the ID bound to a variable.
  pugi::xml_node SelectByID(pugi::xml_node Parent, const AnsiString& ElementName, const AnsiString& ID);

  // Compiled "Name[@ID=$id]" queries by element name.
  std::map<AnsiString, std::unique_ptr<struct TIdQuery>> FIdQueries;
  // The children of a parent by ID, per element name.
  std::map<std::pair<const void*, AnsiString>, std::unique_ptr<std::unordered_map<std::string, pugi::xml_node>>>
      FIdIndex;
};

// ---- Small XML answers of the server --------------------------------------

// A new, empty document.
std::unique_ptr<pugi::xml_document> NewXmlDocument();
// Text parsed into a new document; a text that does not parse completely
// gives a document without root element (never half a tree).
std::unique_ptr<pugi::xml_document> LoadXmlText(std::u16string_view Text);
std::unique_ptr<pugi::xml_document> LoadXmlText(std::string_view Text, unsigned CodePage = 0);
// The text of the node Path (+ "/@" + AttrName when AttrName is not blank)
// selects from the root, in the system code page; Default on any failure.
AnsiString ReadXmlValue(const AnsiString& Text, const AnsiString& Path, const AnsiString& AttrName,
                        const AnsiString& Default);
