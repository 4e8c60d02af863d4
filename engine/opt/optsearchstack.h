#pragma once

#include <cstdint>
#include <vector>

#include "engine/opt/optsearch.h"

namespace drvk::opt {

// The asserted searches of an optimising environment, oldest first, with
// one mark per open objective backtrack point. Each entry holds one
// reference of its search.
class OptSearchStack {
 public:
  using iterator = OptSearch::iterator;

  OptSearchStack() = default;
  virtual ~OptSearchStack() { reset(); }
  OptSearchStack(const OptSearchStack&) = delete;
  OptSearchStack& operator=(const OptSearchStack&) = delete;

  // Takes one more reference; a search may be asserted more than once.
  void assert_optsearch(OptSearch* s);
  void push_backtrack_point() { marks.push_back(searches.size()); }
  // Releases the searches asserted since the matching push, oldest first;
  // nothing without an open mark.
  void pop_backtrack_point();
  // Releases every search, newest first, and drops the marks.
  void reset();

  iterator begin() { return searches.begin(); }
  iterator end() { return searches.end(); }
  std::size_t size() const { return searches.size(); }
  bool empty() const { return searches.empty(); }

 private:
  std::vector<OptSearch*> searches;
  std::vector<std::uint64_t> marks;
};

}  // namespace drvk::opt
