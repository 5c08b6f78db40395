/*
 * Runs the main window and drives one engine run at a time from it. Initialize loads and checks
 * the engine library, Simulate advances it by the interval typed in, and Reset undoes the run,
 * unloads the library and saves the settings. While a call computes, the engine calls back into
 * the on_... methods, which update the display and process events, so buttons can be pressed in
 * the middle of a call; engine_.busy() then holds back Simulate, Reset and the end of the program.
 * Control states change through apply_control_states, and the menu follows through
 * sync_menu_actions.
 */
#include "main_window.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "about_box.h"
#include "control_states.h"
#include "dialogs.h"
#include "engine_options.h"
#include "form_helpers.h"
#include "help_viewer.h"
#include "int_control.h"
#include "load_data.h"
#include "number_text.h"
#include "output_location.h"
#include "plot_buf_time.h"
#include "plot_buff.h"
#include "plot_wip.h"
#include "sim_chunks.h"
#include "sim_special.h"
#include "status_line.h"
#include "window_places.h"

namespace morvanta {

using tavrin::host::parse_int;
using tavrin::host::parse_status_line;

namespace {

constexpr int kMaxToolsets = 256;
// The engine's name for "no lot start file", and how much of the joined lot
// start path it keeps.
constexpr const char *kNoLotStartFile = "singlelot";
constexpr int kMaxLotStartPath = 150;
const char *const kResetText = "Reset";

// Paths are built by plain joining, as in program_dir_ + "IN", so the separator has to be there:
// "/opt/fab" becomes "/opt/fab/", and "/opt/fab/" stays as it is.
QString with_trailing_separator(const QString &directory) {
  return directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/');
}

// A value of the settings file as text. A value that QSettings would read as a
// list (an unquoted comma) is put back together.
QString settings_text(const QSettings &settings, const QString &key) {
  // An unquoted entry -t 100,200 arrives as the list "-t 100" and "200" and leaves as "-t
  // 100,200". A missing key gives an empty string.
  const QVariant value = settings.value(key);
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
  return value.toString();
}

// Shows text in a message list and keeps it as the list's newest item.
void show_in_list(QComboBox *list, const QString &text) {
  list->addItem(text);
  // Adding the first item would select it; the shown text is set afterwards.
  list->setEditText(text);
}

// Builds a drop-down whose line can show any text, even one that is no item. It has to be editable
// for setEditText to work, while the read-only line edit keeps the user from typing. Reset relies
// on this to show a text that differs from the item it adds.
QComboBox *make_message_list(const char *name, const QString &hint) {
  auto *list = new QComboBox;
  list->setObjectName(QLatin1String(name));
  list->setEditable(true);
  list->lineEdit()->setReadOnly(true);
  list->setInsertPolicy(QComboBox::NoInsert);
  list->setToolTip(hint);
  // The width follows the 40 characters set below instead of the longest item, so a long engine
  // text cannot stretch the window.
  list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  list->setMinimumContentsLength(40);
  // Engine texts are often longer than the line: the shown one in full as a
  // tooltip, and every one in full, wrapped, in the drop-down.
  QObject::connect(list->lineEdit(), &QLineEdit::textChanged, list->lineEdit(),
                   [edit = list->lineEdit()](const QString &text) { edit->setToolTip(text); });
  auto *view = new QListView(list);
  view->setWordWrap(true);
  view->setTextElideMode(Qt::ElideNone);
  view->setResizeMode(QListView::Adjust);
  list->setView(view);
  return list;
}

}  // namespace

// The order of the steps matters: read_settings fills edits that build_controls makes, and the
// child windows must exist before places_ manages them. The engine object gets a reference to this
// form for its callbacks.
TForm1::TForm1(const QString &program_dir, QWidget *parent)
    : QMainWindow(parent), program_dir_(with_trailing_separator(program_dir)), engine_(*this) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Tavrin Interactive"));
  // There are two ways out. quit() leaves the event loop normally, while _exit stops the process
  // at once, without destructors or exit handlers, and so works even with engine code still on the
  // stack.
  program_end_.request = [] { QCoreApplication::quit(); };
  program_end_.terminate = [] { ::_exit(-1); };
  build_controls();
  build_menu();

  // Each program start begins a fresh console log in the working directory.
  QFile::remove(QStringLiteral("console.log"));
  read_settings();

  about_box_ = new TAboutBox(this);
  load_data_ = new TLoadData(*this);
  sim_spec_ = new TSimSpec(*this);
  int_control_ = new TInt_control(*this);
  buf_plot_ = new TBufPlot(this);
  wip_plot_ = new TWipPlot(this);
  // The plot gets a function instead of a number, because toolset_count_ is only set by
  // Initialize.
  buf_time_plot_ = new TBufTimePlot([this] { return toolset_count_; }, this);
  places_ = new WindowPlaces(program_dir_ + QLatin1String(kSettingsFileName), this);
  for (QWidget *window : std::initializer_list<QWidget *>{int_control_, sim_spec_, buf_plot_,
                                                          wip_plot_, buf_time_plot_}) {
    places_->manage(window);
  }

