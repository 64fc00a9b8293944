// One blink of a navigation effect: the element's style sheet is swapped for a highlight for one
// timer period and then restored. Each blink owns its timer, tick count and saved style.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace plimora {

inline constexpr int kCheckboxBlinkMs = 500;
inline constexpr int kTabBlinkMs = 600;

class BlinkEffect : public QObject {
  Q_OBJECT
 public:
  // Saves the element's style and starts the timer; deletes itself after the third tick.
  BlinkEffect(QWidget* element, QString highlight, int period_ms, QObject* parent);

  int ticks() const { return ticks_; }
  int period_ms() const { return timer_.interval(); }
  bool running() const { return timer_.isActive(); }
  QWidget* element() const { return element_; }
  QString saved_style() const { return saved_; }

  // One timer period: 1 highlights, 2 restores, 3 restores and ends the blink.
  void tick();

 private:
  QPointer<QWidget> element_;
  QString highlight_;
  QString saved_;
  QTimer timer_;
  int ticks_ = 0;
};

QString checkbox_highlight_style();
QString tab_page_highlight_style();

}  // namespace plimora
