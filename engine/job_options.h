// The options of one conversion job, in the order the worker receives them. Shared by the
// worker, the engine and the command line. Values that are 0/1 may arrive as integers or as
// booleans; they are kept as integers and compared with 0 and 1.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace plimora::equation {
struct EquationOptions;
}

namespace plimora::engine {

class JobOptionsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct JobOptions {
  // 1: the main window is not a value; the worker receives it apart from these options.
  int 행수 = 0;                       // 2: row in the progress table
  std::string pdfid;                  // 3: recognition job id
  int 단 = 1;                         // 4: source columns
  int fontz = 10;                     // 5: body font size, points
  int 시작페이지 = 1;                 // 6: first page, 1-based
  int 끝페이지 = 1;                   // 7: last page, 1-based, inclusive
  int 미주 = 0;                       // 8: 0/1 endnotes
  std::string 용지크기 = "a4";        // 9: "a4" or "b4"
  std::string 용지방향 = "세로";      // 10: "가로" or "세로"
  int h단 = 1;                        // 11: document columns 1..4
  std::string 파일명;                 // 12: source file name
  int se = 0;                         // 13: 0/1 soft break is a line break
  int 수수 = 0;                       // 14: 0/1 numbers as equations
  int 영수 = 0;                       // 15: 0/1 Latin runs as equations
  int 글통 = 0;                       // 16: 0/1 uniform size
  int c8 = 0;                         // 17: 0/1 left alignment
  int 기본글크 = 10;                  // 18: base size of equations in tables
  int 수1 = 0;                        // 19: check state 0 or 2
  int 수2 = 0;                        // 20
  int 수3 = 0;                        // 21
  bool 한제 = false;                  // 22
  bool 개요 = false;                  // 23: outline numbering
  bool 작페 = false;                  // 24: page headings
  bool 손글 = false;                  // 25: skip handwriting
  bool 미뒤 = false;                  // 26: number after an endnote as plain text
  bool 백실 = false;                  // 27: hidden word processor
  int 이제 = 0;                       // 28: 0/1 no pictures
  bool 이해 = false;                  // 29: cut pictures from the local PDF
  int 이해d = 250;                    // 30: rendering resolution, dpi
  std::string 수식글꼴;               // 31: equation font
  std::optional<bool> 그중;           // 32: centred display equations
  std::optional<bool> 자동실행;       // 33
  std::optional<bool> 자동종료;       // 34
  std::optional<std::string> 작업종류;  // 35: "이미지" marks an image job
  std::optional<bool> oen;            // 36: line joining and choice layout variant
  std::optional<bool> sp;             // 37: comma spacing in equations
  std::optional<std::string> rm;      // 38: upright letter treatment
  std::optional<std::string> test;    // 39: self-test mode

  // Optional flags read as booleans (absent is off).
  bool 그중_on() const { return 그중.value_or(false); }
  bool oen_on() const { return oen.value_or(false); }
  bool sp_on() const { return sp.value_or(false); }
  std::string rm_text() const { return rm.value_or(""); }
  bool is_image_job() const { return 작업종류 && *작업종류 == "이미지"; }
  bool is_test() const { return test.has_value(); }

  // In lite mode parameters 32, 35, 37, 38 and 39 are held as absent.
  void apply_lite_mode();

  // The options the equation translator takes from these.
  equation::EquationOptions equation_options() const;

  // From a JSON object keyed by the option names; unknown keys raise, missing keys keep
  // their defaults. Integers accept numbers, booleans and numeric text.
  static JobOptions from_json(const nlohmann::json& object);
  // From NAME=VALUE items (command-line arguments or lines of a file).
  static JobOptions from_assignments(const std::vector<std::string>& items);
  // Sets one option from its text value; raises JobOptionsError naming the option.
  void set(const std::string& name, const std::string& value);
  void set(const std::string& name, const nlohmann::json& value);

  // The names of all options, in order.
  static const std::vector<std::string>& names();
  nlohmann::json to_json() const;
};

}  // namespace plimora::engine
