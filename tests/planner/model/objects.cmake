set(model_object_tests
)
