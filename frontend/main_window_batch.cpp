// The main window's batch runs: one complete run per job line of a batch file,
// each through the same Initialize, Simulate, Final Output and Reset as by hand.
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "batch_file.h"
#include "dialogs.h"
#include "int_control.h"
#include "main_window.h"

namespace morvanta {

namespace {

// The box text for a batch file that could not be read, with the reason when
// the reader gave one.
QString batch_file_problem(const QString &file, const std::string &problem) {
  if (problem.empty()) return QStringLiteral("Cannot open file \"%1\".").arg(file);
  return QString::fromStdString(problem) + QLatin1Char('.');
}

}  // namespace

QString TForm1::choose_batch_file() {
  const QString name = BatchEdit->text();
  if (QFileInfo(name).isFile()) return name;
  const QString beside = program_dir_ + QFileInfo(name).fileName();
  if (QFileInfo(beside).isFile()) return beside;
  nbuttonClick();
  return BatchEdit->text();
}

void TForm1::BatchButtonClick() {
  if (engine_.busy() || batch_mode_) return;
  in_dir_.clear();
  out_dir_.clear();
  if (initialised_) Reset();
  batch_mode_ = true;
  const QString file = choose_batch_file();
  std::string problem;
  const auto jobs = tavrin::batch::read_batch_file(file.toStdString(), &problem);
  if (!jobs) {
    show_box(this, QStringLiteral("Morvanta"), batch_file_problem(file, problem),
             QMessageBox::Critical);
    batch_mode_ = false;
    return;
  }
  for (const tavrin::batch::BatchJob &job : *jobs) {
    // Directories of the set lines stay in force for the jobs after them.
    in_dir_ = QString::fromStdString(job.in_dir);
    out_dir_ = QString::fromStdString(job.out_dir);
    Edit1->setText(QString::fromStdString(job.command_line));
    if (!run_batch_job(job.number)) break;
  }
  batch_mode_ = false;
  if (jobs->empty()) {
    show_error_cancel(
        this, QStringLiteral("Could not find an executable Tavrin*.exe\r in batch file ") + file +
                  QLatin1Char('!'));
  }
}

bool TForm1::run_batch_job(int number) {
  new_lot_line_.clear();
  Edit2->setText(QString::number(option_value("-t", kDefaultTotalTime)));
  InitButtonClick();
  // No engine, or a failed initialisation, which has asked the program to end.
  if (!initialised_) return false;
  disable_for_batch_job();
  BatchJobDisp->setText(QString::number(number));
  repaint();
  SimuButtonClick();
  // A failed Simulate has reset the run already; the job ends without output.
  if (initialised_) {
    if (bottleneck_last_answer_ == 0) FinalClick();
    Reset();
  }
  // Close or End during the job ends the batch too.
  return !ending();
}

void TForm1::disable_for_batch_job() {
  for (const char *name : {"SimuButton", "InitButton", "ResetButton", "LotStatusButton",
                           "FabStatusButton", "CheckPlot", "BatchButton"}) {
    findChild<QWidget *>(QLatin1String(name))->setEnabled(false);
  }
  for (const char *name : {"NewLotButton", "WipSetButton", "ChangePrioButton", "RetLotButton",
                           "StoreLotButton", "SetStopButton"}) {
    int_control_->findChild<QWidget *>(QLatin1String(name))->setEnabled(false);
  }
  sync_menu_actions();
}

void TForm1::cnbuttonClick() {
  if (engine_.busy()) return;
  if (initialised_) Reset();
  const QString file = choose_batch_file();
  std::string problem;
  const auto jobs = tavrin::batch::read_batch_file(file.toStdString(), &problem);
  if (!jobs) {
    show_box(this, QStringLiteral("Morvanta"), batch_file_problem(file, problem),
             QMessageBox::Critical);
    return;
  }
  // The last job line of the file wins.
  for (const tavrin::batch::BatchJob &job : *jobs) {
    Edit1->setText(QString::fromStdString(job.command_line));
  }
}

}  // namespace morvanta
