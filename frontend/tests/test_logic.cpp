// The desktop program's rules that need no window: the option scan (shared with
// the batch file reader), the status line, the Monitor chunking, the gauge scale,
// numbers in fields and the lines of a lot status file.
#include <QTemporaryDir>
#include <QTest>

#include "engine_options.h"
#include "gauge_scale.h"
#include "lot_status_file.h"
#include "number_text.h"
#include "sim_chunks.h"
#include "status_line.h"

using namespace morvanta;
using namespace tavrin::host;

namespace {
// Checks the parsing and arithmetic rules of the program as plain functions, without an
// application object or an engine. Most cases are tables: a data function fills rows of input and
// expected result, and the test of the same name runs once per row. Functions that may refuse
// their input return an optional, and the tests fold a refusal into this one number so that it
// fits an int column. It therefore has to stay outside the results a row could really expect.
constexpr int kInvalid = -999999;  // stands for "no value" in the tables
}

class LogicTest : public QObject {
  Q_OBJECT

 private slots:
  void option_scan_data();
  void option_scan();
  void status_line_data();
  void status_line();
  void chunks_data();
  void chunks();
  void gauge_updates_data();
  void gauge_updates();
  void gauge_scale_label_every_tenth_update();
  void integers_data();
  void integers();
  void flow_factors_data();
  void flow_factors();
  void lot_status_lines_data();
  void lot_status_lines();
  void snapshot_minute();
  void text_lines_with_either_line_end();
};

// An option counts only as a whole word: -t is not found in -trace, and the search goes on after
// the longer word. An absent option gives the fallback, but one that is present with a missing,
// partly numeric or too large value is an error and does not fall back.
void LogicTest::option_scan_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("option");
  QTest::addColumn<int>("fallback");
  QTest::addColumn<int>("expected");
  QTest::newRow("plain") << "-in_strt a.strt -t 8000"
                         << "-t" << 200000 << 8000;
  QTest::newRow("longer word first") << "-trace 3 -t 8000"
                                     << "-t" << 200000 << 8000;
  QTest::newRow("only longer word") << "-trace 3"
                                    << "-t" << 200000 << 200000;
  QTest::newRow("absent") << "-in_strt lot_sequence.strt -out tavrindll"
                          << "-t" << 200000 << 200000;
  QTest::newRow("empty line") << ""
                              << "-use" << 0 << 0;
  QTest::newRow("several blanks") << "-t    500 -d"
                                  << "-t" << 200000 << 500;
  QTest::newRow("negative") << "-t -5"
                            << "-t" << 200000 << -5;
  QTest::newRow("use") << "-use 50000 -t 200000"
                       << "-use" << 0 << 50000;
  QTest::newRow("use after longer") << "-usex 5 -use 7"
                                    << "-use" << 0 << 7;
  QTest::newRow("not a number") << "-t abc"
                                << "-t" << 200000 << kInvalid;
  QTest::newRow("no value") << "-d -t"
                            << "-t" << 200000 << kInvalid;
  QTest::newRow("trailing letters") << "-t 5x"
                                    << "-t" << 200000 << kInvalid;
  QTest::newRow("out of range") << "-t 99999999999"
                                << "-t" << 200000 << kInvalid;
}

void LogicTest::option_scan() {
  QFETCH(QString, line);
  QFETCH(QString, option);
  QFETCH(int, fallback);
  QFETCH(int, expected);
  bool valid = true;
  const auto value = tavrin::host::scan_option(line.toStdString(), option.toStdString(), &valid);
  // Tells three outcomes apart: valid with a value, valid without one, which means absent and
  // takes the fallback, and invalid. Looking at the optional alone would mix up the last two.
  QCOMPARE(valid ? value.value_or(fallback) : kInvalid, expected);
}

