/*
 * Runs two studies from one window by driving the main window's engine. The bottleneck study reads
 * its plan from fields, passes chunks straight to the engine, then prints statistics, resets and
 * closes. The optimisation sends its runs through the main window's own button handlers, while
 * this window acts as the listener that supplies settings and shows progress. The flag running_
 * blocks a second start of either study, and optimisation_ points at the live optimisation so that
 * the end button can stop it. A bad field is reported at once and travels up as a FieldError.
 */
#include "sim_special.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "dialogs.h"
#include "engine_options.h"
#include "form_helpers.h"
#include "help_viewer.h"
#include "int_control.h"
#include "main_window.h"
#include "studies/bottleneck_control.h"
#include "studies/optimisation_files.h"

namespace morvanta {

namespace {

using tavrin::studies::AcceptCode;
using tavrin::studies::OptimisationSettings;

const QColor kLampRed(Qt::red);
const QColor kLampGreen(Qt::green);

// Ends a study whose fields do not hold what it needs (the message is shown).
struct FieldError : std::runtime_error {
  FieldError() : std::runtime_error("field is not an integer") {}
};

QLineEdit *read_only_edit(const char *name, const QString &text) {
  QLineEdit *edit = make_edit(name, text);
  edit->setReadOnly(true);
  return edit;
}

// The engine as the optimisation sees it: every run through the main window's own
// Initialize, Simulate and Reset.
class DesktopStudyEngine : public tavrin::studies::StudyEngine {
 public:
  // Keeps only a reference, so the main window must outlive the adapter; SimAnnealButtonClick
  // creates it as a local for one study.
  explicit DesktopStudyEngine(TForm1 &main) : main_(main) {}

  bool initialize() override {
    // A program that is ending starts no further run.
    if (main_.ending()) return false;
    // The handler's result is not returned here, so success is read from the main window's state
    // afterwards.
    main_.InitButtonClick();
    return main_.initialised();
  }
  void machine_count(int toolset, int count) override {
    main_.engine().machine_count(toolset, count);
  }
  int simulate(int minutes) override {
    // SimuButtonClick gets its interval from this field rather than from an argument, so the text
    // must be set before the call. The user's own entry is overwritten.
    main_.findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(QString::number(minutes));
    main_.SimuButtonClick();
    // A failed Simulate has reset the run.
    return main_.initialised() ? main_.last_interval_minutes() : -1;
  }
  int out_wafers() override { return main_.engine().get_out_waf_count(); }
  int last_use(int toolset) override { return main_.engine().get_last_use(toolset); }
  int recent_buf_ave(int toolset) override { return main_.engine().get_recent_buf_ave(toolset); }
  void final_output() override { main_.engine().get_final_output(); }
  void reset() override { main_.Reset(); }
  double wip_mean() const override { return main_.wip_statistics().mean(); }
  double wip_variance() const override { return main_.wip_statistics().variance(); }

 private:
  TForm1 &main_;
};

// The engine as the bottleneck control run sees it: direct calls, with the buffer
// and the elapsed time shown as the chunks go by.
class DesktopBottleneckEngine : public tavrin::studies::BottleneckEngine {
 public:
  explicit DesktopBottleneckEngine(TForm1 &main) : main_(main) {}

  // The run compares against the buffer read here; sim below skips SimuButtonClick, so nothing
  // that handler does happens between chunks.
  int buffer_size(int toolset) override { return main_.engine().get_buffer_size(toolset); }
  int simulate(int minutes, const std::string &lot_line) override {
    return main_.engine().sim(minutes, lot_line);
  }
  void chunk_started(int /*chunk*/, int buffer, int elapsed) override {
    // Buffer_out also held the threshold the user typed. BoContButtonClick has copied it into the
    // plan before the first chunk and writes it back after the last one, so overwriting it here is
    // harmless to the run.
    main_.int_control()
        ->findChild<QLineEdit *>(QStringLiteral("Buffer_out"))
        ->setText(QString::number(buffer));
    main_.findChild<QLineEdit *>(QStringLiteral("ElTimeEdit"))->setText(QString::number(elapsed));
  }

