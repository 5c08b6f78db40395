// Helpers of the desktop program's tests: a scratch program folder holding an
// engine library, dialogs answered without a person, and access to controls by
// their names.
#pragma once

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <deque>
#include <functional>
#include <vector>

#include "dialogs.h"
#include "engine_library.h"

namespace morvanta_test {

// Names of the fake engine's answer variables that tests set.
inline const char *const kFakeVariables[] = {
    "FAKE_TAVRIN_Init",           "FAKE_TAVRIN_Sim",          "FAKE_TAVRIN_SimFailAt",
    "FAKE_TAVRIN_SimTicks",       "FAKE_TAVRIN_FindLot",      "FAKE_TAVRIN_LoadLot",
    "FAKE_TAVRIN_LoadRunSheet",   "FAKE_TAVRIN_MachineCount", "FAKE_TAVRIN_GetToolsetCount",
    "FAKE_TAVRIN_InitBox",        "FAKE_TAVRIN_GetWip",       "FAKE_TAVRIN_StatusWip",
    "FAKE_TAVRIN_GetOutWafCount", "FAKE_TAVRIN_GetLastUse",   "FAKE_TAVRIN_GetFinalOutput"};

// A program folder in a fresh temporary directory, which is also the working
// directory while the object lives: the engine library (a link to the given
// file) as libtavrin.so, and the IN and OUT folders. An IN of its own holds an
// empty lot start file of the default command line.
class ProgramFolder {
 public:
  // input_folder: a model folder that becomes IN (as a link); an empty IN otherwise.
  explicit ProgramFolder(const QString &engine_library = QString(),
                         const QString &input_folder = QString()) {
    previous_ = QDir::currentPath();
    QDir root(dir_.path());
    if (input_folder.isEmpty()) {
      root.mkdir(QStringLiteral("IN"));
      QFile start_file(root.filePath(QStringLiteral("IN/lot_sequence.strt")));
      start_file.open(QIODevice::WriteOnly);
    } else {
      QFile::link(input_folder, root.filePath(QStringLiteral("IN")));
    }
    root.mkdir(QStringLiteral("OUT"));
    if (!engine_library.isEmpty()) {
      QFile::link(engine_library, root.filePath(QStringLiteral("libtavrin.so")));
    }
    QDir::setCurrent(dir_.path());
    for (const char *name : kFakeVariables) unsetenv(name);
  }
  ~ProgramFolder() {
    QDir::setCurrent(previous_);
    for (const char *name : kFakeVariables) unsetenv(name);
  }
  ProgramFolder(const ProgramFolder &) = delete;
  ProgramFolder &operator=(const ProgramFolder &) = delete;

  QString path() const { return dir_.path(); }
  QString file(const QString &name) const { return QDir(dir_.path()).filePath(name); }

  // The calls the fake engine recorded, one per line.
  QStringList fake_calls() const {
    QFile log(file(QStringLiteral("fake_tavrin.log")));
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  // The recorded calls that begin with prefix.
  QStringList fake_calls(const QString &prefix) const {
    QStringList matching;
    for (const QString &call : fake_calls()) {
      if (call.startsWith(prefix)) matching << call;
    }
    return matching;
  }
  void clear_fake_calls() const { QFile::remove(file(QStringLiteral("fake_tavrin.log"))); }

 private:
  QTemporaryDir dir_;
  QString previous_;
};

// Answers every box and file choice of the program and records them.
class RecordingDialogs : public morvanta::Dialogs {
 public:
  struct Box {
    QMessageBox::Icon icon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
  };

  RecordingDialogs() { morvanta::Dialogs::install(this); }
  ~RecordingDialogs() override { morvanta::Dialogs::install(nullptr); }
  RecordingDialogs(const RecordingDialogs &) = delete;
  RecordingDialogs &operator=(const RecordingDialogs &) = delete;

  QMessageBox::StandardButton message(QWidget * /*parent*/, QMessageBox::Icon icon,
                                      const QString &title, const QString &text,
                                      QMessageBox::StandardButtons buttons) override {
    boxes.push_back({icon, title, text, buttons});
    return box_answer;
  }
  QString open_file(QWidget * /*parent*/, const morvanta::FileChoice &choice) override {
    file_choices.push_back(choice);
    if (chosen_files.empty()) return {};
    const QString file = chosen_files.front();
    chosen_files.pop_front();
    return file;
  }
  bool open_in_editor(const QString &path) override {
    edited_files << path;
    return editor_registered;
  }

  QStringList texts() const {
    QStringList all;
    for (const Box &box : boxes) all << box.text;
    return all;
  }

  std::vector<Box> boxes;
  QMessageBox::StandardButton box_answer = QMessageBox::Ok;
  std::vector<morvanta::FileChoice> file_choices;
  std::deque<QString> chosen_files;
  QStringList edited_files;
  bool editor_registered = true;
};

// Records what the engine sends through the binding.
struct RecordingListener : tavrin::host::EngineListener {
  void on_status_text(const char *text) override { events << QStringLiteral("3024 ") + text; }
  void on_lot_text(const char *text) override { events << QStringLiteral("3025 ") + text; }
  void on_idle_tick() override {
    events << QStringLiteral("3026");
    if (on_tick) on_tick();
  }
  int on_message_box(const char *title, const char *text, int style) override {
    events << QStringLiteral("box %1|%2|%3")
                  .arg(QString::fromUtf8(title), QString::fromUtf8(text))
                  .arg(style);
    return box_answer;
  }
  QStringList events;
  std::function<void()> on_tick;
  int box_answer = TAVRIN_IDOK;
};

template <typename T = QWidget>
T *control(const QWidget *window, const char *name) {
  return window->findChild<T *>(QLatin1String(name));
}

inline QLineEdit *edit(const QWidget *window, const char *name) {
  return control<QLineEdit>(window, name);
}

// Clicks a button as a user would: a disabled button does nothing.
inline void click(const QWidget *window, const char *name) {
  auto *button = control<QPushButton>(window, name);
  QVERIFY2(button != nullptr, name);
  button->click();
}

// The control's own enabled state (a control inside a disabled group keeps its own).
inline bool enabled(const QWidget *window, const char *name) {
  const QWidget *widget = control(window, name);
  return widget != nullptr && !widget->testAttribute(Qt::WA_ForceDisabled);
}

// Drops the offscreen platform's notices about window features it lacks.
inline void quiet_offscreen_notices() {
  static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
  qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (text.startsWith(QLatin1String("This plugin does not support"))) return;
        if (previous != nullptr) previous(type, context, text);
      });
}

}  // namespace morvanta_test
