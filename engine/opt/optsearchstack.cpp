/*
 * Balances every stored reference with one release when its entry leaves the stack.
 */
#include "engine/opt/optsearchstack.h"

namespace drvk::opt {

void OptSearchStack::assert_optsearch(OptSearch* s) {
  s->retain();
  searches.push_back(s);
}

void OptSearchStack::pop_backtrack_point() {
  if (marks.empty()) return;
  const std::size_t m = marks.back();
  marks.pop_back();
  for (std::size_t i = m; i < searches.size(); ++i) searches[i]->release();
  searches.resize(m);
}

void OptSearchStack::reset() {
  while (!searches.empty()) {
    OptSearch* s = searches.back();
    // Taken off the vector before its release, so the stack never holds a pointer it has given up.
    searches.pop_back();
    s->release();
  }
  marks.clear();
}

}  // namespace drvk::opt