 private:
  TForm1 &main_;
};

}  // namespace

// Having the main window as parent ties this object's lifetime to it, while Qt::Window still makes
// it a separate top-level window. Buttons are connected last, once every widget that the handlers
// touch exists.
TSimSpec::TSimSpec(TForm1 &main_window) : QWidget(&main_window, Qt::Window), main_(main_window) {
  setObjectName(QStringLiteral("SimSpec"));
  setWindowTitle(QStringLiteral("Tavrin Simulation Specialties"));
  auto *layout = new QVBoxLayout(this);
  auto *bottleneck_button = make_button(
      "BoContButton", QStringLiteral("Sim BoCont"),
      QStringLiteral("Bottleneck control: tool set and threshold from the Buffer fields (No., "
                     "Lots) of the interactive control window"));
  layout->addWidget(bottleneck_button);

  auto *group = new QGroupBox(QStringLiteral("Tool Count Optimization"));
  auto *grid = new QGridLayout(group);
  auto *anneal_button = make_button("SimAnnealButton", QStringLiteral("Start"));
  grid->addWidget(anneal_button, 0, 0, 1, 2);
  IterEdit = make_edit("IterEdit", QStringLiteral("500"));
  WafCostEdit = make_edit("WafCostEdit", QStringLiteral("1000"));
  DeprecEdit = make_edit("DeprecEdit", QStringLiteral("2628000"));
  AnnealEdit = make_edit("AnnealEdit", QStringLiteral("1000000"));
  AnnealEdit->setToolTip(QStringLiteral("Enter Constant"));
  add_field_row(grid, 1, QStringLiteral("No. of iterations"), IterEdit);
  add_field_row(grid, 2, QStringLiteral("Rev.per wafer"), WafCostEdit);
  add_field_row(grid, 3, QStringLiteral("Depreciation"), DeprecEdit);
  add_field_row(grid, 4, QStringLiteral("Temperature"), AnnealEdit);
  AnConstCheckBox = new QCheckBox(QStringLiteral("Con"));
  AnConstCheckBox->setObjectName(QStringLiteral("AnConstCheckBox"));
  SA_CheckBox = new QCheckBox(QStringLiteral("SA only"));
  SA_CheckBox->setObjectName(QStringLiteral("SA_CheckBox"));
  SA_CheckBox->setToolTip(QStringLiteral("Only simulated annealing"));
  grid->addWidget(AnConstCheckBox, 5, 0);
  grid->addWidget(SA_CheckBox, 5, 1);
  MinPercEdit = make_edit("MinPercEdit", QStringLiteral("25"));
  MidPercEdit = make_edit("MidPercEdit", QStringLiteral("40"));
  MaxPercEdit = make_edit("MaxPercEdit", QStringLiteral("65"));
  add_field_row(grid, 6, QStringLiteral("Min %"), MinPercEdit);
  add_field_row(grid, 7, QStringLiteral("Mid %"), MidPercEdit);
  add_field_row(grid, 8, QStringLiteral("Max %"), MaxPercEdit);

  ActIterEdit = read_only_edit("ActIterEdit", QStringLiteral("0"));
  ObjEdit = read_only_edit("ObjEdit", QStringLiteral("0"));
  WafOutEdit = read_only_edit("WafOutEdit", QStringLiteral("0"));
  ExpEdit = read_only_edit("ExpEdit", QStringLiteral("0"));
  // Labels and results are parallel arrays: entry i of both lands in grid row 1 + i, so they must
  // keep the same order and length.
  const QString labels[] = {QStringLiteral("Iterations done"), QStringLiteral("Objective"),
                            QStringLiteral("Wafers out"), QStringLiteral("Exp Dev")};
  QLineEdit *const results[] = {ActIterEdit, ObjEdit, WafOutEdit, ExpEdit};
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(new QLabel(labels[i]), 1 + i, 2);
    grid->addWidget(results[i], 1 + i, 3);
  }
  BetterEdit = read_only_edit("BetterEdit", QString());
  RandEdit = read_only_edit("RandEdit", QString());
  Delete025Edit = read_only_edit("Delete025Edit", QString());
  Delete40Edit = read_only_edit("Delete40Edit", QString());
  AddEdit = read_only_edit("AddEdit", QString());
  // These three captions are kept as members because rule_labels rewrites them. Their first texts
  // match the default percentages above: 25, 40 and 65.
  delete_min_label_ = new QLabel(QStringLiteral("Del 25"));
  delete_min_label_->setObjectName(QStringLiteral("Delete025Label"));
  delete_mid_label_ = new QLabel(QStringLiteral("Del 40"));
  delete_mid_label_->setObjectName(QStringLiteral("Delete40Label"));
  add_label_ = new QLabel(QStringLiteral("Add 65"));
  add_label_->setObjectName(QStringLiteral("AddLabel"));
  QLabel *const lamp_labels[] = {new QLabel(QStringLiteral("Better")),
                                 new QLabel(QStringLiteral("Random")), delete_min_label_,
                                 delete_mid_label_, add_label_};
  // Must stay in the order of lamp_labels; the loop puts the pairs in rows 5 to 9, beside the
  // check boxes and the percentage fields.
  QLineEdit *const lamps[] = {BetterEdit, RandEdit, Delete025Edit, Delete40Edit, AddEdit};
  for (int i = 0; i < 5; ++i) {
    lamps[i]->setMaximumWidth(24);
    grid->addWidget(lamp_labels[i], 5 + i, 2);
    grid->addWidget(lamps[i], 5 + i, 3);
  }
  WipEdit = read_only_edit("WipEdit", QStringLiteral("0"));
  StdWipEdit = read_only_edit("StdWipEdit", QStringLiteral("0"));
  IterTimeEdit = read_only_edit("IterTimeEdit", QStringLiteral("000:00:00"));
  TotalTimeEdit = read_only_edit("TotalTimeEdit", QStringLiteral("000:00:00"));
  auto *wip_row = new QHBoxLayout;
  wip_row->addWidget(WipEdit);
  wip_row->addWidget(StdWipEdit);
  grid->addWidget(new QLabel(QStringLiteral("Mean WIP StdDev")), 10, 0);
  grid->addLayout(wip_row, 10, 1);
  add_field_row(grid, 11, QStringLiteral("Iteration time"), IterTimeEdit);
  grid->addWidget(new QLabel(QStringLiteral("Total time")), 11, 2);
  grid->addWidget(TotalTimeEdit, 11, 3);
  layout->addWidget(group);

