#include "accounts/notices.h"

#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTextBrowser>

#include "accounts/form_helpers.h"
#include "accounts/login.h"
#include "accounts/session.h"
#include "app/message_box.h"
#include "app/window_class.h"
#include "core/app_mode.h"
#include "core/log.h"
#include "service/background_call.h"
#include "service/http_client.h"
#include "service/statements.h"

namespace plimora::accounts {

namespace {

// The row at a position (first row = position 1); throws when the table is shorter.
const GatewayAnswer& at_position(const GatewayAnswer& rows, size_t position) {
  if (!rows.is_array() || rows.size() < position)
    throw std::runtime_error("notice position " + std::to_string(position) + " is missing (" +
                             std::to_string(rows.is_array() ? rows.size() : 0) + " rows)");
  return rows[position - 1];
}

std::string column(const GatewayAnswer& row, const char* name) {
  if (!row.is_object() || !row.contains(name)) throw std::runtime_error(std::string("notice column ") + name + " is missing");
  return text_of(row, name);
}

struct Download {
  QByteArray bytes;
  std::string error;
};

Download download_image(const std::string& address) {
  Download d;
  http::RequestOptions options;
  options.timeout_seconds = Notices::kBannerTimeoutSeconds;
  options.follow_redirects = true;
  const http::Response r = http::default_client().get(address, options);
  if (!r.ok()) {
    d.error = r.failure();
    return d;
  }
  d.bytes = QByteArray::fromStdString(r.body);
  return d;
}

}  // namespace

Notices::Notices(WindowClass& w, AccountPages& pages) : QObject(&w), w_(w), pages_(pages) {
  choice_ = [this](const QString& title, const QString& text, const QStringList& buttons) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, &w_);
    box.setTextFormat(Qt::PlainText);  // the alert's text comes from the server
    for (const QString& b : buttons) box.addButton(b, QMessageBox::AcceptRole);
    run_message_box(box);
    return box.clickedButton() ? box.clickedButton()->text() : QString();
  };
}

void Notices::hide_banner() {
  ++banner_generation_;  // a load still running must not show it again
  if (auto* banner = w_.widget<QPushButton>("pushButton_banner")) banner->hide();
}

void Notices::open_event_link() {
  if (!link_.isEmpty()) w_.open_url(link_);
}

void Notices::load_banner(const std::string& address, const char* failure_prefix) {
  auto* banner = need<QPushButton>(w_, "pushButton_banner");
  banner->show();
  const int generation = ++banner_generation_;
  const std::string prefix = failure_prefix;
  pages_.login->begin("banner");
  run_in_background<Download>(this, [address] { return download_image(address); }, [this, generation, prefix](Download d) {
    pages_.login->end("banner");
    ++banner_loads_;
    if (generation == banner_generation_) {
      auto* banner = w_.widget<QPushButton>("pushButton_banner");
      QImage image;
      if (d.error.empty() && !image.loadFromData(d.bytes)) d.error = "the image cannot be read";
      if (!d.error.empty()) {
        log_error(prefix + d.error);
        hide_banner();
      } else if (banner) {
        const QPixmap picture = QPixmap::fromImage(image.scaledToWidth(kBannerWidth, Qt::SmoothTransformation));
        banner->setIcon(QIcon(picture));
        banner->setIconSize(picture.size());
        banner->setStyleSheet("border:0px;");
      }
    }
    emit banner_settled();
  });
}

void Notices::info(const GatewayAnswer& rows) {
  std::string sign_up_text, sign_in_text, main_text, link, image;
  const bool any = has_rows(rows);
  if (any) {
    try {
      sign_up_text = column(at_position(rows, 1), "공지");
      sign_in_text = column(at_position(rows, 2), "공지");
      main_text = column(at_position(rows, 3), "공지");
      const GatewayAnswer& event = at_position(rows, 9);
      link = column(event, "링크");
      const bool signed_in = !session().id.empty() && session().고유번호 != 0;
      image = column(signed_in && is_lite_mode.load() ? at_position(rows, 10) : event, "이미지주소");
    } catch (const std::exception& e) {
      log_error(std::string("공지 데이터 로딩 실패 : ") + e.what());
      return;
    }
  }
  auto* sign_in_area = w_.widget<QTextBrowser>("textBrowser_login_notice");
  auto* sign_up_area = w_.widget<QTextBrowser>("textBrowser_signup_notice");
  auto* main_area = w_.widget<QTextBrowser>("textBrowser_main_notice");
  if (!any) {
    for (QTextBrowser* area : {sign_in_area, sign_up_area, main_area})
      if (area) area->clear();
    hide_banner();
    return;
  }
  if (sign_in_area) sign_in_area->setPlainText(u(sign_in_text));
  if (sign_up_area) sign_up_area->setPlainText(u(sign_up_text));
  if (main_area) main_area->setPlainText(u(main_text));
  try {
    if (!image.empty()) load_banner(image, "이미지 로딩 오류: ");
    link_ = u(link);
    if (!link_.isEmpty()) {
      if (!link_connected_) {
        connect(need<QPushButton>(w_, "pushButton_banner"), &QAbstractButton::clicked, this, &Notices::open_event_link);
        link_connected_ = true;
      }
    } else {
      hide_banner();
    }
  } catch (const std::exception& e) {
    log_error(std::string("info_2 설정 오류: ") + e.what());
    hide_banner();
  }
}

