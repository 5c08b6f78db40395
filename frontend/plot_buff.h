// TBufPlot, "Tavrin Toolset Buffers": one vertical gauge per tool set showing
// the lots in its buffer, all on one common scale, the fullest buffer in red.
#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <span>
#include <vector>

#include "gauge_scale.h"

class QLabel;

namespace morvanta {

// A vertical bar from 0 up to its maximum, filled to its position.
class TGaugeBar : public QWidget {
  Q_OBJECT

 public:
  explicit TGaugeBar(QWidget *parent = nullptr);
  void set_maximum(int32_t maximum);
  void set_position(int32_t position);
  void set_fore_color(const QColor &color);
  int32_t maximum() const { return maximum_; }
  int32_t position() const { return position_; }
  QColor fore_color() const { return fore_color_; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  int32_t maximum_ = 100;
  int32_t position_ = 0;
  QColor fore_color_ = Qt::black;
};

class TBufPlot : public QWidget {
  Q_OBJECT

 public:
  explicit TBufPlot(QWidget *parent = nullptr);

  void InitGauges(int gauge_count);
  void SetGauges(std::span<const int32_t> values);
  void ResetGauges();

  const GaugeScale &scale() const { return scale_; }
  int gauge_count() const { return static_cast<int>(gauges_.size()); }
  TGaugeBar *gauge(int index) const { return gauges_.at(static_cast<std::size_t>(index)); }

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void FormShow();
  // Deletes the gauges, their number labels and the caption label.
  void free_gauges();
  void show_max(const QString &text);

  QLabel *MaxLabel;
  QLabel *MinLabel;
  QLabel *Label1;
  std::vector<TGaugeBar *> gauges_;
  std::vector<QLabel *> number_labels_;
  QLabel *caption_label_ = nullptr;
  GaugeScale scale_;
};

}  // namespace morvanta