  EndButton = make_button("EndButton", QStringLiteral("Close"));
  layout->addWidget(EndButton);

  connect(bottleneck_button, &QPushButton::clicked, this, &TSimSpec::BoContButtonClick);
  connect(anneal_button, &QPushButton::clicked, this, &TSimSpec::SimAnnealButtonClick);
  connect(EndButton, &QPushButton::clicked, this, &TSimSpec::EndButtonClick);
  install_help_key(this, kHelpSimSpecial);
}

// Starts from the lamp's own palette so that only the background colour changes. repaint draws at
// once instead of waiting for the event loop, which may not get a turn while a study is computing.
void TSimSpec::set_lamp(QLineEdit *lamp, bool green) {
  QPalette palette = lamp->palette();
  palette.setColor(QPalette::Base, green ? kLampGreen : kLampRed);
  lamp->setPalette(palette);
  lamp->repaint();
}

void TSimSpec::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  FormShow();
}

// Clears what a study displays, not what it reads: iterations, costs, temperature, percentages and
// check boxes keep their contents.
void TSimSpec::FormShow() {
  for (QLineEdit *lamp : {BetterEdit, RandEdit, Delete025Edit, Delete40Edit, AddEdit}) {
    set_lamp(lamp, false);
  }
  for (QLineEdit *field : {ActIterEdit, ObjEdit, WafOutEdit, ExpEdit, WipEdit, StdWipEdit,
                           IterTimeEdit, TotalTimeEdit}) {
    field->setText(QStringLiteral("0"));
  }
  running_ = false;
  // Undoes the red "Closed" that EndButtonClick leaves on the button.
  EndButton->setText(QStringLiteral("Close"));
  QPalette palette = EndButton->palette();
  palette.setColor(QPalette::ButtonText, Qt::black);
  EndButton->setPalette(palette);
}

