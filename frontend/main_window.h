// TForm1, the main window "Tavrin Interactive": binds the engine for one run,
// hands it the command line, simulates interval by interval while showing the
// engine's status and lot texts, and resets the run. It owns the program's other
// windows.
#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "engine_library.h"
#include "studies/wip_statistics.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace morvanta {

class TAboutBox;
class TBufPlot;
class TBufTimePlot;
class TInt_control;
class TLoadData;
class TSimSpec;
class TWipPlot;
class WindowPlaces;

inline constexpr const char *kDefaultBatchFile = "morvanta.bat";
inline constexpr const char *kDefaultCommandLine = "-in_strt lot_sequence.strt -out tavrindll";
inline constexpr const char *kPresetCommandLine =
    "-in_strt lot_sequence.strt -out tavrindll -d -p1";
inline constexpr const char *kSettingsFileName = "Morvanta.ini";
inline constexpr int kEndTimeLimitMs = 5000;
inline constexpr int kDefaultTotalTime = 200000;
inline constexpr int kMaxPathText = 255;

class TForm1 : public QMainWindow, private tavrin::host::EngineListener {
  Q_OBJECT

 public:
  // How the program ends: a request that lets the running handler return first,
  // and the hard end of the process. Tests replace both.
  struct ProgramEnd {
    std::function<void()> request;
    std::function<void()> terminate;
  };

  // program_dir: the folder of the program, where the engine, "Morvanta.ini" and
  // the IN and OUT folders are.
  explicit TForm1(const QString &program_dir, QWidget *parent = nullptr);
  ~TForm1() override;

  void set_program_end(ProgramEnd program_end) { program_end_ = std::move(program_end); }

  // Handlers, under the names of their controls.
  void InitButtonClick();
  void SimuButtonClick();
  void FinalClick();
  void LotStatusButtonClick();
  void FabStatusButtonClick();
  void ResetButtonClick1();
  void EndButtonClick();
  void TermButtonClick();
  void InitDataButtonClick();
  void SimSpecButtonClick();
  void nbuttonClick();
  void pbuttonClick();
  void rbuttonClick();
  void EditButtonClick();
  void pcbuttonClick();
  void rcbuttonClick();
  void BatchButtonClick();
  void cnbuttonClick();
  void About1Click();
  void Help1Click();
  void End1Click();

  // The reset of a run, shared by every path that ends one.
  void Reset();

  // State the other windows and the tests read.
  tavrin::host::EngineLibrary &engine() { return engine_; }
  const QString &program_dir() const { return program_dir_; }
  const QString &in_dir() const { return in_dir_; }
  const QString &out_dir() const { return out_dir_; }
  bool initialised() const { return initialised_; }
  bool batch_mode() const { return batch_mode_; }
  bool monitor_checked() const;
  int toolset_count() const { return toolset_count_; }
  const QString &new_lot_line() const { return new_lot_line_; }
  void set_new_lot_line(const QString &line) { new_lot_line_ = line; }
  int elapsed_minutes() const { return elapsed_minutes_; }
  int use_percent() const { return wip_statistics_.use_percent(); }
  int progress() const { return progress_; }
  int wip() const { return wip_; }
  bool close_after_run() const { return close_after_run_; }
  // The program has been asked to end, or its window is closing.
  bool ending() const;
  // The length of the last simulated interval: the minutes the engine reported, or
  // with Monitor the minutes requested.
  int last_interval_minutes() const { return last_interval_minutes_; }
  void set_specialties_open(bool open) { specialties_open_ = open; }
  // While a bottleneck control run is in progress, engine texts keep the title.
  void set_bottleneck_run(bool running) { bottleneck_run_ = running; }
  void set_bottleneck_last_answer(int answer) { bottleneck_last_answer_ = answer; }
  const tavrin::studies::WipStatistics &wip_statistics() const { return wip_statistics_; }
  const std::array<int, 3> &plotted_buffers() const { return plotted_buffers_; }
  QString status_panel_text(int panel) const;
  // Says in the status bar what the last command did.
  void show_status_message(const QString &text);
  QString status_message() const;
  // A report file of the current minute: the run's output base, "_", the minute,
  // "." and the extension ("lstat", "pstat", "fstat").
  QString report_file(const char *extension) const;
  // Says in the status bar that a report of the current minute was written.
  void report_written(const QString &what, const char *extension);
  // A file as the user knows it: relative to the program's folder when it lies
  // within it.
  QString shown_path(const QString &path) const;

