#include "tests/engine/preprocessing/smt2_oracle.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace drvk::test_support {

std::string Smt2Writer::sort(const Type* t) const {
  std::uint64_t a, b;
  if (t == mgr_.get_bool_type()) return "Bool";
  if (t == mgr_.get_int_type()) return "Int";
  if (t == mgr_.get_real_type()) return "Real";
  if (t == mgr_.get_fprounding_type()) return "RoundingMode";
  if (mgr_.is_bv_type(t, &a)) return "(_ BitVec " + std::to_string(a) + ")";
  if (mgr_.is_fp_type(t, &a, &b)) {
    return "(_ FloatingPoint " + std::to_string(a) + " " +
           std::to_string(b + 1) + ")";
  }
  if (t->get_id() == 0 && t->get_num_components() == 3 &&
      t->get_component(0) == mgr_.get_array_base_type()) {
    return "(Array " + sort(t->get_component(1)) + " " +
           sort(t->get_component(2)) + ")";
  }
  return "U" + std::to_string(t->get_id());
}

namespace {

std::string bits(const QNumber& v, std::uint64_t lo, std::uint64_t n) {
  std::string s = "#b";
  for (std::uint64_t i = n; i-- > 0;) {
    s += BVNumber::test_bit(v, lo + i) ? '1' : '0';
  }
  return s;
}

std::string rational(const QNumber& q) {
  const bool neg = q.sign() < 0;
  const QNumber a = neg ? q.neg() : q;
  std::string s = a.is_integer() ? a.to_str()
                                 : "(/ " + a.get_num().to_str() + " " +
                                       a.get_den().to_str() + ")";
  return neg ? "(- " + s + ")" : s;
}

}  // namespace

std::string Smt2Writer::name_of(const Term_* t) {
  return "_t" + std::to_string(t->get_id());
}

