// A signed-in user's PDFs from the PDF page to the job list, on the real form with every
// extension of the program, against the back end and recognition stand-in: the file dialog, a
// drop, the upload, the recognition followed without a touch, a rename and a delete. With
// PLIMORA_SCREENSHOT_DIR set, each step is saved there as jobs-*.png.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "accounts/accounts_extension.h"
#include "accounts/session.h"
#include "app/window_class.h"
#include "jobs/pdf_intake.h"
#include "jobs/recognition_jobs.h"
#include "service/gateway_client.h"
#include "tests/jobs/local_services.h"

namespace plimora::jobs {
namespace {

namespace fs = std::filesystem;
using jobs_test::LocalServices;
using jobs_test::wait_until;

// A PDF of `pages` pages of numbered problems with TeX in the text layer.
std::string problem_pdf(const fs::path& dir, const std::string& name, int pages, int first_problem) {
  fs::create_directories(dir);
  const QString path = QString::fromStdString((dir / name).string());
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(72);
  QPainter p(&writer);
  QFont f("NanumGothic");
  f.setPointSizeF(11);
  p.setFont(f);
  int n = first_problem;
  for (int page = 0; page < pages; ++page) {
    if (page) writer.newPage();
    p.drawText(QPointF(60, 60), QString::fromUtf8("수학 영역 %1쪽").arg(page + 1));
    for (int k = 0; k < 4; ++k, ++n)
      p.drawText(QPointF(60, 110 + k * 90), QString::fromUtf8("%1. $x^{%1} + %2 = 0$ 일 때, $x$의 값은?").arg(n).arg(k + 2));
  }
  p.end();
  return path.toStdString();
}

class JobsWalkthrough : public ::testing::Test {
 protected:
  void SetUp() override {
    pictures_dir = qEnvironmentVariable("PLIMORA_SCREENSHOT_DIR");
    services = std::make_unique<LocalServices>("walkthrough", nullptr, 2.0, 4.0);
    set_session_token("");
    config_home = services->dir() / "config";
    fs::create_directories(config_home);
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_home.string()));
    clear_window_extensions();
    register_accounts_extension();
    register_recognition_jobs();
    window = std::make_unique<WindowClass>();
    window->set_message_box([this](QMessageBox::Icon icon, const QString& title, const QString& text) {
      shown.push_back({icon, title, text});
    });
    window->resize(1280, 860);
    window->show();
  }
  void TearDown() override {
    window.reset();
    clear_window_extensions();
    session() = Session{};
    set_session_token("");
    set_service_settings({});
    services.reset();
  }
  void picture(const char* name) {
    if (pictures_dir.isEmpty()) return;
    QTest::qWait(120);
    EXPECT_TRUE(window->grab().save(pictures_dir + "/" + name + ".png")) << name;
  }
  void box_picture(const QString& title, const QString& text, const char* name) {
    if (pictures_dir.isEmpty()) return;
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
    box.setWindowModality(Qt::NonModal);
    box.show();
    QTest::qWait(120);
    EXPECT_TRUE(box.grab().save(pictures_dir + "/" + name + ".png")) << name;
  }
  bool shown_title(const QString& title) const {
    for (const auto& s : shown)
      if (s.title == title) return true;
    return false;
  }
  QTableWidget* list() { return window->widget<QTableWidget>("tableWidget"); }
  int recognising_rows() {
    int n = 0;
    for (int r = 0; r < list()->rowCount(); ++r)
      if (list()->cellWidget(r, 0) && list()->cellWidget(r, 0)->objectName() == "recognising") ++n;
    return n;
  }
  int db_count(const std::string& where) {
    auto db = services->database();
    return static_cast<int>(db->execute("SELECT * FROM `태그Plimora작업목록` WHERE " + where, {}).rows.size());
  }

  struct Shown {
    QMessageBox::Icon icon;
    QString title, text;
  };
  std::unique_ptr<LocalServices> services;
  std::unique_ptr<WindowClass> window;
  std::vector<Shown> shown;
  fs::path config_home;
  QString pictures_dir;
};