  // Qt closes every window when the program is asked to end; while the engine
  // computes, the request waits here so that the windows stay until it is done.
  pending_end_ = new QTimer(this);
  pending_end_->setObjectName(QStringLiteral("PendingEnd"));
  pending_end_->setInterval(50);
  connect(pending_end_, &QTimer::timeout, this, [this] {
    if (engine_.busy()) return;
    pending_end_->stop();
    program_end_.request();
  });

  end_watchdog_ = new QTimer(this);
  end_watchdog_->setObjectName(QStringLiteral("EndWatchdog"));
  end_watchdog_->setSingleShot(true);
  // The timeout is delivered only while events are processed; during an engine call on_idle_tick
  // does that.
  connect(end_watchdog_, &QTimer::timeout, this, [this] { program_end_.terminate(); });
  install_help_key(this, kHelpMainWindow);
}

// The engine call is skipped after a Reset, which has already undone the run and cleared
// initialised_, and also while another engine call is still active.
TForm1::~TForm1() {
  // A run still open at program end is closed by the engine before it is unloaded.
  if (initialised_ && !engine_.busy()) engine_.undo_init();
}

// Creates the widgets, lays them out in one grid of five columns and connects the buttons to their
// slots. Widgets that other methods use are members; the rest are locals that the window owns
// through its layouts. The object names matter to the code too: sync_menu_actions finds the batch
// button by its name.
void TForm1::build_controls() {
  auto *central = new QWidget(this);
  auto *grid = new QGridLayout(central);

  BatchEdit = make_edit("BatchEdit", QLatin1String(kDefaultBatchFile));
  auto *nbutton = make_button("nbutton", QStringLiteral("n"), QStringLiteral("New batch file"));
  auto *pbutton = make_button("pbutton", QStringLiteral("p"), QStringLiteral("Preset batch file"));
  auto *rbutton = make_button("rbutton", QStringLiteral("r"), QStringLiteral("Recent batch file"));
  auto *EditButton = make_button("EditButton", QStringLiteral("Edit"));
  grid->addWidget(new QLabel(QStringLiteral("Batch file")), 0, 0);
  grid->addWidget(BatchEdit, 0, 1, 1, 3);
  grid->setColumnStretch(1, 1);
  auto *batch_buttons = new QHBoxLayout;
  for (QPushButton *button : {nbutton, pbutton, rbutton, EditButton}) {
    batch_buttons->addWidget(button);
  }
  grid->addLayout(batch_buttons, 0, 4);

  Edit1 = make_edit("Edit1", QLatin1String(kDefaultCommandLine));
  auto *cnbutton = make_button("cnbutton", QStringLiteral("n"),
                               QStringLiteral("Load command line from current batch file"));
  connect(cnbutton, &QPushButton::clicked, this, &TForm1::cnbuttonClick);
  auto *pcbutton =
      make_button("pcbutton", QStringLiteral("p"), QStringLiteral("Preset command line"));
  auto *rcbutton =
      make_button("rcbutton", QStringLiteral("r"), QStringLiteral("Recent command line"));
  grid->addWidget(new QLabel(QStringLiteral("Command line")), 1, 0);
  grid->addWidget(Edit1, 1, 1, 1, 3);
  auto *line_buttons = new QHBoxLayout;
  for (QPushButton *button : {cnbutton, pcbutton, rcbutton}) line_buttons->addWidget(button);
  for (QPushButton *button : {nbutton, pbutton, rbutton, cnbutton, pcbutton, rcbutton}) {
    button->setMaximumWidth(32);
  }
  grid->addLayout(line_buttons, 1, 4);

  Edit2 = make_edit("Edit2", QStringLiteral("50000"));
  ElTimeEdit = make_edit("ElTimeEdit", QStringLiteral("0"));
  ElTimeEdit->setReadOnly(true);
  TotSimTimeEdit = make_edit("TotSimTimeEdit", QStringLiteral("0"));
  TotSimTimeEdit->setReadOnly(true);
  auto *times = new QGridLayout;
  add_field_row(times, 0, QStringLiteral("Simulation interval"), Edit2);
  times->addWidget(new QLabel(QStringLiteral("Elapsed time")), 0, 2);
  times->addWidget(ElTimeEdit, 0, 3);
  times->addWidget(new QLabel(QStringLiteral("Total sim. time")), 0, 4);
  times->addWidget(TotSimTimeEdit, 0, 5);
  grid->addLayout(times, 2, 0, 1, 5);

  ComboBox2 = make_message_list("ComboBox2", QStringLiteral("Lots ready"));
  ComboBox1 = make_message_list("ComboBox1", QStringLiteral("Simulation status output"));
  grid->addWidget(ComboBox2, 3, 0, 1, 5);
  grid->addWidget(ComboBox1, 4, 0, 1, 5);

  auto *batch_group = new QGroupBox(QStringLiteral("Batch simulation"));
  auto *batch_layout = new QHBoxLayout(batch_group);
  auto *BatchButton = make_button("BatchButton", QStringLiteral("Run Batch"));
  connect(BatchButton, &QPushButton::clicked, this, &TForm1::BatchButtonClick);
  BatchJobDisp = make_edit("BatchJobDisp", QString());
  BatchJobDisp->setReadOnly(true);
  batch_layout->addWidget(BatchButton);
  batch_layout->addWidget(new QLabel(QStringLiteral("Job No.")));
  batch_layout->addWidget(BatchJobDisp);

  auto *remote_group = new QGroupBox(QStringLiteral("Remote"));
  Remote_c = new QCheckBox(QStringLiteral("Remote"));
  Remote_c->setObjectName(QStringLiteral("Remote_c"));
  Remote_c->setToolTip(QStringLiteral("Suppress message boxes from Tavrin Interactive"));
  (new QVBoxLayout(remote_group))->addWidget(Remote_c);

  auto *monitor_group = new QGroupBox(QStringLiteral("Monitor"));
  CheckPlot = new QCheckBox(QStringLiteral("Monitor"));
  CheckPlot->setObjectName(QStringLiteral("CheckPlot"));
  CheckPlot->setToolTip(QStringLiteral("Plot lots in buffer during simulation"));
  (new QVBoxLayout(monitor_group))->addWidget(CheckPlot);

  auto *groups = new QHBoxLayout;
  groups->addWidget(batch_group, 2);
  groups->addWidget(remote_group, 1);
  groups->addWidget(monitor_group, 1);
  grid->addLayout(groups, 5, 0, 1, 5);

  InitButton = make_button("InitButton", QStringLiteral("Initialize"));
  SimuButton = make_button("SimuButton", QStringLiteral("Simulate"));
  auto *InitDataButton = make_button("InitDataButton", QStringLiteral("Load lots"));
  auto *SimSpecButton = make_button("SimSpecButton", QStringLiteral("Sim Special"));
  auto *FabStatusButton = make_button("FabStatusButton", QStringLiteral("Fab status"));
  auto *LotStatusButton = make_button("LotStatusButton", QStringLiteral("Lot status"));
  auto *ResetButton = make_button("ResetButton", QStringLiteral("Reset"),
                                  QStringLiteral("Reset simulator, data get lost"));
  FinalButton = make_button("FinalButton", QStringLiteral("Final Output"));
  auto *EndButton =
      make_button("EndButton", QStringLiteral("End"), QStringLiteral("Kill Tavrin immediately!"));
  TermButton = make_button("TermButton", QStringLiteral("Close"),
                           QStringLiteral("Close Tavrin after current simulation run is finished"));
  for (QPushButton *button : {SimuButton, InitDataButton, SimSpecButton, FabStatusButton,
                              LotStatusButton, ResetButton, FinalButton}) {
    button->setEnabled(false);
  }
  auto *run_buttons = new QGridLayout;
  QPushButton *const order[] = {InitButton,      SimuButton,      InitDataButton, SimSpecButton,
                                FabStatusButton, LotStatusButton, ResetButton,    FinalButton,
                                EndButton,       TermButton};
  // Fills two rows of five: SimuButton with i = 1 lands in row 0, column 1, and FinalButton with i
  // = 7 in row 1, column 2.
  for (int i = 0; i < 10; ++i) run_buttons->addWidget(order[i], i / 5, i % 5);
  grid->addLayout(run_buttons, 6, 0, 1, 5);

  ProgressBar1 = new QProgressBar;
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  grid->addWidget(ProgressBar1, 7, 0, 1, 5);
  setCentralWidget(central);

  auto *bar = new QStatusBar;
  bar->setObjectName(QStringLiteral("StatusBar1"));
  const int widths[] = {70, 70, 50};
  for (int i = 0; i < 3; ++i) {
    status_panels_[i] = new QLabel;
    status_panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    status_panels_[i]->setMinimumWidth(widths[i]);
    bar->addWidget(status_panels_[i]);
  }
  // What the last command did, in a panel of its own beside status and WIP.
  status_message_ = new QLabel;
  status_message_->setObjectName(QStringLiteral("StatusMessage"));
  status_message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  bar->addWidget(status_message_, 1);
  setStatusBar(bar);

  connect(nbutton, &QPushButton::clicked, this, &TForm1::nbuttonClick);
  connect(pbutton, &QPushButton::clicked, this, &TForm1::pbuttonClick);
  connect(rbutton, &QPushButton::clicked, this, &TForm1::rbuttonClick);
  connect(EditButton, &QPushButton::clicked, this, &TForm1::EditButtonClick);
  connect(pcbutton, &QPushButton::clicked, this, &TForm1::pcbuttonClick);
  connect(rcbutton, &QPushButton::clicked, this, &TForm1::rcbuttonClick);
  connect(InitButton, &QPushButton::clicked, this, &TForm1::InitButtonClick);
  connect(SimuButton, &QPushButton::clicked, this, &TForm1::SimuButtonClick);
  connect(InitDataButton, &QPushButton::clicked, this, &TForm1::InitDataButtonClick);
  connect(SimSpecButton, &QPushButton::clicked, this, &TForm1::SimSpecButtonClick);
  connect(FabStatusButton, &QPushButton::clicked, this, &TForm1::FabStatusButtonClick);
  connect(LotStatusButton, &QPushButton::clicked, this, &TForm1::LotStatusButtonClick);
  connect(ResetButton, &QPushButton::clicked, this, &TForm1::ResetButtonClick1);
  connect(FinalButton, &QPushButton::clicked, this, &TForm1::FinalClick);
  connect(EndButton, &QPushButton::clicked, this, &TForm1::EndButtonClick);
  connect(TermButton, &QPushButton::clicked, this, &TForm1::TermButtonClick);
}