// The percent text is padded to four characters, so "7%" gets two blanks and "42%" one, and its
// width stays the same through a run. The WIP text keeps its leading blank and loses the
// semicolon.
void LogicTest::status_line_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("is_status");
  QTest::addColumn<QString>("percent_text");
  QTest::addColumn<int>("progress");
  QTest::addColumn<QString>("wip_text");
  QTest::addColumn<int>("wip");
  QTest::newRow("7 percent") << " status = 7%   wip = 120;  " << true << "7%  " << 7 << " 120"
                             << 120;
  QTest::newRow("two digits") << " status = 42%   wip = 12345;  " << true << "42% " << 42
                              << " 12345" << 12345;
  QTest::newRow("complete") << " status = 100%   wip = 0;  " << true << "100%" << 100 << " 0" << 0;
  QTest::newRow("message") << "Initialization completed" << false << "" << 0 << "" << 0;
  // An equals sign alone does not make a status line, or an engine message that names such a path
  // would be taken for progress.
  QTest::newRow("equals in a path") << "Directory /a=b not found!" << false << "" << 0 << "" << 0;
  // Both parts are needed; with the percentage alone the text is treated as a plain message.
  QTest::newRow("no wip") << " status = 7%" << false << "" << 0 << "" << 0;
}

void LogicTest::status_line() {
  QFETCH(QString, text);
  QFETCH(bool, is_status);
  const auto line = parse_status_line(text.toStdString());
  QCOMPARE(line.has_value(), is_status);
  // For plain messages there is nothing more to compare, and reading the empty optional below
  // would be undefined.
  if (!line) return;
  QFETCH(QString, percent_text);
  QFETCH(int, progress);
  QFETCH(QString, wip_text);
  QFETCH(int, wip);
  QCOMPARE(QString::fromStdString(line->percent_text), percent_text);
  QCOMPARE(line->progress, progress);
  QCOMPARE(QString::fromStdString(line->wip_text), wip_text);
  QCOMPARE(line->wip, wip);
}

// In each row chunks times length plus remainder gives back the minutes: 1234 is 24 × 50 + 34. The
// rows up to 9 run as one piece, those from 10 to 999 use pieces of 10, those from 1000 to 100000
// pieces of 50, and those above are cut into 1000 pieces.
void LogicTest::chunks_data() {
  QTest::addColumn<int>("minutes");
  QTest::addColumn<int>("chunks");
  QTest::addColumn<int>("length");
  QTest::addColumn<int>("remainder");
  QTest::newRow("1") << 1 << 1 << 1 << 0;
  QTest::newRow("9") << 9 << 1 << 9 << 0;
  QTest::newRow("10") << 10 << 1 << 10 << 0;
  QTest::newRow("25") << 25 << 2 << 10 << 5;
  QTest::newRow("999") << 999 << 99 << 10 << 9;
  QTest::newRow("1000") << 1000 << 20 << 50 << 0;
  QTest::newRow("1234") << 1234 << 24 << 50 << 34;
  QTest::newRow("100000") << 100000 << 2000 << 50 << 0;
  // Just past the limit the number of chunks is fixed and the length follows from it: 100001 /
  // 1000 is 100, with 1 minute left over.
  QTest::newRow("100001") << 100001 << 1000 << 100 << 1;
  QTest::newRow("200000") << 200000 << 1000 << 200 << 0;
  QTest::newRow("0") << 0 << 1000 << 0 << 0;
  // Integer division truncates towards zero, so -5 / 1000 gives length 0 and the whole -5 becomes
  // the remainder. A caller has to test the remainder for being positive, not merely nonzero.
  QTest::newRow("-5") << -5 << 1000 << 0 << -5;
}

void LogicTest::chunks() {
  QFETCH(int, minutes);
  QFETCH(int, chunks);
  QFETCH(int, length);
  QFETCH(int, remainder);
  const ChunkPlan plan = plan_chunks(minutes);
  QCOMPARE(plan.chunks, chunks);
  QCOMPARE(plan.length, length);
  QCOMPARE(plan.remainder, remainder);
}

