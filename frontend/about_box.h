// The about box.
#pragma once

#include <QDialog>

namespace morvanta {

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget *parent = nullptr);
};

}  // namespace morvanta
