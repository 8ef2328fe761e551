#!/usr/bin/env python3
"""Writes the HTML sources of a drive type's parameter help from its type folder.

    scripts/help-parameter-pages.py data/dat/KX120_V101 help/KX120_V101

The pages follow the addresses the parameter table asks for:
- a type whose type.xml has the property "Help" at "1" gets one page,
  html/<type form cut before its first "(">.html, with an anchor named by each
  parameter's title;
- any other type gets one page per parameter, html/<title in lower case>.htm
  (a "/" in a title makes a folder).
Both get one section or page per parameter group (the first two characters of
the communication number) and a contents file. scripts/build-help.sh compiles
the result. Run this again when a type's parameter table changes.
"""

import html
import os
import posixpath
import shutil
import sys
import urllib.parse
import xml.etree.ElementTree as ET

GROUPS = {
    "00": ("Basic parameters",
           "The settings most applications need: how the drive gets its run command and its "
           "frequency, the frequency limits, the acceleration and deceleration times and the "
           "motor's thermal protection."),
    "01": ("Input and output terminals",
           "What the drive's input terminals do and what its output terminals signal."),
    "02": ("Frequency signals",
           "How the analog inputs and the preset speeds are turned into a frequency command."),
    "03": ("Operation modes",
           "Starting and stopping, restarts, braking and the carrier frequency."),
    "04": ("Torque boost and motor constants",
           "The motor's data and the settings of the motor control."),
    "05": ("Acceleration and deceleration",
           "Further acceleration and deceleration times and their patterns."),
    "06": ("Protection",
           "Trip and alarm levels that protect the drive and the motor."),
    "07": ("Operation panel",
           "The drive's own panel: what it shows and which of its keys work."),
    "08": ("Communication",
           "The drive's serial link: its station number, baud rate, parity and protocol. "
           "Change them with care: a wrong setting breaks the link to this program."),
    "09": ("Parameter information", "Counters and revisions of the parameter table."),
    "A0": ("Second motor", "The settings used while the second motor is selected."),
    "C1": ("Option card", "The settings of an option card fitted to the drive."),
    "FA": ("Communication commands",
           "Commands the program or a controller gives the drive over the link. They are "
           "not kept when the drive is switched off."),
    "FB": ("Drive identification",
           "What the drive reports about itself: type, capacity, area and serial number."),
    "FC": ("Panel and trip state", "The panel's display, the present trip and the alarms."),
    "FD": ("Monitor values", "Live values of the running drive. They cannot be written."),
    "FE": ("Drive status and trip history",
           "Software versions, the past trips and the operation time."),
}

DESCRIPTIONS = {
    "Operation panel frequency": "The frequency the drive runs at when its frequency comes from the operation panel.",
    "Frequency setting mode selection": "Where the frequency command comes from: the panel, an analog input or the serial link.",
    "Frequency setting mode selection 1": "Where the frequency command comes from: the panel, an analog input or the serial link.",
    "Command mode selection": "Where the run and stop commands come from: the terminals, the panel or the serial link.",
    "Maximum frequency": "The highest output frequency. The upper limit frequency and the base frequency cannot exceed it.",
    "Acceleration time 1": "The time to accelerate from 0 Hz to the maximum frequency.",
    "Deceleration time 1": "The time to decelerate from the maximum frequency to 0 Hz. Its shipment value is that of the acceleration time.",
    "Base frequency 1": "The frequency at which the output voltage reaches the base frequency voltage.",
    "Upper limit frequency": "The highest frequency the drive runs at, whatever the frequency command.",
    "Lower limit frequency": "The lowest frequency the drive runs at while running.",
    "Default setting": "Writing this parameter resets groups of parameters to their shipment values. It is not kept.",
    "Motor electronic-thermal protection level 1": "The motor current, in percent of the drive's rated current, at which the thermal protection starts to count.",
    "Baud rate (RS485)": "The baud rate of the serial link. This program must use the same rate.",
    "Parity (RS485)": "The parity of the serial link. This program must use the same parity.",
    "Inverter number": "The drive's station number on the serial link.",
    "Selection of communication protocol": "The protocol of the serial link: the maker's protocol or MODBUS-RTU.",
    "Capacity number": "The drive's capacity as a number. The program reads it to identify the drive.",
    "Type number": "The drive's type as a number. The program reads it to identify the drive.",
    "CPU version": "The version of the drive's software. The program reads it to pick the parameter list.",
}


