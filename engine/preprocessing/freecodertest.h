/*
 * Decides, by the operator at the head of a term, whether its free operands let it take any value
 * of its sort. The three classes implement FreeCoder::test_fun for separate sets of operators, so
 * a term is matched by at most one of them and their order in apply_freerulers does not change the
 * answer. They keep no state beyond two pointers they do not own, so the manager and the free
 * coder must outlive them.
 */
#pragma once

#include "engine/preprocessing/freecoder.h"

namespace drvk {

// Free-operand patterns of the bit-vector operators.
class BVFreeCoderTest : public FreeCoder::test_fun {
 public:
  BVFreeCoderTest(TermManager* mgr, FreeCoder* fc) : mgr_(mgr), fc_(fc) {}
  bool operator()(const Term_* t, bool declaring) override;

  bool check_operand_free(const Term_* t, bool declaring);
  bool check_both_operands_free(const Term_* t, bool declaring);
  bool check_both_operands_free_and_not_equal(const Term_* t, bool declaring);
  bool check_one_operand_free(const Term_* t, bool declaring);
  bool check_one_operand_free_and_not_equal(const Term_* t, bool declaring);
  bool check_bv_lt_operands(const Term_* t, bool declaring);
  bool check_multiplication(const Term_* t, bool declaring);

 private:
  // Passing the parent along with the operand matters in the re-check mode, where freedom is
  // recorded per child and parent.
  bool is_free(const Term_* t, const Term_* o, bool declaring);

  TermManager* mgr_;
  FreeCoder* fc_;
};

// Boolean connectives, bit-vector equalities and term if-then-else.
class BoolFreeCoderTest : public FreeCoder::test_fun {
 public:
  BoolFreeCoderTest(TermManager* mgr, FreeCoder* fc) : mgr_(mgr), fc_(fc) {}
  bool operator()(const Term_* t, bool declaring) override;

  bool check_operand_free(const Term_* t, bool declaring);
  bool check_both_operands_free(const Term_* t, bool declaring);
  bool check_one_operand_free(const Term_* t, bool declaring);
  bool check_term_ite(const Term_* t, bool declaring);

 private:
  bool is_free(const Term_* t, const Term_* o, bool declaring);

  TermManager* mgr_;
  FreeCoder* fc_;
};

// Array reads and writes.
class ArrayFreeCoderTest : public FreeCoder::test_fun {
 public:
  ArrayFreeCoderTest(TermManager* mgr, FreeCoder* fc) : mgr_(mgr), fc_(fc) {}
  bool operator()(const Term_* t, bool declaring) override;

  bool is_read_free(const Term_* t, bool declaring);
  bool is_write_free(const Term_* t, bool declaring);

 private:
  bool is_free(const Term_* t, const Term_* o, bool declaring);

  TermManager* mgr_;
  FreeCoder* fc_;
};

}  // namespace drvk
