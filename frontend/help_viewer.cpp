/*
 * Shows the bundled HTML help in one reusable top-level window, placed at a fragment built from a
 * context number. The help shortcut calls show_help, which finds or creates the viewer under the
 * outermost parent and has it load the topic.
 */
#include "help_viewer.h"

#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace morvanta {

QUrl help_url(int context) {
  QUrl url(QStringLiteral("qrc:/help/morvanta_help.html"));
  // Context 12 becomes the fragment "context12", so the page needs an anchor of exactly that name.
  url.setFragment(QStringLiteral("context%1").arg(context));
  return url;
}

THelpViewer::THelpViewer(QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("HelpViewer"));
  setWindowTitle(QStringLiteral("Morvanta Help"));
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  browser_->setOpenExternalLinks(false);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  resize(640, 520);
}

void THelpViewer::show_topic(int context) {
  browser_->setSource(help_url(context));
  show();
  raise();
}

THelpViewer *show_help(QWidget *window, int context) {
  // One help window per program, owned by the outermost window.
  QWidget *root = window;
  while (root->parentWidget() != nullptr) root = root->parentWidget();
  // Closing the viewer only hides it, so it is found again by the object name its constructor set.
  auto *viewer = root->findChild<THelpViewer *>(QStringLiteral("HelpViewer"));
  if (viewer == nullptr) viewer = new THelpViewer(root);
  viewer->show_topic(context);
  return viewer;
}

void install_help_key(QWidget *window, int context) {
  auto *key = new QShortcut(QKeySequence::HelpContents, window);
  QObject::connect(key, &QShortcut::activated, window,
                   [window, context] { show_help(window, context); });
}

}  // namespace morvanta
