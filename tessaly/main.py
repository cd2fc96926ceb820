"""Entry script: reads the command line, loads the extensions and tests, runs."""
import sys


def main(argv):
    print("tessaly: nothing to run yet", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
