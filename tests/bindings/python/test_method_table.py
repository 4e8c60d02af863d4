import ctypes
import pathlib

from pyvesko import _pyvesko

METH_VARARGS, METH_NOARGS, METH_O = 0x1, 0x4, 0x8
CONVENTIONS = {"tuple": METH_VARARGS, "object": METH_O, "noargs": METH_NOARGS}


class MethodDef(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("meth", ctypes.c_void_p),
                ("flags", ctypes.c_int), ("doc", ctypes.c_char_p)]


def method_def(function):
    # A built-in function object: the object header, then its table entry.
    address = ctypes.c_void_p.from_address(id(function) + 16).value
    return MethodDef.from_address(address)


def expected_table():
    path = (pathlib.Path(__file__).resolve().parents[2] / "data" / "bindings"
            / "method_table.txt")
    rows = [line.split() for line in path.read_text().splitlines()
            if line and not line.startswith("#")]
    return [(name, CONVENTIONS[kind]) for name, kind in rows]


def module_functions():
    # The module's dictionary holds its functions in table order.
    return [(name, value) for name, value in vars(_pyvesko).items()
            if type(value).__name__ == "builtin_function_or_method"]


def test_method_table_names_order_and_conventions():
    expected = expected_table()
    assert len(expected) == 458  # plus the end marker: 459 entries
    functions = module_functions()
    assert [name for name, _ in functions] == [name for name, _ in expected]
    for (name, function), (_, convention) in zip(functions, expected):
        entry = method_def(function)
        assert entry.name.decode() == name
        assert entry.flags == convention, name
        assert entry.doc is None, name


def test_entries_end_with_the_null_marker():
    functions = module_functions()
    last = method_def(functions[-1][1])
    marker = MethodDef.from_address(ctypes.addressof(last) + ctypes.sizeof(MethodDef))
    assert marker.name is None and marker.meth is None


def test_runtime_entry_wraps_a_function_as_an_instance_method():
    def itself(obj):
        return obj

    class Holder:
        get = _pyvesko.SWIG_PyInstanceMethod_New(itself)

    holder = Holder()
    assert holder.get() is holder
