#include "app/blink_effect.h"

namespace plimora {

BlinkEffect::BlinkEffect(QWidget* element, QString highlight, int period_ms, QObject* parent)
    : QObject(parent), element_(element), highlight_(std::move(highlight)) {
  saved_ = element ? element->styleSheet() : QString();
  timer_.setInterval(period_ms);
  connect(&timer_, &QTimer::timeout, this, &BlinkEffect::tick);
  timer_.start();
}

void BlinkEffect::tick() {
  if (ticks_ >= 3) return;
  ++ticks_;
  if (element_) element_->setStyleSheet(ticks_ == 1 ? highlight_ : saved_);
  if (ticks_ == 3) {
    timer_.stop();
    deleteLater();
  }
}

QString checkbox_highlight_style() {
  return QStringLiteral(
      "QCheckBox { background-color: #FFD700; border: 2px solid #FF4500; border-radius: 5px; padding: 2px; "
      "font-weight: bold; }\n"
      "QCheckBox::indicator { border: 2px solid #FF4500; border-radius: 3px; background-color: #FFD700; }");
}

QString tab_page_highlight_style() {
  return QStringLiteral("QWidget { background-color: #E6F3FF; border: 3px solid #007ACC; border-radius: 8px; }");
}

}  // namespace plimora
