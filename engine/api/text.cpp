// SMT-LIB text in and out of the C interface: terms read from term text,
// scripts and benchmarks, written as benchmarks and scripts, and lists of
// named or annotated terms written as one script and read back.

#include <sstream>

#include "engine/api/filestream.h"
#include "engine/api/handles.h"
#include "engine/smtlib/smtlib1parser.h"
#include "engine/smtlib/smtlib2parser.h"
#include "engine/smtlib/smtlibtermprinter.h"

using namespace drvk::api;
using drvk::Environment;

namespace {

using Annotations = std::vector<std::pair<std::string, std::string>>;

// Reports null by throwing, so it has to be called inside a guarded body, as the callers here do;
// a C++ exception must not cross into C code. The test comes before the pointer reaches
// std::istringstream, where building a string from null is undefined behaviour.
const char* text_arg(const char* data) {
  if (data == nullptr) throw drvk::Exception("null text", true);
  return data;
}

FILE* file_arg(FILE* file) {
  if (file == nullptr) throw drvk::Exception("null file", true);
  return file;
}

// Lets `write` fill an in-memory stream and copies the text only after it has returned, so a throw
// halfway gives the caller no partial text. The null pointer handed to guarded is the result for
// the failure case.
template <class F>
char* text_of(drvk_env env, F&& write) {
  return guarded(env, static_cast<char*>(nullptr), [&] {
    std::ostringstream out;
    write(out);
    // out.str() is a temporary that ends with this statement, so the C caller needs its own copy.
    // Such copies are released with std::free, as copy_texts does.
    return copy_text(out.str());
  });
}

// Returns 0 on success, with -1 handed to guarded for failure. Unlike text_of, output goes
// straight to the caller's file, so a throw in the middle of `write` can leave part of the text
// there.
template <class F>
int to_file(drvk_env env, FILE* file, F&& write) {
  return guarded(env, -1, [&] {
    drvk::file_ostream out(file_arg(file));
    write(out);
    // Flushing comes before the test because a write error may show only when buffered characters
    // are pushed out; testing first could report success for text that never reached the file.
    out.flush();
    if (!out) throw drvk::Exception("writing failed", true);
    return 0;
  });
}

// Has no guard of its own and relies on the caller's. The parser ends with this call while the
// term handle lives on, so the handle must not depend on the parser.
drvk_term smtlib1_from(drvk_env env, std::istream& in) {
  drvk::SmtLib1Parser parser(manager(env));
  return wrap(parser.parse(in));
}

void write_smtlib1(drvk_env env, std::ostream& out, drvk_term t) {
  drvk::SmtLib1TermPrinter printer(manager(env),
                                   &environment(env)->get_config()->printer);
  printer.print_formula(out, term(t));
  out.flush();
}

void write_smtlib2(drvk_env env, std::ostream& out, drvk_term t,
                   const char* logic, int use_defines) {
  // A null logic is replaced by empty text, so callers may leave it out. Any nonzero use_defines
  // counts as true: 2 acts like 1.
  environment(env)->to_smt2_script(out, term(t), logic ? logic : "",
                                   use_defines != 0);
}

// The n entries as a term list and one annotation per entry.
void write_list(drvk_env env, std::ostream& out, size_t n, drvk_term* terms,
                const Annotations& annotations) {
  // Terms and annotations are matched by index, so both must hold n entries in the same order.
  // With n = 0 the terms array is not read at all.
  std::vector<const drvk::Term_*> list;
  for (size_t i = 0; i < n; ++i) list.push_back(term(terms[i]));
  environment(env)->to_smt2_script(out, list, annotations);
}

// Turns plain names into annotations under the key "named": the names a and b become (named, a)
// and (named, b). Each of the n names must be a non-null C string, since a std::string is built
// from it.
Annotations named(size_t n, const char** names) {
  Annotations a;
  for (size_t i = 0; i < n; ++i) a.emplace_back("named", names[i]);
  return a;
}

// The input is one flat array of 2n strings, key and value in turn. For n = 2, entry 0 reads
// indexes 0 and 1, and entry 1 reads 2 and 3.
Annotations annotated(size_t n, const char** annotations) {
  Annotations a;
  for (size_t i = 0; i < n; ++i)
    a.emplace_back(annotations[2 * i], annotations[2 * i + 1]);
  return a;
}

// Copies the texts into one allocation each, in a new array.
char** copy_texts(const std::vector<std::string>& texts) {
  char** out = drvk_malloc<char*>(texts.size());
  // Counts finished copies and is declared outside the try block so that the handler can see it.
  // If the third copy throws, it is 2 and exactly out[0] and out[1] are freed, then the array;
  // slots not yet written are left alone.
  std::size_t done = 0;
  try {
    for (; done < texts.size(); ++done) out[done] = copy_text(texts[done]);
  } catch (...) {
    for (std::size_t i = 0; i < done; ++i) std::free(out[i]);
    std::free(out);
    throw;
  }
  return out;
}

// The three outputs are assigned only after both arrays exist, so a failure leaves the caller's
// variables untouched. names[i] belongs to terms[i], because both lists grow in the same loop.
int named_from(drvk_env env, std::istream& in, size_t* n, char*** names,
               drvk_term** terms) {
  drvk::SmtLib2Parser parser(manager(env), true);
  std::vector<std::string> texts;
  std::vector<const drvk::Term_*> list;
  for (const auto& nt : parser.parse_named(in)) {
    texts.push_back(nt.name);
    list.push_back(nt.term);
  }
  drvk_term* t = copy_terms(list);
  char** s;
  // The term array is not yet handed to the caller here, so it must be freed if copying the names
  // throws. copy_texts has already released its own memory by then.
  try {
    s = copy_texts(texts);
  } catch (...) {
    std::free(t);
    throw;
  }
  *n = list.size();
  *names = s;
  *terms = t;
  return 0;
}

// Counterpart of the annotated writers: the pairs are flattened to key, value, key, value. *n
// counts terms, not strings, so three terms with one pair each give n = 3 and an array of six
// strings.
int annotated_from(drvk_env env, std::istream& in, size_t* n, drvk_term** terms,
                   char*** annotations) {
  std::vector<const drvk::Term_*> list;
  Annotations pairs;
  environment(env)->from_smt2_script(in, list, pairs);
  std::vector<std::string> texts;
  for (const auto& [key, value] : pairs) {
    texts.push_back(key);
    texts.push_back(value);
  }
  drvk_term* t = copy_terms(list);
  char** s;
  try {
    s = copy_texts(texts);
  } catch (...) {
    std::free(t);
    throw;
  }
  *n = list.size();
  *terms = t;
  *annotations = s;
  return 0;
}

}  // namespace

