// plimora-convert: conversion tools from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "eq_probe.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--eq")
    return plimora::convert::run_eq_probe({args.begin() + 1, args.end()}, std::cout, std::cerr);
  std::cerr << "usage: plimora-convert --eq LATEX [--lite] [--set NAME=VALUE ...]\n";
  return 2;
}