void Notices::update_event_image() {
  pages_.login->begin("update_event_image");
  run_in_background<std::optional<GatewayAnswer>>(
      this, [] { return mysqll(sql::kNotices, {}); }, [this](std::optional<GatewayAnswer> rows) {
        pages_.login->end("update_event_image");
        try {
          if (!rows) throw std::runtime_error("서버가 응답하지 않습니다");
          const std::string image = column(at_position(*rows, is_lite_mode.load() ? 10 : 9), "이미지주소");
          if (image.empty()) {
            hide_banner();
            emit banner_settled();
            return;
          }
          load_banner(image, "이벤트 이미지 로딩 오류: ");
        } catch (const std::exception& e) {
          log_error(std::string("이벤트 이미지 업데이트 오류: ") + e.what());
          hide_banner();
          emit banner_settled();
        }
      });
}

void Notices::알림() {
  const std::string id = session().id;
  pages_.login->begin("alert");
  run_in_background<std::optional<GatewayAnswer>>(
      this, [id] { return mysqll(sql::kOpenAlerts, {id}); }, [this](std::optional<GatewayAnswer> rows) {
        pages_.login->end("alert");
        try {
          if (!rows) throw std::runtime_error("서버가 응답하지 않습니다");
          if (!has_rows(*rows)) {
            emit alert_done();
            return;
          }
          const GatewayAnswer& alert = (*rows)[0];
          const GatewayAnswer key = alert.contains("idd") ? alert["idd"] : GatewayAnswer();
          const QString link = u(text_of(alert, "링크"));
          const QString confirm = u("확인"), later = u("다음에 다시 보기"), details = u("자세한 내용보기");
          QStringList buttons = {confirm, later};
          if (!link.isEmpty()) buttons << details;
          const QString pressed = choice_(u("알림"), u(text_of(alert, "알림")), buttons);
          if (pressed == confirm || pressed == details) {
            pages_.login->begin("alert_confirm");
            run_in_background<bool>(
                this, [key] { return mysqll(sql::kConfirmAlert, {key}).has_value(); },
                [this](bool confirmed) {
                  pages_.login->end("alert_confirm");
                  if (!confirmed) log_error("알림 처리 중 오류 발생: 확인 표시가 저장되지 않았습니다");
                  emit alert_done();
                });
            if (pressed == details) w_.open_url(link);
            return;
          }
        } catch (const std::exception& e) {
          log_error(std::string("알림 처리 중 오류 발생: ") + e.what());
        }
        emit alert_done();
      });
}

void Notices::firstwo() {
  w_.show_page(Page::Pdf);
  const std::string id = session().id;
  pages_.login->begin("firstwo");
  run_in_background<std::optional<GatewayAnswer>>(
      this, [id] { return mysqll(sql::kFirstJobOfUser, {id}); }, [this](std::optional<GatewayAnswer> rows) {
        pages_.login->end("firstwo");
        if (rows && rows->is_array() && rows->empty())
          w_.message(QMessageBox::Information, u("Plimora 작업 시 주의사항 안내"),
                     u("Plimora 첫 작업이시군요. 몇 가지 주의 사항을 안내드립니다. <br><br>") + u("1. ") +
                         u("채점이 되어있거나 손글씨가 섞여 있는 PDF는 인식률이 크게 떨어집니다. (작업을 추천드리지 않습니다.) <br><br>") +
                         u("2. ") +
                         u("파일용량이 크면 업로드 시 시간이 걸릴 수 있습니다. 업로드 후 잠시만 기다려주세요.<br><br>"));
        emit first_job_checked();
      });
}

}  // namespace plimora::accounts
