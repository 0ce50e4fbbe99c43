#!/usr/bin/env python3
"""Every switch of every installed program's help, given a value.

A switch is present or absent: an option library that read "--quiet=false" as the switch left out,
"--svg=1" as given and "--svg=abc" as no boolean let a word the user typed decide for him, or made a
run succeed that did not do what the line says. Each program's help (and each subcommand's), read
as the program table reads it (program_files_test.interfaces_of), lists its switches: the options it
shows without a value. Each name of each switch is given "=false" (a value every boolean reader
takes), alone on the command line, in a folder of its own, and must be refused: a non-zero status,
with a line of what the program said naming the switch (one of its names) and the value, as
"unexpected value 'false' for '--quiet' found; no more were expected" does. A help that shows no
value for any option (its options are words matched whole) has every option word so checked, the
word given whole.

Where a program's own command line gives such a word another meaning, RULES holds what it does and
why; a program, subcommand or switch added later is checked once its help lists it.

Usage: switch_values_test.py BIN_FOLDER
"""
import concurrent.futures
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_files_test as table  # noqa: E402

VALUE = "false"

# What a switch given a value does where the program's own command line reads it otherwise, by
# (program, subcommand or None for all, a name of the switch or None for all):
# - NAMES_SWITCH: refused, the refusal naming the switch without quoting the value;
# - UNNAMED: refused, the refusal naming nothing (the help only);
# - ATTACHED: an attached boolean, which takes "true" or "false" after "=" only: "=true" runs as the
#   switch alone, "=false" as no switch, and any other value is refused naming it;
# - a text: the reason the switch is not given a value here.
NAMES_SWITCH = "names the switch"
UNNAMED = "names nothing"
ATTACHED = "attached boolean"
LETTERS = ("its switches are words read letter by letter (the letters after the first refine the switch, as its "
           "help lists them): '=' is no value form there")
RULES = {
    # "Option {} does not take an argument", the option's name without its starter.
    ("seqtyper", None, None): NAMES_SWITCH,
    ("trnaseek", None, None): LETTERS,
    # A word in the place of an option prints the help, status 1.
    ("refhits", "seq2fasta", None): UNNAMED,
    **{("molbench", "split", n): ATTACHED
       for n in ("-f", "--force", "-I", "--ignore-case", "-2", "--two-pass", "-k", "--keep-temp", "-U",
                 "--update-faidx")},
    **{("molbench", "split2", n): ATTACHED for n in ("-f", "--force")},
}


def rule_of(program, sub, name):
    for key in ((program, sub, name), (program, sub, None), (program, None, name), (program, None, None)):
        if key in RULES:
            return RULES[key]
    return None


def cases_of(interfaces):
    """(program, subcommand, the option, the name given, whether the help shows no value at all)."""
    found = []
    for program, subs in sorted(interfaces.items()):
        shared = subs.get(None, ([], []))[0]
        for sub, (options, _) in subs.items():
            if sub is None:
                continue
            # The options every subcommand takes are given to the program alone.
            mine = options + (shared if not sub else [])
            for o in mine:
                # An option the help shows without a value though it may take one: a help that shows
                # no value for any option (the table's reader takes each such option for one that
                # takes a value).
                words_only = o.value and not o.metavar
                if o.value and not words_only:
                    continue
                for name in o.names:
                    found.append((program, sub, o, name, words_only))
    return found


def said_in(said, names, value):
    return any(value in line and any(n in line for n in names) for line in said.split("\n"))


def check(bin_dir, scratch, n, case):
    program, sub, option, name, words_only = case
    where = "%s%s %s" % (program, " " + sub if sub else "", name)
    argv = [os.path.join(bin_dir, program)] + ([sub] if sub else [])
    env = {"TMPDIR": os.path.join(scratch, "tmp")}

    def ran(words, label):
        folder = os.path.join(scratch, "%05d-%s" % (n, label))
        os.makedirs(folder)
        try:
            return table.run(argv + words, folder, env)
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    rule = rule_of(program, sub, name)
    if isinstance(rule, str) and rule not in (NAMES_SWITCH, UNNAMED, ATTACHED):
        return True, where, "left out: " + rule
    word = name + "=" + VALUE
    if rule == ATTACHED:
        alone, taken, absent, dropped, other = (ran([name], "alone"), ran([name + "=true"], "true"), ran([], "absent"),
                                                ran([word], "false"), ran([name + "=yes"], "yes"))
        if None in (alone, taken, absent, dropped, other):
            return False, where, "a run passed the time limit"
        if taken != alone:
            return False, where, "%s=true does not run as %s alone:\n%s\n%s" % (name, name, taken[1], alone[1])
        if dropped != absent:
            return False, where, "%s does not run as no %s:\n%s\n%s" % (word, name, dropped[1], absent[1])
        if other[0] == 0 or not said_in(other[1], option.names, "yes"):
            return False, where, "%s=yes not refused naming it (status %d):\n%s" % (name, other[0], other[1])
        return True, where, ""
    got = ran([word], "value")
    if got is None:
        return False, where, "%s passed the time limit" % word
    status, said = got
    if status == 0:
        return False, where, "%s taken (status 0):\n%s" % (word, said)
    if rule == UNNAMED:
        named = True
    elif words_only:
        named = said_in(said, [word], word)
    elif rule == NAMES_SWITCH:
        named = any(n.lstrip("-+") in said for n in option.names)
    else:
        named = said_in(said, option.names, VALUE)
    if not named:
        return False, where, "%s not refused naming it (status %d):\n%s" % (word, status, said)
    return True, where, ""


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    interfaces = table.interfaces_of(bin_dir, table.executables_of(bin_dir))
    cases = cases_of(interfaces)
    scratch = tempfile.mkdtemp(prefix="switch-values-")
    os.makedirs(os.path.join(scratch, "tmp"))
    try:
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            results = list(pool.map(lambda x: check(bin_dir, scratch, *x), enumerate(cases)))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    failed = 0
    for ok, where, detail in results:
        if not ok:
            failed += 1
            print("FAIL " + where + "\n     " + detail.replace("\n", "\n     "))
        elif detail:
            print("note " + where + ": " + detail)
    commands = {(p, s) for p, s, _, _, _ in cases}
    print("switch values: %d switch names of %d commands of %d programs, %d failed" %
          (len(cases), len(commands), len({p for p, _ in commands}), failed))
    # A help the reader took no switch from would pass unseen.
    if len(commands) < 20:
        print("FAIL too few commands with switches: the helps were not read")
        failed += 1
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
