# Option table, environment, types, model objects, problem instance, model
# factory, bounds, user types and the ANML problem printer.
set(model_object_sources
)
