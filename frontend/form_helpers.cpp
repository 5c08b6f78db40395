/*
 * Creates named edits and buttons, places labelled fields in a grid and reads whole numbers back
 * from edits. Reading has two levels: int_of only parses, while read_int_field builds on it and
 * tells the user on failure, so its caller can simply stop on an empty result.
 */
#include "form_helpers.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs.h"
#include "number_text.h"

namespace morvanta {

using tavrin::host::parse_int;

QLineEdit *make_edit(const char *name, const QString &text, QWidget *parent) {
  auto *edit = new QLineEdit(text, parent);
  edit->setObjectName(QLatin1String(name));
  return edit;
}

QPushButton *make_button(const char *name, const QString &caption, const QString &hint,
                         QWidget *parent) {
  auto *button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  if (!hint.isEmpty()) button->setToolTip(hint);
  return button;
}

void add_field_row(QGridLayout *grid, int row, const QString &label, QWidget *field) {
  auto *caption = new QLabel(label);
  // The buddy link lets a shortcut marked with & in the label move the focus to the field.
  caption->setBuddy(field);
  grid->addWidget(caption, row, 0);
  grid->addWidget(field, row, 1);
}

std::optional<int32_t> int_of(const QLineEdit *edit) {
  return parse_int(edit->text().toStdString());
}

std::optional<int32_t> read_int_field(QWidget *parent, const QLineEdit *edit) {
  const auto value = int_of(edit);
  if (!value) show_conversion_error(parent, edit->text(), "integer");
  return value;
}

}  // namespace morvanta
