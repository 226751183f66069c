/*
 * Builds the help dialog: a text browser shows the named HTML file when it opens, else a generated
 * page naming prefix and topic, and the close button rejects the dialog.
 */
#include "host/HelpWindow.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

THelpWindow::THelpWindow(QWidget* owner, const std::string& file, const std::string& prefix, const std::string& topic)
    : THostPopup(owner) {
  setWindowTitle(QString::fromUtf8("说明 - %1 %2").arg(QString::fromStdString(prefix), QString::fromStdString(topic)));
  resize(600, 480);
  auto* layout = new QVBoxLayout(this);
  FPage = new QTextBrowser(this);
  QFile html(QString::fromStdString(file));
  // The file is read as UTF-8; in the fallback page, prefix and topic are HTML-escaped so their
  // characters show as text.
  if (!file.empty() && html.open(QIODevice::ReadOnly))
    FPage->setHtml(QString::fromUtf8(html.readAll()));
  else
    FPage->setHtml(QString::fromUtf8("<h3>说明主题 %1 / %2</h3><p>此主题尚无说明页。</p>")
                       .arg(QString::fromStdString(prefix).toHtmlEscaped(), QString::fromStdString(topic).toHtmlEscaped()));
  layout->addWidget(FPage);
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* close = new QPushButton(QString::fromUtf8("关闭"), this);
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  row->addWidget(close);
  layout->addLayout(row);
}
