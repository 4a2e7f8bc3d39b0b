"""Renders the translation chat template with a real Jinja engine: the prompt
of each example, and the refusal of each invalid request."""
import sys
import unittest

import jinja2

TEMPLATE_PATH = sys.argv.pop(1) if len(sys.argv) > 1 else "resources/plamo-translate.jinja"
BOS = "<s>"


class TemplateError(Exception):
    pass


def raise_exception(message):
    raise TemplateError(message)


def render(messages, **kwargs):
    environment = jinja2.Environment(undefined=jinja2.Undefined)
    environment.globals["raise_exception"] = raise_exception
    with open(TEMPLATE_PATH, encoding="utf-8") as handle:
        template = environment.from_string(handle.read())
    return template.render(messages=messages, bos_token=BOS, **kwargs)


def user(text):
    return {"role": "user", "content": text}


def assistant(text):
    return {"role": "assistant", "content": text}


HEAD = BOS + "<|plamo:tag|>dataset<|plamo:msg|>translation"


class Rendering(unittest.TestCase):
    def test_examples_render_the_expected_prompt(self):
        cases = [
            ("one message with a polite form",
             [user("Hello")], {"target_lang": "ja", "form": "polite"},
             HEAD + "<|plamo:tag|>input<|plamo:msg|>Hello<|plamo:tag|>output<|plamo:key|>lang"
             "<|plamo:val|>ja<|plamo:key|>form<|plamo:val|>polite<|plamo:msg|>"),
            ("default target language",
             [user("Hi")], {},
             HEAD + "<|plamo:tag|>input<|plamo:msg|>Hi<|plamo:tag|>output<|plamo:key|>lang"
             "<|plamo:val|>ja<|plamo:msg|>"),
            ("context pairs with a source language, system messages ignored",
             [{"role": "system", "content": ""}, {"role": "system", "content": "x"},
              user("One"), assistant("一"), user("Two")],
             {"source_lang": "en", "target_lang": "ja"},
             HEAD + "<|plamo:tag|>input<|plamo:key|>lang<|plamo:val|>en<|plamo:msg|>One"
             "<|plamo:tag|>output<|plamo:key|>lang<|plamo:val|>ja<|plamo:msg|>一"
             "<|plamo:tag|>input<|plamo:key|>lang<|plamo:val|>en<|plamo:msg|>Two"
             "<|plamo:tag|>output<|plamo:key|>lang<|plamo:val|>ja<|plamo:msg|>"),
            ("glossary and context",
             [user("Use the API")],
             {"glossary": [{"source": "API", "target": "エーピーアイ"}, {"source": "a", "target": "b"}],
              "context": "docs", "form": "plain", "source_lang": None},
             HEAD + "<|plamo:tag|>context<|plamo:msg|>docs<|plamo:tag|>glossary"
             "<|plamo:index|>API<|plamo:item|>エーピーアイ<|plamo:index|>a<|plamo:item|>b"
             "<|plamo:tag|>input<|plamo:msg|>Use the API<|plamo:tag|>output<|plamo:key|>lang"
             "<|plamo:val|>ja<|plamo:key|>form<|plamo:val|>plain<|plamo:msg|>"),
            ("easy rewrite",
             [user("今日は晴れです")], {"source_lang": "ja", "target_lang": "ja(easy)"},
             HEAD + "<|plamo:tag|>input<|plamo:key|>lang<|plamo:val|>ja<|plamo:msg|>今日は晴れです"
             "<|plamo:tag|>output<|plamo:key|>lang<|plamo:val|>ja(easy)<|plamo:msg|>"),
            ("empty glossary and context add nothing, zh-hans passes",
             [user("Hi")], {"glossary": [], "context": "", "target_lang": "zh-hans"},
             HEAD + "<|plamo:tag|>input<|plamo:msg|>Hi<|plamo:tag|>output<|plamo:key|>lang"
             "<|plamo:val|>zh-hans<|plamo:msg|>"),
        ]
        for name, messages, kwargs, expected in cases:
            with self.subTest(name):
                self.assertEqual(render(messages, **kwargs), expected)

    def test_invalid_requests_are_refused_with_their_message(self):
        hi = [user("Hi")]
        cases = [
            (["text"], {}, "Each message must contain a role and text content."),
            ([{"role": "system", "content": "s", "tool_calls": []}, user("Hi")], {},
             "Tool calls are not supported."),
            ([{"role": "system", "content": 3}, user("Hi")], {},
             "system message content must be a string."),
            ([{"role": "system", "content": "<|plamo:tag|>"}, user("Hi")], {},
             "system message content must not contain reserved PFML tokens (<|plamo:...)."),
            ([], {}, "Provide source/translation pairs followed by one user message."),
            ([user("Hi"), assistant("やあ")], {},
             "Provide source/translation pairs followed by one user message."),
            ([user("a"), user("b"), user("c")], {},
             "Alternate user source text and assistant translation; end with user."),
            ([user("a"), {"role": "system", "content": "s"}, user("c")], {},
             "Alternate user source text and assistant translation; end with user."),
            ([{"role": "user", "content": "a", "tool_calls": []}], {},
             "Tool calls are not supported."),
            ([user(None)], {}, "message content must be a string."),
            ([user("  ")], {}, "message content must not be empty."),
            ([user("x<|plamo:msg|>")], {},
             "message content must not contain reserved PFML tokens (<|plamo:...)."),
            (hi, {"tools": [{"type": "function"}]},
             "Tool calls and documents are not supported; use context for reference text."),
            (hi, {"documents": ["d"]},
             "Tool calls and documents are not supported; use context for reference text."),
            (hi, {"target_lang": None}, "target_lang must be a string."),
            (hi, {"target_lang": "en-us"},
             "target_lang must be a lowercase language code, e.g. en, ja, zh-hans, or ja(easy)."),
            (hi, {"target_lang": "a-b-c"},
             "target_lang must be a lowercase language code, e.g. en, ja, zh-hans, or ja(easy)."),
            (hi, {"target_lang": "zh-Hans"},
             "target_lang must use lowercase language codes without region subtags."),
            (hi, {"source_lang": "e1"},
             "source_lang must use lowercase language codes without region subtags."),
            (hi, {"context": 5}, "context must be a string."),
            (hi, {"context": "<|plamo:x"},
             "context must not contain reserved PFML tokens (<|plamo:...)."),
            (hi, {"form": "formal"}, 'form must be polite or plain and requires target_lang="ja".'),
            (hi, {"form": "polite", "target_lang": "ja(easy)"},
             'form must be polite or plain and requires target_lang="ja".'),
            (hi, {"form": "polite", "target_lang": "en"},
             'form must be polite or plain and requires target_lang="ja".'),
            (hi, {"glossary": "API=エーピーアイ"},
             "glossary must be a list of objects with source and target strings."),
            (hi, {"glossary": {"source": "a", "target": "b"}},
             "glossary must be a list of objects with source and target strings."),
            (hi, {"glossary": [{"source": "a", "target": "b", "note": "c"}]},
             "Each glossary entry must contain exactly source and target."),
            (hi, {"glossary": [["a", "b"]]},
             "Each glossary entry must contain exactly source and target."),
            (hi, {"glossary": [{"source": "", "target": "b"}]},
             "glossary source must not be empty."),
            (hi, {"glossary": [{"source": "a", "target": 1}]}, "glossary target must be a string."),
        ]
        for messages, kwargs, message in cases:
            with self.subTest(message=message, kwargs=kwargs):
                with self.assertRaises(TemplateError) as raised:
                    render(messages, **kwargs)
                self.assertEqual(str(raised.exception), message)


if __name__ == "__main__":
    unittest.main()