// The expected scales equal the larger of the newest maximum and the truncated mean of up to ten
// recent maxima, each counted as at least 1. After 5 and 9 a maximum of 1 gives 15 / 3 = 5,
// whereas a maximum of 20 sets the scale to 20 at once.
void LogicTest::gauge_updates_data() {
  using Updates = QList<QList<int>>;
  QTest::addColumn<Updates>("updates");
  QTest::addColumn<int>("scale");
  QTest::addColumn<int>("red");
  QTest::addColumn<int>("highlighted");
  // With nothing waiting the scale is 1 and not 0, so it can be divided by. No gauge is red, shown
  // as -1, and the mark rests on gauge 1.
  QTest::newRow("empty buffers") << Updates{{0, 0, 0}} << 1 << -1 << 1;
  QTest::newRow("first update never red") << Updates{{3, 9, 1}} << 9 << -1 << 1;
  // Of two equal peaks the first gets the mark.
  QTest::newRow("5,5,5 then 9,9,1") << Updates{{5, 5, 5}, {9, 9, 1}} << 9 << 0 << 0;
  // The peak is at gauge 1, where the mark already rests, so it stays there and no gauge turns
  // red. The next row has its peak at gauge 2 and moves both.
  QTest::newRow("5,5,5 then 1,9,2") << Updates{{5, 5, 5}, {1, 9, 2}} << 9 << -1 << 1;
  QTest::newRow("5,5,5 then 1,2,9") << Updates{{5, 5, 5}, {1, 2, 9}} << 9 << 2 << 2;
  QTest::newRow("mark moves on") << Updates{{5, 5, 5}, {9, 9, 1}, {1, 1, 20}} << 20 << 2 << 2;
  QTest::newRow("mark stays below scale")
      << Updates{{5, 5, 5}, {9, 9, 1}, {1, 1, 1}} << 5 << 0 << 0;
  // Gauge 0 with 8 is already above the earlier 5, but gauge 1 with 9 is higher still, so the mark
  // ends there within the same update.
  QTest::newRow("mark passes on within an update") << Updates{{5, 5, 5}, {8, 9, 1}} << 9 << 1 << 1;
  QTest::newRow("single tool set") << Updates{{5}, {9}} << 9 << 0 << 0;
  // The eleventh update overwrites the first maximum: (9 × 1 + 1) / 10.
  Updates eleven{{20, 0}};
  for (int i = 0; i < 10; ++i) eleven.append({0, 0});
  QTest::newRow("eleventh update") << eleven << 1 << -1 << 1;
  Updates tenth{{20, 0}};
  for (int i = 0; i < 9; ++i) tenth.append({0, 0});
  // One update earlier the 20 is still among the ten: (20 + 9 × 1) / 10 is 2.9, truncated to 2.
  QTest::newRow("tenth update") << tenth << 2 << -1 << 1;
}

void LogicTest::gauge_updates() {
  QFETCH(QList<QList<int>>, updates);
  QFETCH(int, scale);
  QFETCH(int, red);
  QFETCH(int, highlighted);
  GaugeScale gauges;
  // Each row starts from a freshly initialised scale, because the result depends on the history of
  // updates and not on the last one alone.
  gauges.init();
  for (const QList<int> &update : updates) {
    const std::vector<int32_t> values(update.begin(), update.end());
    gauges.update(values);
  }
  QCOMPARE(gauges.scale(), scale);
  QCOMPARE(gauges.red_gauge(), red);
  QCOMPARE(gauges.highlighted(), highlighted);
}

void LogicTest::gauge_scale_label_every_tenth_update() {
  GaugeScale gauges;
  gauges.init();
  QList<int> label_updates;
  // The return value of update() says when the scale label is due. It is true on the first call
  // and then every tenth, and 21 rounds are needed to see the interval repeat.
  for (int update = 1; update <= 21; ++update) {
    const std::vector<int32_t> values{update, 0};
    if (gauges.update(values)) label_updates << update;
  }
  QCOMPARE(label_updates, (QList<int>{1, 11, 21}));
}

