import pyvesko
from pyvesko import pyvesko as proxy


def test_module_loads_from_the_package():
    assert pyvesko._pyvesko.__name__ == "pyvesko._pyvesko"
    assert pyvesko.version() == "Vesko v0.0.1"


def test_error_class_is_defined_by_the_package():
    assert issubclass(pyvesko.VeskoError, Exception)
    assert proxy.vesko_get_version() == "Vesko v0.0.1"
