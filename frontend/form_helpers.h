// Small builders shared by the windows: every control gets its control name as
// objectName, so that tests and the state table find it.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace morvanta {

QLineEdit *make_edit(const char *name, const QString &text, QWidget *parent = nullptr);
QPushButton *make_button(const char *name, const QString &caption, const QString &hint = {},
                         QWidget *parent = nullptr);
// A label and its field side by side in one row of a grid.
void add_field_row(QGridLayout *grid, int row, const QString &label, QWidget *field);

// The integer in a field, or nullopt.
std::optional<int32_t> int_of(const QLineEdit *edit);
// The integer in a field; shows the conversion error when there is none.
std::optional<int32_t> read_int_field(QWidget *parent, const QLineEdit *edit);

}  // namespace morvanta
