# The one-line functions of the C interface: one row per function. gencalls.py
# turns this table into their definitions and checks that the header
# declares each of them with the same parameters.
#
# make(name, params, builder): drvk_term drvk_make_<name>(drvk_env env,
#     <params>) returns TermManager::<builder>(arguments in order), the
#     builder being make_<name> when not given. A parameter is "ctype name"
#     with ctype drvk_term, drvk_type, drvk_decl or size_t.
#     The C call tracer writes the function for the terms whose head symbol
#     has SymbolTag `tag`, or that TermManager::<match> recognises. The
#     size_t parameters then come from the recogniser `indices` names first,
#     its outputs listed in order as in `outputs` below; a drvk_type
#     parameter is the output type of the symbol.
# recognise(name, recogniser, outputs): int drvk_term_is_<name>(drvk_env env,
#     drvk_term t[, size_t* output...]) answers TermManager::<recogniser>
#     (is_<name> when not given) of the head symbol. `outputs` lists the
#     recogniser's optional outputs in order: a name is handed to the caller
#     as a size_t* parameter, None is not asked for.
# fixed(name, *symbols): int drvk_term_is_<name>(drvk_env env, drvk_term t)
#     answers whether the head symbol is one of the term manager's symbols
#     get_<symbol>_symbol().

T1 = "drvk_term t"
T2 = "drvk_term t1, drvk_term t2"
RT = "drvk_term rounding, drvk_term t"
RT2 = "drvk_term rounding, drvk_term t1, drvk_term t2"
ES = "size_t exponent, size_t significand"

# Connectives, arithmetic, transcendental functions.
make("not", T1, tag="NOT")
make("and", T2, tag="AND")
make("or", T2, tag="OR")
make("iff", T2, tag="IFF")
make("term_ite", "drvk_term c, drvk_term t1, drvk_term t2", tag="ITE")
make("equal", T2, tag="EQ")
make("leq", T2, tag="LEQ")
make("plus", T2, tag="PLUS")
make("times", T2, tag="TIMES")
make("divide", T2, tag="DIVIDE")
make("floor", T1, tag="FLOOR")
make("pi", "", tag="PI")
make("exp", T1, tag="EXP")
make("sin", T1, tag="SIN")
make("log", T1, tag="LOG")
make("pow", "drvk_term base, drvk_term exponent", tag="POW")
make("asin", T1, tag="ASIN")

# Symbols, bound variables, arrays.
make("constant", "drvk_decl d")
make("forall", "drvk_term var, drvk_term body", tag="FORALL")
make("exists", "drvk_term var, drvk_term body", tag="EXISTS")
make("array_read", "drvk_term arr, drvk_term idx", tag="ARRAY_READ")
make("array_write", "drvk_term arr, drvk_term idx, drvk_term elem", tag="ARRAY_WRITE")
make("array_const", "drvk_type arrtp, drvk_term elem", tag="ARRAY_CONST")

# Bit-vectors.
make("bv_concat", T2, tag="BV_CONCAT")
make("bv_extract", "size_t msb, size_t lsb, drvk_term t",
     tag="BV_EXTRACT", indices=("is_bv_extract", "msb", "lsb", None))
make("bv_not", T1, tag="BV_NOT")
make("bv_and", T2, tag="BV_AND")
make("bv_or", T2, tag="BV_OR")
make("bv_xor", T2, tag="BV_XOR")
make("bv_lshl", T2, tag="BV_LSHL")
make("bv_lshr", T2, tag="BV_LSHR")
make("bv_ashr", T2, tag="BV_ASHR")
make("bv_neg", T1, tag="BV_NEG")
make("bv_plus", T2, "make_bv_add", tag="BV_ADD")
make("bv_minus", T2, "make_bv_sub", tag="BV_SUB")
make("bv_times", T2, "make_bv_mul", tag="BV_MUL")
make("bv_udiv", T2, tag="BV_UDIV")
make("bv_urem", T2, tag="BV_UREM")
make("bv_sdiv", T2, tag="BV_SDIV")
make("bv_srem", T2, tag="BV_SREM")
make("bv_ult", T2, tag="BV_ULT")
make("bv_uleq", T2, "make_bv_ule", tag="BV_ULE")
make("bv_slt", T2, tag="BV_SLT")
make("bv_sleq", T2, "make_bv_sle", tag="BV_SLE")
make("bv_comp", T2, tag="BV_COMP")
make("bv_rol", "size_t amount, drvk_term t", "make_bv_rotate_left",
     tag="BV_ROL", indices=("is_bv_rotate_left", "amount", None))
