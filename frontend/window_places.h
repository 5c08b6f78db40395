// Where the program's further windows appear on the screen: where the user last
// left them (kept in "Morvanta.ini"), or else beside the windows already shown,
// so that none covers the main window's controls.
#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class QWidget;

namespace morvanta {

class WindowPlaces : public QObject {
  Q_OBJECT

 public:
  // settings_file: the "Morvanta.ini" the places are kept in; main_window: the
  // window the others are placed around.
  WindowPlaces(const QString &settings_file, QWidget *main_window);

  // Places window at its first showing and keeps its place whenever it hides.
  // Windows placed earlier are kept clear of the ones placed later.
  void manage(QWidget *window);
  // Keeps the places of every managed window that is on the screen now.
  void remember_all() const;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void place(QWidget *window);
  void remember(const QWidget *window) const;

  QString settings_file_;
  QWidget *main_window_;
  QList<QWidget *> windows_;
  QSet<const QWidget *> placed_;
};

}  // namespace morvanta
