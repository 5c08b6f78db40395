/*
 * Builds the window of interactive commands and carries its button clicks to the engine or the
 * main window. The constructor lays out groups of named line edits, and the handlers find these
 * again by object name, so the names tie layout and logic together. A typical handler converts its
 * fields to integers, gives up with a message if one fails, and otherwise calls the engine and
 * writes any answer into an output field. The buffer plot group is separate: it stays hidden until
 * the window is shown or activated while the monitor option is checked.
 */
#include "int_control.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <array>

#include "dialogs.h"
#include "form_helpers.h"
#include "help_viewer.h"
#include "main_window.h"
#include "plot_buf_time.h"
#include "studies/bottleneck_control.h"

namespace morvanta {

namespace {

constexpr int kGroupColumns = 3;
// Results of find_lot that location_text shows as a word instead of a number. A toolset numbered
// like one of these codes could not be told apart from it.
constexpr int kStoredCode = 9990;
constexpr int kReadyCode = 9998;
constexpr int kScrapCode = 9999;

// The cast is unchecked. It holds because add_group gives each group a QGridLayout; a group with
// another kind of layout must not be passed here.
QGridLayout *grid_of(QGroupBox *group) {
  return static_cast<QGridLayout *>(group->layout());
}

// A field with its label in the next row of a group.
QLineEdit *add_edit(QGroupBox *group, const QString &label, const char *name, const QString &text) {
  // An empty QGridLayout already reports one row, so the first field of a group goes to row 1 and
  // each later one below the last. The edit is returned so that the caller can set a hint or make
  // it read-only.
  auto *edit = make_edit(name, text);
  add_field_row(grid_of(group), grid_of(group)->rowCount(), label, edit);
  return edit;
}

// The button starts disabled, and nothing in this window's own code enables it again. It takes a
// new row at the bottom of the group and spans both columns, so it has to be added after the
// fields.
QPushButton *add_button(QGroupBox *group, const char *name, const QString &caption,
                        const QString &hint = {}) {
  auto *button = make_button(name, caption, hint);
  button->setEnabled(false);
  grid_of(group)->addWidget(button, grid_of(group)->rowCount(), 0, 1, 2);
  return button;
}

// Turns a find_lot result into display text: 9998 gives "rdy", while 17 gives "17". Zero and
// negative results also pass through as plain numbers.
QString location_text(int location) {
  switch (location) {
    case kStoredCode:
      return QStringLiteral("std");
    case kReadyCode:
      return QStringLiteral("rdy");
    case kScrapCode:
      return QStringLiteral("scr");
    default:
      return QString::number(location);
  }
}

}  // namespace

// The main window is the Qt parent and so deletes this window, while the Qt::Window flag still
// makes it a top-level window of its own. The handlers reach the engine through the main_
// reference.
TInt_control::TInt_control(TForm1 &main_window)
    : QWidget(&main_window, Qt::Window), main_(main_window) {
  setObjectName(QStringLiteral("Int_control"));
  setWindowTitle(QStringLiteral("Tavrin Interactive Control"));
  // The groups scroll, so that the window fits a laptop screen as a whole.
  auto *scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("ControlScroll"));
  // Lets the inner widget grow with the scroll area; otherwise the groups would keep their own
  // size when the window is enlarged.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *groups = new QWidget;
  groups->setObjectName(QStringLiteral("ControlGroups"));
  groups_ = new QGridLayout(groups);
  // The layout is installed before this call, because Qt does not show a widget whose layout is
  // added afterwards. The scroll area takes ownership of the widget, which was created without a
  // parent.
  scroll->setWidget(groups);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);

  // The numbers in the Edit names do not follow the order on screen. NewLotButtonClick depends on
  // this assignment, for example Edit1 for the attribute and Edit8 for the flow factor.
  auto *new_lot = add_group("NewLotBox", QStringLiteral("New lot"), QString());
  add_edit(new_lot, QStringLiteral("Process"), "Edit3", QStringLiteral("512"));
  add_edit(new_lot, QStringLiteral("Product"), "Edit4", QStringLiteral("1"));
  add_edit(new_lot, QStringLiteral("Attribute"), "Edit1", QStringLiteral("0"));
  add_edit(new_lot, QStringLiteral("No. Wafers"), "Edit5", QStringLiteral("25"));
  add_edit(new_lot, QStringLiteral("Priority"), "Edit6", QStringLiteral("0"));
  add_edit(new_lot, QStringLiteral("Step"), "Edit7", QStringLiteral("0"))
      ->setToolTip(QStringLiteral("To fill fab start lot with step no.:"));
  add_edit(new_lot, QStringLiteral("Flow factor"), "Edit8", QStringLiteral("0.0"));
  new_lot_button_ = add_button(new_lot, "NewLotButton", QStringLiteral("Enter"),
                               QStringLiteral("Enter new lot with lefthand parameters"));

  auto *buffer = add_group("BufferBox", QStringLiteral("Buffer"),
                           QStringLiteral("Get number of lots in toolset buffer"));
  add_edit(buffer, QStringLiteral("No."), "Buf_in", QStringLiteral("0"));
  // Read-only until engine_ready lifts it.
  add_edit(buffer, QStringLiteral("Lots"), "Buffer_out", QStringLiteral("0"))->setReadOnly(true);
  buffer_button_ = add_button(buffer, "BuffSizeButton", QStringLiteral("Get"));

  auto *wip = add_group("WipBox", QStringLiteral("WIP"), QStringLiteral("Change WIP"));
  add_edit(wip, QString(), "WIP_in", QStringLiteral("0"));
  auto *wip_button = add_button(wip, "WipSetButton", QStringLiteral("Set"));

  auto *find = add_group("FindLotBox", QStringLiteral("Find Lot"),
                         QStringLiteral("Find current toolset for lot no.:"));
  add_edit(find, QStringLiteral("No."), "Lot_in", QStringLiteral("1"));
  add_edit(find, QStringLiteral("Tool"), "Lot_Out", QString())->setReadOnly(true);
  auto *find_button = add_button(find, "FindLotButton", QStringLiteral("Find"));

  auto *prio = add_group("PrioBox", QStringLiteral("Change Priority"),
                         QStringLiteral("Change lot priority"));
  add_edit(prio, QStringLiteral("Lot"), "PrioLotInEdit", QStringLiteral("1"));
  add_edit(prio, QStringLiteral("Prio"), "PrioInEdit", QStringLiteral("0"));
  auto *prio_button = add_button(prio, "ChangePrioButton", QStringLiteral("Set"));

  auto *store = add_group("StoreBox", QStringLiteral("Store Lot"),
                          QStringLiteral("Store lot to central buffer"));
  add_edit(store, QStringLiteral("No."), "StoreLotEdit", QStringLiteral("0"));
  auto *store_button = add_button(store, "StoreLotButton", QStringLiteral("Store"));

  auto *retrieve = add_group("RetrieveBox", QStringLiteral("Retrieve Lot"),
                             QStringLiteral("Retrieve lot from central buffer"));
  add_edit(retrieve, QString(), "RetLotEdit", QStringLiteral("0"));
  auto *retrieve_button = add_button(retrieve, "RetLotButton", QStringLiteral("Ret."));

  auto *maint = add_group("MaintBox", QStringLiteral("Machine downtime"), QString());
  add_edit(maint, QStringLiteral("Tool"), "MaintToolEdit", QStringLiteral("0"));
  add_edit(maint, QStringLiteral("Mach"), "MaintMachEdit", QStringLiteral("0"));
  // The starting text is no integer, so Set answers with "Check input data!" until a time has been
  // typed.
  add_edit(maint, QStringLiteral("Time"), "MaintTimeEdit", QStringLiteral("Time?"));
  auto *maint_button = add_button(maint, "SetMaintButton", QStringLiteral("Set"));

  auto *average = add_group("AveUseBox", QStringLiteral("Toolset Usage"), QString());
  add_edit(average, QStringLiteral("Tool"), "AveToolEdit", QStringLiteral("0"));
  // AveUseButtonClick only writes this field and never reads it, so text typed here has no effect
  // on the query.
  add_edit(average, QStringLiteral("%"), "AveOutEdit", QStringLiteral("AveOutEdit"));
  auto *average_button = add_button(average, "AveUseButton", QStringLiteral("Get"));

  auto *single = add_group("IndUseBox", QStringLiteral("Machine Usage"), QString());
  add_edit(single, QStringLiteral("Tool"), "IndToolEdit", QStringLiteral("0"));
  add_edit(single, QStringLiteral("Mac"), "IndMacEdit", QStringLiteral("0"));
  add_edit(single, QStringLiteral("%"), "IndOutEdit", QStringLiteral("IndOutEdit"));
  auto *single_button = add_button(single, "IndUseButton", QStringLiteral("Get"));

  auto *product = add_group("ProdBox", QStringLiteral("Product Status"), QString());
  add_edit(product, QStringLiteral("Product"), "ProdInEdit", QStringLiteral("0"));
  auto *product_button = add_button(product, "GetProdButton", QStringLiteral("Save"));

  auto *output = add_group("OutputBox", QStringLiteral("Get output lots"), QString());
  add_button(output, "Get_OutputButton", QStringLiteral("Get"));

  auto *stop = add_group(
      "StopBox", QStringLiteral("Stop Simulation "),
      QStringLiteral("Set stop mode, lot or process and step number where simulation shall halt."));
  // These two labels are built by hand and kept as members because ModeEditChange renames them to
  // suit the stop mode.
  Label30 = new QLabel(QStringLiteral("Lot"));
  Label30->setObjectName(QStringLiteral("Label30"));
  Label31 = new QLabel(QStringLiteral("Step"));
  Label31->setObjectName(QStringLiteral("Label31"));
  grid_of(stop)->addWidget(Label30, 0, 0);
  grid_of(stop)->addWidget(make_edit("StopLotEdit", QStringLiteral("1")), 0, 1);
  grid_of(stop)->addWidget(Label31, 1, 0);
  grid_of(stop)->addWidget(make_edit("StopStepEdit", QStringLiteral("1")), 1, 1);
  // The hand-placed fields fill rows 0 and 1, so rowCount is 2 here and the mode field lands
  // directly below them.
  auto *mode = add_edit(stop, QStringLiteral("Mde"), "ModeEdit", QStringLiteral("0"));
  auto *stop_button = add_button(stop, "SetStopButton", QStringLiteral("Set"));

  auto *machines = add_group("MachCountBox", QStringLiteral("New machine count"),
                             QStringLiteral("Only adding machines available"));
  add_edit(machines, QStringLiteral("Tool"), "mach_no", QStringLiteral("0"));
  add_edit(machines, QStringLiteral("Mach."), "no_tools", QStringLiteral("1"));
  auto *machine_button = add_button(machines, "AddMachButton", QStringLiteral("New"));
  machines->setEnabled(false);
  // A hidden group still counts in groups_, so the grid places of later groups do not shift. This
  // one has index 13 (row 4, column 1) and the plot group index 14 (row 4, column 2).
  machines->hide();

  plot_group_ = add_group("PlotBox", QStringLiteral("Buffers plotted"), QString());
  add_edit(plot_group_, QString(), "pl1edit", QStringLiteral("1"));
  add_edit(plot_group_, QString(), "pl2edit", QStringLiteral("2"));
  add_edit(plot_group_, QString(), "pl3edit", QStringLiteral("3"));
  // Made with make_button rather than add_button, since the two share one row and are not disabled
  // here.
  auto *plot_none = make_button("plnonButton", QStringLiteral("d"));
  auto *plot_ok = make_button("plokButton", QStringLiteral("set"));
  // Read once before either button is added. Asking again after the first would give a larger
  // count and put the second button one row lower.
  const int button_row = grid_of(plot_group_)->rowCount();
  grid_of(plot_group_)->addWidget(plot_none, button_row, 0);
  grid_of(plot_group_)->addWidget(plot_ok, button_row, 1);
  // FormActivate shows the group when the monitor option is checked.
  plot_group_->hide();

  // As large as the groups need; the program keeps the window within the screen.
  const int scroll_bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // The extra width leaves room for a vertical scroll bar, so that its appearance does not force a
  // horizontal one. Hidden groups are not part of the size hint; if the plot group appears later,
  // the scroll area takes up the difference.
  resize(groups->sizeHint() + QSize(scroll_bar, 0));

  connect(new_lot_button_, &QPushButton::clicked, this, &TInt_control::NewLotButtonClick);
  connect(buffer_button_, &QPushButton::clicked, this, &TInt_control::BuffSizeButtonClick);
  connect(wip_button, &QPushButton::clicked, this, &TInt_control::WipSetButtonClick);
  connect(find_button, &QPushButton::clicked, this, &TInt_control::FindLotButtonClick);
  connect(prio_button, &QPushButton::clicked, this, &TInt_control::ChangePrioButtonClick);
  connect(store_button, &QPushButton::clicked, this, &TInt_control::StoreLotButtonClick);
  connect(retrieve_button, &QPushButton::clicked, this, &TInt_control::RetLotButtonClick);
  connect(maint_button, &QPushButton::clicked, this, &TInt_control::SetMaintButtonClick);
  connect(average_button, &QPushButton::clicked, this, &TInt_control::AveUseButtonClick);
  connect(single_button, &QPushButton::clicked, this, &TInt_control::IndUseButtonClick);
  connect(product_button, &QPushButton::clicked, this, &TInt_control::GetProdButtonClick);
  connect(stop_button, &QPushButton::clicked, this, &TInt_control::SetStopButtonClick);
  // Connected after the field got its starting "0", so building the window does not run
  // ModeEditChange.
  connect(mode, &QLineEdit::textChanged, this, &TInt_control::ModeEditChange);
  connect(machine_button, &QPushButton::clicked, this, &TInt_control::AddMachButtonClick);
  connect(plot_none, &QPushButton::clicked, this, &TInt_control::plnonButtonClick);
  connect(plot_ok, &QPushButton::clicked, this, &TInt_control::plokButtonClick);
  install_help_key(this, kHelpIntControl);
}

