#!/usr/bin/env python3
"""Keeps the list format reference true: the example files of
docs/list-authors.md (fenced blocks whose info string holds example=NAME)
are written into a folder, each list is linted alone and must be clean,
and the transcript blocks (example=session) are run there line by line: a
line "$ quorven ARGS" is a command, the lines up to the next one are what
it must print, and it must exit 0. Every example list must be run by
some command, so that each has a stated verdict. The lists of the FORMAT
section of docs/quorven.1 (".\\" example=NAME" before an .EX block) must
be the same texts.

    doc_examples.py QUORVEN DOCS_DIR
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

FENCED = re.compile(r"^```\w* example=(\S+)\n(.*?)^```$", re.S | re.M)
MAN_BLOCK = re.compile(r'^\.\\" example=(\S+)\n\.EX\n(.*?)\n\.EE$',
                       re.S | re.M)
SESSION = "session"


def markdown_examples(text):
    examples = {}
    for name, body in FENCED.findall(text):
        if name in examples and name != SESSION:
            raise ValueError("two examples named %s" % name)
        examples.setdefault(name, []).append(body)
    return examples


def unroff(text):
    """The text of a no-fill block, as man shows it."""
    text = text.replace("\\&", "").replace("\\-", "-")
    return re.sub(r"\\e", lambda _: "\\", text) + "\n"


def session_steps(transcript):
    """(argv, expected stdout lines) of each command of a transcript."""
    steps = []
    for line in transcript.splitlines():
        if line.startswith("$ "):
            argv = shlex.split(line[2:])
            if argv[0] != "quorven":
                raise ValueError("not a quorven command: %s" % line)
            steps.append((argv[1:], []))
        elif steps:
            steps[-1][1].append(line)
        else:
            raise ValueError("output before any command: %r" % line)
    return steps


def run(quorven, args, folder):
    done = subprocess.run([quorven] + args, cwd=folder, capture_output=True,
                          text=True, timeout=60,
                          env=dict(os.environ, TMPDIR=folder))
    return done.returncode, done.stdout, done.stderr


def problems_in(quorven, docs):
    problems = []
    with open(os.path.join(docs, "list-authors.md"), encoding="utf-8") as f:
        examples = markdown_examples(f.read())
    lists = sorted(name for name in examples if name.endswith(".ini"))
    sessions = examples.get(SESSION, [])
    if not lists or not sessions:
        return ["list-authors.md has no example lists or no session"]

    with tempfile.TemporaryDirectory() as folder:
        for name, (body,) in ((n, b) for n, b in examples.items()
                              if n != SESSION):
            with open(os.path.join(folder, name), "w",
                      encoding="utf-8") as out:
                out.write(body)

        for name in lists:
            rc, out, err = run(quorven, ["lint", name], folder)
            if rc != 0 or out != "no warnings in 1 list\n":
                problems.append("lint %s: exit %d\n%s%s" % (name, rc, out,
                                                            err))

        for transcript in sessions:
            for args, expected in session_steps(transcript):
                rc, out, err = run(quorven, args, folder)
                if rc != 0 or out.splitlines() != expected:
                    problems.append(
                        "quorven %s: exit %d, printed\n%s%s\nthe guide "
                        "states\n%s" % (" ".join(args), rc, out, err,
                                        "\n".join(expected)))
            unrun = [name for name in lists if not any(
            name in args and args[0] == "run"
            for t in sessions for args, _ in session_steps(t))]
        if unrun:
            problems.append("no command of the guide runs " + ", ".join(unrun))

    with open(os.path.join(docs, "quorven.1"), encoding="utf-8") as f:
        man = dict((name, unroff(body))
                   for name, body in MAN_BLOCK.findall(f.read()))
    if sorted(man) != lists:
        problems.append("quorven.1 has the examples %s, the guide %s"
                        % (sorted(man), lists))
    for name in lists:
        if name in man and man[name] != examples[name][0]:
            problems.append("quorven.1 shows another %s than the guide:\n%s"
                            % (name, man[name]))
    return problems


def main():
    quorven, docs = sys.argv[1:3]
    problems = problems_in(os.path.abspath(quorven), docs)
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
