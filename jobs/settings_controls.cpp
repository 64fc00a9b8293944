#include "jobs/settings_controls.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "accounts/session.h"
#include "app/window_class.h"
#include "core/log.h"
#include "jobs/threaded_calls.h"
#include "service/statements.h"

namespace plimora::jobs {

namespace {

struct FieldControl {
  int field;
  const char* name;
};

constexpr FieldControl kCheckBoxes[] = {
    {0, "checkBox_2"},   {1, "checkBox_4"},   {2, "checkBox_5"},   {3, "checkBox_3"},   {5, "checkBox_8"},
    {6, "checkBox_9"},   {7, "checkBox_11"},  {8, "checkBox_6"},   {9, "checkBox_7"},   {10, "checkBox_12"},
    {15, "checkBox_10"}, {16, "checkBox_14"}, {17, "checkBox_15"}, {18, "checkBox_16"}, {19, "checkBox_13"},
    {20, "checkBox_17"}, {21, "checkBox_19"}, {25, "checkBox_18"}, {26, "checkBox_20"}, {27, "checkBox_21"},
    {28, "checkBox_22"}, {29, "checkBox_23"},
};
constexpr FieldControl kSliders[] = {
    {11, "verticalSlider"}, {12, "verticalSlider_2"}, {13, "horizontalSlider_2"}, {22, "horizontalSlider"}};
constexpr FieldControl kComboBoxes[] = {{24, "comboBox_3"}, {30, "comboBox_4"}};
constexpr const char* kColumnButtons[] = {"pushButton_8", "pushButton_9", "pushButton_10", "pushButton_11"};
// The save form's drop-down: HWP first, HWPX second.
constexpr const char* kFormBox = "comboBox_form";

// The pieces of a stored string, as written (missing fields are absent).
std::vector<std::string> split_fields(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return parts;
}

std::optional<int> as_number(const std::string& s) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  std::size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return std::nullopt;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  return std::stoi(s);
}

Qt::CheckState check_state_of(int n) {
  return n == 2 ? Qt::Checked : n == 1 ? Qt::PartiallyChecked : Qt::Unchecked;
}

}  // namespace

template <class T>
T* SettingsControls::w(const char* name) const {
  return window_.widget<T>(QString::fromUtf8(name));
}

SettingsControls::SettingsControls(WindowClass& window, GatewayQuery query)
    : window_(window), query_(std::move(query)), calls_(std::make_unique<ThreadedCalls>(this)) {
  // The font size goes to the back end once the slider rests, not with every step.
  font_store_ = new QTimer(this);
  font_store_->setSingleShot(true);
  font_store_->setInterval(800);
  connect(font_store_, &QTimer::timeout, this, [this] { seth(); });
}

SettingsControls::~SettingsControls() { calls_->wait_all(); }

void SettingsControls::wire() {
  for (const auto& c : kCheckBoxes)
    if (auto* b = w<QCheckBox>(c.name)) connect(b, &QCheckBox::clicked, this, [this] { seth(); });
  for (const auto& c : kComboBoxes)
    if (auto* b = w<QComboBox>(c.name))
      connect(b, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        if (!applying_) seth();
      });
  for (const char* name : {"verticalSlider", "verticalSlider_2", "horizontalSlider"})
    if (auto* s = w<QSlider>(name))
      connect(s, &QSlider::valueChanged, this, [this] {
        if (!applying_) seth();
      });
  if (auto* s = w<QSlider>("horizontalSlider")) connect(s, &QSlider::valueChanged, this, [this] { dpich(); });
  if (auto* s = w<QSlider>("horizontalSlider_2"))
    connect(s, &QSlider::valueChanged, this, [this] {
      fontzz();
      if (!applying_) font_store_->start();
    });
  for (int i = 0; i < 4; ++i)
    if (auto* b = w<QAbstractButton>(kColumnButtons[i]))
      connect(b, &QAbstractButton::clicked, this, [this, i] { h단선택(i + 1, true); });
  if (auto* form = w<QComboBox>(kFormBox))
    connect(form, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
      if (!applying_form_) store_document_form();
    });
  if (auto* reset = w<QAbstractButton>("commandLinkButton_48"))
    connect(reset, &QAbstractButton::clicked, this, [this] { seth_ch(); });
}