// Creates a titled group with an empty grid and puts it in the next free place, filling rows from
// left to right. The order of the calls in the constructor therefore decides the arrangement on
// screen.
QGroupBox *TInt_control::add_group(const char *name, const QString &title, const QString &hint) {
  auto *group = new QGroupBox(title);
  group->setObjectName(QLatin1String(name));
  if (!hint.isEmpty()) group->setToolTip(hint);
  // Constructing the layout with the group as parent installs it there, which is what grid_of
  // relies on.
  new QGridLayout(group);
  // Taken before the group is added, so it is the group's own zero-based index. Index 4, for
  // example, goes to row 1, column 1.
  const int index = groups_->count();
  groups_->addWidget(group, index / kGroupColumns, index % kGroupColumns, Qt::AlignTop);
  return group;
}

// Searches all descendants of this window, so the nesting in groups and scroll area does not
// matter. An unknown name gives a null pointer, which the callers use unchecked; a name changed in
// the constructor must be changed in the handlers too.
QLineEdit *TInt_control::field(const char *name) const {
  return findChild<QLineEdit *>(QLatin1String(name));
}

// Changes only the output field and the hint; whether the buttons are enabled is not touched.
void TInt_control::engine_ready() {
  field("Buffer_out")->setReadOnly(false);
  buffer_button_->setToolTip(
      QStringLiteral("Get buffer size or Enter bottleneck buffer and maximum control count"));
}

