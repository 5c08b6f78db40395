// TLoadData, "Tavrin Load Data": before the first simulation interval, loads a
// further run sheet, enters single lots, and starts copies of the lots listed
// in a lot status file written by an earlier run.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "engine_library.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace morvanta {

class TForm1;

class TLoadData : public QDialog {
  Q_OBJECT

 public:
  explicit TLoadData(TForm1 &main_window);

  void InitDataButtonClick();
  void NewLotButtonClick();
  void FabLogButtonClick();
  void CloseButtonClick();

  // The locale's decimal separator as the flow factor fields use it.
  static char decimal_separator();

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void FormShow();
  // Loads the lots of the lines of a lot status file, line by line.
  void load_lot_status(const std::vector<std::string> &lines);
  QLineEdit *field(const char *name) const;
  // Hands a lot to the engine with the "Save lots to output" choice; the heading
  // shows the engine's lot number in loaded_text, a refusal a message.
  void enter_lot(tavrin::host::LotToLoad &lot, const QString &loaded_text);

  TForm1 &main_;
  QLabel *New_lot;
  QCheckBox *SaveOutBox;
};

}  // namespace morvanta