void SettingsControls::loginset(const std::string& text) {
  const std::vector<std::string> parts = split_fields(text);
  auto field = [&parts](int i) -> const std::string* { return i < static_cast<int>(parts.size()) ? &parts[i] : nullptr; };
  applying_ = true;
  for (const auto& c : kCheckBoxes) {
    auto* b = w<QCheckBox>(c.name);
    const std::string* f = field(c.field);
    if (!b || !f) continue;
    if (auto n = as_number(*f)) b->setCheckState(check_state_of(*n));
  }
  for (const auto& c : kSliders) {
    auto* s = w<QSlider>(c.name);
    const std::string* f = field(c.field);
    if (!s || !f) continue;
    if (auto n = as_number(*f)) s->setValue(*n);
  }
  for (const auto& c : kComboBoxes) {
    auto* b = w<QComboBox>(c.name);
    const std::string* f = field(c.field);
    if (!b || !f) continue;
    const int index = b->findText(QString::fromStdString(*f));
    if (index >= 0) b->setCurrentIndex(index);  // a text the drop-down does not offer changes nothing
  }
  // Column count: 1 to 4 selects it; anything else falls back to 2, button and field alike.
  const std::string* columns = field(14);
  const auto n = columns ? as_number(*columns) : std::nullopt;
  h단선택(n && *n >= 1 && *n <= 4 ? *n : 2, false);
  applying_ = false;
  fontzz();
  dpich();
  apply_visibility();
}

void SettingsControls::apply_visibility() {
  auto rule = [this](const char* option, std::initializer_list<const char*> dependants, bool clear) {
    auto* o = w<QCheckBox>(option);
    if (!o) return;
    const bool on = o->isChecked();
    for (const char* name : dependants) {
      QWidget* d = window_.widget(QString::fromUtf8(name));
      if (!d) continue;
      d->setVisible(on);
      if (!on && clear)
        if (auto* box = qobject_cast<QCheckBox*>(d)) box->setChecked(false);
    }
  };
  rule("checkBox_2", {"checkBox_6", "checkBox_7", "label_99", "label_100"}, true);
  rule("checkBox_19", {"horizontalSlider", "label_44"}, false);
  rule("checkBox_20", {"checkBox_21"}, true);
}

ConversionSettings SettingsControls::current() const {
  ConversionSettings s;
  for (const auto& c : kCheckBoxes)
    if (auto* b = w<QCheckBox>(c.name)) s.fields[c.field] = std::to_string(static_cast<int>(b->checkState()));
  for (const auto& c : kSliders)
    if (auto* sl = w<QSlider>(c.name)) s.fields[c.field] = std::to_string(sl->value());
  for (const auto& c : kComboBoxes)
    if (auto* b = w<QComboBox>(c.name)) s.fields[c.field] = b->currentText().toStdString();
  s.fields[4] = "X";
  s.fields[23] = "2";
  for (int i = 0; i < 4; ++i)
    if (auto* b = w<QAbstractButton>(kColumnButtons[i]); b && b->isChecked()) s.fields[14] = std::to_string(i + 1);
  return s;
}

engine::JobOptions SettingsControls::worker_options(bool lite) const {
  engine::JobOptions o;
  current().apply_to(o, lite);
  // The template's columns come from the hidden field the column buttons keep.
  if (auto* f = w<QLineEdit>("lineEdit_11")) {
    bool ok = false;
    const int n = f->text().trimmed().toInt(&ok);
    if (ok) o.h단 = n;
  }
  return o;
}

