set(model_expression_tests
)
