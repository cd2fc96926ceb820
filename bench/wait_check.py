"""A waiting check: one evaluation of (a == 1) & (b < 5) on lazy values
that already hold, and the cost per node of evaluating chains of 10 and
1,000 such nodes joined by &; then the deepest chain each one evaluates
under the interpreter's recursion limit."""
import sys

import _bench
import grammel
import parameter
import pymodel


def chain(lazy, depth):
    a, b = lazy(1), lazy(3)
    node = (a == 1) & (b < 5)
    for _ in range(depth - 1):
        node = node & (a == 1)
    return node


def nodes(depth):
    return 2 * depth + 1


def deepest(lazy):
    """The largest depth (by doubling, then halving) that evaluates."""
    def works(depth):
        try:
            return chain(lazy, depth)(None) is True
        except RecursionError:
            return False
    low, high = 1, 2
    while works(high) and high < 100000:
        low, high = high, high * 2
    while high - low > 1:
        mid = (low + high) // 2
        low, high = (mid, high) if works(mid) else (low, mid)
    return low


def main():
    parameter.CONFIG.WAIT_TIMEOUT = pymodel.CONFIG.WAIT_TIMEOUT = 1
    one = chain(grammel.Lazy, 1)
    py_one = chain(pymodel.Lazy, 1)
    assert one(None) is True and py_one(None) is True
    rows = [("(a == 1) & (b < 5)", _bench.best(lambda: one(None), number=2000),
             _bench.best(lambda: py_one(None), number=2000))]
    per_node = {}
    for depth in (10, 100):
        ours, theirs = chain(grammel.Lazy, depth), chain(pymodel.Lazy, depth)
        number = max(1, 2000 // depth)
        t_ours = _bench.best(lambda: ours(None), number=number) / nodes(depth)
        t_theirs = _bench.best(lambda: theirs(None), number=number) / nodes(depth)
        per_node[depth] = t_ours, t_theirs
        rows.append(("chain of %d nodes, per node" % nodes(depth), t_ours, t_theirs))
    _bench.show("One evaluation of a waiting check", rows)
    _bench.growth("per node, chain 21 -> 201 (tessaly)", per_node[10][0], per_node[100][0])
    _bench.growth("per node, chain 21 -> 201 (Python)", per_node[10][1], per_node[100][1])
    print("  deepest chain evaluated (depth, recursion limit %d): tessaly %d, Python %d"
          % (sys.getrecursionlimit(), deepest(grammel.Lazy), deepest(pymodel.Lazy)))


if __name__ == "__main__":
    sys.exit(main())