// Passes the field texts on unconverted, so unlike the other handlers it shows no message for a
// text that is no number. The arguments go in the order process, product, attribute, wafers,
// priority, step, flow factor.
void TInt_control::NewLotButtonClick() {
  const auto text = [this](const char *name) { return field(name)->text().toStdString(); };
  main_.set_new_lot_line(QString::fromStdString(
      tavrin::studies::manual_lot_line(text("Edit3"), text("Edit4"), text("Edit1"), text("Edit5"),
                                       text("Edit6"), text("Edit7"), text("Edit8"))));
  // Each entry disables the button, so a second click cannot hand over another line until the
  // button has been enabled again.
  new_lot_button_->setEnabled(false);
}

// read_int_field reports a bad text itself, so an empty result only needs a return. The old output
// then stays in place.
void TInt_control::BuffSizeButtonClick() {
  const auto toolset = read_int_field(this, field("Buf_in"));
  if (!toolset) return;
  field("Buffer_out")->setText(QString::number(main_.engine().get_buffer_size(*toolset)));
}

// Any integer goes to the engine as typed, including zero and negative values; no range is checked
// here.
void TInt_control::WipSetButtonClick() {
  if (const auto wip = read_int_field(this, field("WIP_in"))) main_.engine().change_wip(*wip);
}