// Entries that have a matching button call the same slot, so the checks inside the slot cover both
// ways in. Run Batch and Initialize are kept as members because sync_menu_actions switches them
// later.
void TForm1::build_menu() {
  auto *bar = new QMenuBar;
  bar->setObjectName(QStringLiteral("MainMenu1"));
  auto *tavrin = bar->addMenu(QStringLiteral("Tavrin"));
  tavrin->setObjectName(QStringLiteral("Tavrin1"));
  run_batch_action_ = tavrin->addAction(QStringLiteral("Run Batch"));
  run_batch_action_->setObjectName(QStringLiteral("RunBatch1"));
  connect(run_batch_action_, &QAction::triggered, this, &TForm1::BatchButtonClick);
  initialize_action_ = tavrin->addAction(QStringLiteral("Initialize"));
  initialize_action_->setObjectName(QStringLiteral("Initialize1"));
  connect(initialize_action_, &QAction::triggered, this, &TForm1::InitButtonClick);
  auto *end = tavrin->addAction(QStringLiteral("End"));
  end->setObjectName(QStringLiteral("End1"));
  connect(end, &QAction::triggered, this, &TForm1::End1Click);
  auto *about = bar->addAction(QStringLiteral("About"));
  about->setObjectName(QStringLiteral("About1"));
  connect(about, &QAction::triggered, this, &TForm1::About1Click);
  auto *help = bar->addAction(QStringLiteral("Help"));
  help->setObjectName(QStringLiteral("Help1"));
  connect(help, &QAction::triggered, this, &TForm1::Help1Click);
  setMenuBar(bar);
}