make("bv_ror", "size_t amount, drvk_term t", "make_bv_rotate_right",
     tag="BV_ROR", indices=("is_bv_rotate_right", "amount", None))
make("bv_zext", "size_t amount, drvk_term t", "make_bv_zero_extend",
     tag="BV_ZEXT", indices=("is_bv_zero_extend", "amount", None))
make("bv_sext", "size_t amount, drvk_term t", "make_bv_sign_extend",
     tag="BV_SEXT", indices=("is_bv_sign_extend", "amount", None))
make("int_to_bv", "size_t width, drvk_term t",
     tag="INT_TO_BV", indices=("is_int_to_bv", "width"))
make("int_from_ubv", T1, tag="INT_FROM_UBV")
make("int_from_sbv", T1, tag="INT_FROM_SBV")

# Floating point.
make("fp_roundingmode_nearest_even", "", "make_fprounding_even",
     match="is_fprounding_even")
make("fp_roundingmode_zero", "", "make_fprounding_zero",
     match="is_fprounding_zero")
make("fp_roundingmode_plus_inf", "", "make_fprounding_plus_inf",
     match="is_fprounding_plus_inf")
make("fp_roundingmode_minus_inf", "", "make_fprounding_minus_inf",
     match="is_fprounding_minus_inf")
make("fp_plus_inf", ES)
make("fp_minus_inf", ES)
make("fp_nan", ES)
make("fp_equal", T2, tag="FP_EQ")
make("fp_lt", T2, tag="FP_LT")
make("fp_leq", T2, "make_fp_le", tag="FP_LE")
make("fp_neg", T1, tag="FP_NEG")
make("fp_abs", T1, tag="FP_ABS")
make("fp_min", T2, tag="FP_MIN")
make("fp_max", T2, tag="FP_MAX")
make("fp_plus", RT2, "make_fp_add", tag="FP_ADD")
make("fp_minus", RT2, "make_fp_sub", tag="FP_SUB")
make("fp_times", RT2, "make_fp_mul", tag="FP_MUL")
make("fp_div", RT2, tag="FP_DIV")
make("fp_sqrt", RT, tag="FP_SQRT")
make("fp_round_to_int", RT, tag="FP_ROUND_TO_INT")
make("fp_cast", ES + ", " + RT,
     tag="FP_CAST", indices=("is_fp_cast", None, None, "exponent", "significand"))
make("fp_to_bv", "size_t width, " + RT, "make_fp_to_sbv")
make("fp_to_sbv", "size_t width, " + RT,
     tag="FP_TO_SBV", indices=("is_fp_to_sbv", None, None, "width"))
make("fp_to_ubv", "size_t width, " + RT,
     tag="FP_TO_UBV", indices=("is_fp_to_ubv", None, None, "width"))
make("fp_from_sbv", ES + ", " + RT,
     tag="FP_FROM_SBV", indices=("is_fp_from_sbv", None, "exponent", "significand"))
make("fp_from_ubv", ES + ", " + RT,
     tag="FP_FROM_UBV", indices=("is_fp_from_ubv", None, "exponent", "significand"))
make("fp_as_ieeebv", T1, tag="FP_AS_IEEEBV")
make("fp_from_ieeebv", ES + ", drvk_term t",
     tag="FP_FROM_IEEEBV", indices=("is_fp_from_ieeebv", "exponent", "significand"))
