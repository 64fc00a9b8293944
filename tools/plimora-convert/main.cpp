// plimora-convert: conversion tools from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "convert_mode.h"
#include "eq_probe.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--eq")
    return plimora::convert::run_eq_probe({args.begin() + 1, args.end()}, std::cout, std::cerr);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    plimora::convert::conversion_usage(std::cerr);
    return 2;
  }
  return plimora::convert::run_conversion(args, std::cout, std::cerr);
}
