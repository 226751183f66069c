// The work center's main window: the program menu (the programs the user may
// run), the list of open program windows, and the message centre, which
// shows texts programs send ("QLNK:" + program name + "$$" + HTML) to its
// receiving window and opens their "qlnk://" links. Closing it asks every open program to close first.
#pragma once

#include <QMainWindow>

class QAction;
class QLabel;
class QListWidget;
class QMR_Velmora_MainMenu;
class QTextBrowser;
class QTreeWidget;
class TWorkCenter;

class TMainWindow : public QMainWindow {
 public:
  explicit TMainWindow(TWorkCenter& center);
  ~TMainWindow() override;

  // Fills the program menu from the user's programs.
  void ShowPrograms();
  // Refreshes the list of open windows.
  void ShowRunning();
  // Takes a message-centre text (bytes in the system code page, as the
  // program's copy-data message carries it); answers false when it is not
  // one.
  bool ReceiveMessageCentreText(const std::string& text);
  QTreeWidget* ProgramMenu() const { return FMenu; }
  QListWidget* WindowList() const { return FWindows; }
  QTextBrowser* MessageCentre() const { return FMessages; }
  // The signed-in user, company and database, always shown in the status bar.
  QLabel* SessionText() const { return FSession; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void OpenSelected();

  TWorkCenter& FCenter;
  QMR_Velmora_MainMenu* FReceiver;
  QTreeWidget* FMenu;
  QListWidget* FWindows;
  QTextBrowser* FMessages;
  QLabel* FSession;
  QAction* FOpenAction;
};
