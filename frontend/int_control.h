// TInt_control, "Tavrin Interactive Control": one small group of fields and a
// button per interactive command of the engine, used while a run is paused.
#pragma once

#include <QWidget>

class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace morvanta {

class TForm1;

class TInt_control : public QWidget {
  Q_OBJECT

 public:
  explicit TInt_control(TForm1 &main_window);

  // After a successful Initialize: the buffer output becomes editable and the
  // buffer button explains itself.
  void engine_ready();

  void NewLotButtonClick();
  void BuffSizeButtonClick();
  void WipSetButtonClick();
  void FindLotButtonClick();
  void ChangePrioButtonClick();
  void StoreLotButtonClick();
  void RetLotButtonClick();
  void SetMaintButtonClick();
  void AveUseButtonClick();
  void IndUseButtonClick();
  void GetProdButtonClick();
  void SetStopButtonClick();
  void ModeEditChange();
  void AddMachButtonClick();
  void plnonButtonClick();
  void plokButtonClick();
  void FormActivate();

 protected:
  void showEvent(QShowEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  QLineEdit *field(const char *name) const;
  QGroupBox *add_group(const char *name, const QString &title, const QString &hint);

  TForm1 &main_;
  QGridLayout *groups_ = nullptr;
  QGroupBox *plot_group_ = nullptr;
  QPushButton *buffer_button_ = nullptr;
  QPushButton *new_lot_button_ = nullptr;
  QLabel *Label30 = nullptr;
  QLabel *Label31 = nullptr;
};

}  // namespace morvanta