void TInt_control::FindLotButtonClick() {
  const auto lot = read_int_field(this, field("Lot_in"));
  if (!lot) return;
  field("Lot_Out")->setText(location_text(main_.engine().find_lot(*lot)));
}

// The fields are read one after the other, so if both are wrong only the lot is reported. The
// engine is called only when both values are there.
void TInt_control::ChangePrioButtonClick() {
  const auto lot = read_int_field(this, field("PrioLotInEdit"));
  if (!lot) return;
  const auto prio = read_int_field(this, field("PrioInEdit"));
  if (!prio) return;
  main_.engine().change_prio(*lot, *prio);
}

void TInt_control::StoreLotButtonClick() {
  if (const auto lot = read_int_field(this, field("StoreLotEdit"))) main_.engine().store_lot(*lot);
}

void TInt_control::RetLotButtonClick() {
  if (const auto lot = read_int_field(this, field("RetLotEdit"))) {
    main_.engine().retrieve_lot(*lot);
  }
}

// int_of gives no message of its own, unlike read_int_field. All three fields are therefore read
// first, and one common message covers any that failed.
void TInt_control::SetMaintButtonClick() {
  const auto toolset = int_of(field("MaintToolEdit"));
  const auto machine = int_of(field("MaintMachEdit"));
  const auto minutes = int_of(field("MaintTimeEdit"));
  if (!toolset || !machine || !minutes) {
    show_error_cancel(this, QStringLiteral("Check input data!"));
    return;
  }
  // A refused machine is reported by the engine; a taken one only here.
  if (main_.engine().set_maintenance(*toolset, *machine, *minutes) == 0) {
    // Each arg call fills the lowest marker still open, so the machine comes first here although
    // set_maintenance takes the toolset first.
    main_.show_status_message(
        QStringLiteral("Machine %1 of tool set %2 goes down for %3 minutes at its next idle moment")
            .arg(*machine)
            .arg(*toolset)
            .arg(*minutes));
  }
}

