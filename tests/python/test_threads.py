"""Loading from several threads: the interpreter lock is released while the
document core works, and concurrent loads give the results of one thread."""

import sys
import threading

import pytest

import vesk_yaml


def config_text(services):
    parts = ["version: 3\nservices:\n"]
    for i in range(services):
        parts.append(
            f"  svc-{i}:\n"
            f"    image: \"registry.example.com/app-{i}:1.{i % 17}\"\n"
            f"    replicas: {i % 5 + 1}\n"
            f"    enabled: {'true' if i % 3 else 'false'}\n"
            f"    ports: [{8000 + i % 1000}, {9000 + i % 1000}]\n"
            f"    env: {{LOG_LEVEL: info, TIMEOUT_MS: {250 * (i % 8 + 1)}}}\n"
        )
    return "".join(parts)


BIG = config_text(20_000)  # about 3 MB: a load takes long enough to be seen


def loads(tmp_path):
    path = tmp_path / "big.yaml"
    path.write_text(BIG)
    return {
        "safe_load": lambda: vesk_yaml.safe_load(BIG),
        "safe_loads": lambda: vesk_yaml.safe_loads(BIG),
        "parse": lambda: vesk_yaml.parse(BIG),
        "parse_bytes": lambda: vesk_yaml.parse(BIG.encode()),
        "parse_all_docs": lambda: vesk_yaml.parse_all_docs(BIG),
        "parse_file": lambda: vesk_yaml.parse_file(str(path)),
    }


@pytest.fixture
def no_forced_switches():
    # With a long switch interval the interpreter never takes the lock away
    # from a running thread: another thread runs only when the running one
    # gives the lock up itself.
    old = sys.getswitchinterval()
    sys.setswitchinterval(30)
    yield
    sys.setswitchinterval(old)


@pytest.mark.parametrize(
    "name", ["safe_load", "safe_loads", "parse", "parse_bytes", "parse_all_docs", "parse_file"]
)
def test_the_lock_is_released_while_loading(name, tmp_path, no_forced_switches):
    load = loads(tmp_path)[name]
    started = threading.Event()
    finished = []

    def worker():
        started.set()  # the main thread wakes, but needs the lock to run
        load()
        finished.append(True)

    thread = threading.Thread(target=worker)
    thread.start()
    started.wait()
    # The main thread gets here only when the worker gives the lock up. Had the
    # load kept it throughout, the worker would be done by now.
    finished_when_main_ran = bool(finished)
    thread.join()
    assert finished == [True]
    assert not finished_when_main_ran


def test_concurrent_loads_agree_with_one_thread():
    expected = vesk_yaml.safe_load(BIG)
    small = ["a: &x [1, {b: *x}]\n", "- !!str 1\n- 2\n", "x: {y: [1, 2.5, null, true]}\n"]
    expected_small = [vesk_yaml.safe_load(text) for text in small]
    results = {}
    errors = []

    def worker(index):
        try:
            mine = [vesk_yaml.safe_load(BIG)]
            for _ in range(50):
                mine.append([vesk_yaml.safe_load(text) for text in small])
            doc = vesk_yaml.parse(BIG)
            mine.append(doc["services"]["svc-7"])
            results[index] = mine
        except Exception as error:  # reported below
            errors.append(error)

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    assert len(results) == 6
    for mine in results.values():
        assert mine[0] == expected
        assert all(batch == expected_small for batch in mine[1:-1])
        assert mine[-1] == expected["services"]["svc-7"]


def test_threads_reading_one_document_find_every_key():
    # The key index of a large mapping is built by whichever thread asks
    # first; every thread must see the same answers.
    keys = [f"key-{i}" for i in range(3000)]
    doc = vesk_yaml.parse("".join(f"{key}: {i}\n" for i, key in enumerate(keys)))
    errors = []

    def worker(index):
        try:
            # Each thread starts at another place in the document.
            for key in keys[index * 500:] + keys[:index * 500]:
                assert doc[key] == int(key[4:]) and key in doc and doc.get(key) == int(key[4:])
            assert "missing" not in doc
        except Exception as error:  # reported below
            errors.append(error)

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