void TSimSpec::closeEvent(QCloseEvent *event) {
  // The main window keeps its own note of whether this window is open, and every way of closing
  // it, by button, by study end or by the window frame, passes through here.
  main_.set_specialties_open(false);
  QWidget::closeEvent(event);
}

// Throwing lets callers read several fields in a row and give up at the first bad one, so the user
// sees one message rather than one per field. Each caller outside the optimisation has to catch
// FieldError itself.
int TSimSpec::field_int(QLineEdit *edit) {
  const auto value = read_int_field(this, edit);
  if (!value) throw FieldError();
  return *value;
}

// ---------------------------------------------------------------------------
// Bottleneck control

void TSimSpec::BoContButtonClick() {
  // Needs an initialised engine that is not inside another call; otherwise the click is ignored
  // without a message.
  if (running_ || !main_.initialised() || main_.engine().busy()) return;
  QLineEdit *const chunk_field = main_.findChild<QLineEdit *>(QStringLiteral("Edit2"));
  QLineEdit *const total_field = main_.findChild<QLineEdit *>(QStringLiteral("TotSimTimeEdit"));
  const TInt_control *ic = main_.int_control();
  const auto ic_field = [ic](const char *name) {
    return ic->findChild<QLineEdit *>(QLatin1String(name));
  };
  // Set before the fields are read, so the catch branch below has to clear it again before
  // returning.
  main_.set_bottleneck_run(true);
  main_.engine().change_wip(100000);
  tavrin::studies::BottleneckPlan plan;
  try {
    plan.chunk_minutes = field_int(chunk_field);
    plan.total_minutes = field_int(total_field);
    // The control window's buffer fields do double duty: Buf_in names the tool set to watch and
    // Buffer_out gives the threshold.
    plan.bottleneck = field_int(ic_field("Buf_in"));
    plan.threshold = field_int(ic_field("Buffer_out"));
  } catch (const FieldError &) {
    main_.set_bottleneck_run(false);
    return;
  }
  // The lot fields are passed on as plain text without the integer check of field_int. The
  // argument order is not the numeric order of the names: Edit1 comes third, after Edit3 and
  // Edit4.
  const auto text = [&](const char *name) { return ic_field(name)->text().toStdString(); };
  plan.lot_line =
      tavrin::studies::manual_lot_line(text("Edit3"), text("Edit4"), text("Edit1"), text("Edit5"),
                                       text("Edit6"), text("Edit7"), text("Edit8"));
  // Keeps the user from starting, inspecting or resetting a run from the main window while the
  // chunks are under way.
  for (const char *name :
       {"SimSpecButton", "SimuButton", "LotStatusButton", "FabStatusButton", "ResetButton"}) {
    main_.findChild<QWidget *>(QLatin1String(name))->setEnabled(false);
  }
  running_ = true;
  DesktopBottleneckEngine engine(main_);
  // Returns only when the chunks are finished; the answer of the last one decides below whether
  // the final output is requested.
  const int last_answer = tavrin::studies::run_bottleneck_chunks(plan, engine);
  running_ = false;
  main_.set_bottleneck_last_answer(last_answer);

  // chunk_started has replaced the text with buffer sizes, so the user's threshold is put back.
  ic_field("Buffer_out")->setText(QString::number(plan.threshold));
  // The final output only after a last chunk that completed no minute.
  if (last_answer == 0) main_.engine().get_final_output();
  main_.findChild<QWidget *>(QStringLiteral("FinalButton"))->setEnabled(false);
  main_.set_bottleneck_run(false);
  // The statistics belong to the finished run, so they are printed before Reset ends it.
  main_.engine().print_lot_stat();
  main_.engine().print_fab_stat();
  main_.Reset();
  close();
}