// Blanks around the number and one sign are accepted, but the rest must be decimal digits to the
// end. 2147483648 is one more than a 32-bit int can hold and is refused rather than wrapped.
void LogicTest::integers_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("expected");
  QTest::newRow("plain") << "12" << 12;
  QTest::newRow("blanks around") << " 12 " << 12;
  QTest::newRow("plus") << "+7" << 7;
  QTest::newRow("minus") << "-3" << -3;
  QTest::newRow("largest") << "2147483647" << 2147483647;
  QTest::newRow("too large") << "2147483648" << kInvalid;
  QTest::newRow("empty") << "" << kInvalid;
  QTest::newRow("two numbers") << "1 2" << kInvalid;
  QTest::newRow("two signs") << "+-5" << kInvalid;
  QTest::newRow("hex") << "0x10" << kInvalid;
  QTest::newRow("decimal") << "1.5" << kInvalid;
  QTest::newRow("word") << "Time?" << kInvalid;
}

void LogicTest::integers() {
  QFETCH(QString, text);
  QFETCH(int, expected);
  QCOMPARE(parse_int(text.toStdString()).value_or(kInvalid), expected);
}

// A point is accepted under a comma locale because it is turned into the separator first; a comma
// under a point locale is not. Halves of a tenth go to the even neighbour: 1.25 is 12.5 tenths and
// becomes 12.
void LogicTest::flow_factors_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QChar>("separator");
  QTest::addColumn<int>("tenths");
  QTest::newRow("point under comma locale") << "1.5" << QChar(',') << 15;
  QTest::newRow("comma under comma locale") << "1,5" << QChar(',') << 15;
  QTest::newRow("comma under point locale") << "1,5" << QChar('.') << kInvalid;
  QTest::newRow("quarter rounds down to even") << "0.25" << QChar('.') << 2;
  QTest::newRow("three quarters round up to even") << "0.75" << QChar('.') << 8;
  QTest::newRow("1.25 to even") << "1.25" << QChar('.') << 12;
  QTest::newRow("initial text") << "0.0" << QChar('.') << 0;
  QTest::newRow("whole number") << "2" << QChar('.') << 20;
  QTest::newRow("negative") << "-0.5" << QChar('.') << -5;
  QTest::newRow("exponent") << "1e1" << QChar('.') << 100;
  // The first point becomes a comma and gives "1,2.3", whose second point is then no part of a
  // number.
  QTest::newRow("only first point adapted") << "1.2.3" << QChar(',') << kInvalid;
  QTest::newRow("word") << "abc" << QChar('.') << kInvalid;
  QTest::newRow("empty") << "" << QChar('.') << kInvalid;
  // 1e12 is a fine double, but its tenths do not fit an int. 1e400 in the next row is beyond a
  // double as well.
  QTest::newRow("beyond int") << "1e12" << QChar('.') << kInvalid;
  QTest::newRow("infinite") << "1e400" << QChar('.') << kInvalid;
}

void LogicTest::flow_factors() {
  QFETCH(QString, text);
  QFETCH(QChar, separator);
  QFETCH(int, tenths);
  const char decimal = separator.toLatin1();
  // The two steps belong together: the text is adapted to the separator and then parsed with the
  // same one. flow_tenths() runs only on a parsed number and may still refuse it.
  const auto factor = parse_decimal(adapt_decimal_point(text.toStdString(), decimal), decimal);
  const auto result = factor ? flow_tenths(*factor) : std::nullopt;
  QCOMPARE(result.value_or(kInvalid), tenths);
}

