# Option table, environment, types, model objects, problem instance, model
# factory, bounds, user types and the ANML problem printer.
set(model_object_sources
  configuration.cpp
  environment.cpp
  types.cpp
  user_type.cpp
  declarations.cpp
  parameter.cpp
  fluent.cpp
  constant.cpp
  instance.cpp
  action.cpp
  simulated_effect.cpp
  scopes.cpp
  problem_instance.cpp
  model_factory.cpp
  type_bounds.cpp
  type_checker.cpp
  anml_printer.cpp
)
