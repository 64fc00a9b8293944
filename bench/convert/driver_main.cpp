// bench_convert: the end-to-end conversion benchmark. Generates a recognition result of P pages
// whose figure links point at a local HTTPS picture server, converts it N times with
// `plimora-convert --result big.json --out DIR` (wall time, peak memory), converts the same
// content as Markdown N times with `pandoc big.md -o big.docx`, and prints the medians. With
// several page counts (a sweep) it does so for each and prints time per page and the growth of
// peak memory; with --parallel K it also converts K documents at once.
//
//   bench_convert [--runs 3] [--pages 300 | --pages 30,100 | --sweep] [--parallel K] [--seed N]
//                 [--work DIR] [--keep] [--convert PATH/plimora-convert] [--pandoc pandoc]
//                 [--no-pandoc] [--pandoc-max-pages 300]
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "exam_files.h"
#include "exam_generator.h"
#include "picture_server.h"

namespace fs = std::filesystem;
using namespace plimora::bench;

namespace {

// Result characters per second of the installed word processor, as the launcher estimates.
constexpr double kWordProcessorCharsPerSecond = 1300;

struct Options {
  int runs = 3;
  std::vector<int> pages{300};
  int parallel = 1;
  int pandoc_max_pages = 300;
  ExamSpec spec;
  std::string work, convert, config_tool, pandoc = "pandoc";
  bool keep = false, no_pandoc = false;
};

std::string program_folder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path().string() : self.parent_path().string();
}

