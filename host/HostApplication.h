// The application object the host hands to every program (FAppObject), and
// "TesselWorkCenter.Manager", the same object for a program started on its
// own, which calls Connect() first.
//
// Members (names ignore case; an unknown member or an argument of the wrong
// shape is an automation error):
//   DependencyVersion -> the host generation's version (8000)
//   ProductID -> 3 unless configured
//   GetMessage(type, code) -> the catalogue's text ("T" as "E"; unknown: "")
//   CallHelp([prefix, topic]) -> shows the help page
//   ExecWork(var Target, var Param, var Options, Mode, var Output) -> 0 or a
//     negative code; mode 2 opens a program with a condition
//   Com_Validator, Com_Counter -> the host services of the signed-in user
//   Com_F2Window -> the host's lookup-window service
//   Connect() -> 0 when the services are (or could be) signed in
#pragma once

#include <functional>
#include <string>

#include "platform/automation/AutoObject.h"

class TMessageCatalogue;
class THostLog;

struct THostApplicationContext {
  int DependencyVersion = 8000;
  int ProductID = 3;
  unsigned UICodePage = 936;
  const TMessageCatalogue* Catalogue = nullptr;
  THostLog* Log = nullptr;
  std::function<Variant()> Services;
  std::function<Variant()> F2Window;
  // ExecWork mode 2: (target user, company, program code, condition) → code.
  std::function<int(const std::string&, const std::string&, const std::string&, const std::string&)> RunProgram;
  // Shows a help page (file path, or "" with the topic to name).
  std::function<void(const std::string& file, const std::string& prefix, const std::string& topic)> ShowHelp;
  // Tells the user something once per kind ("print", "pictures").
  std::function<void(const std::string& utf8)> Notice;
  // Connect(): signs the services in when they are not yet; answers 0 when
  // they are.
  std::function<int()> Connect;
  // The help folder (deploy/help).
  std::string HelpFolder;
};

class THostApplication : public TDispatchObject {
 public:
  explicit THostApplication(THostApplicationContext context);

  int ExecWork(const Variant& target, const Variant& param, const Variant& options, int mode, Variant& output);
  void CallHelp(const Variant& args);

 protected:
  ~THostApplication() override;

 private:
  void NoticeOnce(const std::string& kind, const std::string& text);

  THostApplicationContext FContext;
  bool FPrintNoticeGiven = false;
  bool FPictureNoticeGiven = false;
};

// The help page of (prefix, topic) below folder: folder/prefix/topic.html
// when both are plain names (letters, digits, "_" and "-") and the file
// exists, else "".
std::string HelpPagePath(const std::string& folder, const std::string& prefix, const std::string& topic);
