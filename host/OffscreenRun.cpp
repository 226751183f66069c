#include "host/OffscreenRun.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <set>

#include "host/DialogDriver.h"
#include "host/F2WindowService.h"
#include "host/HostLog.h"
#include "host/MainWindow.h"
#include "host/WorkCenter.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/MessageBoxes.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"

namespace {

// Every message box of the run: logged, answered OK, and counted as a
// failure (an unattended run has no one to read it).
class TFailingMessageBoxes : public TMessageBoxHandler {
 public:
  TFailingMessageBoxes(THostLog& log, std::vector<std::string>& failures) : FLog(log), FFailures(failures) {
    FPrevious = SetMessageBoxHandler(this);
  }
  ~TFailingMessageBoxes() override { SetMessageBoxHandler(FPrevious); }
  int Show(const AnsiString& text, const AnsiString& caption, unsigned) override {
    std::string line = "message box during the offscreen run: " + WideToUtf8(AnsiToWide(caption)) + ": " +
                       WideToUtf8(AnsiToWide(text));
    FLog.Write(line);
    FFailures.push_back(line);
    return mrOk;
  }

 private:
  THostLog& FLog;
  std::vector<std::string>& FFailures;
  TMessageBoxHandler* FPrevious;
};

class TScreenshots {
 public:
  TScreenshots(const std::string& folder, TOffscreenResult& result) : FFolder(folder), FResult(result) {
    QDir().mkpath(QString::fromStdString(folder));
  }
  void Take(QWidget* window, const std::string& name) {
    QApplication::processEvents();
    std::string path = FFolder + "/" + name;
    if (!window) {
      FResult.Failures.push_back("no window to take " + name + " of");
      return;
    }
    if (!window->isVisible()) window->show();
    window->raise();
    QApplication::processEvents();
    if (window->grab().save(QString::fromStdString(path), "PNG"))
      FResult.Screenshots.push_back(path);
    else
      FResult.Failures.push_back("cannot write " + path);
  }

 private:
  std::string FFolder;
  TOffscreenResult& FResult;
};

// The program's window: its form's, else the top-level window that appeared
// while it opened.
QWidget* ProgramWindow(TWorkCenter& center, const std::set<QWidget*>& before) {
  const auto& running = center.Programs().Running();
  if (running.empty()) return nullptr;
  if (TForm* form = running.back()->Form())
    if (form->Widget()) return form->Widget()->window();
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (!before.count(widget) && widget->isVisible()) return widget;
  return nullptr;
}

// Brings a page of the form's head pages ("pgHead") to the front as the
// user's click on its tab does, so the form reacts as to the user (the
// browse tab shows the list of documents, the first page the current
// document with its lines). A form without such a page stays as it is.
void ClickHeadTab(TForm* form, const char* pageName) {
  auto* pages = form ? dynamic_cast<TPageControl*>(form->FindComponent("pgHead")) : nullptr;
  if (!pages) return;
  TTabSheet* page = pageName ? dynamic_cast<TTabSheet*>(form->FindComponent(pageName))
                             : (pages->PageCount() > 0 ? pages->Pages(0) : nullptr);
  if (page && page->TabIndex() >= 0) pages->TabPressed(page->TabIndex());
}

// A lookup request as a program's F2 on a supplier field sends it.
Variant SupplierLookupRequest(TWorkCenter& center) {
  Variant request = VarArrayCreate({0, kLookupRequestSize - 1});
  request[0] = Variant("PURMA");
  request[1] = Variant("02");
  request[2] = VarArrayCreate({0, -1});
  request[3] = Variant(false);
  request[4] = Variant("");
  request[5] = Variant(center.Company());
  request[6] = Variant(center.Database());
  request[7] = Variant(0);
  request[8] = Variant(1);
  request[9] = Variant(false);
  request[10] = Variant(3);
  for (int i = 11; i <= 13; ++i) request[i] = Variant("");
  request[14] = Variant("N");
  request[15] = Variant(true);
  request[16] = Variant(true);
  request[17] = center.AppObject();
  request[18] = Variant(center.User());
  return request;
}

}  // namespace

bool IsNonBlankImage(const std::string& path) {
  QImage image(QString::fromStdString(path));
  if (image.isNull()) return false;
  QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (image.pixel(x, y) != first) return true;
  return false;
}

TOffscreenResult RunOffscreen(TWorkCenter& center, const TOffscreenOptions& options) {
  TOffscreenResult result;
  TFailingMessageBoxes boxes(center.Log(), result.Failures);
  TScreenshots shots(options.ScreenshotFolder, result);
  // A step that hangs ends the run instead of blocking it forever.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&result] {
    result.Failures.push_back("the offscreen run timed out");
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();
  });
  watchdog.start(options.TimeoutSeconds * 1000);

  std::string refusal = center.SignIn(options.User, options.Password, options.Company);
  if (!refusal.empty()) {
    result.Failures.push_back("sign-in refused: " + refusal);
    return result;
  }
  TMainWindow main(center);
  main.show();
  shots.Take(&main, "host_menu.png");

  std::set<QWidget*> before;
  for (QWidget* widget : QApplication::topLevelWidgets()) before.insert(widget);
  if (center.OpenProgram(options.Program) == 0) {
    QWidget* program = ProgramWindow(center, before);
    TForm* form = center.Programs().Running().back()->Form();
    std::string base = options.Program;
    for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The list of documents the opening query found, then the first of
    // them with its lines.
    ClickHeadTab(form, "tbsBrowse");
    shots.Take(program, base + "_browse.png");
    ClickHeadTab(form, nullptr);
    shots.Take(program, base + "_lines.png");
  }

  // The windows a program opens for its fields, each photographed and then
  // cancelled as a user would.
  TDialogDriver previous = SetDialogDriver([&shots](QDialog& dialog) {
    dialog.show();
    shots.Take(&dialog, dialog.windowTitle().startsWith(QString::fromUtf8("日期")) ? "calendar.png" : "lookup_purma.png");
    dialog.reject();
    return static_cast<int>(QDialog::Rejected);
  });
  Variant request = SupplierLookupRequest(center);
  center.F2Window().Invoke("F2GetData", Variant::ByRef(request));
  center.F2Window().Invoke("ShowInputDay", VarArrayOf({Variant(false), Variant(""), Variant(center.Database())}));
  SetDialogDriver(previous);

  if (!center.Programs().CloseAll()) result.Failures.push_back("a program refused to close");
  main.hide();
  watchdog.stop();
  for (const std::string& path : result.Screenshots)
    if (!IsNonBlankImage(path)) result.Failures.push_back(path + " is blank");
  result.Succeeded = result.Failures.empty();
  return result;
}
