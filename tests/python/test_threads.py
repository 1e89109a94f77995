"""Loading from several threads: the interpreter lock is released while the
document core works, and concurrent loads give the results of one thread."""

import os
import subprocess
import sys
import threading
import time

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

    def main_ran_during_the_load():
        started = threading.Event()
        finished = []

        def worker():
            started.set()  # the main thread wakes, but needs the lock to run
            load()
            finished.append(True)

        thread = threading.Thread(target=worker)
        thread.start()
        started.wait()
        # The main thread gets here only when the worker gives the lock up. Had
        # the load kept it throughout, the worker would be done by now.
        finished_when_main_ran = bool(finished)
        thread.join()
        assert finished == [True]
        return not finished_when_main_ran

    # A load that keeps the lock throughout never lets the main thread in, so
    # no try can pass by chance. One that gives it up may still lose the race
    # for it on a busy machine, where the main thread wakes late: a few tries
    # tell the two apart.
    assert any(main_ran_during_the_load() for _ in range(5))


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


def test_stress_one_document_read_while_others_load_switch_languages_and_register():
    """16 threads read one document while others load, switch the message
    language and register and remove tag handlers, for a few seconds; every
    result must be the one a single thread gets."""
    text = config_text(200)
    doc = vesk_yaml.parse(text)
    expected = vesk_yaml.safe_load(text)
    svc = expected["services"]["svc-7"]
    duplicate_messages = set()
    for language in vesk_yaml.list_languages():
        vesk_yaml.set_language(language)
        with pytest.raises(vesk_yaml.YamlDuplicateKeyError) as caught:
            vesk_yaml.safe_load("a: 1\na: 2")
        duplicate_messages.add(str(caught.value))
    vesk_yaml.set_language("en")
    assert len(duplicate_messages) == 4
    small = "a: &x [1, {b: *x}]\nt: !stress v\nn: 2.5\n"
    deadline = time.monotonic() + 3.0
    wrong = []
    counts = {}

    def run(name, step):
        done = 0
        try:
            # Every worker takes at least one step, however busy the machine.
            while True:
                step()
                done += 1
                if time.monotonic() >= deadline:
                    break
        except Exception as error:  # reported below
            wrong.append(f"{name}: {type(error).__name__}: {error}")
        counts[name] = done

    def read():
        if doc.to_dict() != expected:
            wrong.append("to_dict")
        if doc["services"]["svc-7"] != svc or doc.get("version") != 3:
            wrong.append("lookup")
        if len(doc) != 2 or "services" not in doc or list(doc) != ["version", "services"]:
            wrong.append("mapping protocol")

    def load():
        if vesk_yaml.safe_load(text) != expected:
            wrong.append("safe_load")
        loaded = vesk_yaml.safe_load(small)
        # The handler may or may not be registered at this moment.
        if loaded["a"] != [1, {"b": [1, {"b": None}]}] or loaded["n"] != 2.5 or \
                loaded["t"] not in ("v", "V!"):
            wrong.append(f"small: {loaded!r}")

    def switch_language():
        for language in vesk_yaml.list_languages():
            vesk_yaml.set_language(language)
            if vesk_yaml.get_language() != language:
                wrong.append("get_language")
            try:
                vesk_yaml.safe_load("a: 1\na: 2")
                wrong.append("no duplicate-key failure")
            except vesk_yaml.YamlDuplicateKeyError as error:
                # Messages follow the process-wide language, which any of
                # these threads may have set last.
                if str(error) not in duplicate_messages:
                    wrong.append(f"message {error}")

    def register():
        vesk_yaml.register_tag("!stress", lambda value: value.upper() + "!")
        vesk_yaml.remove_tag("!stress")

    workers = [threading.Thread(target=run, args=(f"reader-{i}", read)) for i in range(16)]
    workers += [threading.Thread(target=run, args=(f"loader-{i}", load)) for i in range(3)]
    workers += [threading.Thread(target=run, args=(f"language-{i}", switch_language)) for i in range(2)]
    workers += [threading.Thread(target=run, args=(f"register-{i}", register)) for i in range(2)]
    try:
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
    finally:
        vesk_yaml.set_language("en")
        vesk_yaml.clear_tag_handlers()
    assert wrong == []
    assert len(counts) == len(workers) and all(counts.values())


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


# A large load may cut its text into pieces parsed on threads of its own
# (VESK_YAML_LOAD_THREADS, read once per process, hence the child): they end
# with the call, survive a fork on either side, and agree with one thread
# however often the interpreter switches threads.
PIECES_CHILD = r"""
import os, signal, sys, threading, time
sys.path.insert(0, sys.argv[1])
import test_threads
import vesk_yaml

BIG = test_threads.BIG
expected = vesk_yaml.safe_load(BIG)


def thread_count():
    return len(os.listdir("/proc/self/task"))


def leaves_no_thread_behind():
    before = thread_count()
    for _ in range(5):
        assert vesk_yaml.safe_load(BIG) == expected
    assert thread_count() == before


def wait_for_child(pid, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.05)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    raise AssertionError("the forked child hung")


def forks_before_after_and_during_loads():
    stop = threading.Event()
    wrong = []

    def keep_loading():
        while not stop.is_set():
            if vesk_yaml.safe_load(BIG) != expected:
                wrong.append("a load in the parent")

    loader = threading.Thread(target=keep_loading)
    loader.start()
    try:
        for _ in range(4):
            time.sleep(0.01)
            pid = os.fork()
            if pid == 0:
                ok = False
                try:
                    ok = vesk_yaml.safe_load(BIG) == expected
                finally:
                    os._exit(0 if ok else 1)
            assert wait_for_child(pid) == 0
    finally:
        stop.set()
        loader.join()
    assert wrong == []


def agree_at_any_switch_interval():
    old = sys.getswitchinterval()
    for interval in (1e-6, 30):
        sys.setswitchinterval(interval)
        results = []
        threads = [threading.Thread(target=lambda: results.append(vesk_yaml.safe_load(BIG)))
                   for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        sys.setswitchinterval(old)
        assert len(results) == 4 and all(result == expected for result in results)


globals()[sys.argv[2]]()
print("done")
"""


@pytest.mark.skipif(not os.path.isdir("/proc/self/task"), reason="needs /proc and fork")
@pytest.mark.parametrize("check", [
    "leaves_no_thread_behind",
    # Under the sanitizer every Python object comes from its allocator,
    # whose locks a fork may copy while the loading thread holds one (a
    # child hung so with g++ 12's runtime, never with the release build):
    # the child then waits on a lock no thread of its own holds.
    pytest.param("forks_before_after_and_during_loads", marks=pytest.mark.not_under_sanitizers(
        "the sanitizer's allocator is not kept consistent across a fork")),
    "agree_at_any_switch_interval",
])
def test_large_loads_in_pieces(check):
    env = dict(os.environ, VESK_YAML_LOAD_THREADS="5")
    env["PYTHONPATH"] = os.pathsep.join(
        [os.path.dirname(vesk_yaml.__file__), env.get("PYTHONPATH", "")])
    done = subprocess.run([sys.executable, "-c", PIECES_CHILD, os.path.dirname(__file__), check],
                          capture_output=True, text=True, env=env, timeout=600)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "done"