// ---------------------------------------------------------------------------
// Tool count optimisation

void TSimSpec::read_settings(OptimisationSettings &settings) {
  settings.iterations = field_int(IterEdit);
  settings.annealing_constant = field_int(AnnealEdit);
  refresh_settings(settings);
}

// As a listener callback this reads the live widgets each time, so edits made during a study take
// effect at the next call. AnnealEdit is deliberately absent: temperature_changed writes the
// cooled value there, and reading it back would replace the starting constant. A FieldError thrown
// here passes through the optimisation to SimAnnealButtonClick.
void TSimSpec::refresh_settings(OptimisationSettings &settings) {
  settings.revenue_per_wafer = field_int(WafCostEdit);
  settings.depreciation_minutes = field_int(DeprecEdit);
  settings.constant_temperature = AnConstCheckBox->isChecked();
  settings.sa_only = SA_CheckBox->isChecked();
  settings.thresholds.min = field_int(MinPercEdit);
  settings.thresholds.mid = field_int(MidPercEdit);
  settings.thresholds.max = field_int(MaxPercEdit);
}

void TSimSpec::SimAnnealButtonClick() {
  if (running_ || !main_.initialised() || main_.engine().busy()) return;
  OptimisationSettings settings;
  tavrin::studies::StudyRun run;
  const QString command_line = main_.findChild<QLineEdit *>(QStringLiteral("Edit1"))->text();
  try {
    read_settings(settings);
    run.total_minutes = field_int(main_.findChild<QLineEdit *>(QStringLiteral("TotSimTimeEdit")));
  } catch (const FieldError &) {
    // Nothing has been started yet, so the window stays open for the entry to be corrected.
    return;
  }
  // Without -use on the command line the value is 0.
  run.use_minutes = tavrin::host::scan_option(command_line.toStdString(), "-use").value_or(0);
  run.command_line = command_line.toStdString();
  const std::vector<std::string> words = tavrin::host::command_words(run.command_line);
  // The study must work on the same files as the engine, so the names come from the same command
  // line, with mach_dat.mset and tavrin used when -in_mset or -out is not given.
  run.files = tavrin::studies::study_files(
      main_.in_dir().toStdString(),
      tavrin::host::engine_option_value(words, "-in_mset").value_or("mach_dat.mset"),
      main_.out_dir().toStdString(),
      tavrin::host::engine_option_value(words, "-out").value_or("tavrin"));

  DesktopStudyEngine engine(main_);
  tavrin::studies::ToolCountOptimisation optimisation(engine, *this);
  // Without a seed from set_seed the optimisation keeps its own way of drawing. The seed is not
  // cleared, so later studies use it too.
  if (seed_) optimisation.set_seed(*seed_);
  // Points at a local object, so it is set only around run and cleared before this function
  // returns; EndButtonClick tests it for null.
  optimisation_ = &optimisation;
  running_ = true;
  // Stays kFailed when a FieldError cuts the run short, so that case leaves the study like any
  // other ended one.
  auto outcome = tavrin::studies::StudyOutcome::kFailed;
  try {
    outcome = optimisation.run(settings, run);
  } catch (const FieldError &) {
    // The conversion error has been shown; the study ends here.
  }
  optimisation_ = nullptr;
  running_ = false;
  // A study that never started keeps the window open, so that its settings can be changed and
  // tried again.
  if (outcome != tavrin::studies::StudyOutcome::kNotStarted) leave_study();
}

