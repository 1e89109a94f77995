"""The message-language functions as Python sees them."""

import threading

import pytest

import vesk_yaml

SUPPORTED = ["en", "zh-CN", "ja-JP", "ko-KR"]


@pytest.fixture(autouse=True)
def english_afterwards():
    yield
    vesk_yaml.set_language("en")


def test_list_languages_returns_a_new_list_each_time():
    first = vesk_yaml.list_languages()
    assert first == SUPPORTED
    first.clear()
    assert vesk_yaml.list_languages() == SUPPORTED


def test_set_language_is_per_thread_for_get_and_process_wide_for_messages():
    vesk_yaml.set_language("ja-JP")
    assert vesk_yaml.get_language() == "ja-JP"
    seen = {}

    def other_thread():
        seen["language"] = vesk_yaml.get_language()
        try:
            vesk_yaml.set_language("xx")
        except ValueError as error:
            seen["message"] = str(error)

    thread = threading.Thread(target=other_thread)
    thread.start()
    thread.join()
    assert seen["language"] == "en"
    assert seen["message"] != "Unsupported language: 'xx'. Supported: " + '["en", "zh-CN", "ja-JP", "ko-KR"]'
    assert "'xx'" in seen["message"]


@pytest.mark.parametrize("tag", ["EN", "ja", "ja_JP", "", " en"])
def test_set_language_refuses_anything_but_the_exact_tags(tag):
    vesk_yaml.set_language("ko-KR")
    vesk_yaml.set_language("en")
    with pytest.raises(ValueError) as caught:
        vesk_yaml.set_language(tag)
    assert str(caught.value) == (
        f"Unsupported language: '{tag}'. Supported: " + '["en", "zh-CN", "ja-JP", "ko-KR"]'
    )
    assert vesk_yaml.get_language() == "en"


@pytest.mark.parametrize(
    "locales, default, expected",
    [
        (["fr", "ja"], "en", "ja-JP"),
        (["zh-TW"], "en", "zh-CN"),
        (["ja_JP"], "en", "en"),
        (["JA"], "en", "en"),
        (["k"], "en", "ko-KR"),
        ([""], "en", "en"),
        ([], "ko-KR", "ko-KR"),
        (["x"], "fr", "en"),
        (("ja",), "en", "ja-JP"),  # any sequence of str
    ],
)
def test_negotiate_language(locales, default, expected):
    assert vesk_yaml.negotiate_language(locales, default) == expected


@pytest.mark.parametrize(
    "environment, expected",
    [
        ({"LANGUAGE": "ja:en"}, "ja-JP"),
        ({"LANG": "zh-CN"}, "zh-CN"),
        ({"LANG": "ja_JP.UTF-8"}, "ja-JP"),
        ({"LANG": "zh_CN.GB18030"}, "zh-CN"),
        ({"LC_MESSAGES": "ko_KR@euro"}, "ko-KR"),
        ({"LANGUAGE": "fr_FR:ja_JP.eucJP", "LANG": "ko"}, "ja-JP"),
        ({"LANGUAGE": "", "LANG": "ko"}, "ko-KR"),
        ({"LC_ALL": "C", "LANG": "ja"}, "ja-JP"),
        ({"LC_ALL": "C.UTF-8", "LANG": "ja"}, "en"),
        ({}, "en"),
    ],
)
def test_detect_language_reads_the_environment_at_call_time(monkeypatch, environment, expected):
    for name in ("PYI18N", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"):
        monkeypatch.delenv(name, raising=False)
    for name, value in environment.items():
        monkeypatch.setenv(name, value)
    assert vesk_yaml.detect_language() == expected
