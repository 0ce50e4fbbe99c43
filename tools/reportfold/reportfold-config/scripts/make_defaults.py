#!/usr/bin/env python3
"""Writes src/embedded_documents.cpp: the embedded defaults and search-pattern documents (YAML).

Usage: make_defaults.py <defaults document (Markdown)> <output .cpp>

The defaults document describes the configuration fields in a table (name, kind, default, source),
lists the long default values, the module order and the search-pattern keys with their rows. This
script turns that description into the two YAML texts that the aggregator embeds. It is run once
by hand when the description changes; its output is checked in.
"""
import json
import re
import sys

TEXT_KINDS = {"text", "optional text"}
LIST_KINDS = {"list of texts", "list of flags", "list of text lists", "list of JSON values",
              "list of text maps", "optional list of text maps", "path set"}


def quoted(text):
    return re.findall(r'"([^"]*)"', text)


def drop_asides(text):
    """Removes parenthesised remarks that stand outside quoted texts."""
    out, depth, in_quote = [], 0, False
    for ch in text:
        if ch == '"' and depth == 0:
            in_quote = not in_quote
        if not in_quote:
            if ch == '(':
                depth += 1
                continue
            if ch == ')' and depth > 0:
                depth -= 1
                continue
        if depth == 0:
            out.append(ch)
    return "".join(out)


def leading_list(text):
    """The quoted texts of a bullet's value list, before any closing remark."""
    body = text.split(": ", 1)[1] if ": " in text else text
    body = re.split(r'"\. ', body)[0] + '"'
    return quoted(body)


def yaml_scalar(value):
    if value is None:
        return "null"
    if value is True:
        return "true"
    if value is False:
        return "false"
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return str(value)
    if isinstance(value, Raw):
        return value.text
    return json.dumps(value)


class Raw:
    """A scalar written as given (numbers keep their document spelling)."""

    def __init__(self, text):
        self.text = text


def yaml_block(value, indent):
    pad = " " * indent
    lines = []
    if isinstance(value, dict):
        if not value:
            return None
        for k, v in value.items():
            key = k if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_./-]*", k) else json.dumps(k)
            inner = yaml_block(v, indent + 2)
            if inner is None:
                lines.append(f"{pad}{key}: {flow(v)}")
            else:
                lines.append(f"{pad}{key}:")
                lines.extend(inner)
        return lines
    if isinstance(value, list):
        if not value:
            return None
        for item in value:
            inner = yaml_block(item, indent + 2)
            if inner is None:
                lines.append(f"{pad}- {flow(item)}")
            else:
                first = inner[0].lstrip()
                lines.append(f"{pad}- {first}")
                lines.extend(inner[1:])
        return lines
    return None


def flow(value):
    if isinstance(value, dict):
        return "{}" if not value else "{" + ", ".join(f"{json.dumps(k)}: {flow(v)}" for k, v in value.items()) + "}"
    if isinstance(value, list):
        return "[" + ", ".join(flow(v) for v in value) + "]"
    return yaml_scalar(value)


def document(entries, comments):
    lines = [f"# {c}" if c else "#" for c in comments]
    for key, value in entries:
        inner = yaml_block(value, 2)
        if inner is None:
            lines.append(f"{key}: {flow(value)}")
        else:
            lines.append(f"{key}:")
            lines.extend(inner)
    return "\n".join(lines) + "\n"


def section(text, start, end):
    i = text.index(start)
    j = text.index(end, i)
    return text[i:j]


def field_table(text):
    rows = []
    for line in text.splitlines():
        m = re.match(r"\| (\d+) \| `([^`]+)` \| ([^|]+) \| ([^|]+) \| (document|built-in) \|", line)
        if m:
            rows.append((int(m.group(1)), m.group(2), m.group(3).strip(), m.group(4).strip(), m.group(5)))
    assert len(rows) == 176, len(rows)
    return rows


def long_values(text):
    block = section(text, "Long values of the defaults document", "**Interfaces**")
    out = {}
    for line in block.splitlines():
        m = re.match(r"- `([^`]+)`", line)
        if m:
            out[m.group(1)] = line
    return out


def pairs(text):
    return re.findall(r'"([^"]*)" to "([^"]*)"', text)


def rules(line):
    out = {}
    # 'the key X maps A ...; B ...; C .... The key Y (...) maps D ...'
    body = line.split(": ", 1)[1]
    for chunk in re.split(r"(?i)\.?\s*the key ", body):
        chunk = drop_asides(chunk).strip()
        if not chunk:
            continue
        key = quoted(chunk)[0]
        rest = chunk.split(" maps ", 1)[1]
        inner = {}
        for seg in rest.rstrip(".").split("; "):
            q = quoted(seg)
            inner[q[0]] = [{q[i]: q[i + 1]} for i in range(1, len(q) - 1, 2)]
        out[key] = inner
    return out


def module_order(line, text):
    ids = quoted(line.split("The ids, in order: ", 1)[1])
    tags_block = section(text, "Telling entries: ", ". The document groups")
    tags = {}
    for seg in tags_block[len("Telling entries: "):].split("; "):
        names, values = re.split(r" ha(?:s|ve) ", seg, maxsplit=1)
        for name in quoted(names):
            tags[name] = quoted(values)
    entries = [ids[0]]
    for module in ids[1:]:
        entries.append({module: {"module_tag": tags.get(module, [])}})
    assert len(entries) == 138, len(entries)
    return entries