std::string Smt2Writer::node_text(const Term_* t) {
  const Symbol* s = t->get_symbol();
  const TermManager& m = mgr_;
  QNumber q;
  std::uint64_t a = 0, b = 0, c = 0, d = 0;
  if (t->get_arity() == 0) {
    if (m.is_number(s, &q)) {
      if (m.is_bv_type(t->get_type(), &a)) {
        return "(_ bv" + q.to_str() + " " + std::to_string(a) + ")";
      }
      if (m.is_fp_type(t->get_type(), &a, &b)) {
        return "(fp " + bits(q, a + b, 1) + " " + bits(q, b, a) + " " +
               bits(q, 0, b) + ")";
      }
      return rational(q);
    }
    if (t == m.get_true_term()) return "true";
    if (t == m.get_false_term()) return "false";
    if (m.is_fprounding_even(s)) return "RNE";
    if (m.is_fprounding_zero(s)) return "RTZ";
    if (m.is_fprounding_plus_inf(s)) return "RTP";
    if (m.is_fprounding_minus_inf(s)) return "RTN";
    return "";  // a declared constant
  }
  std::string op;
  switch (m.get_tag(s)) {
    case SymbolTag::AND:
      op = "and";
      break;
    case SymbolTag::OR:
      op = "or";
      break;
    case SymbolTag::NOT:
      op = "not";
      break;
    case SymbolTag::IFF:
      op = "=";
      break;
    case SymbolTag::PLUS:
      op = "+";
      break;
    case SymbolTag::TIMES:
      op = "*";
      break;
    case SymbolTag::DIVIDE:
      op = "/";
      break;
    case SymbolTag::FLOOR:
      op = "to_int";
      break;
    case SymbolTag::LEQ:
      op = "<=";
      break;
    case SymbolTag::EQ:
      op = "=";
      break;
    case SymbolTag::ITE:
      op = "ite";
      break;
    case SymbolTag::INT_MOD_CONGR: {
      m.is_int_modular_congruence(s, &q);
      return "(= (mod (- " + define(t->get_child(0)) + " " +
             define(t->get_child(1)) + ") " + q.to_str() + ") 0)";
    }
    case SymbolTag::BV_CONCAT:
      op = "concat";
      break;
    case SymbolTag::BV_EXTRACT:
      m.is_bv_extract(s, &a, &b);
      op = "(_ extract " + std::to_string(a) + " " + std::to_string(b) + ")";
      break;
    case SymbolTag::BV_NOT:
      op = "bvnot";
      break;
    case SymbolTag::BV_AND:
      op = "bvand";
      break;
    case SymbolTag::BV_OR:
      op = "bvor";
      break;
    case SymbolTag::BV_XOR:
      op = "bvxor";
      break;
    case SymbolTag::BV_ULT:
      op = "bvult";
      break;
    case SymbolTag::BV_SLT:
      op = "bvslt";
      break;
    case SymbolTag::BV_ULE:
      op = "bvule";
      break;
    case SymbolTag::BV_SLE:
      op = "bvsle";
      break;
    case SymbolTag::BV_COMP:
      op = "bvcomp";
      break;
    case SymbolTag::BV_NEG:
      op = "bvneg";
      break;
    case SymbolTag::BV_ADD:
      op = "bvadd";
      break;
    case SymbolTag::BV_SUB:
      op = "bvsub";
      break;
    case SymbolTag::BV_MUL:
      op = "bvmul";
      break;
    case SymbolTag::BV_UDIV:
      op = "bvudiv";
      break;
    case SymbolTag::BV_SDIV:
      op = "bvsdiv";
      break;
    case SymbolTag::BV_UREM:
      op = "bvurem";
      break;
    case SymbolTag::BV_SREM:
      op = "bvsrem";
      break;
    case SymbolTag::BV_LSHL:
      op = "bvshl";
      break;
    case SymbolTag::BV_LSHR:
      op = "bvlshr";
      break;
    case SymbolTag::BV_ASHR:
      op = "bvashr";
      break;
    case SymbolTag::BV_ROL:
      m.is_bv_rotate_left(s, &a, &b);
      op = "(_ rotate_left " + std::to_string(a % b) + ")";
      break;
    case SymbolTag::BV_ROR:
      m.is_bv_rotate_right(s, &a, &b);
      op = "(_ rotate_right " + std::to_string(a % b) + ")";
      break;
    case SymbolTag::BV_ZEXT:
      m.is_bv_zero_extend(s, &a);
      op = "(_ zero_extend " + std::to_string(a) + ")";
      break;
    case SymbolTag::BV_SEXT:
      m.is_bv_sign_extend(s, &a);
      op = "(_ sign_extend " + std::to_string(a) + ")";
      break;
    case SymbolTag::ARRAY_READ:
      op = "select";
      break;
    case SymbolTag::ARRAY_WRITE:
      op = "store";
      break;
    case SymbolTag::ARRAY_CONST:
      op = "(as const " + sort(t->get_type()) + ")";
      break;
    case SymbolTag::FP_EQ:
      op = "fp.eq";
      break;
    case SymbolTag::FP_LT:
      op = "fp.lt";
      break;
    case SymbolTag::FP_LE:
      op = "fp.leq";
      break;
    case SymbolTag::FP_NEG:
      op = "fp.neg";
      break;
    case SymbolTag::FP_ADD:
      op = "fp.add";
      break;
    case SymbolTag::FP_SUB:
      op = "fp.sub";
      break;
    case SymbolTag::FP_MUL:
      op = "fp.mul";
      break;
    case SymbolTag::FP_DIV:
      op = "fp.div";
      break;
    case SymbolTag::FP_SQRT:
      op = "fp.sqrt";
      break;
    case SymbolTag::FP_ABS:
      op = "fp.abs";
      break;
    case SymbolTag::FP_MIN:
      op = "fp.min";
      break;
    case SymbolTag::FP_MAX:
      op = "fp.max";
      break;
    case SymbolTag::FP_ROUND_TO_INT:
      op = "fp.roundToIntegral";
      break;
    case SymbolTag::FP_ISNAN:
      op = "fp.isNaN";
      break;
    case SymbolTag::FP_ISINF:
      op = "fp.isInfinite";
      break;
    case SymbolTag::FP_ISZERO:
      op = "fp.isZero";
      break;
    case SymbolTag::FP_ISSUBNORMAL:
      op = "fp.isSubnormal";
      break;
    case SymbolTag::FP_ISNORMAL:
      op = "fp.isNormal";
      break;
    case SymbolTag::FP_ISNEG:
      op = "fp.isNegative";
      break;
    case SymbolTag::FP_ISPOS:
      op = "fp.isPositive";
      break;
    case SymbolTag::FP_CAST:
      m.is_fp_cast(s, &a, &b, &c, &d);
      op = "(_ to_fp " + std::to_string(c) + " " + std::to_string(d + 1) + ")";
      break;
    case SymbolTag::FP_FROM_SBV:
      m.is_fp_from_sbv(s, &a, &b, &c);
      op = "(_ to_fp " + std::to_string(b) + " " + std::to_string(c + 1) + ")";
      break;
    case SymbolTag::FP_FROM_UBV:
      m.is_fp_from_ubv(s, &a, &b, &c);
      op = "(_ to_fp_unsigned " + std::to_string(b) + " " +
           std::to_string(c + 1) + ")";
      break;
    case SymbolTag::FP_FROM_IEEEBV:
      m.is_fp_from_ieeebv(s, &a, &b);
      op = "(_ to_fp " + std::to_string(a) + " " + std::to_string(b + 1) + ")";
      break;
    case SymbolTag::FP_TO_SBV:
      m.is_fp_to_sbv(s, &a, &b, &c);
      op = "(_ fp.to_sbv " + std::to_string(c) + ")";
      break;
    case SymbolTag::FP_TO_UBV:
      m.is_fp_to_ubv(s, &a, &b, &c);
      op = "(_ fp.to_ubv " + std::to_string(c) + ")";
      break;
    case SymbolTag::INT_FROM_UBV:
      op = "bv2nat";
      break;
    case SymbolTag::INT_TO_BV:
      m.is_int_to_bv(s, &a);
      op = "(_ int2bv " + std::to_string(a) + ")";
      break;
    case SymbolTag::INT_FROM_SBV: {
      m.is_int_from_sbv(s, &a);
      const std::string x = define(t->get_child(0));
      return "(ite (= ((_ extract " + std::to_string(a - 1) + " " +
             std::to_string(a - 1) + ") " + x + ") #b1) (- (bv2nat " + x +
             ") " + BVNumber::pow2(a).to_str() + ") (bv2nat " + x + "))";
    }
    case SymbolTag::POW:
      op = "^";
      break;
    default: {
      std::string n = s->get_name();
      if (n.size() >= 2 && n.front() == '`') n = n.substr(1, n.size() - 2);
      op = n;
    }
  }
  std::string out = "(" + op;
  for (const Term_* child : *t) out += " " + define(child);
  return out + ")";
}

