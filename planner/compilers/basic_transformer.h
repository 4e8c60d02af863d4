#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace vesko {
class Node;
class Plan;
class TimeTriggeredPlan;
}  // namespace vesko

namespace vesko::model {

class ActionImpl;
class InstanceImpl;
class ProblemInstanceImpl;

// A problem compiler: builds, once, an output problem without some modelling
// feature of its input problem and maps plans between the two. The input is
// shared with the caller and never changed; the output may share model
// objects with it. The mapping operations read only the compiler's own
// tables, which stay valid for the compiler's life.
//
// A step is (instance, action, parameter values): the instance is the
// object on which a member action of a user type runs, empty for a
// top-level action. A forward-mapped step carries a fourth element, a node
// that a compiler may attach (null otherwise).
class BasicTransformer {
 public:
  using Step = std::tuple<std::shared_ptr<InstanceImpl>,
                          std::shared_ptr<ActionImpl>, std::vector<Node*>>;
  using ForwardStep =
      std::tuple<std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl>,
                 std::vector<Node*>, Node*>;

  explicit BasicTransformer(
      const std::shared_ptr<ProblemInstanceImpl>& problem);
  BasicTransformer(const BasicTransformer&) = delete;
  BasicTransformer& operator=(const BasicTransformer&) = delete;
  virtual ~BasicTransformer();

  // A new plan of the input problem, of the kind of `plan`, on `plan`'s
  // environment. Throws InternalError "Unknown plan kind to be converted by
  // <compiler>" for an empty pointer or another plan kind.
  virtual std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const = 0;
  virtual Step map_back(std::shared_ptr<InstanceImpl> instance,
                        std::shared_ptr<ActionImpl> action,
                        std::vector<Node*> parameters) const = 0;
  virtual std::vector<ForwardStep> map_forward(
      std::shared_ptr<InstanceImpl> instance,
      std::shared_ptr<ActionImpl> action,
      std::vector<Node*> parameters) const = 0;
  virtual std::shared_ptr<TimeTriggeredPlan> map_forward(
      std::shared_ptr<TimeTriggeredPlan> plan) const = 0;
  // Builds the output problem and the mapping tables.
  virtual void do_computation() = 0;

  // Runs do_computation() while the output is still empty, then returns it.
  std::shared_ptr<ProblemInstanceImpl> output_problem();
  const std::shared_ptr<ProblemInstanceImpl>& input_problem() const {
    return input_problem_;
  }

 protected:
  std::shared_ptr<ProblemInstanceImpl> output_problem_;
  std::shared_ptr<ProblemInstanceImpl> input_problem_;
};

// A problem is flat when none of its top-level user types declares a
// fluent, an action or a nested user type (member constants are allowed).
bool is_flat(const ProblemInstanceImpl& problem);

// Throws InternalError with `message` when `problem` is not flat.
void require_flat(const ProblemInstanceImpl& problem,
                  const std::string& message);

}  // namespace vesko::model
