// bench_convert: the end-to-end conversion benchmark. Generates a 300-page recognition result
// whose figure links point at a local HTTPS picture server, converts it N times with
// `plimora-convert --result big.json --out DIR` (wall time, peak memory), converts the same
// content as Markdown N times with `pandoc big.md -o big.docx`, and prints the medians.
//
//   bench_convert [--runs 3] [--pages 300] [--seed N] [--work DIR] [--keep]
//                 [--convert PATH/plimora-convert] [--pandoc pandoc] [--no-pandoc]
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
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
  ExamSpec spec;
  std::string work, convert, pandoc = "pandoc";
  bool keep = false, no_pandoc = false;
};

std::string program_folder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path().string() : self.parent_path().string();
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    if (k == "--keep" || k == "--no-pandoc") {
      (k == "--keep" ? o.keep : o.no_pandoc) = true;
      continue;
    }
    if (i + 1 >= argc) throw std::runtime_error(k + " needs a value");
    const std::string v = argv[++i];
    if (k == "--runs") o.runs = std::stoi(v);
    else if (k == "--pages") o.spec.pages = std::stoi(v);
    else if (k == "--seed") o.spec.seed = static_cast<std::uint32_t>(std::stoul(v));
    else if (k == "--work") o.work = v;
    else if (k == "--convert") o.convert = v;
    else if (k == "--pandoc") o.pandoc = v;
    else throw std::runtime_error("unknown option " + k);
  }
  if (o.runs < 1 || o.spec.pages < 1) throw std::runtime_error("--runs and --pages must be at least 1");
  if (o.convert.empty()) o.convert = program_folder() + "/plimora-convert";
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // the JPEG encoder plug-in
  try {
    Options o = parse(argc, argv);
    fs::path work = o.work;
    if (work.empty()) {
      std::string tmpl = (fs::temp_directory_path() / "bench_convert_XXXXXX").string();
      if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a work folder");
      work = tmpl;
    }
    fs::create_directories(work);
    work = fs::absolute(work);
    if (!fs::exists(o.convert)) throw std::runtime_error("no " + o.convert + " (build the plimora-convert target)");

    make_certificate(work);
    PictureServer pictures((work / "cert.pem").string(), (work / "key.pem").string());
    o.spec.picture_base = pictures.picture_base();

    const fs::path json = work / "big.json", md = work / "big.md";
    const ExamDocument doc = generate_exam(o.spec);
    const ExamSizes sizes = write_exam(doc, json.string(), md.string());
    std::cout << "generated exam (" << work.string() << ")\n" << describe(doc, sizes);
    const auto pages = doc.result["pages"].size();
    // Every picture is encoded before the clocks start, so both tools see the server at the same speed.
    const std::size_t sizes_made = warm_pictures(doc, pictures);
    std::cout << "picture sizes prepared: " << sizes_made << std::endl;

    std::cout << "\nplimora-convert --result big.json --out DIR, " << o.runs << " runs, pictures from "
              << pictures.picture_base() << "\n";
    Measured ours;
    std::string saved;
    for (int i = 1; i <= o.runs; ++i) {
      const fs::path out_dir = work / ("out-" + std::to_string(i));
      fs::remove_all(out_dir);
      const long served_before = pictures.pictures_served();
      const auto r = run_child({o.convert, "--result", json.string(), "--out", out_dir.string(), "--columns", "2"},
                               {"PLIMORA_CA_FILE=" + (work / "cert.pem").string()}, (work / "convert.out").string(),
                               (work / "convert.err").string());
      check(r, "plimora-convert", work / "convert.err");
      saved = last_line(read_text(work / "convert.out"));
      if (saved.empty() || !fs::exists(saved)) throw std::runtime_error("plimora-convert saved no document: " + saved);
      const long fetched = pictures.pictures_served() - served_before;
      check_pictures("plimora-convert", fetched, doc.counts.figures);
      print_run("plimora-convert", i, r,
                ", " + std::to_string(fetched) + " of " + std::to_string(doc.counts.figures) + " pictures fetched, " +
                    std::to_string(fs::file_size(saved)) + " bytes saved");
      std::cout.flush();
      ours.add(r);
    }

    if (!o.no_pandoc) std::cout << "\npandoc big.md -o big.docx, " << o.runs << " runs\n";
    Measured theirs;
    for (int i = 1; i <= (o.no_pandoc ? 0 : o.runs); ++i) {
      const fs::path docx = work / "big.docx";
      fs::remove(docx);
      const long served_before = pictures.pictures_served();
      // pandoc trusts the same certificate through its system store path.
      const auto r = run_child({o.pandoc, md.string(), "-o", docx.string()},
                               {"SYSTEM_CERTIFICATE_PATH=" + (work / "cert.pem").string()},
                               (work / "pandoc.out").string(), (work / "pandoc.err").string());
      check(r, "pandoc", work / "pandoc.err");
      const long fetched = pictures.pictures_served() - served_before;
      check_pictures("pandoc", fetched, doc.counts.figures);
      print_run("pandoc", i, r,
                ", " + std::to_string(fetched) + " of " + std::to_string(doc.counts.figures) + " pictures fetched, " +
                    std::to_string(fs::file_size(docx)) + " bytes saved");
      std::cout.flush();
      theirs.add(r);
    }

    const double t = median(ours.seconds), tp = o.no_pandoc ? 0 : median(theirs.seconds);
    std::cout << std::fixed << "\nmedians over " << o.runs << " runs, " << pages << " pages:\n"
              << std::setprecision(3) << "  plimora-convert wall time:     " << t << " s (CPU " << median(ours.cpu_seconds)
              << " s)\n"
              << std::setprecision(0) << "  result characters per second:  " << sizes.result_characters / t << "\n"
              << std::setprecision(2) << "  result MB per second:          " << sizes.result_bytes / t / 1e6 << " (target 5)\n"
              << std::setprecision(1) << "  pages per second:              " << pages / t << "\n"
              << std::setprecision(1) << "  peak memory:                   " << median(ours.peak_mb) << " MB (target < 200)\n"
              << pandoc_lines(theirs, t, tp)
              << std::setprecision(0) << "  for scale, the word processor: " << kWordProcessorCharsPerSecond
              << " result characters per second (" << std::setprecision(0)
              << sizes.result_characters / kWordProcessorCharsPerSecond << " s for this result)\n";
    if (!o.keep && o.work.empty()) fs::remove_all(work);
    else std::cout << "  document: " << saved << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "bench_convert: " << e.what() << "\n";
    return 1;
  }
}