def default_value(name, kind, default, longs, text):
    if name in longs:
        line = longs[name]
        if name == "table_cond_formatting_colours":
            return [{k: v} for k, v in pairs(line)]
        if name == "table_cond_formatting_rules":
            return rules(line)
        if name == "data_format_extensions":
            return dict(pairs(line))
        if name == "custom_content":
            return {quoted(line)[0]: []}
        if name == "use_filename_as_sample_name":
            return False
        if name == "prepend_dirs_sep":
            return quoted(line)[0]
        if name == "module_order":
            return module_order(line, text)
        return leading_list(line)
    if default in ("absent",):
        return None
    if default == "empty":
        return [] if kind in LIST_KINDS else {}
    if default == "empty object":
        return {}
    if default in ("true", "false"):
        return default == "true"
    if re.fullmatch(r"-?[0-9]+", default):
        return int(default)
    if re.fullmatch(r"-?[0-9]*\.[0-9]+", default):
        return Raw(default)
    q = quoted(default)
    if kind in TEXT_KINDS and len(q) == 1:
        return q[0]
    if kind == "list of texts" and q:
        return q
    raise SystemExit(f"no default understood for {name}: {default}")


# Prose descriptions of two built-in texts that the rows spell out in words.
PROSE_TEXTS = {
    ("readscrub", "contents"): '"before_filtering": {',
    ("freyja", "contents"): "summarized\t[",
}


def pattern_value(key, field, chunk):
    if (key, field) in PROSE_TEXTS:
        return PROSE_TEXTS[(key, field)]
    chunk = drop_asides(chunk).strip().rstrip(".,;").strip()
    q = quoted(chunk)
    if chunk.startswith("a list of") or len(q) > 1:
        return q
    if q:
        return q[0]
    if chunk == "true":
        return True
    if re.fullmatch(r"[0-9]+", chunk):
        return int(chunk)
    if field == "contents":
        return chunk  # a plain phrase written unquoted
    raise SystemExit(f"cannot read {key} {field}: {chunk!r}")


def pattern_record(key, text):
    record = {}
    chunks = re.split(r"`([a-z_]+)` ", " " + text)
    for i in range(1, len(chunks) - 1, 2):
        record[chunks[i]] = pattern_value(key, chunks[i], chunks[i + 1])
    return record


def pattern_rows(text):
    block = section(text, "Telling rows, in full", "The pipeline's own tools have these keys")
    rows = {}
    for line in block.splitlines():
        if not line.startswith("- `"):
            continue
        for part in re.split(r"\. (?=`[^`]+`: )", line[2:]):
            key, body = re.match(r"`([^`]+)`: (.*)", part).groups()
            m = re.match(r"a list of \w+ records, each with `([a-z_]+)` alone: (.*)", body)
            if m:
                rows[key] = [{m.group(1): v} for v in quoted(m.group(2))]
            elif body.startswith("a list of "):
                rows[key] = [pattern_record(key, seg) for seg in body.split(": ", 1)[1].split("; then ")]
            else:
                rows[key] = pattern_record(key, body.replace(" with ", ", "))
    return rows


def pattern_keys(text):
    line = next(l for l in text.splitlines() if l.startswith("All 316 keys, in table order:"))
    keys = re.findall(r"`([^`]+)`", line)
    assert len(keys) == 316, len(keys)
    lists = re.findall(r"`([^`]+)`", next(l for l in text.splitlines() if l.startswith("- The keys that hold a list:")))
    assert len(lists) == 14, len(lists)
    return keys, set(lists)


def main():
    source, target = sys.argv[1], sys.argv[2]
    text = open(source, encoding="utf-8").read()
    fields = field_table(text)
    longs = long_values(text)
    entries = [("config_file", None), ("module_tag", [])]
    for _, name, kind, default, origin in fields:
        if name == "megaqc_url":
            entries.append((name, False))
        elif origin == "document":
            entries.append((name, default_value(name, kind, default, longs, text)))
    assert len(entries) == 100, len(entries)
    defaults = document(entries, [
        "Reportfold 1.19 default settings.",
        "Do not edit this file: copy the settings you want to change into a user configuration file",
        "(reportfold_config.yaml), which is read after these defaults.",
    ])

    keys, list_keys = pattern_keys(text)
    rows = pattern_rows(text)
    patterns = []
    for key in keys:
        if key in rows:
            value = rows[key]
        else:
            # No row known yet: a name pattern holding "/", which no file name contains, so the key
            # matches nothing until its module brings the real pattern.
            value = {"fn": "unset/" + key}
        if key in list_keys and not isinstance(value, list):
            value = [value]
        patterns.append((json.dumps(key) if "/" in key else key, value))
    search = document(patterns, [
        "Reportfold 1.19 search patterns: which files each module parses.",
        "User configuration files may override any of these patterns under the key \"sp\".",
        "",
    ])

    with open(target, "w", encoding="utf-8") as out:
        out.write("// Generated by scripts/make_defaults.py from the defaults document; do not edit.\n\n")
        out.write('#include "embedded_documents.hpp"\n\n// clang-format off\n')
        out.write("namespace orvan::reportfold::config {\n\n")
        for name, body in (("kDefaultsDocument", defaults), ("kSearchPatternsDocument", search)):
            assert ")yaml\"" not in body
            out.write(f'const std::string_view {name} = R"yaml({body})yaml";\n\n')
        out.write("}  // namespace orvan::reportfold::config\n// clang-format on\n")


if __name__ == "__main__":
    main()
