// Every modal box, file choice and editor start of the program goes through the
// installed Dialogs object, so that tests can answer them without a person.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace morvanta {

struct FileChoice {
  QString caption;
  QString directory;
  QString filter;  // Qt form: "Batch File (*.bat);;all files (*)"
  QString default_suffix;
  QString selected_file;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  virtual QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon,
                                              const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons);
  // The chosen file, or an empty text when the user cancels.
  virtual QString open_file(QWidget *parent, const FileChoice &choice);
  // Opens a text file in the desktop's editor; false when nothing could be started.
  virtual bool open_in_editor(const QString &path);

  static Dialogs &current();
  // Installs a replacement (not owned); nullptr restores the standard dialogs.
  static void install(Dialogs *dialogs);
};

// The kinds of message the windows show.
void show_error_cancel(QWidget *parent, const QString &text);  // error dialog, Cancel button
void show_error_ok(QWidget *parent, const QString &text);      // error dialog, OK button
void show_warning_ok(QWidget *parent, const QString &text);    // warning dialog, OK button
void show_box(QWidget *parent, const QString &title, const QString &text,
              QMessageBox::Icon icon);  // titled box, OK button
// A field that does not hold what a handler needs: the conversion error.
void show_conversion_error(QWidget *parent, const QString &text, const char *kind);

}  // namespace morvanta
