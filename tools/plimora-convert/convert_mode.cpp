#include "convert_mode.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "jobs/service_environment.h"
#include "automation/model/document_model.h"
#include "automation/recording_automation.h"
#include "core/app_mode.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "engine/hwpwork.h"
#include "jobs/conversion_settings.h"
#include "accounts/session.h"
#include "jobs/recognition_road.h"
#include "service/config_secure.h"
#include "service/gateway_client.h"
#include "service/https_downloader.h"
#include "service/loop_guard_report.h"
#include "service/recognition_client.h"
#include "service/service_settings.h"
#include "service/statements.h"

namespace plimora::convert {

namespace fs = std::filesystem;

namespace {

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A wrong command line: exit code 2.
struct UsageFailure : Failure {
  using Failure::Failure;
};

struct Arguments {
  std::string result_file, pdfid, source_pdf, pdf_for_pictures;
  std::string settings = jobs::kDefaultSettings;
  std::vector<std::string> sets;
  std::string pages, out_dir, trace_file, config_file;
  std::string user, password_file;
  std::string format = "hwp";
  int columns = 0;
  bool lite = false;
};

Arguments parse(const std::vector<std::string>& args) {
  Arguments a;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& k = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw UsageFailure(k + " needs a value");
      return args[++i];
    };
    if (k == "--result") a.result_file = value();
    else if (k == "--pdf") a.pdf_for_pictures = value();
    else if (k == "--pdfid") a.pdfid = value();
    else if (k == "--settings") a.settings = value();
    else if (k == "--set") a.sets.push_back(value());
    else if (k == "--pages") a.pages = value();
    else if (k == "--columns") a.columns = std::stoi(value());
    else if (k == "--out") a.out_dir = value();
    else if (k == "--format") a.format = value();
    else if (k == "--trace") a.trace_file = value();
    else if (k == "--config") a.config_file = value();
    else if (k == "--lite") a.lite = true;
    else if (k == "--user") a.user = value();
    else if (k == "--password-file") a.password_file = value();
    else if (k == "--password" || k.rfind("--password=", 0) == 0)
      throw UsageFailure("a password is never given on the command line: use --password-file FILE or PLIMORA_PASSWORD");
    else if (!k.empty() && k[0] == '-') throw UsageFailure("unknown option " + k);
    else if (a.source_pdf.empty()) a.source_pdf = k;
    else throw UsageFailure("more than one source PDF");
  }
  if (a.format != "hwp" && a.format != "hwpx") throw UsageFailure("--format is hwp or hwpx, not " + a.format);
  if (!a.password_file.empty() && a.user.empty()) throw UsageFailure("--password-file needs --user NAME");
  const int modes = !a.result_file.empty() + !a.pdfid.empty() + !a.source_pdf.empty();
  if (modes != 1) throw UsageFailure("give exactly one of --result FILE.json, --pdfid ID or SOURCE.pdf");
  return a;
}

