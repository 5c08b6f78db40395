// TSimSpec, "Tavrin Simulation Specialties": two studies that drive the engine
// through the main window — a run with bottleneck control of the lot starts, and
// the tool count optimisation by simulated annealing over complete runs.
#pragma once

#include <QWidget>

#include "studies/tool_count_optimisation.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace morvanta {

class TForm1;

class TSimSpec : public QWidget, private tavrin::studies::OptimisationListener {
  Q_OBJECT

 public:
  explicit TSimSpec(TForm1 &main_window);

  void BoContButtonClick();
  void SimAnnealButtonClick();
  void EndButtonClick();

  bool running() const { return running_; }
  // Fixes the acceptance draws of the next optimisation, so that a study repeats.
  void set_seed(std::uint64_t seed) { seed_ = seed; }

 protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

 private:
  void FormShow();
  // The study ends: back to the main window and its control window.
  void leave_study();
  // The settings of the fields; throws after showing the conversion error.
  void read_settings(tavrin::studies::OptimisationSettings &settings);
  int field_int(QLineEdit *edit);
  void set_lamp(QLineEdit *lamp, bool green);

  // OptimisationListener: what the optimisation shows.
  void refresh_settings(tavrin::studies::OptimisationSettings &settings) override;
  void error(const std::string &text) override;
  void rule_labels(const std::string &del_min, const std::string &add,
                   const std::string &del_mid) override;
  void iteration_started(int iteration, std::int64_t wip_mean, std::int64_t wip_variance) override;
  void temperature_changed(double temperature) override;
  void rules_fired(bool del_min, bool del_mid, bool add) override;
  void run_evaluated(const tavrin::studies::RunReport &report) override;
  void times_changed(const tavrin::studies::StudyTimes &times) override;

  TForm1 &main_;
  tavrin::studies::ToolCountOptimisation *optimisation_ = nullptr;
  bool running_ = false;
  std::optional<std::uint64_t> seed_;

  QLineEdit *IterEdit;
  QLineEdit *WafCostEdit;
  QLineEdit *DeprecEdit;
  QLineEdit *AnnealEdit;
  QCheckBox *AnConstCheckBox;
  QCheckBox *SA_CheckBox;
  QLineEdit *MinPercEdit;
  QLineEdit *MidPercEdit;
  QLineEdit *MaxPercEdit;
  QLineEdit *ActIterEdit;
  QLineEdit *ObjEdit;
  QLineEdit *WafOutEdit;
  QLineEdit *ExpEdit;
  QLineEdit *BetterEdit;
  QLineEdit *RandEdit;
  QLineEdit *Delete025Edit;
  QLineEdit *Delete40Edit;
  QLineEdit *AddEdit;
  QLabel *delete_min_label_;
  QLabel *delete_mid_label_;
  QLabel *add_label_;
  QLineEdit *WipEdit;
  QLineEdit *StdWipEdit;
  QLineEdit *IterTimeEdit;
  QLineEdit *TotalTimeEdit;
  QPushButton *EndButton;
};

}  // namespace morvanta
