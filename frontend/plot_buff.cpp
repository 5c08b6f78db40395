/*
 * Shows one bar per tool set on a common scale and paints the bar picked by the scale in red.
 * InitGauges builds the bars for a run, SetGauges feeds them, and ResetGauges deletes them and
 * hides the window. Bars, number labels and scale_ belong together: the red index kept by scale_
 * refers to the current bars, so they are set up and cleared in the same calls.
 */
#include "plot_buff.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "help_viewer.h"

namespace morvanta {

namespace {

// One less than the gauge width, so neighbours share a border column: gauge 0 covers x 48 to 64
// and gauge 1 starts at 64.
constexpr int kGaugeSpacing = 16;
constexpr int kGaugeLeft = 48;
constexpr int kGaugeTop = 24;
constexpr int kGaugeWidth = 17;
constexpr int kGaugeHeight = 150;
constexpr int kWindowHeight = 240;

QLabel *make_label(QWidget *parent, const char *name, const QString &text, int left, int top) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->move(left, top);
  return label;
}

}  // namespace

TGaugeBar::TGaugeBar(QWidget *parent) : QWidget(parent) {}

void TGaugeBar::set_maximum(int32_t maximum) {
  maximum_ = maximum;
  update();
}

void TGaugeBar::set_position(int32_t position) {
  position_ = position;
  update();
}

void TGaugeBar::set_fore_color(const QColor &color) {
  fore_color_ = color;
  update();
}

void TGaugeBar::paintEvent(QPaintEvent * /*event*/) {
  QPainter painter(this);
  // drawRect with a one-pixel pen reaches one pixel past the rectangle on the right and bottom;
  // without the shrinking, those edges would be cut off.
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  painter.fillRect(frame, Qt::white);
  // Skips the division for a zero maximum and leaves the bar empty.
  if (maximum_ > 0 && position_ > 0) {
    // A position above the maximum fills the bar and no more. At 5 of 10 in a gauge 150 high, the
    // frame is 149 high and 0.5 * 149 + 0.5 gives 75 filled rows, counted up from the bottom.
    const double share = std::min(1.0, static_cast<double>(position_) / maximum_);
    const int filled = static_cast<int>(share * frame.height() + 0.5);
    painter.fillRect(QRect(frame.left(), frame.bottom() - filled + 1, frame.width(), filled),
                     fore_color_);
  }
  painter.setPen(Qt::black);
  painter.drawRect(frame);
}

TBufPlot::TBufPlot(QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("BufPlot"));
  setWindowTitle(QStringLiteral("Tavrin Toolset Buffers"));
  MaxLabel = make_label(this, "MaxLabel", QStringLiteral("1"), 24, 20);
  MinLabel = make_label(this, "MinLabel", QStringLiteral("0"), 24, 164);
  Label1 = make_label(this, "Label1", QStringLiteral("Lots in buffer"), 8, 80);
  Label1->setWordWrap(true);
  Label1->setFixedWidth(40);
  resize(200, kWindowHeight);
  install_help_key(this, kHelpPlots);
}

void TBufPlot::InitGauges(int gauge_count) {
  // Leaves MaxLabel as it is: "1" before the first run, "0" after a reset,
  // until the first update shows the scale.
  free_gauges();
  const int width = gauge_count * kGaugeSpacing + 100;
  resize(width, kWindowHeight);
  // Numbers wider than a gauge's column would run together ("9101112"): then
  // only every second (fifth, tenth) gauge is numbered.
  const QFontMetrics metrics = fontMetrics();
  // The last index has the most digits, so it stands for the widest number; the max keeps this
  // valid for zero gauges.
  const int widest = metrics.horizontalAdvance(QString::number(std::max(gauge_count - 1, 0)));
  const int needed = widest + metrics.horizontalAdvance(QLatin1Char('0'));
  int label_step = 1;
  for (const int step : {1, 2, 5, 10, 20, 50, 100}) {
    label_step = step;
    // If 21 pixels are needed, step 1 offers 16 and fails, step 2 offers 32 and is taken, so
    // gauges 0, 2, 4 are numbered. If no step is wide enough, 100 remains.
    if (step * kGaugeSpacing >= needed) break;
  }
  for (int i = 0; i < gauge_count; ++i) {
    auto *gauge = new TGaugeBar(this);
    gauge->setObjectName(QStringLiteral("Autogauge%1").arg(i));
    gauge->setGeometry(i * kGaugeSpacing + kGaugeLeft, kGaugeTop, kGaugeWidth, kGaugeHeight);
    // Qt keeps a child added to an already visible window hidden until it is shown explicitly.
    gauge->show();
    gauges_.push_back(gauge);
    auto *number = new QLabel(QString::number(i), this);
    number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Right edge 12 pixels into the gauge's column; a number wider than that
    // grows to the left rather than being cut.
    const int number_width = std::max(12, number->sizeHint().width());
    number->setGeometry(i * kGaugeSpacing + kGaugeLeft + 12 - number_width, 184, number_width, 13);
    // Unnumbered gauges keep a hidden label, so both vectors have the same length and FormShow can
    // use one index for them.
    number->setVisible(i % label_step == 0);
    number_labels_.push_back(number);
  }
  caption_label_ = new QLabel(QStringLiteral("Toolset"), this);
  caption_label_->setObjectName(QStringLiteral("ToolsetLabel"));
  caption_label_->setAlignment(Qt::AlignCenter);
  caption_label_->move(width / 2 - 17, 200);
  caption_label_->show();
  scale_.init();
  show();
}

void TBufPlot::SetGauges(std::span<const int32_t> values) {
  // Never read past the gauges, nor draw gauges nobody gave a value for.
  values = values.first(std::min(values.size(), gauges_.size()));
  // Read before update(), which may move the red mark; only the old and the new red gauge then
  // need recolouring. A negative index means that no gauge was red.
  const int previous_red = scale_.red_gauge();
  const bool show_scale = scale_.update(values);
  if (scale_.red_gauge() != previous_red) {
    if (previous_red >= 0) gauge(previous_red)->set_fore_color(Qt::black);
    gauge(scale_.red_gauge())->set_fore_color(Qt::red);
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    gauges_[i]->set_maximum(scale_.scale());
    gauges_[i]->set_position(values[i]);
  }
  if (show_scale) show_max(QString::number(scale_.scale()));
  // Paints before returning, without waiting for the event loop to handle the updates requested by
  // the setters.
  repaint();
}

void TBufPlot::ResetGauges() {
  free_gauges();
  show_max(QStringLiteral("0"));
  scale_.clear();
  hide();
}

void TBufPlot::show_max(const QString &text) {
  MaxLabel->setText(text);
  MaxLabel->adjustSize();  // the scale may have more digits than the label had room for
}

void TBufPlot::free_gauges() {
  // Deleting a child also removes it from its Qt parent, so the window does not delete it again.
  // Clearing the vectors keeps later calls off the dead pointers.
  for (QWidget *gauge : gauges_) delete gauge;
  for (QWidget *label : number_labels_) delete label;
  gauges_.clear();
  number_labels_.clear();
  delete caption_label_;
  caption_label_ = nullptr;
}

void TBufPlot::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  FormShow();
}

void TBufPlot::FormShow() {
  for (std::size_t i = 0; i < gauges_.size(); ++i) {
    gauges_[i]->show();
    gauges_[i]->update();
    // Only updated, not shown, so that labels hidden by the numbering step stay hidden.
    number_labels_[i]->update();
  }
}

}  // namespace morvanta