// Fills the edits from the settings file. A missing or empty entry falls back to the default text,
// so a first start does not show blank fields.
void TForm1::read_settings() {
  QSettings ini(program_dir_ + QLatin1String(kSettingsFileName), QSettings::IniFormat);
  const QString batch_file = settings_text(ini, QStringLiteral("BatchFile/File"));
  BatchEdit->setText(batch_file.isEmpty() ? QLatin1String(kDefaultBatchFile) : batch_file);
  const QString command_line = settings_text(ini, QStringLiteral("CommandLine/Line"));
  Edit1->setText(command_line.isEmpty() ? QLatin1String(kDefaultCommandLine) : command_line);
  for (int i = 0; i < 3; ++i) {
    const QString key = QStringLiteral("PlotBufOcc/Pl%1").arg(i + 1);
    // The keys Pl1 to Pl3 go to indexes 0 to 2; a missing entry or one that is no integer gives
    // -1.
    plotted_buffers_[i] = parse_int(settings_text(ini, key).toStdString()).value_or(-1);
  }
}

// Saves the two edits under the keys that read_settings and the Recent buttons read. sync() writes
// the file at once, so a later hard end through _exit does not lose the values.
void TForm1::write_settings() {
  QSettings ini(program_dir_ + QLatin1String(kSettingsFileName), QSettings::IniFormat);
  ini.setValue(QStringLiteral("BatchFile/File"), BatchEdit->text());
  ini.setValue(QStringLiteral("CommandLine/Line"), Edit1->text());
  ini.sync();
}

bool TForm1::monitor_checked() const {
  return CheckPlot->isChecked();
}

QString TForm1::status_panel_text(int panel) const {
  return status_panels_.at(panel)->text();
}

QString TForm1::status_message() const {
  return status_message_->text();
}

// Copies the enabled state of the two buttons to their menu entries, so it has to run after the
// buttons have changed.
void TForm1::sync_menu_actions() {
  initialize_action_->setEnabled(InitButton->isEnabled());
  run_batch_action_->setEnabled(
      findChild<QPushButton *>(QStringLiteral("BatchButton"))->isEnabled());
}

// Ends the program now or once the engine is idle. end_requested_ stays set, so on_idle_tick
// repeats the request during the running call, and the pending_end_ timer carries it out after the
// call has returned.
void TForm1::request_program_end() {
  end_requested_ = true;
  if (!engine_.busy()) {
    program_end_.request();
    return;
  }
  show_status_message(QStringLiteral("Morvanta closes when the running interval ends."));
  // Requests repeat from on_idle_tick. Starting an active timer again would begin its 50 ms anew
  // each time and could keep it from firing.
  if (!pending_end_->isActive()) pending_end_->start();
}

void TForm1::show_status_message(const QString &text) {
  status_message_->setText(text);
  status_message_->setToolTip(text);
}

QString TForm1::shown_path(const QString &path) const {
  // Files under the program's folder as the user knows them there, as "OUT/...".
  const QString program = QFileInfo(program_dir_).canonicalFilePath();
  const QString relative = QDir(program).relativeFilePath(path);
  // With the program in /opt/fab, /opt/fab/OUT/a.lstat is shown as OUT/a.lstat, while /tmp/a.lstat
  // gives a relative path beginning with ".." and is shown in full. canonicalFilePath() is empty
  // for a folder that does not exist, and then the path stays whole too.
  return QDir::toNativeSeparators(
      program.isEmpty() || relative.startsWith(QLatin1String("..")) ? path : relative);
}

