/*
 * Covers the term manager's building interface: the symbols and types it sets up itself, type
 * checks and their messages, printing, and the rules for names. Names are kept apart by their
 * first character: a backquote marks built-in operators, an apostrophe marks variables, and user
 * symbols may start with neither, nor look like a number. Errors are mostly compared by their
 * exact text, so rewording a message means changing it here too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/terms/termbank.h"
#include "engine/terms/termmanager.h"
#include "tests/engine/terms/error_text.h"

namespace drvk {
namespace {

using test_support::message_of;

// The manager is new for each test, so exact identifiers can be expected and a changed switch
// affects no other test.
class TermManagerTest : public ::testing::Test {
 protected:
  const Term_* constant(const std::string& name, const Type* t) {
    return tm.make_constant(tm.make_symbol(name, t));
  }
  const Term_* int_const(const std::string& name) {
    return constant(name, tm.get_int_type());
  }
  const Term_* real_const(const std::string& name) {
    return constant(name, tm.get_real_type());
  }
  const Term_* bool_const(const std::string& name) {
    return constant(name, tm.get_bool_type());
  }

  TermManager tm;
};

TEST_F(TermManagerTest, StandardSignature) {
  EXPECT_EQ(tm.get_true_term()->get_id(), 1u);
  EXPECT_EQ(tm.get_false_term()->get_id(), 2u);
  // Samples the fixed numbering. Adding a built-in symbol in front of one of these shifts the ones
  // after it.
  const struct {
    const Symbol* s;
    std::uint64_t id;
    const char* name;
    SymbolTag::tag tag;
  } cases[] = {
      {tm.get_true_symbol(), 1, "`true`", SymbolTag::TRUE},
      {tm.get_not_symbol(), 3, "`not`", SymbolTag::NOT},
      {tm.get_and_symbol(), 4, "`and`", SymbolTag::AND},
      {tm.get_plus_rat_symbol(), 7, "`+_rat`", SymbolTag::PLUS},
      {tm.get_equal_rat_symbol(), 11, "`=_rat`", SymbolTag::EQ},
      {tm.get_equal_int_symbol(), 15, "`=_int`", SymbolTag::EQ},
      {tm.get_floor_symbol(), 16, "`floor`", SymbolTag::FLOOR},
      {tm.get_pow_symbol(), 22, "`pow`", SymbolTag::POW},
      {tm.get_fprounding_minus_inf(), 26, "`fprounding_minus_inf`",
       SymbolTag::UNKNOWN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.s->get_id(), c.id) << c.name;
    EXPECT_STREQ(c.s->get_name(), c.name);
    EXPECT_EQ(tm.get_tag(c.s), c.tag) << c.name;
    EXPECT_TRUE(tm.is_interpreted(c.s)) << c.name;
  }
  EXPECT_EQ(tm.make_symbol("u", tm.get_int_type())->get_id(), 27u);
  EXPECT_TRUE(tm.is_subtype(tm.get_int_type(), tm.get_real_type()));
}

TEST_F(TermManagerTest, TypeChecking) {
  const Term_* x = int_const("x");
  const Term_* r = real_const("r");
  const Term_* p = bool_const("p");
  std::vector<const Term_*> one{p};
  EXPECT_EQ(message_of([&] { tm.make_term(tm.get_and_symbol(), one); }),
            "wrong arity for symbol `and`. expected 2, got 1");
  // A constant is a term with no arguments, so a symbol that needs one fails the same arity check.
  EXPECT_EQ(message_of([&] { tm.make_constant(tm.get_not_symbol()); }),
            "wrong arity for symbol `not`. expected 1, got 0");
  // The name in brackets at the end is the function that was called; through make_term it is the
  // symbol instead, as further down.
  EXPECT_EQ(message_of([&] { tm.make_and(p, x); }),
            "type error. term x has type Int, but Bool was expected. "
            "(make_and)");
  EXPECT_EQ(message_of([&] { tm.make_floor(p); }),
            "type error. term p has type Bool, but Real was expected. "
            "(make_floor)");
  // Int is accepted where Real is expected, not the other way round.
  EXPECT_EQ(tm.make_plus(x, r)->get_symbol(), tm.get_plus_rat_symbol());
  EXPECT_EQ(tm.make_plus(r, x)->get_symbol(), tm.get_plus_rat_symbol());
  // Integer addition is chosen only when both sides are Int; division gives Real even then.
  EXPECT_EQ(tm.make_plus(x, x)->get_symbol(), tm.get_plus_int_symbol());
  EXPECT_EQ(tm.make_divide(x, x)->get_type(), tm.get_real_type());
  std::vector<const Term_*> rr{r, r};
  EXPECT_EQ(message_of([&] { tm.make_term(tm.get_plus_int_symbol(), rr); }),
            "type error. term r has type Real, but Int was expected. "
            "(`+_int`)");
  // With checking off the term is built as asked.
  tm.typecheck_enabled = false;
  EXPECT_EQ(tm.make_and(p, x)->get_child(1), x);
  tm.typecheck_enabled = true;
}

TEST_F(TermManagerTest, SimplifierHook) {
  // Counts its calls and returns a fixed answer, where null means no simplification.
  struct ToTrue : TermSimplifier {
    const Term_* answer = nullptr;
    int calls = 0;
    const Term_* operator()(const Symbol*,
                            const std::vector<const Term_*>&) override {
      ++calls;
      return answer;
    }
  } simp;
  const Term_* p = bool_const("p");
  tm.simplification_enabled = true;
  // Switched on but with no simplifier set, the term is built plainly and simp isn't called.
  const Term_* np = tm.make_not(p);
  EXPECT_EQ(np->get_symbol(), tm.get_not_symbol());
  tm.simplifier = &simp;
  // A null answer falls back to building the term, which finds the existing np.
  EXPECT_EQ(tm.make_not(p), np);
  simp.answer = tm.get_true_term();
  EXPECT_EQ(tm.make_not(p), tm.get_true_term());
  // The first make_not came before the hook was set, so two calls are counted out of three.
  EXPECT_EQ(simp.calls, 2);
}

TEST_F(TermManagerTest, LiteralText) {
  const Term_* x = int_const("x");
  const Term_* p = bool_const("p");
  const Term_* q = bool_const("q");
  EXPECT_EQ(tm.to_shallow_str_literal(x), "x");
  EXPECT_EQ(tm.to_shallow_str_literal(tm.make_and(p, q)), "(`and` _ _)");
  const Term_* leq = tm.make_leq(x, tm.make_number(3));
  // Under not the comparison is written out, while the arguments of the conjunction above stay
  // placeholders.
  EXPECT_EQ(tm.to_shallow_str_literal(tm.make_not(leq)),
            "(`not` (`<=_int` x 3))");
  const Term_* ite = tm.make_term_ite(p, x, x);
  // An ite prints its identifier after the symbol, which tells apart terms that look alike.
  EXPECT_EQ(tm.to_shallow_str_literal(ite),
            "(`ite_int`<" + std::to_string(ite->get_id()) + "> _ _ _)");
  const Term_* deep = x;
  for (int i = 0; i < 12; ++i) deep = tm.make_floor(deep);
  std::string expect;
  // Ten levels are opened. The eleventh floor prints its argument as _, which here stands for the
  // twelfth floor over x.
  for (int i = 0; i < 10; ++i) expect += "(`floor` ";
  expect += "(`floor` _)";
  expect += std::string(10, ')');
  EXPECT_EQ(tm.to_shallow_str_literal(deep), expect);

  std::ostringstream os;
  std::vector<const Term_*> list{tm.make_plus(x, tm.make_number(-2)), p};
  // These printers use plain operator names and write -2 as (- 2); a null term gets a fixed text
  // and is not followed.
  os << outterm{&tm, nullptr} << ' ' << outtermlist{&tm, &list};
  EXPECT_EQ(os.str(), "<NULL> [ (+ x (- 2)) p ]");
}

TEST_F(TermManagerTest, EqualityIteAndQuantifiers) {
  const Term_* x = int_const("x");
  const Term_* r = real_const("r");
  const Term_* p = bool_const("p");
  const Type* s = tm.get_simple_type("S", false);
  const Term_* a = constant("a", s);
  const Term_* b = constant("b", s);
  // The common supertype of both sides picks the symbol: Int with Real compares as Real.
  EXPECT_EQ(tm.make_equal(x, x)->get_symbol(), tm.get_equal_int_symbol());
  EXPECT_EQ(tm.make_equal(x, r)->get_symbol(), tm.get_equal_rat_symbol());
  const Symbol* eq_s = tm.make_equal(a, b)->get_symbol();
  EXPECT_STREQ(eq_s->get_name(), "`=_S`");
  EXPECT_EQ(tm.make_equal(b, a)->get_symbol(), eq_s);
  const Type* et;
  EXPECT_TRUE(tm.is_equality(eq_s, &et));
  EXPECT_EQ(et, s);
  EXPECT_EQ(message_of([&] { tm.make_equal(p, p); }),
            "Equality arguments can't be Boolean");
  EXPECT_EQ(message_of([&] { tm.make_term_ite(p, p, p); }),
            "Term-ITE arguments can't be Boolean");
  EXPECT_EQ(tm.make_term_ite(p, x, r)->get_type(), tm.get_real_type());

  const Term_* v = tm.make_fresh_variable(tm.get_bool_type());
  EXPECT_STREQ(v->get_symbol()->get_name(), "'1");
  const Term_* all = tm.make_forall(v, tm.make_or(v, p));
  const Type* bt;
  EXPECT_TRUE(tm.is_quantifier(all->get_symbol(), &bt));
  EXPECT_EQ(bt, tm.get_bool_type());
  EXPECT_FALSE(tm.is_quantifier(eq_s));
  // p is a constant, and only a variable can be bound.
  EXPECT_EQ(message_of([&] { tm.make_forall(p, p); }),
            "type error. term p is not a variable");

  const Term_* y = int_const("y");
  const Term_* f = tm.make_leq(x, y);
  // The constants x and y are turned into bound variables. The list is read from outside in,
  // giving exists 'x (exists 'y ('x <= 'y)).
  const Term_* ex = tm.existentially_quantify(f, {x, y});
  EXPECT_TRUE(tm.is_exists(ex->get_symbol()));
  EXPECT_STREQ(ex->get_child(0)->get_symbol()->get_name(), "'x");
  // Child 0 of a quantifier is its variable and child 1 its body.
  const Term_* inner = ex->get_child(1);
  EXPECT_STREQ(inner->get_child(0)->get_symbol()->get_name(), "'y");
  EXPECT_EQ(inner->get_child(1)->get_child(0), ex->get_child(0));
  EXPECT_EQ(tm.existentially_quantify(f, {}), f);
}

TEST_F(TermManagerTest, Numbers) {
  const Term_* two = tm.make_number(2);
  // 4/2 reduces to 2 before the name is formed, so both ways lead to one term; a whole value has
  // type Int, a fraction has type Real.
  EXPECT_EQ(tm.make_number(QNumber(4) / QNumber(2)), two);
  EXPECT_EQ(two->get_type(), tm.get_int_type());
  EXPECT_STREQ(
      tm.make_number(QNumber(1) / QNumber(2))->get_symbol()->get_name(), "1/2");
  const Term_* m34 = tm.make_number(QNumber(-3) / QNumber(4));
  EXPECT_STREQ(m34->get_symbol()->get_name(), "-3/4");
  EXPECT_EQ(m34->get_type(), tm.get_real_type());
  QNumber v;
  EXPECT_TRUE(tm.is_number(m34->get_symbol(), &v));
  EXPECT_EQ(v, QNumber(-3) / QNumber(4));
  EXPECT_TRUE(tm.is_number(two->get_symbol()));
  EXPECT_TRUE(tm.is_interpreted(two->get_symbol()));
  // Numbers count as interpreted although they carry no tag, so a tag of UNKNOWN alone doesn't
  // mean a user symbol.
  EXPECT_EQ(tm.get_tag(two->get_symbol()), SymbolTag::UNKNOWN);

  const Symbol* c3 = tm.make_int_modular_congruence_symbol(3);
  EXPECT_EQ(tm.make_int_modular_congruence_symbol(3), c3);
  EXPECT_TRUE(tm.is_int_modular_congruence(c3, &v));
  EXPECT_EQ(v, QNumber(3));
  EXPECT_NE(tm.make_int_modular_congruence_symbol(1), nullptr);
  // The modulus has to be a positive whole number; 1 is still accepted above.
  for (const QNumber& bad : {QNumber(0), QNumber(-2), QNumber(1) / 2}) {
    EXPECT_EQ(message_of([&] { tm.make_int_modular_congruence_symbol(bad); }),
              "invalid modulus in make_int_modular_congruence_symbol: " +
                  bad.to_str());
  }
  const Term_* r = real_const("r");
  // Only the fact of an error is checked, not its text: the congruence needs Int arguments and r
  // is Real.
  EXPECT_NE(message_of([&] { tm.make_int_modular_congruence(3, r, r); }),
            "<no error>");
}

// A user symbol named like a number would be taken for that number.
TEST_F(TermManagerTest, UserNamesCannotBeNumberNames) {
  // Refused are whole numbers, fractions and the forms value_width and value_width_width, such as
  // 5_8.
  for (const char* name :
       {"5", "0", "-3", "1/2", "-3/4", "5_8", "0_8", "1065353216_8_23"}) {
    EXPECT_EQ(message_of([&] { tm.make_symbol(name, tm.get_bool_type()); }),
              std::string("Symbol names can't be number names: ") + name);
  }
  // No number is named with a leading zero or a zero width.
  for (const char* name : {"x5", "5x", "-", "5_", "5_8_", "_5", "1/", "05",
                           "-0", "1/0", "0_0", "5_08", "0_8_0", "-3_8"}) {
    // These come close but name no number: 5_ lacks a width, 1/ lacks a denominator, and -3_8 puts
    // a sign before a width form.
    EXPECT_NE(tm.make_symbol(name, tm.get_int_type()), nullptr) << name;
  }
  const Term_* zero = tm.make_number(0);
  EXPECT_TRUE(tm.is_number(zero->get_symbol()));
  EXPECT_EQ(tm.make_number(0), zero);
  // A clash made behind the term manager's back is still reported.
  tm.get_signature()->add_symbol("7", tm.get_bool_type());
  // add_symbol on the signature skips the name check of make_symbol, so make_number has to test
  // the type of the symbol it finds.
  EXPECT_EQ(message_of([&] { tm.make_number(7); }),
            "a symbol for 7 already exists, but it has the wrong type: Bool");
}

TEST_F(TermManagerTest, InterpretedSymbolsAndTypeRecognisers) {
  const Type* b = tm.get_bool_type();
  const Symbol* s = tm.add_interpreted_symbol("op", b, SymbolTag::PI);
  EXPECT_STREQ(s->get_name(), "`op`");
  // A known name returns the old symbol but takes over the new tag, so PI becomes EXP.
  EXPECT_EQ(tm.add_interpreted_symbol("op", b, SymbolTag::EXP), s);
  EXPECT_EQ(tm.get_tag(s), SymbolTag::EXP);
  EXPECT_EQ(tm.get_tag(tm.make_symbol("user", b)), SymbolTag::UNKNOWN);
  const Type* w8 = tm.get_type_from_width(8);
  // Has the bit-vector base but two widths; the recogniser must check the number of parameters and
  // not just the base.
  const Type* odd = tm.get_compound_type({tm.get_bv_base_type(), w8, w8});
  EXPECT_FALSE(tm.is_bv_type(odd));
  EXPECT_FALSE(tm.is_bv_type(b));
  std::uint64_t w = 0;
  EXPECT_TRUE(tm.is_bv_type(tm.get_bv_type(8), &w));
  EXPECT_EQ(w, 8u);
  EXPECT_EQ(tm.get_width_from_type(w8), 8u);
  EXPECT_EQ(tm.debug_get_term(1), tm.get_true_term());
  EXPECT_EQ(tm.debug_get_term(999), nullptr);
}

TEST_F(TermManagerTest, UserSymbolsVariablesAndTypes) {
  const Type* in = tm.get_int_type();
  const Type* b = tm.get_bool_type();
  EXPECT_EQ(message_of([&] { tm.make_symbol("", in); }),
            "Empty name for symbol");
  EXPECT_EQ(message_of([&] { tm.make_symbol("`x", in); }),
            "Symbols can't start with the \"`\" character");
  EXPECT_EQ(message_of([&] { tm.make_symbol("'x", in); }),
            "Symbols can't start with the \"'\" character");
  const Symbol* x = tm.make_symbol("x", in);
  EXPECT_EQ(tm.make_symbol("x", in), x);
  EXPECT_EQ(message_of([&] { tm.make_symbol("x", b); }),
            "A symbol with name `x' already exists, with type: Int");
  EXPECT_EQ(tm.get_unused_symbol_name("free"), "free");
  // The name is only proposed, not reserved: x_0 stays free until make_unique_symbol takes it, and
  // then x_1 is next.
  EXPECT_EQ(tm.get_unused_symbol_name("x"), "x_0");
  tm.make_unique_symbol("x", in);
  EXPECT_EQ(tm.get_unused_symbol_name("x"), "x_1");
  EXPECT_TRUE(tm.is_constant(x));
  EXPECT_FALSE(tm.is_variable(x));

  const Term_* v1 = tm.make_named_variable("v", in);
  // Asking again gives a second variable with a suffix, unlike make_symbol, which would return the
  // first.
  const Term_* v2 = tm.make_named_variable("v", in);
  EXPECT_STREQ(v1->get_symbol()->get_name(), "'v");
  EXPECT_STREQ(v2->get_symbol()->get_name(), "'v_0");
  EXPECT_TRUE(tm.is_variable(v1->get_symbol()));
  // Otherwise a named variable could clash with the numbered fresh ones such as '1.
  EXPECT_EQ(message_of([&] { tm.make_named_variable("1v", in); }),
            "Variable names can't start with a number");

  const Type* f = tm.get_function_type({in}, in);
  EXPECT_TRUE(tm.is_function_type(f));
  EXPECT_FALSE(tm.is_function_type(b));
  EXPECT_FALSE(tm.is_function_type(tm.get_function_type({}, in)));
  EXPECT_FALSE(tm.is_function_type(tm.get_bv_type(8)));
  EXPECT_EQ(message_of([&] { tm.make_fresh_variable(f); }),
            "Higher-order variables are not supported");
  EXPECT_EQ(message_of([&] { tm.get_function_type({b}, in); }),
            "Functions with Bool arguments not supported");
  EXPECT_EQ(message_of([&] { tm.get_function_type({in}, f); }),
            "Higher-order functions not supported");
  EXPECT_EQ(message_of([&] {
              tm.get_compound_type({in, b});
            }),
            "Higher-order compound types not supported");
  tm.bool_args_forbidden = false;
  EXPECT_TRUE(tm.is_function_type(tm.get_function_type({b}, in)));
  tm.bool_args_forbidden = true;

  EXPECT_EQ(tm.get_supertype(in, tm.get_real_type()), tm.get_real_type());
  EXPECT_EQ(tm.get_supertype(tm.get_real_type(), in), tm.get_real_type());
  EXPECT_EQ(message_of([&] { tm.get_supertype(in, b); }),
            "unrelated types: Int and Bool");

  QNumber n;
  EXPECT_TRUE(tm.is_finite_domain_type(b, &n));
  EXPECT_EQ(n, QNumber(2));
  EXPECT_TRUE(tm.is_finite_domain_type(tm.get_bv_type(64), &n));
  // 2 to the power 64 doesn't fit in 64 bits, so the size is returned as a QNumber.
  EXPECT_EQ(n.to_str(), "18446744073709551616");
  EXPECT_TRUE(tm.is_finite_domain_type(tm.get_fprounding_type(), &n));
  EXPECT_EQ(n, QNumber(4));
  EXPECT_FALSE(tm.is_finite_domain_type(in, &n));

  // With true the type is only looked up, and null means it isn't there; false creates it when
  // needed.
  EXPECT_EQ(tm.get_simple_type("S", true), nullptr);
  const Type* s = tm.get_simple_type("S", false);
  EXPECT_EQ(tm.get_simple_type("S", true), s);
  // A user type named Bool is separate from the built-in one.
  EXPECT_NE(tm.get_simple_type("Bool", false), b);
}

}  // namespace
}  // namespace drvk