  TAboutBox *about_box() const { return about_box_; }
  TLoadData *load_data() const { return load_data_; }
  TSimSpec *sim_spec() const { return sim_spec_; }
  TInt_control *int_control() const { return int_control_; }
  TBufPlot *buf_plot() const { return buf_plot_; }
  TWipPlot *wip_plot() const { return wip_plot_; }
  TBufTimePlot *buf_time_plot() const { return buf_time_plot_; }

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  // EngineListener: the engine's messages, delivered during its calls.
  void on_status_text(const char *text) override;
  void on_lot_text(const char *text) override;
  void on_idle_tick() override;
  int on_message_box(const char *title, const char *text, int style) override;

  void build_controls();
  void build_menu();
  void read_settings();
  void write_settings();
  void sync_menu_actions();
  void request_program_end();
  // Runs one Simulate call and shows its result; false when the engine failed
  // (the run has then been reset).
  bool simulate_once(int minutes);
  void update_plots();
  void scan_command_line();
  // With message boxes on, a lot start file that is not there ends the program
  // at the first interval: false when the user does not want to go on.
  bool confirm_missing_lot_start_file();
  // The batch file named in BatchEdit, beside the program, or chosen by the user.
  QString choose_batch_file();
  // Runs one job of a batch; false when the batch run must stop.
  bool run_batch_job(int number);
  void disable_for_batch_job();
  // The value of an option of the command line; its default when the option is
  // missing or (after a message) when its value is not an integer.
  int option_value(const char *option, int default_value);
  bool release_engine(QString *error);

  QString program_dir_;
  QString in_dir_;
  QString out_dir_;
  tavrin::host::EngineLibrary engine_;
  ProgramEnd program_end_;

  bool initialised_ = false;
  bool batch_mode_ = false;
  bool specialties_open_ = false;
  bool close_after_run_ = false;
  bool end_requested_ = false;
  // The last Simulate answer of a bottleneck control run; batch jobs write their
  // final output only while it is 0.
  int bottleneck_last_answer_ = 0;
  bool bottleneck_run_ = false;
  int last_interval_minutes_ = 0;
  int last_answer_ = 0;  // of the last _Tavrin_Sim call
  int elapsed_minutes_ = 0;
  QString new_lot_line_;
  int toolset_count_ = 0;
  int progress_ = 0;
  int wip_ = 0;
  tavrin::studies::WipStatistics wip_statistics_;
  std::vector<int32_t> buffer_values_;
  std::array<int, 3> plotted_buffers_{-1, -1, -1};
  bool plots_set_up_ = false;  // this run's monitor plots were initialised

  // Controls.
  QLineEdit *BatchEdit = nullptr;
  QLineEdit *Edit1 = nullptr;
  QLineEdit *Edit2 = nullptr;
  QLineEdit *ElTimeEdit = nullptr;
  QLineEdit *TotSimTimeEdit = nullptr;
  QLineEdit *BatchJobDisp = nullptr;
  QComboBox *ComboBox1 = nullptr;
  QComboBox *ComboBox2 = nullptr;
  QPushButton *InitButton = nullptr;
  QPushButton *SimuButton = nullptr;
  QPushButton *FinalButton = nullptr;
  QPushButton *TermButton = nullptr;
  QCheckBox *Remote_c = nullptr;
  QCheckBox *CheckPlot = nullptr;
  QProgressBar *ProgressBar1 = nullptr;
  std::array<QLabel *, 3> status_panels_{};
  QAction *initialize_action_ = nullptr;
  QAction *run_batch_action_ = nullptr;
  QLabel *status_message_ = nullptr;
  WindowPlaces *places_ = nullptr;
  QTimer *pending_end_ = nullptr;
  QTimer *end_watchdog_ = nullptr;

  // The other windows, created in this order after the main window.
  TAboutBox *about_box_ = nullptr;
  TLoadData *load_data_ = nullptr;
  TSimSpec *sim_spec_ = nullptr;
  TInt_control *int_control_ = nullptr;
  TBufPlot *buf_plot_ = nullptr;
  TWipPlot *wip_plot_ = nullptr;
  TBufTimePlot *buf_time_plot_ = nullptr;
};

}  // namespace morvanta
