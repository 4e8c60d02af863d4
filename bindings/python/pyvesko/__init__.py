"""Vesko: automated planning for temporal and numeric problems."""


class VeskoError(Exception):
    """A failure reported by the planner; the message is the planner's text."""


# The extension module looks VeskoError up in this package, so it is defined
# before anything calls into the module.
from .pyvesko import *  # noqa: E402,F401,F403
from .pyvesko import vesko_get_version  # noqa: E402


def version():
    """The planner's version text."""
    return vesko_get_version()