def split_table_line(line):
    """Splits a line of the type's parameter table as the program does."""
    fields, pos, n = [], 0, len(line)
    while True:
        if pos < n and line[pos] == '"':
            field, pos = "", pos + 1
            while pos < n:
                if line[pos] == '"':
                    if pos + 1 < n and line[pos + 1] == '"':
                        field += '"'
                        pos += 2
                        continue
                    pos += 1
                    break
                field += line[pos]
                pos += 1
            fields.append(field)
            if pos < n and line[pos] != ",":
                start = pos
                while pos < n and line[pos] != ",":
                    pos += 1
                fields.append(line[start:pos])
        else:
            start = pos
            while pos < n and line[pos] != ",":
                pos += 1
            fields.append(line[start:pos])
        if pos >= n:
            break
        pos += 1
        if pos >= n:
            fields.append("")
            break
    return fields


def clean(field):
    text = field.strip(" \t")
    text = text.replace('""', "'")
    if text.startswith('"'):
        text = text[1:]
    if text.endswith('"'):
        text = text[:-1]
    return text


def read_text(path):
    data = open(path, "rb").read()
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp1252")


def read_parameters(inv_path):
    params = []
    for line in read_text(inv_path).splitlines():
        if not line.strip():
            continue
        f = [clean(x) for x in split_table_line(line)]
        if len(f) < 16:
            continue
        params.append({
            "com": f[0], "dindex": f[1], "default": f[2], "name": f[3], "title": f[4],
            "unit": f[5], "byte": f[6], "hindex": f[8], "high": f[9], "lindex": f[10],
            "low": f[11], "pattern": f[12] or "#", "mul": f[13] or "1", "memory": f[14] or "-",
            "flag": f[15],
        })
    return params


def type_property(type_xml, prop):
    root = ET.parse(type_xml).getroot()
    for e in root.iter("ParaNo"):
        if e.get("Property") == prop:
            return e.get("Value", ""), (e.text or "")
    return None, None


def esc(text):
    return html.escape(text, quote=True)