// Works out the name of a report from the command line and the output folder: stem OUT/run at sim
// time 50000 with "lstat" gives OUT/run_50000.lstat. The stem is joined outside arg(), so a "%1"
// in a folder name is not taken for a placeholder.
QString TForm1::report_file(const char *extension) const {
  const auto options = tavrin::host::command_words(Edit1->text().toStdString());
  const auto stem = tavrin::host::output_stem(options, out_dir_.toStdString());
  return QString::fromStdString(stem.string()) +
         QStringLiteral("_%1.%2").arg(engine_.sim_time()).arg(QLatin1String(extension));
}

void TForm1::report_written(const QString &what, const char *extension) {
  // The two-argument arg() replaces both markers in one pass, so a marker inside the path itself
  // is left alone.
  show_status_message(
      QStringLiteral("%1 written to %2").arg(what, shown_path(report_file(extension))));
}

bool TForm1::release_engine(QString *error) {
  std::string text;
  if (engine_.unload(text)) return true;
  if (error != nullptr) *error = QString::fromStdString(text);
  return false;
}

// ---------------------------------------------------------------------------
// Initialize

void TForm1::InitButtonClick() {
  // A run is open already (the menu item can be reached while one is).
  if (engine_.loaded()) return;
  std::string error;
  if (!engine_.load(program_dir_.toStdString(), error)) {
    show_box(this, QStringLiteral("Morvanta"), QString::fromStdString(error),
             QMessageBox::Critical);
    return;
  }
  // From here up to init() each early return has to release the engine again. Otherwise loaded()
  // would still hold at the next click and Initialize would return without doing anything.
  const QString title = QStringLiteral("Error in Morvanta");
  const std::string command_line = Edit1->text().toStdString();
  if (command_line.size() > kMaxPathText) {
    show_box(this, title,
             QStringLiteral("Command line text longer than 255 characters, cannot initialize!"),
             QMessageBox::Critical);
    release_engine(nullptr);
    return;
  }
  if (!batch_mode_) {
    // Outside batch mode the folders are set afresh for each run; a batch run keeps those already
    // in in_dir_ and out_dir_.
    in_dir_ = program_dir_ + QStringLiteral("IN");
    out_dir_ = program_dir_ + QStringLiteral("OUT");
  }
  const std::string in_dir = in_dir_.toStdString();
  const std::string out_dir = out_dir_.toStdString();
  if (in_dir.size() > kMaxPathText || out_dir.size() > kMaxPathText) {
    show_box(this, title,
             QStringLiteral("In- or Out-file path longer than 255 characters, cannot initialize!"),
             QMessageBox::Critical);
    release_engine(nullptr);
    return;
  }
  // An engine that lacks an export would be called through a null address later:
  // name what is missing and start nothing.
  if (!engine_.resolve(error)) {
    show_box(this, title, QString::fromStdString(error), QMessageBox::Critical);
    release_engine(nullptr);
    return;
  }

  // A batch run goes on unattended; the engine's own warning stands there.
  if (!batch_mode_ && !Remote_c->isChecked() && !confirm_missing_lot_start_file()) {
    release_engine(nullptr);
    return;
  }

  try {
    ComboBox1->clear();
    if (engine_.init(command_line, in_dir, out_dir, Remote_c->isChecked()) != 0) {
      // quit() takes effect only back in the event loop, so the message and the Reset below still
      // run.
      if (batch_mode_) request_program_end();
      // Must come before Reset, which appends its own word to the text shown: the line ends up as
      // "Initalization failed! Reset".
      show_in_list(ComboBox1, QStringLiteral("Initalization failed!"));
      Reset();
      return;
    }
    apply_control_states(RunEvent::kInitSucceeded, this, int_control_);
    sync_menu_actions();
    initialised_ = true;
    // Both boxes stay locked until Reset: init() has already been given the remote setting, and
    // CheckPlot decides once per run whether the plots are set up.
    Remote_c->setEnabled(false);
    CheckPlot->setEnabled(false);
    int_control_->engine_ready();
  } catch (const std::exception &) {
    show_error_ok(this, QStringLiteral("Error during initialization of simulator."));
  }

  // Fills TotSimTimeEdit, which the plots below read as their total.
  scan_command_line();
  if (!batch_mode_ && !specialties_open_) int_control_->show();
  activateWindow();
  // A negative answer becomes 0 and 300 becomes 256, so buffer_values_ gets a bounded size that
  // matches the loop in update_plots.
  toolset_count_ = std::clamp(engine_.get_toolset_count(), 0, kMaxToolsets);
  buffer_values_.assign(static_cast<std::size_t>(toolset_count_), 0);
  if (CheckPlot->isChecked()) {
    const int total = TotSimTimeEdit->text().toInt();
    buf_plot_->InitGauges(toolset_count_);
    wip_plot_->InitPlot(total);
    buf_time_plot_->InitPlot(total);
    buf_time_plot_->SetPl(plotted_buffers_[0], plotted_buffers_[1], plotted_buffers_[2]);
    plots_set_up_ = true;
  }
}