void LogicTest::lot_status_lines_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QChar>("separator");
  QTest::addColumn<int>("kind");
  QTest::addColumn<QList<int>>("values");  // start, prio, process, product, wafers, attribute,
                                           // step, flow tenths
  const int lot = static_cast<int>(LotStatusLine::Kind::kLot);
  const int finished = static_cast<int>(LotStatusLine::Kind::kFinished);
  const int bad = static_cast<int>(LotStatusLine::Kind::kBad);
  QTest::newRow("lot in a tool set") << "12\t300\t1\t3\t2\t25\t0\t4\t7\t2.5\t0" << QChar('.') << lot
                                     << QList<int>{300, 1, 3, 2, 25, 0, 4, 25};
  QTest::newRow("stored lot") << "5\t100\t0\t512\t1\t25\t0\t-3\tstored\t1.5\t0" << QChar('.') << lot
                              << QList<int>{100, 0, 512, 1, 25, 0, -3, 15};
  // Lot status files carry a decimal point whatever the locale, so 5.5 must also be read where the
  // separator is a comma.
  QTest::newRow("comma locale") << "12\t300\t1\t3\t2\t25\t0\t4\t7\t5.5\t0" << QChar(',') << lot
                                << QList<int>{300, 1, 3, 2, 25, 0, 4, 55};
  // Runs of blanks and tabs count as one separator, so an empty field cannot be expressed and the
  // ones after it would move up.
  QTest::newRow("blanks and tabs merge")
      << "12 \t 300\t\t1\t3\t2\t25\t0\t4\t7\t2.5\t0" << QChar('.') << lot
      << QList<int>{300, 1, 3, 2, 25, 0, 4, 25};
  // The word in the tool set column decides here: ready and scrap mean finished, while stored in a
  // row above is still a lot to load.
  QTest::newRow("ready") << "2\t0\t0\t512\t1\t25\t0\t-20\tready\t1\t0" << QChar('.') << finished
                         << QList<int>{};
  QTest::newRow("scrap") << "3\t0\t0\t512\t1\t25\t0\t-9\tscrap\t1\t0" << QChar('.') << finished
                         << QList<int>{};
  // The flow factor must be followed by a tab. A line that breaks off there is refused even though
  // its values are complete.
  QTest::newRow("no tab after flow factor")
      << "12\t300\t1\t3\t2\t25\t0\t4\t7\t2.5" << QChar('.') << bad << QList<int>{};
  QTest::newRow("empty line") << "" << QChar('.') << bad << QList<int>{};
  QTest::newRow("field not an integer")
      << "12\tx\t1\t3\t2\t25\t0\t4\t7\t2.5\t0" << QChar('.') << bad << QList<int>{};
  QTest::newRow("flow factor not a number")
      << "12\t300\t1\t3\t2\t25\t0\t4\t7\tfast\t0" << QChar('.') << bad << QList<int>{};
}

void LogicTest::lot_status_lines() {
  QFETCH(QString, line);
  QFETCH(QChar, separator);
  QFETCH(int, kind);
  QFETCH(QList<int>, values);
  const LotStatusLine parsed = parse_lot_status_line(line.toStdString(), separator.toLatin1());
  QCOMPARE(static_cast<int>(parsed.kind), kind);
  // The error text is shown to the user, so a bad line must bring one.
  if (parsed.kind == LotStatusLine::Kind::kBad) QVERIFY(!parsed.error.empty());
  if (parsed.kind != LotStatusLine::Kind::kLot) return;
  const LotToLoad &lot = parsed.lot;
  QCOMPARE((QList<int>{lot.start_time, lot.prio, lot.process, lot.product, lot.wafers,
                       lot.attribute, lot.step, lot.flow_tenths}),
           values);
}

void LogicTest::snapshot_minute() {
  QCOMPARE(parse_snapshot_minute(" 1440 ").value_or(kInvalid), 1440);
  QCOMPARE(parse_snapshot_minute("minutes:").value_or(kInvalid), kInvalid);
}

void LogicTest::text_lines_with_either_line_end() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("mixed.lstat"));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  // The file is opened without text mode, so the bytes land as written. The line end after "third"
  // closes that line and must not add an empty fourth one.
  file.write("first\r\nsecond\nthird\n");
  file.close();
  const auto lines = read_text_lines(path.toStdString());
  QVERIFY(lines.has_value());
  QCOMPARE(*lines, (std::vector<std::string>{"first", "second", "third"}));
  // A file that cannot be read gives no value, which a caller can tell from an empty file.
  QVERIFY(!read_text_lines(dir.filePath(QStringLiteral("missing")).toStdString()));
}

// Runs the tests without creating an application object, so code under test must not rely on an
// event loop or widgets.
QTEST_APPLESS_MAIN(LogicTest)
#include "test_logic.moc"
