#include <gtest/gtest.h>

#include <map>

#include "engine/terms/termmanager.h"
#include "engine/theory/arr/arrmodelcomputer.h"
#include "engine/theory/euf/eufsolver.h"

namespace drvk::arr {
namespace {

// Values from a table; everything else has none.
class TableComputer : public ModelComputer {
 public:
  explicit TableComputer(TermManager* m) : mgr(m) {}
  bool compute() override { return false; }
  const Term_* operator()(const Term_* t) override {
    auto it = values.find(t);
    return it == values.end() ? nullptr : it->second;
  }
  void notify(const Term_*) override {}
  std::int32_t get_hint(const Term_*) override { return -1; }
  const Term_* get_base_array_value(const Type* at) override {
    return mgr->make_array_const(at, mgr->make_number(0));
  }
  TermManager* mgr;
  std::map<const Term_*, const Term_*> values;
};

struct ModelRig {
  TermManager mgr;
  euf::Solver euf{&mgr};
  TableComputer mc{&mgr};
  ModelBuilder mb{&mgr, &mc, &euf};
  const Type* at = mgr.get_array_type(mgr.get_int_type(), mgr.get_int_type());
  const Term_* c(const char* n, const Type* t) {
    return mgr.make_constant(mgr.make_symbol(n, t));
  }
  void know(const Term_* t) { euf.node_of_term(t, true); }
};

TEST(ArrModel, ClassValuesOverTheirBases) {
  ModelRig r;
  TermManager& m = r.mgr;
  const Term_* a = r.c("a", r.at);
  const Term_* b = r.c("b", r.at);
  const Term_* zero = m.make_array_const(r.at, m.make_number(0));
  const Term_* i = r.c("i", m.get_int_type());
  const Term_* j = r.c("j", m.get_int_type());
  const Term_* ra = m.make_array_read(a, i);
  const Term_* rb = m.make_array_read(b, i);
  const Term_* rb2 = m.make_array_read(b, j);
  r.euf.tell_atom(m.make_equal(b, zero));
  r.euf.push_constraint(m.make_equal(b, zero), true);
  r.know(a);
  r.know(ra);
  r.know(rb);
  r.know(rb2);
  // Index values 5 and 7, created in the order that makes the symbol of 7
  // the older one.
  const Term_* seven = m.make_number(7);
  const Term_* five = m.make_number(5);
  r.mc.values = {{i, five},
                 {j, seven},
                 {ra, m.make_number(3)},
                 {rb, m.make_number(0)},
                 {rb2, m.make_number(4)}};
  const Term_* d = r.c("d", r.at);
  const Term_* rd = m.make_array_read(d, i);
  const Term_* rd2 = m.make_array_read(d, j);
  r.know(d);
  r.know(rd);
  r.know(rd2);
  r.mc.values[rd] = m.make_number(1);
  r.mc.values[rd2] = m.make_number(2);
  r.mb.add_read(ra, a);
  r.mb.add_read(rb, b);
  r.mb.add_read(rb2, b);
  r.mb.add_read(rd2, d);
  r.mb.add_read(rd, d);
  r.mb.build_model();
  // a: the default base with its one read; b: its constant base, where the
  // read at 5 equals the base element and adds no write.
  EXPECT_EQ(r.mb.get_value(a),
            m.make_array_write(r.mc.get_base_array_value(r.at), five,
                               m.make_number(3)));
  EXPECT_EQ(r.mb.get_value(b),
            m.make_array_write(zero, seven, m.make_number(4)));
  // The write whose index value has the smaller symbol id is outermost.
  EXPECT_EQ(
      r.mb.get_value(d),
      m.make_array_write(m.make_array_write(r.mc.get_base_array_value(r.at),
                                            five, m.make_number(1)),
                         seven, m.make_number(2)));
  EXPECT_EQ(r.mb.get_value(i), nullptr);
  const Term_* lonely = r.c("lonely", r.at);
  EXPECT_EQ(r.mb.get_value(lonely), nullptr);
}

}  // namespace
}  // namespace drvk::arr
