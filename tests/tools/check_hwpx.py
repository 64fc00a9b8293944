"""Checks an HWPX package: mimetype first and stored, every XML part well formed, every part the
manifest names present, a table in the body and the given text in it."""
import sys
import zipfile
import xml.etree.ElementTree as ET

HP = "{http://www.hancom.co.kr/hwpml/2011/paragraph}"
OPF = "{http://www.idpf.org/2007/opf/}"


def main(path, text):
    with zipfile.ZipFile(path) as z:
        first = z.infolist()[0]
        if first.filename != "mimetype" or first.compress_type != zipfile.ZIP_STORED:
            sys.exit("mimetype is not the first, stored entry")
        if z.read("mimetype") != b"application/hwp+zip":
            sys.exit("wrong mimetype")
        names = set(z.namelist())
        trees = {}
        for name in names:
            if name.endswith((".xml", ".hpf")):
                try:
                    trees[name] = ET.fromstring(z.read(name))
                except ET.ParseError as e:
                    sys.exit(f"{name} is not well formed: {e}")
        for item in trees["Contents/content.hpf"].iter(OPF + "item"):
            if item.get("href") not in names:
                sys.exit(f"the manifest names {item.get('href')}, which is missing")
        section = trees["Contents/section0.xml"]
        if section.find(f".//{HP}tbl") is None:
            sys.exit("no table in section0")
        body = "".join(t.text or "" for t in section.iter(HP + "t"))
        if text not in body:
            sys.exit(f"{text!r} is not in the body")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