// Returns true when Initialize may go on. No option, the name "singlelot", a missing input folder
// and an existing file all pass without a question. Only an absent file leads to the box, and then
// any answer but Yes stops.
bool TForm1::confirm_missing_lot_start_file() {
  // The engine only warns about a lot start file it cannot open, and then ends
  // the whole program at the first interval: ask while nothing has started.
  const auto options = tavrin::host::command_words(Edit1->text().toStdString());
  const auto name = tavrin::host::engine_option_value(options, "-in_strt");
  if (!name || *name == kNoLotStartFile) return true;
  const std::string in_dir = tavrin::host::engine_directory(
      options, "-in_dir", in_dir_.toStdString(), "TAVRIN_IN_DIR", "in");
  // A missing input folder is the engine's own error, and ends nothing.
  if (!QFileInfo(QString::fromStdString(in_dir)).isDir()) return true;
  // Cut to the length the engine keeps, so that the file tested is the one it would open: a joined
  // path of 160 characters is tested by its first 150.
  const QString file = QString::fromStdString(in_dir + "/" + *name).left(kMaxLotStartPath);
  if (QFileInfo::exists(file)) return true;
  const auto answer = Dialogs::current().message(
      this, QMessageBox::Warning, QStringLiteral("Morvanta"),
      QStringLiteral("Lot start file %1 does not exist; the run will end the program at its "
                     "first interval. Initialize anyway?")
          .arg(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())),
      QMessageBox::Yes | QMessageBox::No);
  return answer == QMessageBox::Yes;
}

// Looks up one option in the command line as it now stands in Edit1. An invalid value is reported
// to the user but does not stop the caller, which gets the default whenever scan_option returns no
// value.
int TForm1::option_value(const char *option, int default_value) {
  bool valid = true;
  const auto value = tavrin::host::scan_option(Edit1->text().toStdString(), option, &valid);
  if (!valid) {
    show_error_cancel(
        this,
        QStringLiteral("Could not initialize parameter to %1 flag.").arg(QLatin1String(option)));
  }
  return value.value_or(default_value);
}

// The total is both shown and handed to the WIP statistics, so the two agree. Without -t it is
// kDefaultTotalTime, and without -use the statistics start with 0.
void TForm1::scan_command_line() {
  const int total = option_value("-t", kDefaultTotalTime);
  TotSimTimeEdit->setText(QString::number(total));
  wip_statistics_.start(option_value("-use", 0), total);
}

// ---------------------------------------------------------------------------
// Simulate

void TForm1::SimuButtonClick() {
  if (!engine_.resolved() || engine_.busy()) return;
  // Checked before anything changes, so that a bad interval leaves the run as it was.
  const auto minutes = read_int_field(this, Edit2);
  if (!minutes) return;

  apply_control_states(RunEvent::kSimStarts, this, int_control_);
  sync_menu_actions();
  int_control_->hide();
  // The engine call that follows holds up the event loop. repaint() draws the changed controls at
  // once, where update() would only ask for it later.
  repaint();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor runs on each return below, so a failed interval does not leave the wait cursor
  // on.
  struct CursorRestore {
    ~CursorRestore() { QApplication::restoreOverrideCursor(); }
  } cursor_restore;

  // Without plots the interval is one engine call, and last_interval_minutes_ takes the engine's
  // answer. With plots it takes the minutes asked for, and plan_chunks cuts the interval so that
  // the plots get a new point after each chunk. A remainder above 0 runs last and adds no point.
  if (!CheckPlot->isChecked()) {
    if (!simulate_once(*minutes)) return;
    last_interval_minutes_ = last_answer_;
  } else {
    last_interval_minutes_ = *minutes;
    const ChunkPlan plan = plan_chunks(*minutes);
    for (int chunk = 0; chunk < plan.chunks; ++chunk) {
      // A false answer means that Reset has already run; going on would apply kSimEnded on top of
      // the reset state and show the control window.
      if (!simulate_once(plan.length)) return;
      update_plots();
    }
    if (plan.remainder > 0 && !simulate_once(plan.remainder)) return;
  }

  apply_control_states(RunEvent::kSimEnded, this, int_control_);
  sync_menu_actions();
  if (!batch_mode_) int_control_->show();
}

// Makes one engine call and books its result. The time added to elapsed_minutes_ is the engine's
// answer, not the minutes asked for: a call for 500 that answers 480 adds 480. A negative answer
// resets the run and returns false, while 0 counts as success.
bool TForm1::simulate_once(int minutes) {
  // Only the first call of an interval carries the manual lot.
  const int done = engine_.sim(minutes, new_lot_line_.toStdString());
  if (done < 0) {
    Reset();
    return false;
  }
  new_lot_line_.clear();
  last_answer_ = done;
  elapsed_minutes_ += done;
  ElTimeEdit->setText(QString::number(elapsed_minutes_));
  return true;
}

// Gives the three plots one sample for the same elapsed time. The loop writes by index, so
// buffer_values_ must keep the size that Initialize gave it together with toolset_count_.
void TForm1::update_plots() {
  wip_plot_->SetWip(elapsed_minutes_, engine_.get_wip());
  for (int toolset = 0; toolset < toolset_count_; ++toolset) {
    buffer_values_[static_cast<std::size_t>(toolset)] = engine_.get_buffer_size(toolset);
  }
  buf_plot_->SetGauges(buffer_values_);
  buf_time_plot_->SetBuf(elapsed_minutes_, buffer_values_);
}

// ---------------------------------------------------------------------------
// Reports, reset and the end of the program

