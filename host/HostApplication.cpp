/*
 * Implements the application object's automation members by binding each name to a lambda over the
 * context, whose callbacks do the actual work. ExecWork reads [user, company, program] from its
 * target and then routes by options and mode. Picture requests and printing only tell the user
 * once, mode 2 runs a program, and any other mode answers orOtherError. CallHelp resolves the page
 * with HelpPagePath before handing it to ShowHelp.
 */
#include "host/HostApplication.h"

#include <cctype>
#include <filesystem>

#include "host/HostLog.h"
#include "host/MessageCatalogue.h"
#include "host/ProgramHost.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/Exceptions.h"

namespace {

// Allows 1 to 64 characters of letters, digits, "_" and "-"; this keeps "/" and ".." out of the
// path HelpPagePath builds.
bool PlainName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

// Unlike a lookup text, an array or object raises an automation error instead of reading as empty.
std::string Text(const Variant& v) {
  if (v.IsEmptyOrNull()) return {};
  if (v.IsArray() || v.IsDispatch()) throw EOleError("a text was expected");
  return WideToUtf8(VarToWideStr(v));
}

// Element i of a one-dimensional array, or an automation error.
const Variant& Element(const Variant& array, int i, const char* member) {
  if (!array.IsArray() || VarArrayDimCount(array) != 1 || i < VarArrayLowBound(array, 1) ||
      i > VarArrayHighBound(array, 1))
    throw EOleError(std::string(member) + ": the argument is not an array of the expected size");
  return array[i];
}

}  // namespace

// For example, ("help", "PUR", "P01") gives "help/PUR/P01.html" when that file exists; otherwise
// the result is "".
std::string HelpPagePath(const std::string& folder, const std::string& prefix, const std::string& topic) {
  if (!PlainName(prefix) || !PlainName(topic)) return {};
  std::filesystem::path path = std::filesystem::path(folder) / prefix / (topic + ".html");
  return std::filesystem::is_regular_file(path) ? path.string() : std::string();
}

THostApplication::THostApplication(THostApplicationContext context) : FContext(std::move(context)) {
  DefineProperty("DependencyVersion", [this](TVariantArgs) { return Variant(FContext.DependencyVersion); });
  DefineProperty("ProductID", [this](TVariantArgs) { return Variant(FContext.ProductID); });
  DefineMethod("GetMessage", [this](TVariantArgs a) {
    RequireArgs(a, 2, "GetMessage");
    // Without a catalogue, every message is an empty text.
    if (!FContext.Catalogue) return Variant(u"");
    return Variant(FContext.Catalogue->Text(Text(a[0].Deref()), Text(a[1].Deref()), FContext.UICodePage));
  });
  DefineMethod("CallHelp", [this](TVariantArgs a) {
    RequireArgs(a, 1, "CallHelp");
    CallHelp(a[0].Deref());
    return Variant();
  });
  DefineMethod("ExecWork", [this](TVariantArgs a) {
    RequireArgs(a, 5, "ExecWork");
    int mode = 0;
    try {
      // A mode that does not convert to an integer is an automation error, whereas the other
      // ExecWork failures are return codes.
      mode = a[3].Deref().AsInteger();
    } catch (const Exception&) {
      throw EOleError("ExecWork: the mode is not a number");
    }
    return Variant(ExecWork(a[0].Deref(), a[1].Deref(), a[2].Deref(), mode, a[4].Deref()));
  });
  // Validator and counter both answer the same services object.
  DefineProperty("Com_Validator", [this](TVariantArgs) { return FContext.Services ? FContext.Services() : Variant(); });
  DefineProperty("Com_Counter", [this](TVariantArgs) { return FContext.Services ? FContext.Services() : Variant(); });
  DefineProperty("Com_F2Window", [this](TVariantArgs) { return FContext.F2Window ? FContext.F2Window() : Variant(); });
  // Without a Connect callback, the answer is -1.
  DefineMethod("Connect", [this](TVariantArgs) { return Variant(FContext.Connect ? FContext.Connect() : -1); });
}

THostApplication::~THostApplication() = default;

void THostApplication::NoticeOnce(const std::string& kind, const std::string& text) {
  // Any kind other than "print" shares the picture flag; each flag lasts for the object's
  // lifetime.
  bool& given = kind == "print" ? FPrintNoticeGiven : FPictureNoticeGiven;
  if (given) return;
  // The flag is set even without a Notice callback, so a callback added later would not repeat the
  // notice.
  given = true;
  if (FContext.Notice) FContext.Notice(text);
}

int THostApplication::ExecWork(const Variant& target, const Variant& param, const Variant& options, int mode,
                               Variant& output) {
  // A target that is not an array holding elements 0..2 raises before any mode is looked at.
  std::string user = Text(Element(target, 0, "ExecWork"));
  std::string company = Text(Element(target, 1, "ExecWork"));
  std::string program = Text(Element(target, 2, "ExecWork"));
  // Options [11, ...] ask for pictures of a voucher; mode 0 prints. Neither
  // has a report service in this installation.
  bool pictures = false;
  // Only the first element of options is read, and a numeric 11 there wins over any mode.
  if (options.IsArray() && VarArrayHighBound(options, 1) >= 0) {
    const Variant& kind = options[VarArrayLowBound(options, 1)];
    pictures = kind.IsNumeric() && kind.AsInteger() == 11;
  }
  if (pictures) {
    output = Variant();
    NoticeOnce("pictures", "此安装没有报表服务，无法产生单据图片。");
    return 0;
  }
  if (mode == 0) {
    output = Variant(false);
    NoticeOnce("print", "此安装没有报表服务，无法打印。");
    return 0;
  }
  if (mode != 2) return orOtherError;
  output = Variant();
  // An array param gives an empty condition.
  std::string condition = param.IsArray() ? std::string() : Text(param);
  if (!FContext.RunProgram) return orOtherError;
  try {
    // Exceptions derived from std::exception are logged and become orOtherError; others are not
    // caught here.
    return FContext.RunProgram(user, company, program, condition);
  } catch (const std::exception& e) {
    if (FContext.Log) FContext.Log->Write(std::string("ExecWork: ") + e.what());
    return orOtherError;
  }
}

void THostApplication::CallHelp(const Variant& args) {
  std::string prefix = Text(Element(args, 0, "CallHelp"));
  std::string topic = Text(Element(args, 1, "CallHelp"));
  std::string file = HelpPagePath(FContext.HelpFolder, prefix, topic);
  // The file may be "", in which case the callback names the topic; with no ShowHelp callback,
  // nothing is shown.
  if (FContext.ShowHelp) FContext.ShowHelp(file, prefix, topic);
}
