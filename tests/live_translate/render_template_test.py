"""Renders the translation chat template with python3-jinja2: the prompt of
each example, and the refusal of each invalid request. The table of cases,
template_cases.json beside this file, is shared with the test that has
llama-server render the same template; a refusal's "server_message" or
"server_prompt" is what llama-server answers where it reads the request its
own way before the template sees it."""
import json
import os
import sys
import unittest

import jinja2

TEMPLATE_PATH = sys.argv.pop(1) if len(sys.argv) > 1 else "resources/plamo-translate.jinja"
CASES_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "template_cases.json")
with open(CASES_PATH, encoding="utf-8") as cases_file:
    CASES = json.load(cases_file)


class TemplateError(Exception):
    pass


def raise_exception(message):
    raise TemplateError(message)


def render(messages, **kwargs):
    environment = jinja2.Environment(undefined=jinja2.Undefined)
    environment.globals["raise_exception"] = raise_exception
    with open(TEMPLATE_PATH, encoding="utf-8") as handle:
        template = environment.from_string(handle.read())
    return template.render(messages=messages, bos_token=CASES["bos_token"], **kwargs)


class Rendering(unittest.TestCase):
    def test_examples_render_the_expected_prompt(self):
        for case in CASES["prompts"]:
            with self.subTest(case["name"]):
                self.assertEqual(render(case["messages"], **case["kwargs"]), case["prompt"])

    def test_invalid_requests_are_refused_with_their_message(self):
        for case in CASES["refusals"]:
            with self.subTest(message=case["message"], kwargs=case["kwargs"]):
                with self.assertRaises(TemplateError) as raised:
                    render(case["messages"], **case["kwargs"])
                self.assertEqual(str(raised.exception), case["message"])


if __name__ == "__main__":
    unittest.main()