void TInt_control::AveUseButtonClick() {
  const auto toolset = int_of(field("AveToolEdit"));
  // Tests whether the text could be converted, not its value, so toolset 0 is passed on to the
  // engine.
  if (!toolset) {
    show_error_cancel(this, QStringLiteral("Check input data!"));
    return;
  }
  field("AveOutEdit")->setText(QString::number(main_.engine().get_recent_buf_ave(*toolset)));
}

void TInt_control::IndUseButtonClick() {
  const auto toolset = int_of(field("IndToolEdit"));
  const auto machine = int_of(field("IndMacEdit"));
  if (!toolset || !machine) {
    show_error_cancel(this, QStringLiteral("Check input data!"));
    return;
  }
  // Reached only with both numbers converted; a failed check leaves the previous result standing.
  field("IndOutEdit")
      ->setText(QString::number(main_.engine().get_recent_buf_ind(*toolset, *machine)));
}

void TInt_control::GetProdButtonClick() {
  const auto product = int_of(field("ProdInEdit"));
  if (!product) {
    show_error_cancel(this, QStringLiteral("Check input data!"));
    return;
  }
  // Only a result of 0 is announced as a written report. Any other result produces no message at
  // this point.
  if (main_.engine().print_product_stat(*product) == 0) {
    main_.report_written(QStringLiteral("Product status of product %1").arg(*product), "pstat");
  }
}

