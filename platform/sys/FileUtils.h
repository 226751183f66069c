// File names and files. The path separator is "/"; a name that starts with
// "/" is absolute.
#pragma once

#include <string_view>

#include "platform/sys/SysTypes.h"

constexpr char PathDelim = '/';

AnsiString IncludeTrailingPathDelimiter(std::string_view path);
AnsiString ExcludeTrailingPathDelimiter(std::string_view path);
// The folder part including the final "/" ("" when there is none).
AnsiString ExtractFilePath(std::string_view fileName);
AnsiString ExtractFileName(std::string_view fileName);
// The extension with its dot (".ini"), "" when there is none.
AnsiString ExtractFileExt(std::string_view fileName);

bool FileExists(std::string_view fileName);
bool DirectoryExists(std::string_view folder);
// Creates the folder and every missing parent; true when it exists afterwards.
bool ForceDirectories(std::string_view folder);

// Appends text and CR LF to the file, creating the file when missing; the
// file is opened and closed again for every line so that several processes
// can share it. False on any input/output error.
bool AppendLineToFile(std::string_view fileName, std::string_view text);
