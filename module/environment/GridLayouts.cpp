/*
 * Saves and restores per-dataset column layouts in INI-style files, one
 * "FieldName=position;width[;format]" line per field in a section named after the dataset.
 * SaveGridLayout and LoadGridLayout check the names and resolve the folder through
 * GridLayoutFolder. They then hand a full path to WriteLayoutSection or ReadLayoutSection, which
 * do the formatting and parsing. Loading prefers the copy in the user's subfolder and falls back
 * to the common file of the same name in the layout folder.
 */
#include "module/environment/GridLayouts.h"

#include "module/environment/LibStrs.h"
#include "module/environment/VelmoraINI.h"
#include "platform/data/DataSet.h"
#include "platform/sys/FileUtils.h"
#include "platform/sys/IniFiles.h"
#include "platform/sys/StrUtils.h"
#include "platform/sys/SysErrors.h"

namespace {

constexpr char kLayoutExtension[] = ".ugs";

// A name that stays one name inside the layout folder.
bool IsSafeName(std::string_view name) {
  // Rejecting separators, ".." and NUL keeps the joined path inside the layout folder; an empty
  // name passes this test, so callers check emptiness where it matters.
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

AnsiString SectionName(TDataSet* dataSet, int bodyNumber) {
  AnsiString name = dataSet->Name();
  // The body suffix is added only to datasets whose name contains "CDSBODY" in any case: "cdsBody"
  // with body 2 becomes "cdsBody_2", while "cdsHead" stays "cdsHead" whatever the number.
  if (bodyNumber >= 0 && UpperCase(name).find("CDSBODY") != AnsiString::npos) name += "_" + IntToStr(bodyNumber);
  return name;
}

// The layout folder with the user's subfolder, or "" when there is none.
AnsiString UserFolder(const AnsiString& subFolder) {
  AnsiString folder = GridLayoutFolder();
  if (folder.empty() || subFolder.empty()) return folder;
  return folder + subFolder + "/";
}

}  // namespace

AnsiString GridLayoutFolder() {
  TVelmoraIniC ini;
  // The default needs a client path; with neither a client path nor a settings file the folder is
  // "", and callers then treat layouts as unavailable.
  const AnsiString fallback = ini.FClientPath.empty() ? AnsiString() : IncludeTrailingPathDelimiter(ini.FClientPath) + "c_Data/";
  AnsiString folder = ini.FIniFileName.empty()
                          ? fallback
                          : TIniFile(ini.FIniFileName).ReadString("Client Components", "GridViewDataPath", fallback);
  return folder.empty() ? folder : IncludeTrailingPathDelimiter(folder);
}

void WriteLayoutSection(const AnsiString& Path, TDataSet* DataSet, int BodyNumber) {
  std::vector<std::pair<AnsiString, AnsiString>> lines;
  for (TField* field : DataSet->FieldList()) {
    // A numeric field at position 3 with width 12 and format "#,##0.00" is written as
    // "3;12;#,##0.00"; other fields get only the first two parts.
    AnsiString value = IntToStr(field->Index()) + ";" + IntToStr(field->DisplayWidth());
    if (IsNumericType(field->DataType())) value += ";" + field->DisplayFormat();
    lines.emplace_back(field->FieldName(), value);
  }
  TIniFile(Path).WriteSection(SectionName(DataSet, BodyNumber), lines);
}

void ReadLayoutSection(const AnsiString& Path, TDataSet* DataSet, int BodyNumber) {
  const TIniFile ini(Path);
  auto lines = ini.ReadSectionValues(SectionName(DataSet, BodyNumber));
  // A file that holds a lines' layout only under body number 0 is read from
  // there; saving writes the plain name, which is read first from then on.
  if (lines.empty() && BodyNumber < 0) lines = ini.ReadSectionValues(SectionName(DataSet, 0));
  for (const AnsiString& line : lines) {
    const size_t equals = line.find('=');
    AnsiString rest = line.substr(equals + 1);
    TField* field = DataSet->FindField(line.substr(0, equals));
    if (rest.empty() || !field) continue;
    AnsiString position;
    AnsiString width;
    // Only the first two parts are split off, so whatever remains, further ";" included, is the
    // format: "Qty=2;10;#,##0;-#,##0" gives position 2, width 10 and format "#,##0;-#,##0".
    NextToken(rest, ";", position);
    NextToken(rest, ";", width);
    int32_t index = 0;
    int32_t columns = 0;
    if (!TryStrToInt(position, index) || !TryStrToInt(width, columns) || index < 0 || columns < 0) continue;
    field->SetDisplayWidth(columns);
    if (IsNumericType(field->DataType()) && !Trim(rest).empty()) field->SetDisplayFormat(rest);
    // The position is applied last, after width and format; a negative or non-numeric position or
    // width skips the whole line.
    field->SetIndex(index);
  }
}

void SaveGridLayout(const AnsiString& SubFolder, const AnsiString& FileName, TDataSet* DataSet, int BodyNumber) {
  if (!DataSet || DataSet->Name().empty()) return;
  if (!IsSafeName(SubFolder) || !IsSafeName(FileName) || FileName.empty())
    throw EIniFileException("Not a layout file name: " + SubFolder + "/" + FileName);
  const AnsiString folder = UserFolder(SubFolder);
  if (folder.empty()) throw EIniFileException("No folder is configured for the grid layout files");
  if (!ForceDirectories(folder)) throw EIniFileException("Cannot create the folder " + folder);
  WriteLayoutSection(folder + FileName + kLayoutExtension, DataSet, BodyNumber);
}

void LoadGridLayout(const AnsiString& SubFolder, const AnsiString& FileName, TDataSet* DataSet, int BodyNumber) {
  if (!DataSet || DataSet->Name().empty() || !IsSafeName(SubFolder) || !IsSafeName(FileName)) return;
  const AnsiString common = GridLayoutFolder();
  // Without a configured folder, loading does nothing, whereas saving raises.
  if (common.empty()) return;
  AnsiString path = UserFolder(SubFolder) + FileName + kLayoutExtension;
  if (!FileExists(path)) path = common + FileName + kLayoutExtension;
  ReadLayoutSection(path, DataSet, BodyNumber);
}
