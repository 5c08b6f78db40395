/*
 * Builds a fixed dialog, two labels above an OK button, entirely in the constructor; clicking the
 * button closes it through accept.
 */
#include "about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvanta {

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("About"));
  auto *layout = new QVBoxLayout(this);
  auto *product = new QLabel(QStringLiteral("Tavrin Interactive"));
  product->setObjectName(QStringLiteral("ProductName"));
  auto *version = new QLabel(QStringLiteral("Tavrin Interactive   Version 3.1"));
  version->setObjectName(QStringLiteral("Version"));
  auto *ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("OKButton"));
  ok->setDefault(true);
  // The layout already belongs to the dialog, so adding the parentless widgets makes them its
  // children, to be deleted with it.
  layout->addWidget(product);
  layout->addWidget(version);
  layout->addWidget(ok);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace morvanta
