/*
 * Keeps an INI file as a list of parsed lines that also hold their original text, so untouched
 * lines are written back unchanged. Each read and write calls Refresh first, which reloads the
 * file only when its stamp changed, and remembers a UTF-8 byte-order mark and the line-break
 * style. A lookup finds the first matching section header, then a key between it and the next
 * header, comparing names with SameText. Writers check their names, edit FLines and call Save,
 * which writes a temporary file, renames it over the old one and makes the next access reload.
 */
#include "platform/sys/IniFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/sys/StrUtils.h"
#include "platform/sys/SysErrors.h"

namespace {

// Saved in FPrefix and written back, so a file that starts with a byte-order mark keeps it.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Removes one pair of matching outer quotes: 'a b' gives a b, but a value that opens with " and
// ends with ' stays as it is.
AnsiString Unquote(const AnsiString& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Refresh splits the file at LF, so a name or value holding CR or LF would come back as several
// lines; the writers refuse such text.
bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

[[noreturn]] void RaiseBadText(const AnsiString& fileName, std::string_view what,
                               std::string_view text) {
  throw EIniFileException("Invalid " + AnsiString(what) + " '" + AnsiString(text) +
                          "' for " + fileName);
}

// Writes all of contents at the start of fd; answers 0 or the error.
int WriteAll(int fd, const AnsiString& contents) {
  // pwrite at the running offset writes from byte 0 wherever the descriptor points and retries
  // after EINTR; a write of zero bytes is reported as EIO, so the loop ends.
  size_t written = 0;
  while (written < contents.size()) {
    const ssize_t n = ::pwrite(fd, contents.data() + written, contents.size() - written,
                               static_cast<off_t>(written));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    written += static_cast<size_t>(n);
  }
  return 0;
}

int SyncFile(int fd, int error) {
  if (error) return error;
  return ::fsync(fd) == 0 ? 0 : errno;
}

// Whatever happened before, the descriptor is closed, and an earlier error is kept over the close
// error.
int CloseFile(int fd, int error) {
  const int closeError = ::close(fd) == 0 ? 0 : errno;
  return error ? error : closeError;
}

// The outcome of writing a file: 0 or the error, and whether the error came
// from creating the file (nothing was written) or from writing it.
struct TWriteResult {
  int Error = 0;
  // Set only when open failed, that is, when no file was created; Save uses it to decide whether
  // writing in place may be tried.
  bool Refused = false;
};

// Writes contents to a new file at path, replacing any file of that name.
TWriteResult WriteNewFile(const AnsiString& path, const AnsiString& contents, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return {errno, true};
  // The calls run as write, then fsync, then close, and the first error is the one passed on; a
  // write error skips the fsync.
  return {CloseFile(fd, SyncFile(fd, WriteAll(fd, contents))), false};
}

// Writes contents over the file at path. The room for the new contents is
// claimed before the old ones are touched, so a full disk or a file-size
// limit leaves the old file as it was.
int WriteInPlace(const AnsiString& path, const AnsiString& contents, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  if (!contents.empty()) {
    // EOPNOTSUPP and EINVAL mean the space cannot be reserved here, and the write goes ahead
    // without a reservation.
    const int reserved = ::posix_fallocate(fd, 0, static_cast<off_t>(contents.size()));
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) return CloseFile(fd, reserved);
  }
  int error = WriteAll(fd, contents);
  // The file is cut after the write, so shorter new contents leave none of the old tail. The open
  // has no O_TRUNC, which would empty the file before anything new is written.
  if (!error && ::ftruncate(fd, static_cast<off_t>(contents.size())) != 0) error = errno;
  return CloseFile(fd, SyncFile(fd, error));
}

// A folder that allows no new files is written through in place; any other
// failure to create the temporary file is an error of its own.
bool FolderRefusesNewFiles(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

TIniFile::TIniFile(AnsiString fileName) : FFileName(std::move(fileName)) {}

// Blank lines, ';' lines and '[' lines without ']' stay plain. "[ name ]" becomes section "name",
// and " a = b " becomes key "a" with value "b". A line that starts with '=' has an empty name and
// stays plain. Text keeps the untrimmed line for saving.
TIniFile::TLine TIniFile::ParseLine(std::string_view text) {
  TLine line;
  line.Text = AnsiString(text);
  const AnsiString trimmed = Trim(text);
  if (trimmed.empty() || trimmed[0] == ';') return line;
  if (trimmed[0] == '[') {
    const size_t close = AnsiFind(trimmed, "]", 1);
    if (close == kNotFound) return line;
    line.Kind = TLineKind::Section;
    line.Name = Trim(std::string_view(trimmed).substr(1, close - 1));
    return line;
  }
  const size_t equals = AnsiFind(trimmed, "=");
  if (equals == kNotFound) return line;
  line.Name = Trim(std::string_view(trimmed).substr(0, equals));
  if (line.Name.empty()) return line;
  line.Kind = TLineKind::Key;
  line.Value = Trim(std::string_view(trimmed).substr(equals + 1));
  return line;
}

void TIniFile::Refresh() const {
  TStamp stamp;
  struct stat info {};
  if (::stat(FFileName.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    stamp.Exists = true;
    stamp.Size = info.st_size;
    stamp.ModifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.Inode = info.st_ino;
  }
  // The file is read again only when its existence, size, modification time in nanoseconds or
  // inode changed. A rename over the file changes the inode, so a replacement is seen even within
  // the same timestamp.
  if (FLoaded && stamp == FStamp) return;
  FLines.clear();
  FPrefix.clear();
  // CR LF is the style when the file is missing or has no LF at all.
  FLineBreak = "\r\n";
  FStamp = stamp;
  FLoaded = true;
  if (!stamp.Exists) return;
  std::ifstream in(FFileName, std::ios::binary);
  if (!in) return;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  std::string contents = buffer.str();
  if (contents.starts_with(kUtf8Bom)) {
    FPrefix = AnsiString(kUtf8Bom);
    contents.erase(0, kUtf8Bom.size());
  }
  const size_t firstBreak = contents.find('\n');
  // The first LF decides the style for the whole file: "a\nb\r\n" is saved with LF after every
  // line.
  if (firstBreak != std::string::npos && (firstBreak == 0 || contents[firstBreak - 1] != '\r'))
    FLineBreak = "\n";
  size_t start = 0;
  while (start < contents.size()) {
    size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    std::string_view text(contents.data() + start, end - start);
    // Each line drops its own CR. A last line without LF is still read, and a trailing LF adds no
    // empty line: "a\n" gives the single line "a".
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    FLines.push_back(ParseLine(text));
    start = end + 1;
  }
}

int TIniFile::FindSection(std::string_view section) const {
  const AnsiString wanted = Trim(section);
  for (size_t i = 0; i < FLines.size(); ++i)
    if (FLines[i].Kind == TLineKind::Section && SameText(FLines[i].Name, wanted))
      return static_cast<int>(i);
  return -1;
}

// The index of the next section header, or FLines.size() when the section runs to the end of the
// file.
int TIniFile::SectionEnd(int header) const {
  size_t i = static_cast<size_t>(header) + 1;
  while (i < FLines.size() && FLines[i].Kind != TLineKind::Section) ++i;
  return static_cast<int>(i);
}

int TIniFile::FindKey(int header, std::string_view ident) const {
  const AnsiString wanted = Trim(ident);
  const int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i)
    if (FLines[i].Kind == TLineKind::Key && SameText(FLines[i].Name, wanted)) return i;
  return -1;
}

// The same lookup as ReadString, but surrounding quotes are kept.
AnsiString TIniFile::ReadRawString(std::string_view section, std::string_view ident,
                                   std::string_view fallback) const {
  Refresh();
  const int header = FindSection(section);
  const int key = header < 0 ? -1 : FindKey(header, ident);
  return key < 0 ? AnsiString(fallback) : FLines[key].Value;
}

AnsiString TIniFile::ReadString(std::string_view section, std::string_view ident,
                                std::string_view fallback) const {
  Refresh();
  const int header = FindSection(section);
  const int key = header < 0 ? -1 : FindKey(header, ident);
  return key < 0 ? AnsiString(fallback) : Unquote(FLines[key].Value);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view ident,
                              int32_t fallback) const {
  // A missing key is read as empty text and goes to StrToIntDef together with fallback.
  return StrToIntDef(ReadString(section, ident, ""), fallback);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view ident, bool fallback) const {
  // Any nonzero integer is true; fallback goes through as 1 or 0.
  return ReadInteger(section, ident, fallback ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(std::string_view section) const {
  Refresh();
  return FindSection(section) >= 0;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view ident) const {
  Refresh();
  const int header = FindSection(section);
  return header >= 0 && FindKey(header, ident) >= 0;
}

std::vector<AnsiString> TIniFile::ReadSections() const {
  Refresh();
  std::vector<AnsiString> names;
  for (const TLine& line : FLines)
    if (line.Kind == TLineKind::Section) names.push_back(line.Name);
  return names;
}

// The pointers point into FLines and stay valid only until the next Refresh or write changes the
// vector.
std::vector<const TIniFile::TLine*> TIniFile::KeyLines(std::string_view section) const {
  Refresh();
  std::vector<const TLine*> keys;
  const int header = FindSection(section);
  if (header < 0) return keys;
  const int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i)
    if (FLines[i].Kind == TLineKind::Key) keys.push_back(&FLines[i]);
  return keys;
}

std::vector<AnsiString> TIniFile::ReadSection(std::string_view section) const {
  std::vector<AnsiString> names;
  for (const TLine* line : KeyLines(section)) names.push_back(line->Name);
  return names;
}

std::vector<AnsiString> TIniFile::ReadSectionValues(std::string_view section) const {
  std::vector<AnsiString> lines;
  // Values are unquoted, but names are returned as stored.
  for (const TLine* line : KeyLines(section)) lines.push_back(line->Name + "=" + Unquote(line->Value));
  return lines;
}

void TIniFile::WriteString(std::string_view section, std::string_view ident,
                           std::string_view value) {
  // Names are checked before Refresh, so bad text raises before the file or the cached lines are
  // touched.
  const AnsiString sectionName = CheckedSection(section);
  const AnsiString keyName = CheckedKey(ident, value);

  Refresh();
  // Built through ParseLine, so Text, Name and Value match what a reload of the saved file gives.
  TLine keyLine = ParseLine(keyName + "=" + AnsiString(value));
  int header = FindSection(sectionName);
  if (header < 0) {
    // A new section is set apart by a blank line unless the file already ends in a blank line.
    if (!FLines.empty() && !Trim(FLines.back().Text).empty()) FLines.push_back(ParseLine(""));
    FLines.push_back(ParseLine("[" + sectionName + "]"));
    FLines.push_back(std::move(keyLine));
  } else if (const int key = FindKey(header, keyName); key >= 0) {
    // An existing key is replaced where it stands; the old line's text, spacing included, is lost.
    FLines[key] = std::move(keyLine);
  } else {
    // After the section's last non-blank line, so that the blank line that
    // separates it from the next section stays where it is.
    int insertAt = SectionEnd(header);
    while (insertAt > header + 1 && Trim(FLines[insertAt - 1].Text).empty()) --insertAt;
    FLines.insert(FLines.begin() + insertAt, std::move(keyLine));
  }
  Save();
}

AnsiString TIniFile::CheckedSection(std::string_view section) const {
  AnsiString name = Trim(section);
  // A ']' would end the header early when the file is read again.
  if (name.empty() || HasLineBreak(section) || AnsiFind(name, "]") != kNotFound)
    RaiseBadText(FFileName, "section name", section);
  return name;
}

AnsiString TIniFile::CheckedKey(std::string_view ident, std::string_view value) const {
  AnsiString name = Trim(ident);
  // A name that starts with '[' would read back as a section and one that starts with ';' as a
  // comment, and an '=' would move the split between name and value.
  if (name.empty() || HasLineBreak(ident) || name[0] == '[' || name[0] == ';' ||
      AnsiFind(name, "=") != kNotFound)
    RaiseBadText(FFileName, "key name", ident);
  if (HasLineBreak(value)) RaiseBadText(FFileName, "value", value);
  return name;
}

void TIniFile::WriteSection(std::string_view section,
                            const std::vector<std::pair<AnsiString, AnsiString>>& values) {
  const AnsiString sectionName = CheckedSection(section);
  std::vector<TLine> lines{ParseLine("[" + sectionName + "]")};
  // Every pair is checked before anything changes, so one bad pair leaves the file and the cache
  // as they were.
  for (const auto& [ident, value] : values) lines.push_back(ParseLine(CheckedKey(ident, value) + "=" + value));

  Refresh();
  const int header = FindSection(sectionName);
  if (header < 0) {
    if (!FLines.empty() && !Trim(FLines.back().Text).empty()) FLines.push_back(ParseLine(""));
    FLines.insert(FLines.end(), lines.begin(), lines.end());
  } else {
    // In the old section's place, keeping the blank lines that separate it
    // from the next one.
    int end = SectionEnd(header);
    while (end > header + 1 && Trim(FLines[end - 1].Text).empty()) --end;
    // Removes the header and everything up to the trailing blank lines, comment lines inside the
    // section included, and puts the new lines in their place.
    FLines.erase(FLines.begin() + header, FLines.begin() + end);
    FLines.insert(FLines.begin() + header, lines.begin(), lines.end());
  }
  Save();
}

void TIniFile::WriteInteger(std::string_view section, std::string_view ident, int32_t value) {
  WriteString(section, ident, IntToStr(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
  // Written as "1" or "0", the integers that ReadBool reads.
  WriteString(section, ident, value ? "1" : "0");
}

void TIniFile::EraseSection(std::string_view section) {
  Refresh();
  const int header = FindSection(section);
  if (header < 0) return;
  // Removes the first matching header and every line up to the next header, blank lines included.
  FLines.erase(FLines.begin() + header, FLines.begin() + SectionEnd(header));
  Save();
}

void TIniFile::DeleteKey(std::string_view section, std::string_view ident) {
  Refresh();
  const int header = FindSection(section);
  const int key = header < 0 ? -1 : FindKey(header, ident);
  // When there is nothing to delete there is no Save, so the file is left as it is.
  if (key < 0) return;
  FLines.erase(FLines.begin() + key);
  Save();
}

void TIniFile::Save() {
  // FPrefix brings back the byte-order mark, and every line, the last one too, ends with
  // FLineBreak.
  AnsiString contents = FPrefix;
  for (const TLine& line : FLines) contents += line.Text + FLineBreak;

  mode_t mode = 0644;
  bool link = false;
  struct stat info {};
  // lstat reports a link as a link rather than its target; for a plain file its permission bits
  // are kept, and a missing file gets 0644.
  if (::lstat(FFileName.c_str(), &info) == 0) {
    mode = info.st_mode & 07777;
    link = S_ISLNK(info.st_mode);
  }
  // The new contents go to a temporary file that then replaces the old one in
  // one step. A link is written through in place (replacing it would cut the
  // link), and so is a file whose folder allows no new files. A failed or
  // partial write never falls back to writing in place: the old file stays.
  int error = 0;
  bool inPlace = link;
  if (!link) {
    // The process id in the name gives each process saving the same file its own temporary file.
    const AnsiString temporary = FFileName + ".tmp" + IntToStr(::getpid());
    const TWriteResult result = WriteNewFile(temporary, contents, mode);
    error = result.Error;
    if (!error && ::rename(temporary.c_str(), FFileName.c_str()) != 0) error = errno;
    // After a failed write or rename the temporary file is removed; when the open itself failed,
    // there is no file to remove.
    if (error && !result.Refused) ::unlink(temporary.c_str());
    // Writing in place is tried only when creating the file was refused with EACCES, EPERM or
    // EROFS.
    inPlace = error && result.Refused && FolderRefusesNewFiles(error);
  }
  // O_CREAT uses the mode only when it creates the file, so for a link 0644 matters only if the
  // target is missing.
  if (inPlace) error = WriteInPlace(FFileName, contents, link ? 0644 : mode);
  FLoaded = false;  // the next access reads the file as written
  if (error)
    throw EIniFileException("Unable to write to " + FFileName + " (" + std::strerror(error) + ")");
}
