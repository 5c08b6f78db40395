/*
 * Builds a modal dialog that gives the engine run sheets and lots. Lots come either from the entry
 * fields, through NewLotButtonClick, or from a lot status file, which FabLogButtonClick selects
 * and load_lot_status works through line by line. Both ways end in enter_lot, which adds the state
 * of the save box, calls the engine and shows the outcome. Lots already accepted are not withdrawn
 * when a later one fails.
 */
#include "load_data.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs.h"
#include "form_helpers.h"
#include "help_viewer.h"
#include "lot_status_file.h"
#include "main_window.h"
#include "number_text.h"

namespace morvanta {

using tavrin::host::adapt_decimal_point;
using tavrin::host::flow_tenths;
using tavrin::host::kFirstLotLine;
using tavrin::host::LotStatusLine;
using tavrin::host::LotToLoad;
using tavrin::host::parse_decimal;
using tavrin::host::parse_lot_status_line;
using tavrin::host::parse_snapshot_minute;
using tavrin::host::read_text_lines;
using tavrin::host::trim_blanks;

namespace {

const char *const kCheckInput = "Check input data!";
const char *const kCouldNotEnterLot = "Could not enter lot!";

}  // namespace

TLoadData::TLoadData(TForm1 &main_window) : QDialog(&main_window), main_(main_window) {
  setObjectName(QStringLiteral("LoadData"));
  setWindowTitle(QStringLiteral("Tavrin Load Data"));
  setModal(true);
  auto *layout = new QVBoxLayout(this);

  auto *run_sheet_box = new QGroupBox(QStringLiteral("Load Run Sheet"));
  run_sheet_box->setObjectName(QStringLiteral("RunSheetBox"));
  auto *run_sheet_layout = new QGridLayout(run_sheet_box);
  add_field_row(run_sheet_layout, 0, QStringLiteral("Process"), make_edit("ProcEdit", QString()));
  auto *load_button = make_button("InitDataButton", QStringLiteral("Load"));
  run_sheet_layout->addWidget(load_button, 0, 2);
  layout->addWidget(run_sheet_box);

  New_lot = new QLabel(QStringLiteral("New lot"));
  New_lot->setObjectName(QStringLiteral("New_lot"));
  // Room for the three lines of "Lot no ... loaded.", so that the buttons below
  // stay where they are after an entry.
  New_lot->setFixedHeight(3 * New_lot->fontMetrics().lineSpacing() + 2);
  New_lot->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(New_lot);
  // The Edit names are not used as in the interactive control window: here Edit8 is the attribute,
  // Edit2 the flow factor and Edit1 the start time. Both the typed entry and the file loading
  // depend on this assignment.
  auto *lot_fields = new QGridLayout;
  add_field_row(lot_fields, 0, QStringLiteral("Process"),
                make_edit("Edit3", QStringLiteral("512")));
  add_field_row(lot_fields, 1, QStringLiteral("Product"), make_edit("Edit4", QStringLiteral("1")));
  add_field_row(lot_fields, 2, QStringLiteral("Attribute"),
                make_edit("Edit8", QStringLiteral("0")));
  add_field_row(lot_fields, 3, QStringLiteral("No. Wafers"),
                make_edit("Edit5", QStringLiteral("25")));
  add_field_row(lot_fields, 4, QStringLiteral("Priority"), make_edit("Edit6", QStringLiteral("0")));
  auto *step = make_edit("Edit7", QStringLiteral("0"));
  step->setToolTip(QStringLiteral("To fill fab start lot with step no.:"));
  add_field_row(lot_fields, 5, QStringLiteral("Step"), step);
  add_field_row(lot_fields, 6, QStringLiteral("Flow fact."),
                make_edit("Edit2", QStringLiteral("0.0")));
  add_field_row(lot_fields, 7, QStringLiteral("Start time"),
                make_edit("Edit1", QStringLiteral("0")));
  layout->addLayout(lot_fields);
  auto *enter_button = make_button("NewLotButton", QStringLiteral("Enter"),
                                   QStringLiteral("Enter new lot with lefthand parameters"));
  layout->addWidget(enter_button);

  SaveOutBox = new QCheckBox(QStringLiteral("Save lots to output"));
  SaveOutBox->setObjectName(QStringLiteral("SaveOutBox"));
  SaveOutBox->setToolTip(QStringLiteral("Save lot(s) loaded to *.out file, if processed"));
  layout->addWidget(SaveOutBox);

  auto *file_row = new QHBoxLayout;
  file_row->addWidget(new QLabel(QStringLiteral("Load lot status from file:")));
  auto *select_button = make_button("FabLogButton", QStringLiteral("Select"));
  file_row->addWidget(select_button);
  layout->addLayout(file_row);
  auto *close_button = make_button("CloseButton", QStringLiteral("Close"));
  layout->addWidget(close_button);

  connect(load_button, &QPushButton::clicked, this, &TLoadData::InitDataButtonClick);
  connect(enter_button, &QPushButton::clicked, this, &TLoadData::NewLotButtonClick);
  connect(select_button, &QPushButton::clicked, this, &TLoadData::FabLogButtonClick);
  connect(close_button, &QPushButton::clicked, this, &TLoadData::CloseButtonClick);
  install_help_key(this, kHelpLoadData);
  // Keeps the dialog at the size its layout asks for, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Returns a null pointer for a name the constructor did not give; the callers do not check for it.
QLineEdit *TLoadData::field(const char *name) const {
  return findChild<QLineEdit *>(QLatin1String(name));
}

// Only a comma is told apart; a locale with any other decimal sign is treated as using a point.
char TLoadData::decimal_separator() {
  return QLocale().decimalPoint() == QLatin1String(",") ? ',' : '.';
}

// Loads the run sheet of one process number. A result of -1 counts as failure, and any other
// result is reported as loaded.
void TLoadData::InitDataButtonClick() {
  const auto process = int_of(field("ProcEdit"));
  if (!process) {
    show_error_cancel(this, QLatin1String(kCheckInput));
    return;
  }
  if (main_.engine().load_run_sheet(*process) == -1) {
    show_error_cancel(this, QStringLiteral("Could not load run sheet!"));
    return;
  }
  main_.show_status_message(QStringLiteral("Run sheet of process %1 loaded").arg(*process));
}

// Converts all the fields before judging any of them, so a single message covers every wrong entry
// and no lot is built from partial input.
void TLoadData::NewLotButtonClick() {
  const auto process = int_of(field("Edit3"));
  const auto product = int_of(field("Edit4"));
  const auto wafers = int_of(field("Edit5"));
  const auto prio = int_of(field("Edit6"));
  const auto step = int_of(field("Edit7"));
  const auto attribute = int_of(field("Edit8"));
  const auto start_time = int_of(field("Edit1"));
  const char separator = decimal_separator();
  // The text is first adapted to the separator and then parsed with that same separator, so both
  // calls must be given the same one.
  const auto flow = parse_decimal(
      adapt_decimal_point(field("Edit2")->text().toStdString(), separator), separator);
  // Stays empty if the text is no number or flow_tenths gives no value; the common check below
  // catches both cases.
  const auto tenths = flow ? flow_tenths(*flow) : std::nullopt;
  if (!process || !product || !wafers || !prio || !step || !attribute || !start_time || !tenths) {
    show_error_cancel(this, QLatin1String(kCheckInput));
    return;
  }
  LotToLoad lot;
  lot.process = *process;
  lot.product = *product;
  lot.attribute = *attribute;
  lot.wafers = *wafers;
  lot.prio = *prio;
  lot.step = *step;
  lot.start_time = *start_time;
  // A typed start time is used without an offset, whereas load_lot_status sets the minute of the
  // snapshot here.
  lot.time_offset = 0;
  lot.flow_tenths = *tenths;
  // Three lines in the heading; a label breaks lines at a line feed, not at a
  // carriage return.
  enter_lot(lot, QStringLiteral("Lot no \n%1\nloaded."));
}

// Changes the caller's lot by setting keep_start. The text must contain %1 for the lot number.
// Nothing is returned, so load_lot_status goes on with the next line after a refusal, and each
// refused lot brings up its own message.
void TLoadData::enter_lot(LotToLoad &lot, const QString &loaded_text) {
  lot.keep_start = SaveOutBox->isChecked();
  const int number = main_.engine().load_lot(lot);
  // Only a positive result is a lot number; zero and negative results count as a refusal, and the
  // heading then keeps its earlier text.
  if (number > 0) {
    New_lot->setText(loaded_text.arg(number));
  } else {
    show_error_cancel(this, QLatin1String(kCouldNotEnterLot));
  }
}

// Without an out directory the dialog starts in "OUT" below the program directory. No separator is
// inserted between the two, so program_dir has to end with one.
void TLoadData::FabLogButtonClick() {
  // Lot status files are where the engine writes them: the run's out directory.
  const QString out_dir =
      main_.out_dir().isEmpty() ? main_.program_dir() + QStringLiteral("OUT") : main_.out_dir();
  const FileChoice choice{QStringLiteral("Open"), out_dir,
                          QStringLiteral("*.lstat (*.lstat);;all files (*)"),
                          QStringLiteral("lstat"), QStringLiteral("tavrin_0.lstat")};
  const QString path = Dialogs::current().open_file(this, choice);
  // An empty path means that no file was chosen, which ends the action without a message.
  if (path.isEmpty()) return;
  const auto lines = read_text_lines(path.toStdString());
  if (!lines) {
    show_box(this, QStringLiteral("Morvanta"), QStringLiteral("Cannot open file \"%1\".").arg(path),
             QMessageBox::Critical);
    return;
  }
  load_lot_status(*lines);
}

// Takes the snapshot minute from the second line and then enters the lots from kFirstLotLine
// onward. A file with fewer than two lines is passed over silently.
void TLoadData::load_lot_status(const std::vector<std::string> &lines) {
  if (lines.size() < 2) return;
  const auto snapshot_minute = parse_snapshot_minute(lines[1]);
  if (!snapshot_minute) {
    show_conversion_error(this, QString::fromStdString(std::string(trim_blanks(lines[1]))),
                          "integer");
    return;
  }
  const char separator = decimal_separator();
  QLocale locale;
  // Without this, large numbers would be shown with group separators, which do not belong in a
  // field that is parsed again on Enter.
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  // kFirstLotLine counts from 1 and the vector from 0, hence the subtraction; the error message
  // below adds 1 to get back to the line number in the file.
  for (std::size_t index = kFirstLotLine - 1; index < lines.size(); ++index) {
    const LotStatusLine line = parse_lot_status_line(lines[index], separator);
    if (line.kind == LotStatusLine::Kind::kFinished) continue;
    if (line.kind == LotStatusLine::Kind::kBad) {
      // The lots entered so far stay in the engine; the rest of the file is not read.
      show_box(this, QStringLiteral("Morvanta"),
               QStringLiteral("Line %1: %2").arg(index + 1).arg(QString::fromStdString(line.error)),
               QMessageBox::Critical);
      return;
    }
    // A copy, because line is const while the offset and enter_lot still change the lot. The
    // fields show each lot as it is loaded and keep the values of the last one afterwards.
    LotToLoad lot = line.lot;
    field("Edit3")->setText(QString::number(lot.process));
    field("Edit4")->setText(QString::number(lot.product));
    field("Edit5")->setText(QString::number(lot.wafers));
    field("Edit6")->setText(QString::number(lot.prio));
    field("Edit7")->setText(QString::number(lot.step));
    field("Edit8")->setText(QString::number(lot.attribute));
    field("Edit1")->setText(QString::number(lot.start_time));
    // The lot holds tenths while the field shows the factor itself: 15 tenths appear as 1.5, or as
    // 1,5 in a locale with a decimal comma.
    field("Edit2")->setText(locale.toString(lot.flow_tenths / 10.0, 'g', 15));
    // Start times are kept relative to the minute of the snapshot.
    lot.time_offset = *snapshot_minute;
    // Each accepted lot overwrites the heading, so it ends with the number of the last one
    // accepted.
    enter_lot(lot, QStringLiteral("Lot(s) no. 1 to %1 loaded."));
  }
}

void TLoadData::CloseButtonClick() {
  close();
}

void TLoadData::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  FormShow();
}

// Runs whenever the dialog is shown, since closing only hides it. The lot fields and the save box
// are left alone and keep their last state.
void TLoadData::FormShow() {
  New_lot->setText(QStringLiteral("New lot"));
  field("ProcEdit")->clear();
}

}  // namespace morvanta