std::vector<int> page_list(const std::string& v) {
  std::vector<int> out;
  std::stringstream in(v);
  for (std::string item; std::getline(in, item, ',');) out.push_back(std::stoi(item));
  return out;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    if (k == "--keep" || k == "--no-pandoc") {
      (k == "--keep" ? o.keep : o.no_pandoc) = true;
      continue;
    }
    if (k == "--sweep") {
      o.pages = {30, 100, 300, 1000};
      continue;
    }
    if (i + 1 >= argc) throw std::runtime_error(k + " needs a value");
    const std::string v = argv[++i];
    if (k == "--runs") o.runs = std::stoi(v);
    else if (k == "--pages") o.pages = page_list(v);
    else if (k == "--parallel") o.parallel = std::stoi(v);
    else if (k == "--pandoc-max-pages") o.pandoc_max_pages = std::stoi(v);
    else if (k == "--seed") o.spec.seed = static_cast<std::uint32_t>(std::stoul(v));
    else if (k == "--work") o.work = v;
    else if (k == "--convert") o.convert = v;
    else if (k == "--pandoc") o.pandoc = v;
    else throw std::runtime_error("unknown option " + k);
  }
  if (o.runs < 1 || o.parallel < 1 || o.pages.empty() ||
      *std::min_element(o.pages.begin(), o.pages.end()) < 1)
    throw std::runtime_error("--runs, --parallel and --pages must be at least 1");
  if (o.convert.empty()) o.convert = program_folder() + "/plimora-convert";
  o.config_tool = program_folder() + "/plimora-config";
  return o;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string last_line(const std::string& text) {
  std::string t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  const auto nl = t.find_last_of("\r\n");
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

// A run that did not fetch every picture measured something else.
void check_pictures(const std::string& tool, long fetched, int figures) {
  if (fetched < figures)
    throw std::runtime_error(tool + " fetched only " + std::to_string(fetched) + " of " + std::to_string(figures) + " pictures");
}

void check(const ChildRun& run, const std::string& what, const fs::path& err_file) {
  if (run.exit_code == 0) return;
  throw std::runtime_error(what + " failed with exit code " + std::to_string(run.exit_code) + ": " +
                           last_line(read_text(err_file)));
}

// A self-signed certificate for 127.0.0.1, trusted by the conversion through PLIMORA_CA_FILE.
void make_certificate(const fs::path& dir) {
  const auto run = run_child({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                              "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1", "-keyout",
                              (dir / "key.pem").string(), "-out", (dir / "cert.pem").string()},
                             {}, (dir / "openssl.out").string(), (dir / "openssl.err").string());
  check(run, "openssl", dir / "openssl.err");
}

struct Measured {
  std::vector<double> seconds, cpu_seconds, peak_mb;
  void add(const ChildRun& r) {
    seconds.push_back(r.seconds);
    cpu_seconds.push_back(r.cpu_seconds);
    peak_mb.push_back(static_cast<double>(r.peak_kb) / 1024.0);
  }
};

void print_run(const char* tool, int i, const ChildRun& r, const std::string& extra) {
  // Peak memory in MB of 1024 KB.
  std::cout << "  " << tool << " run " << i << ": " << std::fixed << std::setprecision(3) << r.seconds << " s ("
            << r.cpu_seconds << " s CPU), peak "
            << std::setprecision(1) << static_cast<double>(r.peak_kb) / 1024.0 << " MB" << extra << "\n";
}

std::string pandoc_lines(const Measured& pandoc, double t, double tp) {
  if (pandoc.seconds.empty()) return "  pandoc:                        not run\n";
  std::ostringstream s;
  s << std::fixed << std::setprecision(3) << "  pandoc wall time:              " << tp << " s (CPU " << median(pandoc.cpu_seconds)
    << " s), peak " << std::setprecision(1)
    << median(pandoc.peak_mb) << " MB\n"
    << std::setprecision(2) << "  time ratio plimora / pandoc:   " << t / tp << "\n";
  return s.str();
}

// Encodes the JPEG of every figure size of the exam; returns how many sizes there are.
std::size_t warm_pictures(const ExamDocument& doc, PictureServer& pictures) {
  std::set<std::pair<int, int>> sizes;
  for (const auto& page : doc.result["pages"])
    for (const auto& line : page["lines"]) {
      const std::string text = line["text"].get<std::string>();
      for (auto q = text.find("?height="); q != std::string::npos; q = text.find("?height=", q + 1)) {
        const int h = std::atoi(text.c_str() + q + 8);
        const auto w = text.find("&width=", q);
        if (w != std::string::npos) sizes.insert({std::atoi(text.c_str() + w + 7), h});
      }
    }
  for (const auto& [w, h] : sizes) pictures.jpeg(w, h);
  return sizes.size();
}

// The settings table the conversion reads: the picture server's host is an allowed picture host.
constexpr const char* kSettingsSeed = "bench-convert";

fs::path make_settings(const fs::path& dir, const std::string& config_tool) {
  std::ofstream(dir / "plain.txt") << "PICTURE_HOSTS=127.0.0.1\n";
  const fs::path table = dir / "secure_config.json";
  const auto run = run_child({config_tool, "encrypt", "--seed-env", "BENCH_CONVERT_SEED"},
                             {std::string("BENCH_CONVERT_SEED=") + kSettingsSeed}, table.string(),
                             (dir / "config.err").string(), (dir / "plain.txt").string());
  check(run, "plimora-config encrypt", dir / "config.err");
  return table;
}

struct Exam {
  int pages = 0;
  fs::path json, md;
  ExamSizes sizes;
  ExamCounts counts;
};

struct Converted {
  ChildRun run;
  std::string saved;
};

class Bench {
 public:
  Bench(const Options& o, fs::path work, PictureServer& pictures, fs::path settings)
      : o_(o), work_(std::move(work)), pictures_(pictures), settings_(std::move(settings)) {}

  // One conversion of the exam into its own folder; `tag` names the folder and the log files.
  Converted convert(const Exam& exam, const std::string& tag) const {
    const fs::path out_dir = work_ / ("out-" + tag), out = work_ / ("convert-" + tag + ".out"),
                   err = work_ / ("convert-" + tag + ".err");
    fs::remove_all(out_dir);
    Converted c;
    c.run = run_child({o_.convert, "--result", exam.json.string(), "--out", out_dir.string(), "--columns", "2",
                       "--config", settings_.string()},
                      {"PLIMORA_CA_FILE=" + (work_ / "cert.pem").string(),
                       std::string("SECURE_CONFIG_SEED=") + kSettingsSeed},
                      out.string(), err.string());
    check(c.run, "plimora-convert", err);
    c.saved = last_line(read_text(out));
    if (c.saved.empty() || !fs::exists(c.saved)) throw std::runtime_error("plimora-convert saved no document: " + c.saved);
    return c;
  }

  Measured sequential(const Exam& exam, std::string& saved) const {
    std::cout << "\nplimora-convert --result big-" << exam.pages << ".json --out DIR, " << o_.runs << " runs\n";
    Measured m;
    for (int i = 1; i <= o_.runs; ++i) {
      const long served_before = pictures_.pictures_served();
      const Converted c = convert(exam, std::to_string(exam.pages) + "-" + std::to_string(i));
      const long fetched = pictures_.pictures_served() - served_before;
      check_pictures("plimora-convert", fetched, exam.counts.figures);
      saved = c.saved;
      print_run("plimora-convert", i, c.run,
                ", " + std::to_string(fetched) + " of " + std::to_string(exam.counts.figures) + " pictures fetched, " +
                    std::to_string(fs::file_size(c.saved)) + " bytes saved");
      std::cout.flush();
      m.add(c.run);
    }
    return m;
  }

  // `runs` batches of K conversions started together; the batch's wall time and its largest peak.
  Measured batches(const Exam& exam) const {
    const int k = o_.parallel;
    std::cout << "\n" << k << " conversions at once of big-" << exam.pages << ".json, " << o_.runs << " batches\n";
    Measured m;
    for (int b = 1; b <= o_.runs; ++b) {
      const long served_before = pictures_.pictures_served();
      std::vector<Converted> done(static_cast<std::size_t>(k));
      std::vector<std::string> errors(static_cast<std::size_t>(k));
      std::vector<std::thread> threads;
      const auto start = std::chrono::steady_clock::now();
      for (int j = 0; j < k; ++j)
        threads.emplace_back([&, j] {
          try {
            done[static_cast<std::size_t>(j)] =
                convert(exam, std::to_string(exam.pages) + "-p" + std::to_string(b) + "-" + std::to_string(j));
          } catch (const std::exception& e) {
            errors[static_cast<std::size_t>(j)] = e.what();
          }
        });
      for (auto& t : threads) t.join();
      ChildRun batch;
      batch.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      for (std::size_t j = 0; j < done.size(); ++j) {
        if (!errors[j].empty()) throw std::runtime_error(errors[j]);
        batch.cpu_seconds += done[j].run.cpu_seconds;
        batch.peak_kb = std::max(batch.peak_kb, done[j].run.peak_kb);
      }
      const long fetched = pictures_.pictures_served() - served_before;
      check_pictures("plimora-convert", fetched, exam.counts.figures * k);
      print_run("batch", b, batch, ", largest peak of one; " + std::to_string(fetched) + " pictures fetched");
      std::cout.flush();
      m.add(batch);
    }
    return m;
  }

  Measured pandoc(const Exam& exam) const {
    std::cout << "\npandoc big-" << exam.pages << ".md -o big.docx, " << o_.runs << " runs\n";
    Measured m;
    for (int i = 1; i <= o_.runs; ++i) {
      const fs::path docx = work_ / "big.docx";
      fs::remove(docx);
      const long served_before = pictures_.pictures_served();
      // pandoc trusts the same certificate through its system store path.
      const auto r = run_child({o_.pandoc, exam.md.string(), "-o", docx.string()},
                               {"SYSTEM_CERTIFICATE_PATH=" + (work_ / "cert.pem").string()},
                               (work_ / "pandoc.out").string(), (work_ / "pandoc.err").string());
      check(r, "pandoc", work_ / "pandoc.err");
      const long fetched = pictures_.pictures_served() - served_before;
      check_pictures("pandoc", fetched, exam.counts.figures);
      print_run("pandoc", i, r,
                ", " + std::to_string(fetched) + " of " + std::to_string(exam.counts.figures) + " pictures fetched, " +
                    std::to_string(fs::file_size(docx)) + " bytes saved");
      std::cout.flush();
      m.add(r);
    }
    return m;
  }

 private:
  const Options& o_;
  fs::path work_;
  PictureServer& pictures_;
  fs::path settings_;
};

Exam make_exam(const Options& o, int pages, const fs::path& work, PictureServer& pictures) {
  ExamSpec spec = o.spec;
  spec.pages = pages;
  spec.picture_base = pictures.picture_base();
  Exam exam;
  exam.pages = pages;
  exam.json = work / ("big-" + std::to_string(pages) + ".json");
  exam.md = work / ("big-" + std::to_string(pages) + ".md");
  const ExamDocument doc = generate_exam(spec);
  exam.sizes = write_exam(doc, exam.json.string(), exam.md.string());
  exam.counts = doc.counts;
  std::cout << "\ngenerated exam of " << pages << " pages (" << work.string() << ")\n" << describe(doc, exam.sizes);
  // Every picture is encoded before the clocks start, so both tools see the server at the same speed.
  std::cout << "picture sizes prepared: " << warm_pictures(doc, pictures) << std::endl;
  return exam;
}

struct SizeFigures {
  Exam exam;
  Measured ours, theirs, together;
};

void print_medians(const SizeFigures& f, int runs) {
  const double t = median(f.ours.seconds), tp = f.theirs.seconds.empty() ? 0 : median(f.theirs.seconds);
  const ExamSizes& sizes = f.exam.sizes;
  std::cout << std::fixed << "\nmedians over " << runs << " runs, " << f.exam.pages << " pages:\n"
            << std::setprecision(3) << "  plimora-convert wall time:     " << t << " s (CPU " << median(f.ours.cpu_seconds)
            << " s)\n"
            << std::setprecision(2) << "  time per page:                 " << t * 1000 / f.exam.pages << " ms\n"
            << std::setprecision(0) << "  result characters per second:  " << sizes.result_characters / t << "\n"
            << std::setprecision(2) << "  result MB per second:          " << sizes.result_bytes / t / 1e6 << "\n"
            << std::setprecision(1) << "  pages per second:              " << f.exam.pages / t << "\n"
            << std::setprecision(1) << "  peak memory:                   " << median(f.ours.peak_mb) << " MB (target < 200)\n"
            << pandoc_lines(f.theirs, t, tp)
            << std::setprecision(0) << "  for scale, the word processor: " << kWordProcessorCharsPerSecond
            << " result characters per second (" << sizes.result_characters / kWordProcessorCharsPerSecond
            << " s for this result)\n";
}

// One row per size, then how peak memory grows from one size to the next.
void print_summary(const std::vector<SizeFigures>& all, int parallel) {
  std::cout << std::fixed << "\nsummary (medians)\n"
            << "| pages | wall s | ms/page | CPU s | peak MB | MB/s | pandoc s | ratio to pandoc |";
  if (parallel > 1) std::cout << " " << parallel << " at once: wall s | total MB/s | speed-up |";
  std::cout << "\n";
  for (const auto& f : all) {
    const double t = median(f.ours.seconds);
    std::cout << "| " << f.exam.pages << " | " << std::setprecision(3) << t << " | " << std::setprecision(2)
              << t * 1000 / f.exam.pages << " | " << median(f.ours.cpu_seconds) << " | " << std::setprecision(1)
              << median(f.ours.peak_mb) << " | " << std::setprecision(2) << f.exam.sizes.result_bytes / t / 1e6 << " | ";
    if (f.theirs.seconds.empty()) std::cout << "not run | |";
    else std::cout << median(f.theirs.seconds) << " | " << std::setprecision(3) << t / median(f.theirs.seconds) << " |";
    if (parallel > 1) {
      const double tb = median(f.together.seconds);
      std::cout << " " << std::setprecision(3) << tb << " | " << std::setprecision(2)
                << f.exam.sizes.result_bytes * parallel / tb / 1e6 << " | " << parallel * t / tb << " |";
    }
    std::cout << "\n";
  }
  for (std::size_t i = 1; i < all.size(); ++i) {
    const double dp = all[i].exam.pages - all[i - 1].exam.pages;
    const double dm = median(all[i].ours.peak_mb) - median(all[i - 1].ours.peak_mb);
    std::cout << "  peak memory growth " << all[i - 1].exam.pages << " -> " << all[i].exam.pages << " pages: "
              << std::setprecision(3) << dm / dp << " MB a page (target < 0.1)\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // the JPEG encoder plug-in
  try {
    const Options o = parse(argc, argv);
    fs::path work = o.work;
    if (work.empty()) {
      std::string tmpl = (fs::temp_directory_path() / "bench_convert_XXXXXX").string();
      if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a work folder");
      work = tmpl;
    }
    fs::create_directories(work);
    work = fs::absolute(work);
    if (!fs::exists(o.convert)) throw std::runtime_error("no " + o.convert + " (build the plimora-convert target)");
    if (!fs::exists(o.config_tool)) throw std::runtime_error("no " + o.config_tool + " (build the plimora-config target)");

    make_certificate(work);
    PictureServer pictures((work / "cert.pem").string(), (work / "key.pem").string());
    const Bench bench(o, work, pictures, make_settings(work, o.config_tool));
    std::cout << "pictures from " << pictures.picture_base() << "\n";

    std::vector<SizeFigures> all;
    std::string saved;
    for (const int pages : o.pages) {
      SizeFigures f;
      f.exam = make_exam(o, pages, work, pictures);
      f.ours = bench.sequential(f.exam, saved);
      if (o.parallel > 1) f.together = bench.batches(f.exam);
      if (!o.no_pandoc && pages <= o.pandoc_max_pages) f.theirs = bench.pandoc(f.exam);
      print_medians(f, o.runs);
      all.push_back(std::move(f));
    }
    print_summary(all, o.parallel);
    if (!o.keep && o.work.empty()) fs::remove_all(work);
    else std::cout << "  last document: " << saved << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "bench_convert: " << e.what() << "\n";
    return 1;
  }
}
