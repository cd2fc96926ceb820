"""NP, the scope reference: a lazy value that reads a scope variable when the
test runs, so waiting checks can be written on it."""
import pytest

import grammel
from grammel import NP, SCOPE
from support.grammel_fakes import waits


@pytest.mark.parametrize("args,domain,name", [
    (("number",), "", "number"), (("orders", "number"), "orders", "number"),
    (("orders", ""), "", "orders"), (("orders", None), "", "orders"),
])
def test_construction(args, domain, name):
    reference = NP(*args)
    assert (reference._domain, reference._name) == (domain, name)
    assert reference.get_data() is None


def test_reads_the_scope_at_each_call():
    reference = NP("np-orders", "number")
    with pytest.raises(NameError) as caught:
        reference(None)
    assert caught.value.args == ("number",)
    SCOPE("np-orders").number = 5
    assert reference(object()) == 5 and reference.get_data() == 5
    SCOPE("np-orders").number = None
    assert reference(None) is None
    with pytest.raises(TypeError):
        reference()


def test_failed_read_keeps_the_last_value():
    reference = NP("np-keep", "x")
    SCOPE("np-keep").x = 1
    reference(None)
    SCOPE("np-keep").clear()
    with pytest.raises(NameError):
        reference(None)
    assert reference.get_data() == 1


def test_weight_truth_hash_form():
    reference = NP("x")
    assert len(reference) == 0 and bool(reference) is False
    assert hash(NP("a", "b")) == hash(NP("a", "b"))
    assert repr(NP("number")) == "NP('', 'number')" == str(NP("number"))
    assert repr(NP("orders", "number")) == "NP('orders', 'number')"
    node = NP("x") + 1
    assert node._operator == "ADD" and node._arg1._name == "x" and len(node) == 0


def test_waiting_check_on_a_reference():
    SCOPE("np-wait").count = 4
    with waits(0.2):
        assert (NP("np-wait", "count") > 3)(None) is True
        assert (NP("np-wait", "count") == 9)(None) is False
    assert grammel.NP.__bases__ == (grammel.Lazy,)


@pytest.mark.parametrize("check, expected", [
    (lambda p: p >= 5, True), (lambda p: p <= 5, False), (lambda p: p >= 10, True),
    (lambda p: p <= 10, True), (lambda p: p >= 11, False), (lambda p: 5 <= p, True),
    (lambda p: ~(p >= 5), False),
])
def test_order_checks_compare_the_pointed_value(check, expected):
    SCOPE("np-order").v = 10
    with waits(0.2):
        assert check(NP("np-order", "v"))(None) is expected
