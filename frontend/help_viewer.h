// The program's help: a bundled HTML page shown in a browser window, with one
// anchor per help topic and window context.
#pragma once

#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace morvanta {

inline constexpr int kHelpContents = 100;
inline constexpr int kHelpMainWindow = 4;
inline constexpr int kHelpLoadData = 12;
inline constexpr int kHelpIntControl = 13;
inline constexpr int kHelpSimSpecial = 14;
inline constexpr int kHelpPlots = 15;

// The address of a topic in the bundled help.
QUrl help_url(int context);

class THelpViewer : public QWidget {
  Q_OBJECT

 public:
  explicit THelpViewer(QWidget *parent = nullptr);
  void show_topic(int context);
  QTextBrowser *browser() const { return browser_; }

 private:
  QTextBrowser *browser_;
};

// Opens the help window of the program that window belongs to at a topic.
THelpViewer *show_help(QWidget *window, int context);
// F1 in window opens its help context.
void install_help_key(QWidget *window, int context);

}  // namespace morvanta
