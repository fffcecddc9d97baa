# korvel_info's reading of --json, without Ansible: a document as the console printed it (the
# console built here, on a key store with a name that is no UTF-8, details with one of blanks
# only and one missing, an import that left a key out, an exported key file named with quotes
# holding a computer name that is no UTF-8, a date that does not read and the last day there is,
# and a file that could not be read), read back as korvel_info returns it.
#   python3 -m pytest ansible/tests/unit
from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os

import jsonschema
import pytest

from ansible_collections.tarn.korvel.plugins.module_utils import korvel, korvel_document

# The project's checkout, which holds the collection in ansible/.
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..")

PRINTED = (
    b'{"version":"1.10.0","schema":2,"gathered":"2026-12-14T06:00:00Z","key_store":{"readable":true,"path":"/opt/tarn/tarn-korvel/etc/'
    b'korvel-keys/keys.xml","applications":[{"id":71,"name":"Valdro \\udcffStudio","modules":[{"id":11,'
    b'"name":"Renderer","keys":3,"keys_dated":1},{"id":12,"name":"Spare","keys":0,"keys_dated":0}]}]},'
    b'"customer_details":{"readable":true,"path":"/opt/tarn/tarn-korvel/etc/korvel-data/userinfo.xml",'
    b'"details":{"company_name":"Atelier &amp; Nord","first_name":" ","last_name":"Lindqvist",'
    b'"email":"maja@nord.example","phone":null},"missing":["first_name","phone"]},"last_import":'
    b'{"readable":true,"path":"/tmp/reportImportKeys.json","imported":1,"total":2,"modified":'
    b'"2026-12-11T14:40:00Z"},"exported_files":[{"path":"/tmp/d/a \\"q\\".xml","keys":[{"key_number":1,'
    b'"application_id":"71","application":null,"module_id":"11","module":null,"computer":"WS\\udce9",'
    b'"start_date":"2026-01-15","expiration_date":"2026-12-31","starts_at":"2026-01-15T00:00:00Z",'
    b'"expires_at":"2027-01-01T00:00:00Z","stored":true,"days_left":17},{"key_number":2,"application_id":"71",'
    b'"application":null,"module_id":"11","module":null,"computer":null,"start_date":"15.01.2026",'
    b'"expiration_date":"9999-12-31","starts_at":null,"expires_at":null,"stored":false,"days_left":2912095}],'
    b'"readable":true,"dates_unreadable":1},{"path":"/d/missing.xml","keys":null,"readable":false,'
    b'"dates_unreadable":null}],"state":"UNKNOWN","days_left":17,"bounds":{"warning":30,"critical":7},"findings":['
    b'{"what":"file_unreadable","state":"UNKNOWN","words":"no exported key file could be read at '
    b'/d/missing.xml","application":null,"module":null,"file":"/d/missing.xml","key_number":null,'
    b'"days_left":null},{"what":"key_expiring","state":"WARNING","words":"key 1 of /tmp/d/a \\"q\\".xml '
    b'(application 71, module 11) has 17 days left, to the end of 2026-12-31","application":null,'
    b'"module":null,"file":"/tmp/d/a \\"q\\".xml","key_number":1,"days_left":17},{"what":'
    b'"module_empty","state":"WARNING","words":"module 12 of application 71 (Valdro \\\\xffStudio, Spare) '
    b'holds no key","application":71,"module":12,"file":null,"key_number":null,"days_left":null}]}\n'
)


def test_the_document_is_one_the_shipped_schema_allows():
    with open(os.path.join(SOURCE, "docs", "korvel.schema.json"),
              encoding="utf-8") as source:
        schema = json.load(source)
    jsonschema.Draft202012Validator(schema).validate(json.loads(PRINTED))