class Type:
    def __init__(self, folder):
        invs = [n for n in os.listdir(folder) if n.lower().endswith("(eng).inv")]
        if len(invs) != 1:
            sys.exit(f"{folder}: expected one (Eng).inv file, found {invs}")
        self.form = invs[0][: -len("(Eng).inv")]
        self.params = read_parameters(os.path.join(folder, invs[0]))
        self.by_com = {p["com"]: p for p in self.params}
        value, _ = type_property(os.path.join(folder, "type.xml"), "Help")
        self.type_page = value == "1"
        self.page_name = "html/" + self.form.split("(")[0] + ".html"

    def group_of(self, p):
        return p["com"][:2].upper()

    def groups(self):
        order = []
        for p in self.params:
            g = self.group_of(p)
            if g not in order:
                order.append(g)
        return order

    def param_page(self, p):
        return self.page_name if self.type_page else "html/" + p["title"].lower() + ".htm"

    def group_page(self, g):
        return self.page_name if self.type_page else f"html/group-{g}.htm"

    def group_title(self, g):
        return GROUPS.get(g, (f"Parameters {g}xx", ""))[0]

    def link(self, from_page, to_page, anchor=""):
        if to_page == from_page:
            target = ""
        else:
            target = posixpath.relpath(to_page, posixpath.dirname(from_page))
        href = urllib.parse.quote(target, safe="/")
        if anchor:
            href += "#" + urllib.parse.quote(anchor, safe="")
        return href

    def value_text(self, p, raw):
        try:
            number = int(raw)
        except ValueError:
            return esc(raw)
        try:
            mul = float(p["mul"])
        except ValueError:
            mul = 1.0
        decimals = len(p["pattern"].split(".", 1)[1]) if "." in p["pattern"] else 0
        value = number / mul if mul else number
        text = f"{value:.{decimals}f}"
        return esc(text + (" " + p["unit"] if p["unit"] else ""))

    def ref_text(self, from_page, com, prefix):
        other = self.by_com.get(com)
        if not other:
            return f"{prefix} parameter {esc(com)}"
        href = self.link(from_page, self.param_page(other), other["title"] if self.type_page else "")
        return f'{prefix} <a href="{esc(href)}">{esc(other["name"])}</a> ({esc(com)})'

    def facts(self, p, page):
        rows = [("Communication number", esc(p["com"])), ("Function", esc(p["name"]))]
        if p["unit"]:
            rows.append(("Unit", esc(p["unit"])))
        if p["lindex"] == "0":
            low = self.value_text(p, p["low"])
        elif p["lindex"] == "-1":
            low = self.ref_text(page, p["low"], "minus the value of")
        else:
            low = self.ref_text(page, p["low"], "the value of")
        high = self.value_text(p, p["high"]) if p["hindex"] == "0" else self.ref_text(page, p["high"], "the value of")
        rows.append(("Range", f"{low} to {high}"))
        if p["dindex"] == "1":
            rows.append(("Shipment value", self.ref_text(page, p["default"], "as")))
        else:
            rows.append(("Shipment value", self.value_text(p, p["default"])))
        read_only = p["flag"].isdigit() and int(p["flag"]) & 1
        if read_only:
            kept = "Read only"
        elif p["memory"].upper() == "RAM":
            kept = "Not kept when the drive is switched off"
        else:
            kept = "Kept when the drive is switched off"
        rows.append(("Storage", kept + ("; 32-bit value" if p["byte"] == "4" else "")))
        cells = "\n".join(f"<tr><th>{k}</th><td>{v}</td></tr>" for k, v in rows)
        return f"<table>\n{cells}\n</table>"

    def describe(self, p):
        text = DESCRIPTIONS.get(p["name"])
        return f"<p>{esc(text)}</p>\n" if text else ""


def heading(p):
    """A parameter's heading: its title (the short code the table's first
    column shows, and what the pages are addressed by) and its function."""
    return p["title"] if p["name"] in ("", p["title"]) else f'{p["title"]} {p["name"]}'


def head(title, css):
    return (f'<html>\n<head><title>{esc(title)}</title>'
            f'<link rel="stylesheet" type="text/css" href="{esc(css)}"></head>\n<body>\n')


NOTE = ("<p class=\"note\">Shipment values and limits can differ with the drive's capacity: the "
        "parameter table shows those of the capacity you chose.</p>\n")


