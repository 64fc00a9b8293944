// plimora-convert: conversion tools from the command line.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "convert_mode.h"
#include "core/command_line.h"
#include "eq_probe.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--eq")
    return plimora::convert::run_eq_probe({args.begin() + 1, args.end()}, std::cout, std::cerr);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "--version")) {
    std::ostringstream usage;
    plimora::convert::conversion_usage(usage);
    return *plimora::answer_help_or_version(argc, argv, "plimora-convert", usage.str());
  }
  if (args.empty()) return plimora::command_line_error("plimora-convert", "give --result FILE.json, --pdfid ID, SOURCE.pdf or --eq LATEX");
  return plimora::convert::run_conversion(args, std::cout, std::cerr);
}