// "A-B" or "A" -> first and last page.
std::pair<int, int> page_span(const std::string& pages, int last) {
  if (pages.empty()) return {1, last};
  auto dash = pages.find('-');
  try {
    if (dash == std::string::npos) {
      int p = std::stoi(pages);
      return {p, p};
    }
    return {std::stoi(pages.substr(0, dash)), std::stoi(pages.substr(dash + 1))};
  } catch (const std::exception&) {
    throw Failure("--pages expects A-B, not " + pages);
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  if (!in) throw Failure("cannot read " + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The recognition road of the window's poller, with the status shown on the console.
recognition::StatusAnswer follow_recognition(const ServiceSettings& s, const std::string& pdf_id, std::ostream& err) {
  jobs::PollHooks hooks = jobs::default_poll_hooks();
  hooks.on_answer = [&err](const recognition::StatusAnswer& a) {
    err << "\r인식 상태: " << a.status() << "          " << std::flush;
  };
  jobs::RecognitionFollower follower(s, pdf_id, hooks);
  jobs::PollOutcome o = jobs::wait_for_recognition(follower);
  err << "\n";
  switch (o.end) {
    case jobs::PollEnd::Completed:
      return o.last;
    case jobs::PollEnd::BadPageRanges:
    case jobs::PollEnd::ServiceError:
      throw Failure("recognition service refused " + o.last.input_file() + ": " + o.message);
    case jobs::PollEnd::Held:
      throw Failure("recognition stayed in 'split' too long");
    case jobs::PollEnd::Malformed:
      throw Failure("recognition service answered an error without details: " + o.message);
    default:
      throw Failure("recognition did not complete in " + std::to_string(follower.attempts() - 1) + " status requests");
  }
}

// The window's part for the command line: progress bar, outcome, an automatic column answer.
class Console : public QObject {
  Q_OBJECT
 public:
  explicit Console(std::ostream& err) : err_(err) {}
  engine::hwpwork* worker = nullptr;
  std::string outcome, warnings;

 signals:
  void column_choice_interaction_done();

 public slots:
  void on_progress(QString percent, int) {
    const int p = percent.left(percent.size() - 1).toInt();
    const int filled = p * 30 / 100;
    err_ << "\r[" << std::string(filled, '#') << std::string(30 - filled, '.') << "] " << p << "%" << std::flush;
    bar_ = true;
  }
  void on_column_check(QString file, int columns, int) {
    end_bar();
    err_ << "plimora-convert: " << file.toStdString() << ": 인식된 단이 " << columns
         << "단 설정과 맞지 않습니다. 그대로 진행합니다.\n";
    worker->user_chose_to_proceed = true;
    emit column_choice_interaction_done();
  }
  void on_message(QString kind, QString message, QString, int) {
    end_bar();
    err_ << "plimora-convert: " << kind.toStdString() << ": " << message.toStdString() << "\n";
  }
  void on_outcome(QString result, QString, QString, int) {
    if (result == "성공") err_ << "\r[" << std::string(30, '#') << "] 100%" << std::flush;
    end_bar();
    outcome = result.toStdString();
  }

 private:
  void end_bar() {
    if (bar_) err_ << "\n";
    bar_ = false;
  }
  std::ostream& err_;
  bool bar_ = false;
};

// Keeps the trace of the job's automation object and writes it when the job lets go of it.
class TracingModel : public automation::RecordingAutomation {
 public:
  explicit TracingModel(std::string file) : RecordingAutomation(&model_), file_(std::move(file)) {}
  ~TracingModel() override {
    std::ofstream out(fs::u8path(file_));
    for (const auto& line : trace()) out << line << "\n";
  }

 private:
  automation::DocumentModel model_;
  std::string file_;
};

// The last ERROR line this run wrote to the log, for the one-line failure message.
std::string last_logged_error(std::streampos from) {
  std::ifstream in(fs::u8path(log_path()));
  in.seekg(from);
  std::string line, last;
  while (std::getline(in, line))
    if (line.find(" - ERROR - ") != std::string::npos) last = line.substr(line.find(" - ERROR - ") + 11);
  return last;
}

// The password of --user: the first line of --password-file, else PLIMORA_PASSWORD.
std::string password_for(const Arguments& a) {
  if (!a.password_file.empty()) {
    std::string text = read_file(a.password_file);
    const auto end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    if (text.empty()) throw Failure(a.password_file + " holds no password");
    return text;
  }
  const char* env = std::getenv("PLIMORA_PASSWORD");
  if (!env || !*env) throw Failure("--user needs a password: --password-file FILE or PLIMORA_PASSWORD");
  return env;
}

// Signs in as the window does; from then on every statement carries the session's token.
void sign_in(const Arguments& a) {
  const std::string password = password_for(a);
  auto rows = mysqll(sql::kMemberByLogin, {a.user, password});
  if (!rows) throw Failure("sign-in as " + a.user + ": the back end did not answer");
  if (!rows->is_array() || rows->empty()) throw Failure("sign-in as " + a.user + ": wrong name or password");
  const auto& row = (*rows)[0];
  Session values;
  values.id = a.user;
  if (row.contains("회원고유번호") && row["회원고유번호"].is_number_integer()) values.고유번호 = row["회원고유번호"].get<long long>();
  if (row.contains("pw") && row["pw"].is_string()) values.pw = row["pw"].get<std::string>();
  if (row.contains("email") && row["email"].is_string()) values.emm = row["email"].get<std::string>();
  if (row.contains("설정") && row["설정"].is_string()) values.설정 = row["설정"].get<std::string>();
  if (values.pw.empty()) throw Failure("sign-in as " + a.user + ": the back end gave no session");
  start_session(values);
}

}  // namespace

void conversion_usage(std::ostream& err) {
  err << "usage:\n"
         "  plimora-convert --result FILE.json [--pdf SOURCE.pdf] [options]\n"
         "  plimora-convert --pdfid ID [options]\n"
         "  plimora-convert SOURCE.pdf [options]\n"
         "  plimora-convert --eq LATEX [--lite] [--set NAME=VALUE ...]\n"
         "options: --settings STRING  --set NAME=VALUE  --pages A-B  --columns N  --out DIR  --lite\n"
         "         --format hwp|hwpx (the saved form; hwp when not given)\n"
         "         --trace FILE  --config secure_config.json\n"
         "         --user NAME (password from --password-file FILE or the environment PLIMORA_PASSWORD)\n";
}

int run_conversion(const std::vector<std::string>& raw, std::ostream& out, std::ostream& err) {
  int argc = 1;
  char name[] = "plimora-convert";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  std::streampos log_start = 0;
  try {
    const Arguments a = parse(raw);
    if (!a.config_file.empty()) config_secure::set_token_table_path(a.config_file);
    log_open(log_file_path());
    {
      std::ifstream lf(fs::u8path(log_path()), std::ios::ate);
      log_start = lf.tellg();
    }
    set_service_settings(service_settings_from(config_secure::load_at_startup()));
    const auto settings = service_settings();
    is_lite_mode = a.lite;
    if (!a.user.empty()) {
      sign_in(a);
      err << "로그인: " << a.user << "\n";
    }

    engine::JobOptions options;
    jobs::ConversionSettings::parse(a.settings).apply_to(options, a.lite);
    options.단 = a.columns > 0 ? a.columns : options.h단;

    engine::ConversionEnvironment env;
    HttpsDownloader downloader;
    GatewayLoopGuard loop_guard;
    env.downloader = &downloader;
    jobs::apply_service_settings(env, *settings);
    if (!settings->gateway_url.empty()) env.loop_guard = &loop_guard;
    env.folders = engine::WorkerFolders::system();
    if (!a.out_dir.empty()) env.folders.output_dir = a.out_dir;
    std::string source_path = a.pdf_for_pictures;
    int last_page = 1;

    if (!a.result_file.empty()) {
      const std::string body = read_file(a.result_file);
      try {
        env.local_result = nlohmann::json::parse(body);
      } catch (const std::exception& e) {
        throw Failure(a.result_file + " is not a readable result: " + e.what());
      }
      if (env.local_result->contains("pages") && (*env.local_result)["pages"].is_array())
        last_page = static_cast<int>((*env.local_result)["pages"].size());
      options.pdfid = fs::u8path(a.result_file).stem().u8string();
      options.파일명 = fs::u8path(a.pdf_for_pictures.empty() ? a.result_file : a.pdf_for_pictures).filename().u8string();
    } else if (!a.pdfid.empty()) {
      if (settings->web_host.empty()) throw Failure("no back end: FTPUR is not set in the settings table");
      options.pdfid = a.pdfid;
      options.파일명 = a.pdfid + ".pdf";
      if (source_path.empty()) {
        // `경로` as the worker looks it up; a failed query gives no local PDF.
        auto rows = mysqll(sql::kJobSourcePath, {a.pdfid});
        if (rows && rows->is_array() && !rows->empty() && (*rows)[0].contains("경로") && (*rows)[0]["경로"].is_string())
          source_path = (*rows)[0]["경로"].template get<std::string>();
      }
      auto stored = downloader.get("https://" + settings->web_host + "/json/" + a.pdfid + ".json", 60);
      if (!stored.ok) throw Failure("the back end has no result for " + a.pdfid + ": " + stored.error);
      auto j = nlohmann::json::parse(stored.body, nullptr, false);
      if (j.is_object() && j.contains("pages") && j["pages"].is_array()) last_page = static_cast<int>(j["pages"].size());
    } else {
      if (settings->math_api_base.empty()) throw Failure("no recognition service: MATH_AP is not set in the settings table");
      if (!fs::exists(fs::u8path(a.source_pdf))) throw Failure("no such file: " + a.source_pdf);
      source_path = fs::absolute(fs::u8path(a.source_pdf)).u8string();
      auto up = jobs::upload_for_recognition(*settings, source_path, a.pages);
      if (!up.ok()) throw Failure("recognition service refused the upload: " + up.error);
      if (up.pdf_id.empty()) throw Failure("recognition service gave no pdf_id");
      err << "pdf_id: " << up.pdf_id << "\n";
      auto done = follow_recognition(*settings, up.pdf_id, err);
      options.pdfid = up.pdf_id;
      options.파일명 = fs::u8path(a.source_pdf).filename().u8string();
      auto stored = jobs::store_result(*settings, up.pdf_id, options.파일명);
      if (!stored.ok) {
        // The back end could not copy it: convert the service's own copy.
        err << "plimora-convert: 경고: " << stored.failure << " 인식 서비스의 결과로 진행합니다.\n";
        auto r = recognition::fetch_result(*settings, up.pdf_id);
        if (!r.ok()) throw Failure("cannot fetch the result: " + r.failure());
        env.local_result = nlohmann::json::parse(r.body);
      } else {
        err << "결과 저장: " << stored.file_size << " bytes\n";
      }
      // The result holds the selected pages only.
      last_page = static_cast<int>(std::max<long long>(1, done.page_count()));
    }
    auto span = a.source_pdf.empty() ? page_span(a.pages, last_page) : std::pair<int, int>{1, last_page};
    options.시작페이지 = span.first;
    options.끝페이지 = span.second;
    for (const auto& item : a.sets) {
      auto eq = item.find('=');
      if (eq == std::string::npos) throw Failure("--set expects NAME=VALUE, not " + item);
      try {
        options.set(item.substr(0, eq), item.substr(eq + 1));
      } catch (const std::exception& e) {
        throw Failure(e.what());
      }
    }
    env.source_path_lookup = [source_path](const std::string&) { return source_path; };

    // The worker opens the template of the chosen form and saves in it.
    env.form = *engine::form_named(a.format);
    const std::string templ = resource_path(engine::template_name(options.용지크기, options.h단, options.용지방향, env.form));
    if (!fs::exists(fs::u8path(templ))) throw Failure("no template " + templ);
    const std::string trace = a.trace_file;
    env.make_automation = [trace]() -> std::unique_ptr<automation::HwpAutomation> {
      if (trace.empty()) return std::make_unique<automation::DocumentModel>();
      return std::make_unique<TracingModel>(trace);
    };

    Console console(err);
    std::string saved;
    {
      // Moved: the parsed result is the largest thing the conversion holds.
      engine::hwpwork worker(&console, std::move(options), std::move(env));
      console.worker = &worker;
      QObject::connect(&worker, &engine::hwpwork::wopr, &console, &Console::on_progress);
      QObject::connect(&worker, &engine::hwpwork::request_column_choice, &console, &Console::on_column_check);
      QObject::connect(&worker, &engine::hwpwork::relu2, &console, &Console::on_message);
      QObject::connect(&worker, &engine::hwpwork::relu, &console, &Console::on_outcome);
      QEventLoop loop;
      QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit);
      worker.start();
      loop.exec();
      QCoreApplication::processEvents();
      saved = worker.job().output_path();
    }
    if (console.outcome == "단") throw Failure("stopped at the column check");
    if (console.outcome != "성공") {
      std::string why = last_logged_error(log_start);
      throw Failure("conversion failed" + (why.empty() ? std::string() : ": " + why));
    }
    if (saved.empty()) throw Failure("the document could not be saved anywhere");
    out << saved << "\n";
    return 0;
  } catch (const UsageFailure& e) {
    err << "plimora-convert: " << e.what() << " (see plimora-convert --help)\n";
    return 2;
  } catch (const std::exception& e) {
    err << "plimora-convert: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace plimora::convert

#include "convert_mode.moc"