std::string Smt2Writer::define(const Term_* root) {
  // Children first, with an explicit stack.
  std::vector<std::pair<const Term_*, bool>> stack{{root, false}};
  while (!stack.empty()) {
    auto [t, expanded] = stack.back();
    stack.pop_back();
    if (names_.count(t) != 0) continue;
    if (!expanded) {
      stack.push_back({t, true});
      for (const Term_* c : *t) {
        if (names_.count(c) == 0) stack.push_back({c, false});
      }
      continue;
    }
    const Type* ty = t->get_type();
    const std::string srt = sort(ty);
    if (srt[0] == 'U' && sorts_.count(ty) == 0) {
      sorts_[ty] = true;
      pending_ += "(declare-sort " + srt + " 0)\n";
    }
    std::string text = node_text(t);
    const std::string name = name_of(t);
    if (text.empty()) {
      pending_ += "(declare-const " + name + " " + srt + ")\n";
    } else {
      pending_ += "(define-fun " + name + " () " + srt + " " + text + ")\n";
    }
    names_[t] = name;
  }
  return names_[root];
}

std::string Smt2Writer::take_definitions() {
  std::string s;
  s.swap(pending_);
  return s;
}

std::vector<std::string> run_z3(const std::string& script) {
  char path[] = "/tmp/drvk_simpl_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {"error: no temporary file"};
  close(fd);
  {
    std::ofstream out(path);
    out << script;
  }
  const std::string cmd = std::string("z3 -smt2 ") + path + " 2>&1";
  std::vector<std::string> answers;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::string line;
    while (fgets(buf, sizeof buf, p) != nullptr) {
      line = buf;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
      }
      answers.push_back(line);
    }
    pclose(p);
  }
  std::remove(path);
  return answers;
}

void EquivalenceBatch::add(const Term_* a, const Term_* b, std::string label) {
  const std::string na = writer.define(a);
  const std::string nb = writer.define(b);
  // Definitions stay global so later pairs can share them.
  script += writer.take_definitions();
  script += "(push 1)(assert (distinct " + na + " " + nb + "))" +
            check_command + "(pop 1)\n";
  labels.push_back(std::move(label));
}

std::vector<std::string> EquivalenceBatch::run() {
  std::vector<std::string> failed;
  if (labels.empty()) return failed;
  const std::vector<std::string> answers = run_z3(script);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string got = i < answers.size() ? answers[i] : "(no answer)";
    if (got != "unsat") failed.push_back(labels[i] + ": " + got);
  }
  if (answers.size() > labels.size()) {
    failed.push_back("extra z3 output: " + answers[labels.size()]);
  }
  return failed;
}

}  // namespace drvk::test_support
