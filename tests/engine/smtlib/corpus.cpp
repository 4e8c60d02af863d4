/*
 * Filters the manifest by solving time and size, then draws a seeded sample from each logic, so
 * repeated runs test the same files.
 */
#include "tests/engine/smtlib/corpus.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>

namespace drvk::test_support {

std::vector<CorpusFile> corpus_selection(std::size_t per_logic) {
  std::vector<CorpusFile> all = read_manifest();
  const char* env = std::getenv("DRVK_SMTLIB_CORPUS");
  if (env != nullptr && std::string(env) == "all") return all;
  std::map<std::string, std::vector<CorpusFile>> by_logic;
  for (const auto& f : all) {
    std::ifstream in(corpus_dir() + f.path, std::ios::ate | std::ios::binary);
    // Opened at its end, the stream's position is the file size in bytes.
    if (f.z3_seconds > 0.25 || in.tellg() > 200000) continue;
    by_logic[f.logic].push_back(f);
  }
  // Lists are shuffled whole, so a larger per_logic keeps the files of a smaller sample.
  std::mt19937 rng(20);
  std::vector<CorpusFile> out;
  for (auto& [logic, files] : by_logic) {
    std::shuffle(files.begin(), files.end(), rng);
    for (std::size_t i = 0; i < files.size() && i < per_logic; ++i) {
      out.push_back(files[i]);
    }
  }
  return out;
}

}  // namespace drvk::test_support