// The lot and step fields change meaning with the mode: in mode 3 they are labelled "Tool" and
// "Size", yet they are passed in the same two argument places. Modes other than 1 to 3 are not
// held back here.
void TInt_control::SetStopButtonClick() {
  const auto mode = read_int_field(this, field("ModeEdit"));
  if (!mode) return;
  const auto lot = read_int_field(this, field("StopLotEdit"));
  if (!lot) return;
  const auto step = read_int_field(this, field("StopStepEdit"));
  if (!step) return;
  main_.engine().set_stop(*mode, *lot, *step);
}

void TInt_control::ModeEditChange() {
  // Every change is converted, as every field of this window is: a text that is
  // no integer (also an emptied field) shows the conversion error.
  const auto mode = read_int_field(this, field("ModeEdit"));
  if (!mode) return;
  switch (*mode) {
    case 1:
      Label30->setText(QStringLiteral("Lot"));
      Label31->setText(QStringLiteral("Step"));
      break;
    case 2:
      Label30->setText(QStringLiteral("Proc"));
      Label31->setText(QStringLiteral("Step"));
      break;
    case 3:
      Label30->setText(QStringLiteral("Tool"));
      Label31->setText(QStringLiteral("Size"));
      break;
    // Other numbers keep the labels last set. Typing "12" passes through 1 first, so "Lot" and
    // "Step" remain.
    default:
      break;
  }
}

void TInt_control::AddMachButtonClick() {
  const auto toolset = read_int_field(this, field("mach_no"));
  if (!toolset) return;
  const auto count = read_int_field(this, field("no_tools"));
  if (!count) return;
  // Only -2 leads to a message; other results are not shown.
  if (main_.engine().machine_count(*toolset, *count) == -2) {
    show_warning_ok(this, QStringLiteral("Function not available!"));
  }
}

// Only empties the fields. The plot keeps its toolsets until plokButtonClick reads the empty
// fields and passes -1 for each.
void TInt_control::plnonButtonClick() {
  for (const char *name : {"pl1edit", "pl2edit", "pl3edit"}) field(name)->clear();
}

void TInt_control::plokButtonClick() {
  // A field that is not an integer selects no tool set.
  std::array<int, 3> toolsets{};
  const char *names[] = {"pl1edit", "pl2edit", "pl3edit"};
  // Each field keeps its place in the call: the texts "4", "" and "6" give 4, -1 and 6.
  for (int i = 0; i < 3; ++i) toolsets[i] = int_of(field(names[i])).value_or(-1);
  main_.buf_time_plot()->SetPl(toolsets[0], toolsets[1], toolsets[2]);
}

// Only ever shows the group. If the monitor option is cleared later, the group stays visible in
// this window.
void TInt_control::FormActivate() {
  if (main_.monitor_checked()) plot_group_->show();
}

// Covers the case where the window is shown without becoming the active one.
void TInt_control::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  FormActivate();
}

void TInt_control::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // ActivationChange arrives on losing activation as well as on gaining it, so the second test
  // keeps only the gain. This picks up a monitor option that was checked while another window was
  // in front.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

}  // namespace morvanta