void TForm1::FinalClick() {
  apply_control_states(RunEvent::kFinalOutput, this, int_control_);
  // The engine names each file it could not write; a file skipped without a
  // word (or one whose question went to the console log) leaves only the answer.
  if (engine_.get_final_output() != 0) {
    show_in_list(ComboBox1, QStringLiteral("Final output incomplete!"));
  }
}

void TForm1::LotStatusButtonClick() {
  // A file that cannot be written is reported by the engine itself.
  if (engine_.print_lot_stat() == 0) report_written(QStringLiteral("Lot status"), "lstat");
}

// The file is named only after the answer 0. The name comes from report_file, not from the engine.
void TForm1::FabStatusButtonClick() {
  if (engine_.print_fab_stat() == 0) report_written(QStringLiteral("Fab status"), "fstat");
}

void TForm1::ResetButtonClick1() {
  // Closed rather than only hidden, so that the next Initialize shows the control window.
  sim_spec_->close();
  Reset();
}

// Closes the run and puts the form back to where Initialize can start again. It serves the Reset
// button as well as a failed init() and a failed interval, so it has to cope with a run that was
// only partly set up.
void TForm1::Reset() {
  // Never from inside an engine call: the engine's code is still running.
  if (engine_.busy()) return;
  // Has to come before release_engine, because the call needs the library still loaded.
  engine_.undo_init();
  int_control_->close();
  ProgressBar1->setValue(0);
  status_panels_[0]->clear();
  status_panels_[1]->clear();
  QString error;
  if (!release_engine(&error)) {
    show_box(this, QStringLiteral("Morvanta"), error, QMessageBox::Critical);
  }

  const QString shown = ComboBox1->currentText();
  // A shown "Lot 5" becomes "Lot 5 Reset". An empty line becomes " Reset", and that text alone is
  // kept unchanged by a further Reset. The text is read before addItem and set after it, since
  // adding a first item changes the line.
  const QString reset_shown = shown == QLatin1Char(' ') + QLatin1String(kResetText)
                                  ? shown
                                  : shown + QLatin1Char(' ') + kResetText;
  ComboBox1->addItem(QLatin1String(kResetText));
  ComboBox1->setEditText(reset_shown);
  ComboBox2->clear();

  apply_control_states(RunEvent::kReset, this, int_control_);
  sync_menu_actions();
  Remote_c->setEnabled(true);
  CheckPlot->setEnabled(true);
  initialised_ = false;
  new_lot_line_.clear();
  elapsed_minutes_ = 0;
  ElTimeEdit->setText(QStringLiteral("0"));
  TotSimTimeEdit->setText(QStringLiteral("0"));
  wip_ = 0;

  // Stores the current batch file and command line, which makes them the ones that the Recent
  // buttons bring back.
  write_settings();
  if (CheckPlot->isChecked()) {
    buf_plot_->ResetGauges();
    wip_plot_->ResetPlot();
    buf_time_plot_->ResetPlot();
    // Only plots that were set up hold the user's choice; a run that failed
    // before that keeps the saved one.
    if (plots_set_up_) {
      // The member carries the choice to the next Initialize in this session, the settings file to
      // the next program start.
      plotted_buffers_ = buf_time_plot_->GetPl();
      QSettings ini(program_dir_ + QLatin1String(kSettingsFileName), QSettings::IniFormat);
      for (int i = 0; i < 3; ++i) {
        ini.setValue(QStringLiteral("PlotBufOcc/Pl%1").arg(i + 1), plotted_buffers_[i]);
      }
      ini.sync();
    }
  }
  plots_set_up_ = false;
  // TermButtonClick sets the flag, so a Reset that comes after Close, for instance from a failed
  // interval, ends the program.
  if (close_after_run_) EndButtonClick();
}

void TForm1::EndButtonClick() {
  // The window gets the time limit to close; a program still running after it
  // (a long engine call) is ended hard.
  end_watchdog_->start(kEndTimeLimitMs);
  close();
}

// An idle program ends directly. During an interval the window stays until the call returns, and
// the red "Done" shows that the click was taken.
void TForm1::TermButtonClick() {
  QPalette palette = TermButton->palette();
  palette.setColor(QPalette::ButtonText, Qt::red);
  TermButton->setPalette(palette);
  TermButton->setText(QStringLiteral("Done"));
  close_after_run_ = true;
  request_program_end();
}

void TForm1::End1Click() {
  request_program_end();
}

void TForm1::closeEvent(QCloseEvent *event) {
  places_->remember_all();
  if (engine_.busy() && !end_watchdog_->isActive()) {
    // The window manager's close button during an interval: like Close, the
    // window stays until the call has returned (End closes at once).
    event->ignore();
    request_program_end();
    return;
  }
  event->accept();
}

// ---------------------------------------------------------------------------
// Engine messages

