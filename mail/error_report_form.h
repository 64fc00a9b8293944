// The error-report form on the inquiry page: the description, up to five screenshots shown as a
// strip of thumbnails with remove buttons, what will be sent, and the send button, which mails
// the report to the support mailbox with the log attached.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "app/pages.h"

class QWidget;
class QLabel;

namespace plimora {

class WindowClass;

class ErrorReportForm : public QObject {
  Q_OBJECT

 public:
  explicit ErrorReportForm(WindowClass& window);

  void errr();
  void dirfind();
  void update_image_thumbnails();
  QWidget* create_thumbnail_widget(const QString& path, int position);
  void remove_image_by_path(const QString& path);
  void clear_thumbnails();
  // Builds the report and sends it through send_email (kind "오류").
  void mail(const QString& to, const QString& subject, Page return_page, const QString& kind);

  const QStringList& selection() const { return selection_; }
  // Everything the report will carry, as the user sees it before sending.
  QString preview_text() const;
  // The report's body for the current form.
  QString report_body() const;

  // The file chooser (a multi-file dialog unless a test replaces it).
  std::function<QStringList(QWidget*, const QString& title, const QString& filter)> choose_files;

 private:
  void update_contents_summary();
  void show_preview();
  void set_attach_text_for_selection();

  WindowClass& window_;
  QStringList selection_;
  QLabel* summary_ = nullptr;
};

// The window's form, or nullptr.
ErrorReportForm* error_report_form(WindowClass& window);

}  // namespace plimora
