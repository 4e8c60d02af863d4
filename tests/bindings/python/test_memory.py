"""What a call allocates for its arguments and results is released: the heap
in use stays flat over many calls."""

import ctypes

import pytest

import pyvesko
from pyvesko import _pyvesko as m


class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks",
        "uordblks", "fordblks", "keepcost")]


libc = ctypes.CDLL(None)
libc.mallinfo2.restype = MallInfo2


def heap_growth(call, times=2000):
    for _ in range(100):
        call()
    before = libc.mallinfo2().uordblks
    if before == 0:
        pytest.skip("the allocator reports no statistics")
    for _ in range(times):
        call()
    return libc.mallinfo2().uordblks - before


@pytest.fixture
def problem():
    env = pyvesko.vesko_env_new()
    boolean = pyvesko.vesko_boolean_type(env)
    fluents = [pyvesko.vesko_fluent_new(env, f"fluent_{k}", boolean, [], [])
               for k in range(20)]
    return env, fluents, pyvesko.vesko_problem_new(env, [], fluents, [], [], [], [])


def test_calls_release_their_texts_arrays_and_records(problem):
    env, fluents, made = problem
    text = m.vesko_problem_get_anml(made)
    assert len(text) > 400
    calls = [
        lambda: m.vesko_problem_get_anml(made),
        lambda: m._vesko_env_set_vector_string_option(
            env, "ftp-heuristic", ["hadd"] * 20, 20),
        lambda: m._vesko_problem_new(env, [], 0, fluents, 20, [], 0, [], 0, [],
                                     0, [], 0),
        # Failures after the arrays were made release them too.
        lambda: pytest.raises(TypeError, m._vesko_fluent_new, env, "g",
                              m.new_vesko_type(), ["a"] * 20, 20, [None], 1),
    ]
    for call in calls:
        assert heap_growth(call) < 100_000
