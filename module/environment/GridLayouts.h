// The grid layout files: per program, the column order, display widths and
// number formats of every dataset of a form, kept on the workstation.
//
// Folder: "GridViewDataPath" of section "Client Components" in the client
// settings file, default the client folder + "c_Data/"; below it the user's
// subfolder. File: the program code + "C" + ".ugs". One section per dataset
// (a body dataset's section may carry its body number), one line per field:
// position;width, and for numeric fields ;format (which may hold ";").
//
// A section is written in one rewrite of the file, so a failed write keeps
// the old file. Sub-folder and file names with "/", "\", ".." or NUL are
// refused: saving raises, loading does nothing. Bad lines are skipped.
#pragma once

#include "platform/sys/SysTypes.h"

class TDataSet;

// Writes the dataset's section into the user's subfolder (created when
// missing). A dataset without a name is skipped. Raises EIniFileException
// when there is no layout folder or the file cannot be written.
void SaveGridLayout(const AnsiString& SubFolder, const AnsiString& FileName, TDataSet* DataSet, int BodyNumber);
// Applies the dataset's section of the user's file, or of the common file in
// the layout folder when the user has none.
void LoadGridLayout(const AnsiString& SubFolder, const AnsiString& FileName, TDataSet* DataSet, int BodyNumber);
void WriteLayoutSection(const AnsiString& Path, TDataSet* DataSet, int BodyNumber);
void ReadLayoutSection(const AnsiString& Path, TDataSet* DataSet, int BodyNumber);
// The layout folder ending in "/", or "" when none is configured.
AnsiString GridLayoutFolder();
