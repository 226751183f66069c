/*
 * Builds the work center's main window from three titled panes: the program menu on the left, and
 * the open-window list above the message centre on the right. Opening a program goes from the
 * menu's current item, whose code is kept in its item data, to the center. While the window lives,
 * the center's program list calls back into ShowRunning. The hidden receiver form hands each
 * copy-data text to ReceiveMessageCentreText, which appends it to the message pane. Closing
 * succeeds only when the program list's CloseAll answers true.
 */
#include "host/MainWindow.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "host/MessageCentre.h"
#include "host/ProgramList.h"
#include "host/WindowPlacement.h"
#include "host/WorkCenter.h"
#include "platform/sys/CodePages.h"

namespace {

// Puts body under a bold title label; body is reparented into the returned box, so the box owns it
// from then on.
QWidget* Titled(const QString& title, QWidget* body, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  // Indented past the menu bar's first item, so that no sliver of the
  // title shows beside its drop-down menu.
  layout->setContentsMargins(8, 4, 4, 4);
  layout->addWidget(new QLabel("<b>" + title + "</b>", box));
  body->setParent(box);
  layout->addWidget(body);
  return box;
}

// What a rights text lets the user do, for the menu's third column.
QString RightsSummary(const std::string& rights) {
  // The query label is always listed, and each other label joins only when its bit is set, in the
  // fixed order 1, 8, 2, 16; for example bits 9 (1 and 8) give 查询、新增、修改, while bit 4 adds nothing.
  int bits = HostRightsBits(rights);
  QStringList parts{QString::fromUtf8("查询")};
  if (bits & 1) parts << QString::fromUtf8("新增");
  if (bits & 8) parts << QString::fromUtf8("修改");
  if (bits & 2) parts << QString::fromUtf8("删除");
  if (bits & 16) parts << QString::fromUtf8("打印");
  return parts.join(QString::fromUtf8("、"));
}

}  // namespace

// The receiver form has no owner and is freed in the destructor; OnText hands it each received
// text, and the answer of ReceiveMessageCentreText is dropped here.
TMainWindow::TMainWindow(TWorkCenter& center)
    : FCenter(center), FReceiver(TForm::Create<QMR_Velmora_MainMenu>(nullptr)) {
  FReceiver->OnText = [this](const AnsiString& text) { ReceiveMessageCentreText(text); };
  setWindowTitle(QString::fromUtf8("Tessel Work Center"));
  resize(900, 560);
  auto* splitter = new QSplitter(this);
  FMenu = new QTreeWidget;
  FMenu->setHeaderLabels({QString::fromUtf8("作业代号"), QString::fromUtf8("作业名称"), QString::fromUtf8("权限")});
  FMenu->setRootIsDecorated(false);
  FMenu->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  splitter->addWidget(Titled(QString::fromUtf8("作业清单"), FMenu, splitter));
  auto* right = new QSplitter(Qt::Vertical, splitter);
  FWindows = new QListWidget;
  right->addWidget(Titled(QString::fromUtf8("已开启的视窗"), FWindows, right));
  FMessages = new QTextBrowser;
  // With link opening off, a click only emits anchorClicked, so the browser never navigates away
  // from the appended messages by itself.
  FMessages->setOpenLinks(false);
  FMessages->setOpenExternalLinks(false);
  right->addWidget(Titled(QString::fromUtf8("消息中心"), FMessages, right));
  splitter->addWidget(right);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  setCentralWidget(splitter);

  QMenu* file = menuBar()->addMenu(QString::fromUtf8("系统(&S)"));
  FOpenAction = file->addAction(QString::fromUtf8("开启作业(&O)"), this, [this] { OpenSelected(); });
  file->addSeparator();
  file->addAction(QString::fromUtf8("退出(&X)"), this, [this] { close(); });

  connect(FMenu, &QTreeWidget::itemActivated, this, [this] { OpenSelected(); });
  // Opening needs a program chosen in the menu.
  connect(FMenu, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { FOpenAction->setEnabled(current != nullptr); });
  connect(FMessages, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& url) { FCenter.OpenLink(url.toString(QUrl::FullyEncoded).toStdString()); });
  // The callback captures this, so the destructor clears it before the window goes away.
  center.Programs().OnChanged = [this] { ShowRunning(); };
  // A permanent widget: menus' and tool tips' status texts do not wipe it.
  FSession = new QLabel(QString::fromUtf8("用户 %1 · 公司 %2 · 数据库 %3")
                            .arg(QString::fromStdString(center.User()), QString::fromStdString(center.Company()),
                                 QString::fromStdString(center.Database())),
                        this);
  statusBar()->addPermanentWidget(FSession, 1);
  ShowPrograms();
  FitTitle(*this);
}

TMainWindow::~TMainWindow() {
  FCenter.Programs().OnChanged = nullptr;
  FReceiver->Free();
}

void TMainWindow::ShowPrograms() {
  FMenu->clear();
  for (const TUserProgram& program : FCenter.UserPrograms()) {
    auto* item = new QTreeWidgetItem(FMenu, {QString::fromStdString(program.Code), QString::fromStdString(program.Caption),
                                             RightsSummary(program.Rights)});
    // The code is kept in the item data of column 0, and OpenSelected reads it back from there
    // rather than from the displayed text.
    item->setData(0, Qt::UserRole, QString::fromStdString(program.Code));
  }
  if (FMenu->topLevelItemCount() > 0) FMenu->setCurrentItem(FMenu->topLevelItem(0));
  // An empty menu leaves no current item, so opening stays disabled.
  FOpenAction->setEnabled(FMenu->currentItem() != nullptr);
}

void TMainWindow::ShowRunning() {
  // Rebuilt whole from the running list each time that list reports a change.
  FWindows->clear();
  for (const auto& program : FCenter.Programs().Running())
    FWindows->addItem(QString::fromStdString(program->Code + "  " + program->Caption));
}

void TMainWindow::OpenSelected() {
  QTreeWidgetItem* item = FMenu->currentItem();
  if (!item) return;
  FCenter.OpenProgram(item->data(0, Qt::UserRole).toString().toStdString());
}

bool TMainWindow::ReceiveMessageCentreText(const std::string& text) {
  const std::string prefix = "QLNK:";
  size_t separator = text.find("$$");
  if (text.compare(0, prefix.size(), prefix) != 0 || separator == std::string::npos) return false;
  // For "QLNK:AMLM01$$<a ...>" the prefix is 5 bytes and the first "$$" sits at 11, so the name is
  // the 6 bytes from 5 and the body starts at 13; only the name is HTML-escaped, while the body
  // stays markup.
  QString name = QString::fromStdU16String(AnsiToWide(text.substr(prefix.size(), separator - prefix.size()))).toHtmlEscaped();
  QString body = QString::fromStdU16String(AnsiToWide(text.substr(separator + 2)));
  // The fragment is shown as rich text; links act only through the
  // anchorClicked handler, which opens "qlnk://" links and nothing else.
  FMessages->append("<p><b>" + name + "</b></p>" + body);
  return true;
}

void TMainWindow::closeEvent(QCloseEvent* event) {
  // A false answer from CloseAll ignores the close event, so the window stays open.
  if (FCenter.Programs().CloseAll()) {
    event->accept();
  } else {
    event->ignore();
  }
}