def test_a_document_read_as_korvel_info_returns_it():
    document = korvel_document.parse(PRINTED)
    assert korvel_document.applications(document["key_store"]) == [
        dict(id=71, name="Valdro \ufffdStudio", modules=[dict(id=11, name="Renderer", key_count=3),
                                                         dict(id=12, name="Spare", key_count=0)])]
    assert korvel_document.undated(document["key_store"]) == 2
    assert korvel_document.customer(document["customer_details"]) == dict(
        company_name="Atelier &amp; Nord", first_name=" ", last_name="Lindqvist",
        email="maja@nord.example", phone="")
    assert korvel_document.last_import(document["last_import"]) == (
        "1 out of 2 keys imported.", dict(imported=1, total=2), "2026-12-11T14:40:00Z")
    keys, files = korvel_document.exported(document["exported_files"])
    assert keys == [
        dict(file='/tmp/d/a "q".xml', key_number=1, application="71", module="11", computer="WS\ufffd",
             start_date="2026-01-15", expiration_date="2026-12-31", stored=True, days_left=17),
        dict(file='/tmp/d/a "q".xml', key_number=2, application="71", module="11", computer="",
             start_date=None, expiration_date="9999-12-31", stored=False, days_left=2912095),
    ]
    state, bounds, findings = korvel_document.judgement(document)
    assert (state, bounds, [f["what"] for f in findings]) == (
        "UNKNOWN", dict(warning=30, critical=7), ["file_unreadable", "key_expiring", "module_empty"])
    assert findings[1]["file"] == '/tmp/d/a "q".xml' 
    assert files == [dict(file='/tmp/d/a "q".xml', readable=True, dates_unreadable=1),
                     dict(file="/d/missing.xml", readable=False, dates_unreadable=None)]


def test_what_could_not_be_read_is_null():
    key_store = dict(readable=False, path="/k.xml", applications=None)
    assert korvel_document.applications(key_store) is None
    assert korvel_document.undated(key_store) is None
    assert korvel_document.customer(dict(readable=False, path="/u.xml", details=None, missing=None)) is None
    assert korvel_document.last_import(dict(readable=False, path="/r", imported=None, total=None,
                                            modified=None)) == (None, None, None)


# A date reads as the console reads it: YYYY-MM-DD, a day of the years 0001 to 9999.
@pytest.mark.parametrize("written, read", [
    ("2026-12-31", "2026-12-31"), ("9999-12-31", "9999-12-31"), ("0001-01-01", "0001-01-01"),
    ("2024-02-29", "2024-02-29"), ("2023-02-29", None), ("0000-01-01", None), ("20261231", None),
    ("2026-W53-1", None), ("2026-12-31 ", None), ("2026-1-31", None), ("", None), (None, None),
])
def test_dates_read_as_the_console_reads_them(written, read):
    assert korvel_document.day(written) == read


@pytest.mark.parametrize("printed", [b"", b"not json\n", b"[]\n", b'{"schema":1}\n', b"\xff\n"])
def test_a_document_it_does_not_know_fails(printed):
    with pytest.raises(korvel.ParseError):
        korvel_document.parse(printed)


class Warned(object):
    """What korvel_info's gathering asks of its AnsibleModule: warn."""

    def __init__(self):
        self.warnings = []

    def warn(self, words):
        self.warnings.append(words)


def strings(value):
    """Every string of a result, keys and values, however deep."""
    if isinstance(value, str):
        return [value]
    if isinstance(value, dict):
        return [s for key, item in value.items() for s in strings(key) + strings(item)]
    if isinstance(value, list):
        return [s for item in value for s in strings(item)]
    return []


# An exported key file named with a byte that is no UTF-8 (Latin-1's é): the console says the
# byte as "\udce9"; korvel_info returns it as U+FFFD wherever it stands, in the file of a key, of
# a file and of a finding, so that its result encodes and the fleet report is written from it.
def test_a_file_named_with_a_byte_that_is_no_utf8_is_text_in_every_member(tmp_path):
    from ansible_collections.tarn.korvel.plugins.modules.korvel_info import gathered
    from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report

    printed = PRINTED.replace(b'/tmp/d/a \\"q\\".xml', b"/tmp/d/\\udce9.xml")
    assert printed.count(b"\\udce9.xml") == 3  # the file, its key finding, and it in the words
    result = gathered(Warned(), korvel_document.parse(printed))
    odd = [text for text in strings(result) if any("\ud800" <= c <= "\udfff" for c in text)]
    assert odd == []
    assert [f["file"] for f in result["findings"] if f["what"] == "key_expiring"] == ["/tmp/d/\ufffd.xml"]
    assert {key["file"] for key in result["exported_key_dates"]} == {"/tmp/d/\ufffd.xml"}
    korvel_report.write(str(tmp_path), {"ws1": result})
    with open(os.path.join(str(tmp_path), "keys.csv"), encoding="utf-8") as written:
        assert "/tmp/d/\ufffd.xml" in written.read()
    with open(os.path.join(str(tmp_path), "fleet.json"), encoding="utf-8") as written:
        findings = json.load(written)["workstations"][0]["findings"]
    assert "/tmp/d/\ufffd.xml" in [finding["file"] for finding in findings]
