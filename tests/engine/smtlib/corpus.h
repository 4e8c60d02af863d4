#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace drvk::test_support {

// One file of the shared SMT-LIB 2 corpus with its agreed status.
struct CorpusFile {
  std::string path;  // relative to the corpus folder
  std::string logic;
  std::string status;  // "sat" or "unsat"
  double z3_seconds = 0;
};

inline std::string corpus_dir() { return VESKO_SHARED_DATA "/smt2/"; }

inline std::vector<CorpusFile> read_manifest() {
  std::vector<CorpusFile> files;
  std::ifstream in(corpus_dir() + "manifest.tsv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream row(line);
    CorpusFile f;
    std::getline(row, f.path, '\t');
    std::getline(row, f.logic, '\t');
    std::getline(row, f.status, '\t');
    std::string z3_s;
    std::getline(row, z3_s, '\t');
    f.z3_seconds = std::atof(z3_s.c_str());
    if (!f.path.empty()) files.push_back(f);
  }
  return files;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The whole corpus when DRVK_SMTLIB_CORPUS is "all", else a fixed sample of
// `per_logic` files of each logic among the files of at most 200 kB that
// z3 solves within a quarter second.
std::vector<CorpusFile> corpus_selection(std::size_t per_logic);

}  // namespace drvk::test_support