make("fp_isnan", T1, tag="FP_ISNAN")
make("fp_isinf", T1, tag="FP_ISINF")
make("fp_iszero", T1, tag="FP_ISZERO")
make("fp_issubnormal", T1, tag="FP_ISSUBNORMAL")
make("fp_isnormal", T1, tag="FP_ISNORMAL")
make("fp_isneg", T1, tag="FP_ISNEG")
make("fp_ispos", T1, tag="FP_ISPOS")

# Recognisers of the fixed symbols.
fixed("true", "true")
fixed("false", "false")
fixed("and", "and")
fixed("or", "or")
fixed("not", "not")
fixed("iff", "iff")
fixed("leq", "leq_rat", "leq_int")
fixed("plus", "plus_rat", "plus_int")
fixed("times", "times_rat", "times_int")
fixed("divide", "divide")
fixed("floor", "floor")
fixed("pi", "pi")
fixed("exp", "exp")
fixed("sin", "sin")
fixed("log", "log")
fixed("pow", "pow")
fixed("asin", "asin")

# Recognisers that ask the term manager.
recognise("number")
recognise("equal", "is_equality")
recognise("term_ite")
recognise("constant")
recognise("uf", "is_uninterpreted_function")
recognise("quantifier")
recognise("forall")
recognise("exists")
recognise("variable")
recognise("array_read")
recognise("array_write")
recognise("array_const")
recognise("bv_concat")
recognise("bv_extract", outputs=["msb", "lsb", None])
recognise("bv_or")
recognise("bv_xor")
recognise("bv_and")
recognise("bv_not")
recognise("bv_plus", "is_bv_add")
recognise("bv_minus", "is_bv_sub")
recognise("bv_times", "is_bv_mul")
recognise("bv_neg")
recognise("bv_udiv")
recognise("bv_urem")
recognise("bv_sdiv")
recognise("bv_srem")
recognise("bv_ult")
recognise("bv_uleq", "is_bv_ule")
recognise("bv_slt")
recognise("bv_sleq", "is_bv_sle")
recognise("bv_lshl")
recognise("bv_lshr")
recognise("bv_ashr")
recognise("bv_comp")
recognise("bv_zext", "is_bv_zero_extend", outputs=["amount", None])
recognise("bv_sext", "is_bv_sign_extend", outputs=["amount", None])
recognise("bv_rol", "is_bv_rotate_left", outputs=["amount", None])
recognise("bv_ror", "is_bv_rotate_right", outputs=["amount", None])
recognise("int_to_bv")
recognise("int_from_ubv")
recognise("int_from_sbv")
recognise("fp_roundingmode_nearest_even", "is_fprounding_even")
recognise("fp_roundingmode_zero", "is_fprounding_zero")
recognise("fp_roundingmode_plus_inf", "is_fprounding_plus_inf")
recognise("fp_roundingmode_minus_inf", "is_fprounding_minus_inf")
recognise("fp_equal")
recognise("fp_lt")
recognise("fp_leq", "is_fp_le")
recognise("fp_neg")
recognise("fp_plus", "is_fp_add")
recognise("fp_minus", "is_fp_sub")
recognise("fp_times", "is_fp_mul")
recognise("fp_div")
recognise("fp_sqrt")
recognise("fp_abs")
recognise("fp_min")
recognise("fp_max")
recognise("fp_round_to_int")
recognise("fp_cast")
recognise("fp_to_bv", "is_fp_to_sbv")
recognise("fp_to_sbv")
recognise("fp_to_ubv")
recognise("fp_from_sbv")
recognise("fp_from_ubv")
recognise("fp_as_ieeebv")
recognise("fp_from_ieeebv")
recognise("fp_isnan")
recognise("fp_isinf")
recognise("fp_iszero")
recognise("fp_issubnormal")
recognise("fp_isnormal")
recognise("fp_isneg")
recognise("fp_ispos")
