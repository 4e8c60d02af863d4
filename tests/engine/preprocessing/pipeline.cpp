#include "tests/engine/preprocessing/pipeline.h"

#include "engine/terms/termmanager.h"

namespace drvk::testing {

ConstraintEncoder::config encoder_config(const Configuration& c) {
  ConstraintEncoder::config e;
  e.interpolation_ite_elimination =
      c.interpolation && c.preprocessor.interpolation_ite_elimination;
  e.ite_simplification = (c.preprocessor.simplification & 1) != 0;
  e.ite_minimization = c.preprocessor.ite_minimization;
  e.ite_minimization_call_limit = c.preprocessor.ite_minimization_call_limit;
  e.bv_div_by_zero_uf = c.theory.bv.div_by_zero_mode == 1;
  e.fp_minmax_zero_uf = c.theory.fp.minmax_zero_mode == 4;
  e.na_div_by_zero_uf = c.theory.na.div_by_zero_mode == 1;
  e.fp_to_bv_overflow_uf = c.theory.fp.to_bv_overflow_mode == 1;
  return e;
}

Pipeline::Pipeline(TermManager* mgr, const Configuration& config)
    : mgr_(mgr), enc_(mgr, encoder_config(config), &stack_) {
  config.copy_to(&config_);
  if (config_.preprocessor.toplevel_propagation) {
    tp_ = std::make_unique<ToplevelPropagator>(
        mgr, &stack_, config_.model_generation, true,
        config_.theory.na.div_by_zero_mode == 1);
  }
  if ((config_.preprocessor.simplification & 62) != 0) {
    norm_ = std::make_unique<TermNormalizer>(mgr);
    register_preprocessing_normalizations(&config_, norm_.get(), &stack_);
  }
  if (config_.preprocessor.free_input_propagation) {
    fc_ = std::make_unique<FreeCoder>(mgr, &stack_);
  }
  if (config_.preprocessor.partial_nnf_conversion) {
    nnf_ = std::make_unique<NNFGenerator>(mgr);
  }
}

const Term_* Pipeline::assert_formula(const Term_* f,
                                      std::vector<Stage>* stages) {
  auto record = [&](const char* name, const Term_* in, const Term_* out) {
    if (stages != nullptr) stages->push_back({name, in, out});
  };
  if (nnf_) {
    const Term_* g = nnf_->apply_partial(f);
    record("nnf", f, g);
    f = g;
  }
  if (fc_) fc_->open_session();
  if (tp_) {
    const Term_* g = (*tp_)(f, config_.preprocessor.toplevel_propagation_limit);
    record("toplevel", f, g);
    f = g;
  }
  if (fc_) {
    const Term_* g = (*fc_)(f);
    const Term_* restored;
    fc_->close_session(restored);
    g = mgr_->make_and(g, restored);
    record("freeinput", f, g);
    f = g;
  }
  if (norm_) {
    const Term_* g = (*norm_)(f);
    record("normalizer", f, g);
    f = g;
  }
  const Term_* g = enc_(f);
  record("encoder", f, g);
  return g;
}

void Pipeline::push() {
  stack_.push_backtrack_point();
  if (tp_) tp_->push_backtrack_point();
  if (fc_) fc_->push_backtrack_point();
}

void Pipeline::pop() {
  enc_.reset();
  stack_.pop_backtrack_point();
  if (tp_) tp_->pop_backtrack_point();
  if (fc_) fc_->pop_backtrack_point();
}

}  // namespace drvk::testing