void TSimSpec::leave_study() {
  // In batch mode no control window is brought up.
  if (!main_.batch_mode()) main_.int_control()->show();
  main_.activateWindow();
  close();
}

// When idle this closes the window directly. During an optimisation it only asks for a stop: run
// has to return first, and leave_study then closes the window. The red text shows that the click
// was taken.
void TSimSpec::EndButtonClick() {
  if (!running_) close();
  if (optimisation_ != nullptr) optimisation_->request_stop();
  QPalette palette = EndButton->palette();
  palette.setColor(QPalette::ButtonText, Qt::red);
  EndButton->setPalette(palette);
  EndButton->setText(QStringLiteral("Closed"));
}

void TSimSpec::error(const std::string &text) {
  show_error_cancel(this, QString::fromStdString(text));
}

// Three strings in the order minimum, add, middle, which is not the order of the lamps on screen;
// swapping two of them would compile without notice.
void TSimSpec::rule_labels(const std::string &del_min, const std::string &add,
                           const std::string &del_mid) {
  delete_min_label_->setText(QString::fromStdString(del_min));
  add_label_->setText(QString::fromStdString(add));
  delete_mid_label_->setText(QString::fromStdString(del_mid));
}

void TSimSpec::iteration_started(int /*iteration*/, std::int64_t wip_mean,
                                 std::int64_t wip_variance) {
  // Only the rule lamps go back to red. Better and Random keep showing the previous verdict until
  // run_evaluated replaces it.
  for (QLineEdit *lamp : {Delete025Edit, Delete40Edit, AddEdit}) set_lamp(lamp, false);
  WipEdit->setText(QString::number(wip_mean));
  StdWipEdit->setText(QString::number(wip_variance));
}

void TSimSpec::temperature_changed(double temperature) {
  // The cast drops the fraction, so 999.9 is shown as 999; the optimisation's own value is not
  // affected.
  AnnealEdit->setText(QString::number(static_cast<long long>(temperature)));
  AnnealEdit->setToolTip(QStringLiteral("Cooled constant"));
}

// Only switches lamps on. A false argument leaves the lamp as it is, since iteration_started does
// the clearing.
void TSimSpec::rules_fired(bool del_min, bool del_mid, bool add) {
  if (del_min) set_lamp(Delete025Edit, true);
  if (del_mid) set_lamp(Delete40Edit, true);
  if (add) set_lamp(AddEdit, true);
}

void TSimSpec::run_evaluated(const tavrin::studies::RunReport &report) {
  ActIterEdit->setText(QString::number(report.iteration));
  ObjEdit->setText(QString::number(report.objective));
  WafOutEdit->setText(QString::number(report.wafers));
  // The first run has nothing before it to be compared with, so the acceptance display is left
  // alone.
  if (report.iteration == 1) return;
  // Two decimals with an exponent: 0.0123 appears as 1.23E-02. Without a probability the earlier
  // text stays, unless the run was better and the field is cleared below.
  if (report.probability) ExpEdit->setText(QString::number(*report.probability, 'E', 2));
  const bool better = report.accept == AcceptCode::kBetter;
  if (better) ExpEdit->clear();
  // At most one of the two lamps is green, because a run has a single accept code; with any other
  // code both are red.
  set_lamp(BetterEdit, better);
  set_lamp(RandEdit, report.accept == AcceptCode::kByChance);
}

void TSimSpec::times_changed(const tavrin::studies::StudyTimes &times) {
  // The iteration time is formatted here, while the total already arrives as text.
  IterTimeEdit->setText(QString::fromStdString(tavrin::studies::clock_time_text(times.iteration)));
  TotalTimeEdit->setText(QString::fromStdString(times.total_text));
}

}  // namespace morvanta