void TForm1::on_status_text(const char *text) {
  // A text that parses as a status line updates progress and WIP; any other text is a message for
  // ComboBox1.
  if (const auto line = parse_status_line(text)) {
    const QString percent = QString::fromStdString(line->percent_text);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Morvanta ") + percent);
    status_panels_[0]->setText(QStringLiteral(" Status: ") + percent);
    progress_ = line->progress;
    // progress_ keeps the raw number, which the statistics also get, while the bar is held to its
    // range: 104 is drawn as 100.
    ProgressBar1->setValue(std::clamp(progress_, 0, 100));
    status_panels_[1]->setText(QStringLiteral(" Wip: ") + QString::fromStdString(line->wip_text));
    wip_ = line->wip;
    wip_statistics_.sample(progress_, wip_);
  } else {
    if (!bottleneck_run_) QGuiApplication::setApplicationDisplayName(QStringLiteral("Morvanta"));
    show_in_list(ComboBox1, QString::fromUtf8(text));
    ComboBox1->repaint();
  }
  repaint();
}

void TForm1::on_lot_text(const char *text) {
  show_in_list(ComboBox2, QString::fromUtf8(text));
  ComboBox2->repaint();
}

// Processing events here lets slots run in the middle of an engine call, which is why
// SimuButtonClick and Reset test engine_.busy() before they touch the engine.
void TForm1::on_idle_tick() {
  // Lets the user press Close or End during a long simulation call.
  QCoreApplication::processEvents();
  if (end_requested_) request_program_end();
}

// Shows a box on behalf of the engine. Bits 4 to 7 of style choose the icon and bits 0 to 3 the
// buttons; a value not known here gives no icon, or OK alone. Any answer other than Cancel goes
// back as TAVRIN_IDOK.
int TForm1::on_message_box(const char *title, const char *text, int style) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  if ((style & 0xF0) == TAVRIN_MB_ICONERROR) icon = QMessageBox::Critical;
  if ((style & 0xF0) == TAVRIN_MB_ICONWARNING) icon = QMessageBox::Warning;
  const bool ok_cancel = (style & 0x0F) == TAVRIN_MB_OKCANCEL;
  const auto answer = Dialogs::current().message(
      nullptr, icon, QString::fromUtf8(title), QString::fromUtf8(text),
      ok_cancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
  return answer == QMessageBox::Cancel ? TAVRIN_IDCANCEL : TAVRIN_IDOK;
}

// ---------------------------------------------------------------------------
// Batch file and command line buttons, menu items

void TForm1::pbuttonClick() {
  BatchEdit->setText(QLatin1String(kDefaultBatchFile));
}

void TForm1::pcbuttonClick() {
  Edit1->setText(QLatin1String(kPresetCommandLine));
}

// Brings back the last saved name. Unlike read_settings it has no default, so a missing entry
// empties the field.
void TForm1::rbuttonClick() {
  QSettings ini(program_dir_ + QLatin1String(kSettingsFileName), QSettings::IniFormat);
  BatchEdit->setText(settings_text(ini, QStringLiteral("BatchFile/File")));
}

void TForm1::rcbuttonClick() {
  QSettings ini(program_dir_ + QLatin1String(kSettingsFileName), QSettings::IniFormat);
  Edit1->setText(settings_text(ini, QStringLiteral("CommandLine/Line")));
}

namespace {

FileChoice batch_file_choice(const QString &program_dir) {
  return {QStringLiteral("Open new batch file"), program_dir,
          QStringLiteral("Batch File (*.bat);;all files (*)"), QStringLiteral("bat"), QString()};
}

}  // namespace

void TForm1::nbuttonClick() {
  const QString chosen = Dialogs::current().open_file(this, batch_file_choice(program_dir_));
  if (!chosen.isEmpty()) BatchEdit->setText(chosen);
}

void TForm1::EditButtonClick() {
  QString file = BatchEdit->text();
  // The name is first tried as typed, a relative one against the working directory, and then under
  // the program's folder. Only when neither is a file does the dialog ask, and its choice replaces
  // the text in BatchEdit.
  if (!QFileInfo(file).isFile()) file = program_dir_ + BatchEdit->text();
  if (!QFileInfo(file).isFile()) {
    file = Dialogs::current().open_file(this, batch_file_choice(program_dir_));
    if (file.isEmpty()) return;
    BatchEdit->setText(file);
  }
  // The size counts UTF-8 bytes, so a letter such as ä takes two.
  if (file.toStdString().size() > kMaxPathText - 1) {
    ComboBox1->setEditText(QStringLiteral("Input string is too long. Cannot open batch file"));
    return;
  }
  if (Dialogs::current().open_in_editor(file)) {
    show_status_message(QStringLiteral("Batch file %1 opened in the editor").arg(shown_path(file)));
  } else {
    show_box(this, QStringLiteral("Morvanta"),
             QStringLiteral("No editor for text files is registered on this desktop; cannot "
                            "open %1. Edit it with an editor of your choice.")
                 .arg(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())),
             QMessageBox::Warning);
  }
}

void TForm1::InitDataButtonClick() {
  load_data_->exec();
}

void TForm1::SimSpecButtonClick() {
  sim_spec_->show();
  int_control_->close();
  // Keeps a later Initialize from opening the control window beside this one.
  specialties_open_ = true;
}

// The End button sets no request flag, so its running watchdog is the sign that the program is
// closing.
bool TForm1::ending() const {
  return end_requested_ || end_watchdog_->isActive();
}

void TForm1::About1Click() {
  about_box_->exec();
}

void TForm1::Help1Click() {
  show_help(this, kHelpContents);
}

}  // namespace morvanta
