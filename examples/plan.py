"""A small host program: loads the planner module and reports what it is."""
import sys

import pyvesko


def main():
    print(pyvesko.version())
    return 0


if __name__ == "__main__":
    sys.exit(main())