engine::DocumentForm SettingsControls::document_form() const {
  auto* box = w<QComboBox>(kFormBox);
  return box && box->currentIndex() == 1 ? engine::DocumentForm::Hwpx : engine::DocumentForm::Hwp;
}

void SettingsControls::apply_document_form(const std::string& stored) {
  auto* box = w<QComboBox>(kFormBox);
  if (!box) return;
  applying_form_ = true;
  box->setCurrentIndex(engine::form_named(stored) == engine::DocumentForm::Hwpx ? 1 : 0);
  applying_form_ = false;
}

// The choice goes to the back end on its own, beside the settings string.
void SettingsControls::store_document_form() {
  const std::string name = engine::name_of(document_form());
  session().저장형식 = name;
  const Session& s = session();
  if (s.id.empty() || s.고유번호 == 0) return;  // nobody signed in: nothing to store
  GatewayQuery query = query_;
  const std::string id = s.id;
  const long long number = s.고유번호;
  calls_->run(
      [query, name, id, number] {
        try {
          return query(sql::kSetDocumentForm, {name, id, number}).has_value();
        } catch (const std::exception& e) {
          log_error(std::string("저장 형식 저장 오류: ") + e.what());
          return false;
        }
      },
      [](bool stored) {
        if (!stored) log_warning("저장 형식을 서버에 저장하지 못했습니다");
      });
}

QString SettingsControls::start_page_text() const {
  auto* f = w<QLineEdit>("lineEdit_6");
  return f ? f->text().trimmed() : QString();
}

QString SettingsControls::end_page_text() const {
  auto* f = w<QLineEdit>("lineEdit_5");
  return f ? f->text().trimmed() : QString();
}

void SettingsControls::seth() {
  font_store_->stop();
  apply_visibility();
  store(current().to_string());
}

void SettingsControls::seth_ch() {
  store(kDefaultSettings);
  loginset(kDefaultSettings);
}

void SettingsControls::h단선택(int n, bool store_it) {
  if (n < 1 || n > 4) return;
  for (int i = 0; i < 4; ++i)
    if (auto* b = w<QAbstractButton>(kColumnButtons[i])) b->setChecked(i + 1 == n);
  if (auto* label = w<QLabel>("label_17")) label->setText(QString::fromUtf8("작업할 한글 단 선택 : ") + QString::number(n) + QString::fromUtf8("단"));
  if (auto* f = w<QLineEdit>("lineEdit_11")) f->setText(QString::number(n));
  if (store_it) seth();
}

void SettingsControls::fontzz() {
  auto* s = w<QSlider>("horizontalSlider_2");
  auto* label = w<QLabel>("label_3");
  if (s && label) label->setText(QString::number(s->value()));
}

void SettingsControls::dpich() {
  auto* s = w<QSlider>("horizontalSlider");
  auto* label = w<QLabel>("label_44");
  if (s && label) label->setText(QString::number(s->value()) + "dpi");
}

// One store on its way at a time; a newer string waits and replaces any older one waiting,
// so the back end always ends with the latest choice.
void SettingsControls::store(const std::string& text) {
  last_stored_ = text;
  session().설정 = text;
  if (session().id.empty()) return;  // nobody signed in: nothing to store
  pending_ = text;
  has_pending_ = true;
  if (!sending_) send_next();
}

void SettingsControls::send_next() {
  if (!has_pending_) {
    sending_ = false;
    return;
  }
  sending_ = true;
  has_pending_ = false;
  const std::string text = pending_;
  const std::string id = session().id;
  GatewayQuery query = query_;
  calls_->run([query, text, id] { return query(sql::kSetSettings, {text, id}).has_value(); },
              [this](bool) { send_next(); });
}

void SettingsControls::finish_stores() {
  while (sending_ || calls_->busy()) {
    calls_->wait_all();
    QCoreApplication::sendPostedEvents(this);
  }
}

}  // namespace plimora::jobs