extern "C" {

drvk_term drvk_from_string(drvk_env env, const char* data) {
  return guarded(env, error_term, [&] {
    return wrap(environment(env)->from_smt2(text_arg(data)));
  });
}

// Wrapping the text in a stream lets this function and the file variant share from_smt2_script;
// drvk_from_string instead reads the text of a term through from_smt2.
drvk_term drvk_from_smtlib2(drvk_env env, const char* data) {
  return guarded(env, error_term, [&] {
    std::istringstream in(text_arg(data));
    return wrap(environment(env)->from_smt2_script(in));
  });
}

drvk_term drvk_from_smtlib2_file(drvk_env env, FILE* file) {
  return guarded(env, error_term, [&] {
    drvk::file_istream in(file_arg(file));
    return wrap(environment(env)->from_smt2_script(in));
  });
}

drvk_term drvk_from_smtlib1(drvk_env env, const char* data) {
  return guarded(env, error_term, [&] {
    std::istringstream in(text_arg(data));
    return smtlib1_from(env, in);
  });
}

drvk_term drvk_from_smtlib1_file(drvk_env env, FILE* file) {
  return guarded(env, error_term, [&] {
    drvk::file_istream in(file_arg(file));
    return smtlib1_from(env, in);
  });
}

char* drvk_to_smtlib1(drvk_env env, drvk_term t) {
  return text_of(env, [&](std::ostream& out) { write_smtlib1(env, out, t); });
}

int drvk_to_smtlib1_file(drvk_env env, drvk_term t, FILE* file) {
  return to_file(env, file,
                 [&](std::ostream& out) { write_smtlib1(env, out, t); });
}

char* drvk_to_smtlib2_term(drvk_env env, drvk_term t) {
  return text_of(env, [&](std::ostream& out) {
    out << environment(env)->to_smt2_string(term(t));
  });
}

char* drvk_to_smtlib2_ext(drvk_env env, drvk_term t, const char* logic,
                          int use_defines) {
  return text_of(env, [&](std::ostream& out) {
    write_smtlib2(env, out, t, logic, use_defines);
  });
}

// Needs no guard of its own, since the extended variant it calls already runs under one.
char* drvk_to_smtlib2(drvk_env env, drvk_term t) {
  return drvk_to_smtlib2_ext(env, t, nullptr, 0);
}

int drvk_to_smtlib2_ext_file(drvk_env env, drvk_term t, const char* logic,
                             int use_defines, FILE* file) {
  return to_file(env, file, [&](std::ostream& out) {
    write_smtlib2(env, out, t, logic, use_defines);
  });
}

int drvk_to_smtlib2_file(drvk_env env, drvk_term t, FILE* file) {
  return drvk_to_smtlib2_ext_file(env, t, nullptr, 0, file);
}

// The annotations are built inside the lambda, so a failed allocation there is also met by the
// guard in text_of.
char* drvk_named_list_to_smtlib2(drvk_env env, size_t n, const char** names,
                                 drvk_term* terms) {
  return text_of(env, [&](std::ostream& out) {
    write_list(env, out, n, terms, named(n, names));
  });
}

int drvk_named_list_to_smtlib2_file(drvk_env env, size_t n, const char** names,
                                    drvk_term* terms, FILE* file) {
  return to_file(env, file, [&](std::ostream& out) {
    write_list(env, out, n, terms, named(n, names));
  });
}

char* drvk_annotated_list_to_smtlib2(drvk_env env, size_t n, drvk_term* terms,
                                     const char** annotations) {
  return text_of(env, [&](std::ostream& out) {
    write_list(env, out, n, terms, annotated(n, annotations));
  });
}

int drvk_annotated_list_to_smtlib2_file(drvk_env env, size_t n,
                                        drvk_term* terms,
                                        const char** annotations, FILE* file) {
  return to_file(env, file, [&](std::ostream& out) {
    write_list(env, out, n, terms, annotated(n, annotations));
  });
}

int drvk_named_list_from_smtlib2(drvk_env env, const char* data, size_t* n,
                                 char*** names, drvk_term** terms) {
  return guarded(env, -1, [&] {
    std::istringstream in(text_arg(data));
    return named_from(env, in, n, names, terms);
  });
}

int drvk_named_list_from_smtlib2_file(drvk_env env, FILE* file, size_t* n,
                                      char*** names, drvk_term** terms) {
  return guarded(env, -1, [&] {
    drvk::file_istream in(file_arg(file));
    return named_from(env, in, n, names, terms);
  });
}

// The outputs come in another order than in the named variant: terms before annotations here,
// names before terms there.
int drvk_annotated_list_from_smtlib2(drvk_env env, const char* data, size_t* n,
                                     drvk_term** terms, char*** annotations) {
  return guarded(env, -1, [&] {
    std::istringstream in(text_arg(data));
    return annotated_from(env, in, n, terms, annotations);
  });
}

int drvk_annotated_list_from_smtlib2_file(drvk_env env, FILE* file, size_t* n,
                                          drvk_term** terms,
                                          char*** annotations) {
  return guarded(env, -1, [&] {
    drvk::file_istream in(file_arg(file));
    return annotated_from(env, in, n, terms, annotations);
  });
}

}  // extern "C"
