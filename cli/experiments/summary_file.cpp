// Writing and reading summary tables (see summary_file.h).
#include "experiments/summary_file.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "experiments/tab_fields.h"

namespace tavrin::experiments {

namespace {

namespace fs = std::filesystem;

// The order has to match the fields array in write_block: the header is written from this list and
// the values from that array, and nothing else ties a value to its column.
constexpr const char *kColumns[] = {"n", "mean", "sd", "ci_low", "ci_high", "min", "max"};

// Called without a precision, to_chars gives the shortest text that reads back as the same double,
// so 0.1 becomes "0.1"; 32 characters are enough for any double in that form. NaN becomes an empty
// field, which read_summary turns back into NaN.
std::string number_text(double value) {
  if (std::isnan(value)) return {};
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string();
}

// Each value brings its own leading tab, because the line already starts with the measure's name.
// The count n goes through double so that one loop can write all the fields.
void write_block(std::ostream &out, const Summary &summary) {
  const double fields[] = {static_cast<double>(summary.n),
                           summary.mean,
                           summary.sd,
                           summary.ci_low,
                           summary.ci_high,
                           summary.min,
                           summary.max};
  for (const double field : fields) out << '\t' << number_text(field);
}

}  // namespace

bool write_summary(const fs::path &file, const std::vector<SummaryBlock> &blocks,
                   std::string &error) {
  // The union of the measures of all blocks, sorted and without duplicates: a measure that only
  // one design point has still gets its row, with the same number of fields as the others.
  std::set<MeasureKey> keys;
  for (const auto &block : blocks)
    for (const auto &[key, summary] : block.values) keys.insert(key);
  // The temporary file lies beside the target, so the rename stays within one file system, and the
  // process id keeps two processes from writing the same temporary file.
  const fs::path temporary = file.string() + "." + std::to_string(::getpid()) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "measure";
    for (const auto &block : blocks)
      for (const char *column : kColumns)
        out << '\t' << (block.prefix.empty() ? "" : block.prefix + ".") << column;
    out << '\n';
    // A measure a block lacks (no run of that point gave it) has n 0 there.
    const Summary none = summarise({});
    for (const auto &key : keys) {
      out << measure_name(key);
      for (const auto &block : blocks) {
        const auto found = block.values.find(key);
        write_block(out, found == block.values.end() ? none : found->second);
      }
      out << '\n';
    }
    // Closing flushes what is still buffered, so a disk that fills up at the very end shows in the
    // stream's state before the rename.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      error = "cannot write " + file.string();
      return false;
    }
  }
  std::error_code rename_error;
  fs::rename(temporary, file, rename_error);
  if (rename_error) {
    error = "cannot write " + file.string() + ": " + rename_error.message();
    return false;
  }
  return true;
}

std::optional<double> SummaryTable::value(const std::string &measure,
                                          const std::string &column) const {
  // One index serves both lists, since columns and a row's values both leave out the measure
  // field. A short row gives nullopt, while an empty field gives NaN.
  std::size_t index = 0;
  while (index < columns.size() && columns[index] != column) ++index;
  if (index == columns.size()) return std::nullopt;
  for (const auto &[name, values] : rows)
    if (name == measure && index < values.size()) return values[index];
  return std::nullopt;
}

std::optional<SummaryTable> read_summary(const fs::path &file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  auto header = tab_fields(line);
  if (header.empty() || header.front() != "measure") return std::nullopt;
  SummaryTable table;
  table.columns.assign(header.begin() + 1, header.end());
  while (std::getline(in, line)) {
    auto fields = tab_fields(line);
    std::vector<double> values;
    for (std::size_t i = 1; i < fields.size(); ++i) {
      // from_chars leaves its target alone when it fails, so text that is not a number stays NaN
      // just as an empty field does.
      double value = std::numeric_limits<double>::quiet_NaN();
      if (!fields[i].empty())
        std::from_chars(fields[i].data(), fields[i].data() + fields[i].size(), value);
      values.push_back(value);
    }
    // tab_fields returns at least one field even for an empty line, so front() exists; such a line
    // becomes a row with an empty name and no values.
    table.rows.emplace_back(fields.front(), std::move(values));
  }
  return table;
}

}  // namespace tavrin::experiments