TEST_F(JobsWalkthrough, ThreePdfsGoFromTheIntakeThroughRecognitionIntoTheJobList) {
  // Sign-in on the sign-in page, as a user would.
  ASSERT_TRUE(wait_until([&] { return window->current_page() == Page::SignIn; }));
  window->widget<QLineEdit>("id")->setText(QString::fromStdString(services->account().id));
  window->widget<QLineEdit>("pw")->setText(QString::fromStdString(services->account().password));
  window->widget<QAbstractButton>("btn_4")->click();
  ASSERT_TRUE(wait_until([&] { return session().signed_in() && window->current_page() == Page::Main; }));

  window->show_page(Page::Pdf);
  picture("jobs-01-pdf-page");

  // The sample through the file dialog.
  const QString sample = QString::fromStdString(jobs_test::sample_pdf());
  auto* intake = pdf_intake(*window);
  bool dialog_seen = false;
  // The intake's own dialog, shown without blocking so that the test can answer it.
  intake->choose_files = [&] {
    auto dialog = PdfIntake::make_file_dialog(window.get());
    dialog->setWindowModality(Qt::NonModal);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setDirectory(QFileInfo(sample).absolutePath());
    dialog->show();
    dialog->selectFile(QFileInfo(sample).fileName());
    QTest::qWait(200);
    if (!pictures_dir.isEmpty()) dialog->grab().save(pictures_dir + "/jobs-02-file-dialog.png");
    dialog_seen = dialog->windowTitle() == "PDF 선택";
    QMetaObject::invokeMethod(dialog.get(), "accept");
    return dialog->selectedFiles();
  };
  window->widget<QPushButton>("pushButton_15")->click();
  ASSERT_TRUE(dialog_seen);
  ASSERT_EQ(intake->row_count(), 1);

  // Two more by a drop.
  const fs::path files = services->dir() / "files";
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(problem_pdf(files, "2학기 중간고사.pdf", 2, 1))),
                QUrl::fromLocalFile(QString::fromStdString(problem_pdf(files, "단원평가.pdf", 1, 9)))});
  QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &enter);
  QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &drop);
  ASSERT_EQ(intake->row_count(), 3);
  window->widget<QTableWidget>("tableWidget_5")->item(1, 3)->setText("1-2");
  picture("jobs-03-three-files");

  // Upload; from here on nobody touches anything until the jobs are recognised.
  window->widget<QPushButton>("pushButton_2")->click();
  picture("jobs-04-uploading");
  ASSERT_TRUE(wait_until([&] { return window->current_page() == Page::Job && recognising_rows() == 3; }));
  picture("jobs-05-recognising");
  ASSERT_TRUE(wait_until([&] { return db_count("`작업종류`='pdf'") == 3 && recognising_rows() == 0 && list()->rowCount() == 3; }, 90));
  ASSERT_TRUE(wait_until([&] { return shown_title("해독작업 완료"); }));
  picture("jobs-06-recognised");
  box_picture(shown.back().title, shown.back().text, "jobs-07-recognised-message");
  EXPECT_EQ(list()->item(0, 1)->text(), "단원평가.pdf");
  EXPECT_EQ(list()->item(1, 3)->text(), "2");  // pages recognised

  // Rename one, delete another.
  list()->setCurrentCell(0, 1);
  list()->item(0, 1)->setText("단원평가 (3월).pdf");
  ASSERT_TRUE(wait_until([&] { return db_count("`파일명`='단원평가 (3월).pdf'") == 1; }));
  picture("jobs-08-renamed");
  const size_t before = shown.size();
  qobject_cast<QPushButton*>(list()->cellWidget(2, 7))->click();
  ASSERT_TRUE(wait_until([&] { return shown.size() > before; }));
  EXPECT_EQ(shown.back().text, "정상적으로 삭제 되었습니다.");
  ASSERT_TRUE(wait_until([&] { return list()->item(2, 1) && list()->item(2, 1)->text() == "삭제자료"; }));
  EXPECT_EQ(db_count("`오류`='삭제'"), 1);
  picture("jobs-09-deleted");
}

}  // namespace
}  // namespace plimora::jobs
