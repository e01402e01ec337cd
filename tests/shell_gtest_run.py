#!/usr/bin/python3
"""Runs a Windows GoogleTest program of the window shell under Wine on an X
display of its own: its windows need one to exist at all.

    shell_gtest_run.py PROGRAM.exe [gtest arguments...]
"""
import sys

from rig import Rig


def main():
    with Rig(display=True) as rig:
        program = rig.wine(sys.argv[1], *sys.argv[2:])
        return program.wait(timeout=300)


if __name__ == "__main__":
    sys.exit(main())