def write(out, path, text):
    full = os.path.join(out, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def css_link(page):
    return posixpath.relpath("html/help.css", posixpath.dirname(page))


def build(folder, out):
    t = Type(folder)
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    files = ["html/help.css"]
    os.makedirs(os.path.join(out, "html"))
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "help", "QARVELT", "html", "help.css"),
                os.path.join(out, "html", "help.css"))
    title = f"{t.form} parameters"
    toc = []  # (level, name, local)

    if t.type_page:
        page = t.page_name
        body = [head(title, css_link(page)), f"<h1>{esc(title)}</h1>\n",
                f"<p>The parameters of the {esc(t.form)}, by group. Each parameter shows its communication "
                "number, range, shipment value and how the drive keeps it.</p>\n", NOTE, "<ul>\n"]
        for g in t.groups():
            body.append(f'<li><a href="#group-{g}">{esc(t.group_title(g))}</a></li>\n')
        body.append("</ul>\n")
        toc.append((0, title, page))
        for g in t.groups():
            gtitle = t.group_title(g)
            toc.append((1, gtitle, f"{page}#group-{g}"))
            body.append(f'<h2><a name="group-{g}">{esc(gtitle)}</a></h2>\n')
            intro = GROUPS.get(g, ("", ""))[1]
            if intro:
                body.append(f"<p>{esc(intro)}</p>\n")
            for p in t.params:
                if t.group_of(p) != g:
                    continue
                toc.append((2, heading(p), f"{page}#{p['title']}"))
                body.append(f'<h3><a name="{esc(p["title"])}">{esc(heading(p))}</a></h3>\n')
                body.append(t.describe(p))
                body.append(t.facts(p, page) + "\n")
        body.append("</body>\n</html>\n")
        write(out, page, "".join(body))
        files.append(page)
        default = page
    else:
        index = "html/index.htm"
        body = [head(title, css_link(index)), f"<h1>{esc(title)}</h1>\n",
                f"<p>The parameters of the {esc(t.form)}, by group.</p>\n", NOTE, "<ul>\n"]
        toc.append((0, title, index))
        for g in t.groups():
            body.append(f'<li><a href="{esc(t.link(index, t.group_page(g)))}">{esc(t.group_title(g))}</a></li>\n')
        body.append("</ul>\n</body>\n</html>\n")
        write(out, index, "".join(body))
        files.append(index)
        for g in t.groups():
            gpage = t.group_page(g)
            gtitle = t.group_title(g)
            toc.append((1, gtitle, gpage))
            gb = [head(gtitle, css_link(gpage)), f"<h1>{esc(gtitle)}</h1>\n"]
            intro = GROUPS.get(g, ("", ""))[1]
            if intro:
                gb.append(f"<p>{esc(intro)}</p>\n")
            gb.append("<table>\n<tr><th>Title</th><th>Communication number</th><th>Function</th></tr>\n")
            for p in t.params:
                if t.group_of(p) != g:
                    continue
                ppage = t.param_page(p)
                toc.append((2, heading(p), ppage))
                gb.append(f'<tr><td><a href="{esc(t.link(gpage, ppage))}">{esc(p["title"])}</a></td>'
                          f'<td>{esc(p["com"])}</td><td>{esc(p["name"])}</td></tr>\n')
                pb = [head(heading(p), css_link(ppage)), f"<h1>{esc(heading(p))}</h1>\n",
                      f'<p>Group: <a href="{esc(t.link(ppage, gpage))}">{esc(gtitle)}</a></p>\n',
                      t.describe(p), t.facts(p, ppage), "\n", NOTE, "</body>\n</html>\n"]
                write(out, ppage, "".join(pb))
                files.append(ppage)
            gb.append(f'</table>\n<p><a href="{esc(t.link(gpage, index))}">All groups</a></p>\n</body>\n</html>\n')
            write(out, gpage, "".join(gb))
            files.append(gpage)
        default = index

    hhc = ['<!DOCTYPE HTML PUBLIC "-//IETF//DTD HTML//EN">\n<HTML>\n<HEAD></HEAD>\n<BODY>\n<UL>\n']
    level = 0
    for lvl, name, local in toc:
        while level < lvl:
            hhc.append("  " * (level + 1) + "<UL>\n")
            level += 1
        while level > lvl:
            hhc.append("  " * level + "</UL>\n")
            level -= 1
        hhc.append("  " * (lvl + 1) + f'<LI><OBJECT type="text/sitemap"><param name="Name" value="{esc(name)}">'
                   f'<param name="Local" value="{esc(local)}"></OBJECT>\n')
    while level > 0:
        hhc.append("  " * level + "</UL>\n")
        level -= 1
    hhc.append("</UL>\n</BODY>\n</HTML>\n")
    write(out, "contents.hhc", "".join(hhc))

    hhp = ["[OPTIONS]", "Compatibility=1.1 or later", f"Compiled file={t.form}(Eng).chm",
           "Contents file=contents.hhc", f"Default topic={default}", "Display compile progress=No",
           "Language=0x409 English (United States)", f"Title={title}", "", "[FILES]"]
    hhp += files
    write(out, f"{t.form}.hhp", "\n".join(hhp) + "\n")
    print(f"{out}: {len(files)} files, {'one page' if t.type_page else 'a page per parameter'}")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build(sys.argv[1], sys.argv[2])
