/*
 * Routes message boxes, the file choice and the opening of a file through one replaceable object.
 * The show_ functions settle details such as title and button, then call message on whatever
 * current returns at that moment; install changes that choice for later calls. The standard boxes
 * and file choice run modally, so a caller waits until the user has answered.
 */
#include "dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace morvanta {

namespace {

Dialogs standard_dialogs;
Dialogs *installed = nullptr;

}  // namespace

QMessageBox::StandardButton Dialogs::message(QWidget *parent, QMessageBox::Icon icon,
                                             const QString &title, const QString &text,
                                             QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, title, text, buttons, parent);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString Dialogs::open_file(QWidget *parent, const FileChoice &choice) {
  QFileDialog dialog(parent, choice.caption, choice.directory, choice.filter);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(choice.default_suffix);
  if (!choice.selected_file.isEmpty()) dialog.selectFile(choice.selected_file);
  // A cancelled dialog and an accepted one without a file both give an empty text, so callers need
  // to test just that.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

bool Dialogs::open_in_editor(const QString &path) {
  // A file URL, never a command line: the name cannot start anything but an editor.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

Dialogs &Dialogs::current() {
  return installed != nullptr ? *installed : standard_dialogs;
}

void Dialogs::install(Dialogs *dialogs) {
  // Only the pointer is kept, so the replacement must stay alive until another install call takes
  // it out.
  installed = dialogs;
}

void show_error_cancel(QWidget *parent, const QString &text) {
  Dialogs::current().message(parent, QMessageBox::Critical, QStringLiteral("Error"), text,
                             QMessageBox::Cancel);
}

void show_error_ok(QWidget *parent, const QString &text) {
  Dialogs::current().message(parent, QMessageBox::Critical, QStringLiteral("Error"), text,
                             QMessageBox::Ok);
}

void show_warning_ok(QWidget *parent, const QString &text) {
  Dialogs::current().message(parent, QMessageBox::Warning, QStringLiteral("Warning"), text,
                             QMessageBox::Ok);
}

void show_box(QWidget *parent, const QString &title, const QString &text, QMessageBox::Icon icon) {
  Dialogs::current().message(parent, icon, title, text, QMessageBox::Ok);
}

void show_conversion_error(QWidget *parent, const QString &text, const char *kind) {
  // Both places are filled in one arg call: with two chained calls, a typed text containing %2
  // would itself be replaced by the kind.
  show_box(parent, QStringLiteral("Morvanta"),
           QStringLiteral("'%1' is not a valid %2 value").arg(text, QLatin1String(kind)),
           QMessageBox::Critical);
}

}  // namespace morvanta
